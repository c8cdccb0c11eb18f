/*
 * Gives the file capability flags their starting values: reading, writing, creating, stats, folder
 * access and persistence begin as allowed, while remote fetching, virtual storage and MTP begin as
 * off.
 */
#include "Base/Files/FileOptions.h"

namespace KALTO
{
Resource<bool> FileOptions::has_file_create_access(true);
Resource<bool> FileOptions::has_file_stats_access(true);
Resource<bool> FileOptions::remote_resource_fetch(false);
Resource<bool> FileOptions::is_virtual_storage(false);
Resource<bool> FileOptions::has_file_write_access(true);
Resource<bool> FileOptions::has_mtp_support(false);
Resource<bool> FileOptions::has_file_read_access(true);
Resource<bool> FileOptions::has_directory_read_access(true);
Resource<bool> FileOptions::has_directory_write_access(true);
Resource<bool> FileOptions::has_persistant_storage(true);
} // namespace KALTO
