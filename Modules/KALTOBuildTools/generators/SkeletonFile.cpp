/*
 * Converts line ends and writes generated text, either through a File stream that replaces the
 * target or through an exclusive C stream that refuses an existing one.
 */
#include "Modules/KALTOBuildTools/generators/SkeletonFile.h"

#include "Base/Errors/FileException.h"
#include "Base/Platform/FileSystem.h"

#include <cerrno>
#include <cstdio>

namespace KALTO
{
String SkeletonFile::WithWindowsLineEnds(String const& text)
{
    String result;
    // Leaves room for one line feed in 16 characters: 1600 characters reserve 1701.
    result.ensureCapacity(text.size() + text.size() / 16 + 1);
    for (char const c : text)
    {
        // Expects bare line feeds: "a\r\n" would come out as "a\r\r\n".
        if (c == '\n')
            result.append('\r');
        result.append(c);
    }
    return result;
}

void SkeletonFile::Write(File const& file, String const& text, bool replace)
{
    File const parent = file.getParentDirectory();
    if (!parent.getPath().isEmpty() && !parent.exists())
        parent.create(false);
    if (replace)
    {
        File target = file;
        target.open(File::WRITE_TEXT_REPLACE);
        if (!(target << text))
        {
            target.discard();
            throw FileException(target, FileException::FILE_CREATION_FAILED);
        }
        target.close();
        return;
    }
    int error = 0;
    std::FILE* stream = Platform::CreateExclusiveStream(file.c_str(), "w", nullptr, error);
    if (stream == nullptr)
        throw FileException(file, error == EEXIST ? FileException::FILE_EXISTS : FileException::FILE_CREATION_FAILED);
    bool const written = std::fwrite(text.c_str(), 1, text.size(), stream) == text.size();
    // Closed even after a short write, since closing can report an error of its own.
    error = Platform::CloseStreamDurably(stream);
    if (!written || error != 0)
    {
        // Reached only once this call has created the file, so nobody else's file is removed.
        Platform::RemoveEntry(file.c_str());
        throw FileException(file, FileException::FILE_CREATION_FAILED);
    }
}
} // namespace KALTO
