#pragma once
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"

namespace KALTO
{
/// A failure of a file operation: the file it concerns and its kind. Category "File Error".
class FileException : public Exception
{
  public:
    enum ExceptionType : std::int32_t
    {
        GENERIC_FILE_EXCEPTION = 0,
        FILE_NOT_OPEN = 1,
        FILE_ALREADY_OPEN = 2,
        FILE_DOES_NOT_EXIST = 3,
        FILE_EXISTS = 4,
        INVALID_FILE = 5,
        GENERIC_FILE_MESSAGE = 6,
        FILE_NOT_SUPPORTED = 7,
        FILE_CREATION_FAILED = 8
    };

    /// Title "File Exception"; the message is the text of the kind with the path filled in.
    FileException(File const& file, ExceptionType type);
    /// Title "File Error"; the message is "File Error:\n<message>\nFile:\n<path>". The kind is
    /// only stored.
    FileException(File const& file, TranslatedString const& message, ExceptionType type);

    File const& file() const { return m_file; }
    ExceptionType type() const { return m_type; }

  private:
    File m_file;
    ExceptionType m_type;
};
} // namespace KALTO
