#pragma once
#include "Base/Text/String.h"

namespace KALTO
{
/// One picture format the image store can read or write, as a file chooser lists it.
struct ImageFormat
{
    /// The format's name ("PNG", "JPEG").
    String name;
    /// Its file extensions with their dot, the usual one first (".jpg", ".jpeg").
    StringBuffer extensions;
    bool read = false;
    bool write = false;
};

KALTO_RELOCATABLE(ImageFormat);
} // namespace KALTO
