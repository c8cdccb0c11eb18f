#pragma once
#include "Base/Containers/Relocatable.h"
#include "Base/Text/TranslatedString.h"

namespace KALTO
{
class File;

/// One warning of a read or write: a title and a message. A plain value.
struct FileFactoryWarning
{
    TranslatedString title;
    TranslatedString message;

    FileFactoryWarning() = default;
    FileFactoryWarning(TranslatedString const& warning_title, TranslatedString const& warning_message);
    /// A warning about one line of a text file: no title; the message names the file's full path and the
    /// line ("[file_name]: [line_number]\n[warning]").
    FileFactoryWarning(TranslatedString const& warning, File const& file, unsigned int line);
};
KALTO_RELOCATABLE(FileFactoryWarning);
} // namespace KALTO
