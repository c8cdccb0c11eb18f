// Scans arbitrary bytes as library files: the scan, every getter and loading each object must end without a
// crash, a sanitizer report or an exception other than the project format's (which the scan swallows).
#include "library_scan.h"

#include "ScratchFolder.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    KALTO::Fuzzing::ScanLibraryInput(data, size, KALTO::Fuzzing::ScratchFolder::Path() + "library/");
    return 0;
}
