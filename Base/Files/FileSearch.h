#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"

namespace KALTO
{
/// Collects the files of folder trees whose extension is one of a list, skipping given paths and
/// stopping at a given depth. The caller fills the public fields, then calls performSearch().
class FileSearch
{
  public:
    FileSearch() = default;
    FileSearch(FileSearch const&) = default;
    FileSearch(FileSearch&&) = default;
    FileSearch& operator=(FileSearch const&) = default;
    FileSearch& operator=(FileSearch&&) = default;
    ~FileSearch() = default;

    /// The found files in depth-first order: roots in list order, children in listing order.
    Buffer<File> performSearch() const;

    /// Folder paths (ending with a separator) or single files where the search starts.
    Buffer<File> roots;
    /// Accepted extensions with their dot (".kto"), compared without regard to ASCII case; an
    /// empty list accepts every file.
    Buffer<String> extensions;
    /// Folders that are not entered and files that are not returned.
    Buffer<File> excluded;
    /// How many folder levels below a root folder are entered.
    unsigned int depth = 4294967294u;

  protected:
    void performSearch(File const& file, Buffer<File>& found, unsigned int depth) const;
};
} // namespace KALTO
