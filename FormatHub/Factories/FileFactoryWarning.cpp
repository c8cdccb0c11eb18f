/*
 * Builds warnings, either from a ready title and message or by filling a translatable template.
 */
#include "FormatHub/Factories/FileFactoryWarning.h"

#include "Base/Files/File.h"

#include <string>

namespace KALTO
{
FileFactoryWarning::FileFactoryWarning(TranslatedString const& warning_title, TranslatedString const& warning_message)
    : title(warning_title), message(warning_message)
{
}

FileFactoryWarning::FileFactoryWarning(TranslatedString const& warning, File const& file, unsigned int line)
    : message("file_factory_warning", "[file_name]: [line_number]\n[warning]")
{
    message.replace("[file_name]", file.getPath());
    message.replace("[line_number]", String(std::to_string(line).c_str()));
    message.replace("[warning]", warning);
}
} // namespace KALTO
