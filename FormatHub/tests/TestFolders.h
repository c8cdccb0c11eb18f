#pragma once
#include <string>

namespace KALTO::FormatHubTest
{
/// The fresh folder that HOME, the XDG folders and TMPDIR point at for the whole test program (ends with
/// "/"); it is removed when the program ends.
std::string const& Root();
} // namespace KALTO::FormatHubTest
