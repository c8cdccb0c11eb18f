#pragma once

#include "Base/Containers/Relocatable.h"
#include "Base/Files/File.h"
#include "FormatHub/Formats/FileFormat.h"

namespace KALTO
{
/// A file to read or write, with the format chosen for it. A plain value.
struct FileRequest
{
    File file;
    FileFormat format;
};
KALTO_RELOCATABLE(FileRequest);
} // namespace KALTO
