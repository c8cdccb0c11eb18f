#pragma once

#include "Base/Containers/Buffer.h"
#include "FormatHub/Formats/FileFormat.h"

namespace KALTO
{
/// The picture formats that the image store reads, as file choosers offer them: one readable entry per
/// extension, named after its image format.
[[nodiscard]] Buffer<FileFormat> ReadableImageFileFormats();
} // namespace KALTO
