#pragma once
#include "Base/Settings/Resource.h"

namespace KALTO
{
/// What the platform allows with files, published for the libraries that adapt to it. Only
/// remote_resource_fetch is read inside the core library.
class FileOptions
{
  public:
    FileOptions() = delete;

    static Resource<bool> has_file_create_access;
    static Resource<bool> has_file_stats_access;
    static Resource<bool> remote_resource_fetch;
    static Resource<bool> is_virtual_storage;
    static Resource<bool> has_file_write_access;
    static Resource<bool> has_mtp_support;
    static Resource<bool> has_file_read_access;
    static Resource<bool> has_directory_read_access;
    static Resource<bool> has_directory_write_access;
    static Resource<bool> has_persistant_storage;
};
} // namespace KALTO
