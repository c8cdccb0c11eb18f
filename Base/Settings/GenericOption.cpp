#include "Base/Settings/GenericOption.h"

#include "Base/Files/File.h"
#include "Base/Text/Translator.h"
#include "Base/Units/Unit.h"

namespace KALTO
{
GenericOption::GenericOption() = default;

GenericOption::GenericOption(String const& name, TranslatedString const& title, String const& value)
    : title(title), name(name), value(value), default_value(value)
{
}

GenericOption::GenericOption(GenericOption const& other)
    : title(other.title), description(other.description), name(other.name), value(other.value.get()),
      default_value(other.default_value), file_filter(other.file_filter), icon(other.icon), regex(other.regex),
      password_key(other.password_key), type(other.type), available_options(other.available_options), min(other.min),
      max(other.max), unit(other.unit), allow_custom_option(other.allow_custom_option), is_editable(other.is_editable),
      is_viewable(other.is_viewable), is_path(other.is_path), is_password(other.is_password),
      is_multi_line(other.is_multi_line), is_output_path(other.is_output_path)
{
}

GenericOption& GenericOption::operator=(GenericOption const& other)
{
    if (this == &other)
        return *this;
    title = other.title;
    description = other.description;
    name = other.name;
    default_value = other.default_value;
    file_filter = other.file_filter;
    icon = other.icon;
    regex = other.regex;
    password_key = other.password_key;
    type = other.type;
    available_options = other.available_options;
    min = other.min;
    max = other.max;
    unit = other.unit;
    allow_custom_option = other.allow_custom_option;
    is_editable = other.is_editable;
    is_viewable = other.is_viewable;
    is_path = other.is_path;
    is_password = other.is_password;
    is_multi_line = other.is_multi_line;
    is_output_path = other.is_output_path;
    // Last, so that listeners see the option complete.
    value.set(other.value.get());
    return *this;
}

GenericOption::~GenericOption() = default;

void GenericOption::setupForFolder()
{
    file_filter = File::PathSepS;
    is_path = true;
}

void GenericOption::setupForFile(String const& extensions)
{
    file_filter = extensions;
    is_path = true;
}

void GenericOption::setupForDelimiter()
{
    static char const* const choices[][2] = {{"Space", " "},  {"Tab", "\t"},      {"New Line", "\n"}, {"Comma", ","},
                                             {"Period", "."}, {"Semicolon", ";"}, {"Colon", ":"}};
    allow_custom_option = true;
    for (auto const& choice : choices)
        available_options.add(
            GenericOptionChoice(TranslatedString(Translator::DefaultLabel(choice[0]), choice[0]), String(choice[1])));
    regex = "^.$";
}
} // namespace KALTO
