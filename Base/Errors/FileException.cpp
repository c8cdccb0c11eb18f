/*
 * Builds the messages of file errors from translatable templates whose placeholders are replaced
 * by the path or a given message. The base constructor writes the debugger output before the final
 * message exists. The constructor that takes only a kind therefore writes the output a second
 * time, now with the full text. The one that takes a message passes it to the base, which writes
 * it, and then swaps in the longer text without another write.
 */
#include "Base/Errors/FileException.h"

#include "Base/Text/Translator.h"

namespace KALTO
{
namespace
{
TranslatedString Text(char const* id, char const* english)
{
    return TranslatedString(Translator::DefaultLabel(String(id)), String(english));
}

// The path is shown as it is, never translated.
TranslatedString PathText(File const& file)
{
    return TranslatedString(String(), file.getPath());
}
} // namespace

FileException::FileException(File const& file, ExceptionType type)
    : Exception(Text("File Exception", "File Exception"), false), m_file(file), m_type(type)
{
    m_category = Text("File Error", "File Error");
    TranslatedString message;
    switch (type)
    {
    case FILE_NOT_OPEN:
        message = Text("file_not_open_exception", "File not open:\n[file_name]");
        break;
    case FILE_ALREADY_OPEN:
        message = Text("file_already_open_exception", "File already open:\n[file_name]");
        break;
    case FILE_DOES_NOT_EXIST:
        message = Text("file_does_not_exit_exception", "File does not exist:\n[file_name]");
        break;
    case FILE_EXISTS:
        message = Text("file_exists_exception", "File exists:\n[file_name]");
        break;
    case INVALID_FILE:
        message = Text("invalid_file_exception", "Invalid File:\n[file_name]");
        break;
    case FILE_NOT_SUPPORTED:
        message = Text("file_not_supported_exception", "File not supported:\n[file_name]");
        break;
    case FILE_CREATION_FAILED:
        message = Text("could_not_create_file_exception", "Could not create file:\n[file_name]");
        break;
    // GENERIC_FILE_EXCEPTION, GENERIC_FILE_MESSAGE and any value outside the enum share this text.
    default:
        message = Text("generic_file_exception", "Generic file message for file:\n[file_name]");
        break;
    }
    // For FILE_EXISTS and the path a.txt the message becomes "File exists:", a line feed and
    // a.txt.
    message.replace(String("[file_name]"), PathText(file));
    m_message = message;
    writeDebugOutput();
}

FileException::FileException(File const& file, TranslatedString const& message, ExceptionType type)
    : Exception(Text("File Error", "File Error"), message, false), m_file(file), m_type(type)
{
    m_category = Text("File Error", "File Error");
    TranslatedString text = Text("file_exception_message", "File Error:\n[message]\nFile:\n[file]");
    text.replace(String("[message]"), message);
    text.replace(String("[file]"), PathText(file));
    setMessage(text);
}
} // namespace KALTO
