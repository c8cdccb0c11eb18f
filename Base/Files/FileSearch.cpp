/*
 * Walks folder trees recursively: the public call starts one walk per root, and all walks append
 * to the same buffer, so a file reached from two roots is listed twice.
 */
#include "Base/Files/FileSearch.h"

namespace KALTO
{
Buffer<File> FileSearch::performSearch() const
{
    Buffer<File> found;
    for (File const& root : roots)
        performSearch(root, found, depth);
    return found;
}

void FileSearch::performSearch(File const& file, Buffer<File>& found, unsigned int depth) const
{
    String const path = file.getPath();
    for (File const& skip : excluded)
    {
        if (skip.getPath() == path)
            return;
    }
    if (file.isDirectory())
    {
        // With depth 1 a root's own files are found but its subfolders stop here; the test also
        // keeps depth - 1 from wrapping.
        if (depth == 0 || !file.exists())
            return;
        for (File const& child : file.getChildren())
            performSearch(child, found, depth - 1);
        return;
    }
    if (extensions.isEmpty())
    {
        found.add(file);
        return;
    }
    String const extension = file.getPath(File::EXTENSION);
    for (String const& accepted : extensions)
    {
        if (accepted.size() == extension.size() && accepted.isSameNoCase(extension))
        {
            found.add(file);
            return;
        }
    }
}
} // namespace KALTO
