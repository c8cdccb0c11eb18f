/*
 * Holds the design library's settings, carries the author label and the debug flag to and from an
 * INI file, and keeps the project callbacks behind a mutex. The label travels as text:
 * prepareForINI fills a string member, getINI registers that member as the option, and
 * finishReadingINI parses it back. The member must therefore be filled before a write and parsed
 * after a read.
 */
#include "Outside/Design/Settings/DesignSettings.h"

#include "Base/Application/FileResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Settings/INIObject.h"
#include "Base/Text/Translator.h"

namespace KALTO
{
namespace
{
constexpr char const* AuthorLabelKey = "author_label";
constexpr char const* DebugModeKey = "debug_mode";
} // namespace

DesignSettings::DesignSettings() : author_label(DefaultAuthorLabel()), debug_mode(false) {}

DesignSettings::DesignSettings(File const& file)
    : INIInterface(file), author_label(DefaultAuthorLabel()), debug_mode(false)
{
}

DesignSettings::~DesignSettings() = default;

DesignSettings& DesignSettings::defaultSettings()
{
    // Never destroyed: listeners of its values may leave at exit after this library's statics are gone.
    static DesignSettings* const settings = []
    {
        // The initializer of a function-local static runs once even when several threads make the
        // first call together, so one object is made and the file is read once.
        File file = FileResource::PathToProgramSettings();
        file.appendPath(String("design_settings.ini"));
        auto* made = new DesignSettings(file);
        made->readINIOptions(file);
        return made;
    }();
    return *settings;
}

TranslatedString DesignSettings::DefaultAuthorLabel()
{
    return TranslatedString(Translator::DefaultLabel("Author"), "Author");
}

void DesignSettings::setModelGetter(ModelGetter getter)
{
    // One mutex serves both callbacks; a concurrent reader copies either the old callable or the
    // new one, never a half-moved one.
    std::lock_guard<std::mutex> lock(m_callback_mutex);
    m_model_getter = std::move(getter);
}

void DesignSettings::setModelSetter(ModelSetter setter)
{
    std::lock_guard<std::mutex> lock(m_callback_mutex);
    m_model_setter = std::move(setter);
}

DesignSettings::ModelGetter DesignSettings::modelGetter() const
{
    // The copy is made under the lock but run by the caller after it is released, so a slow
    // project read blocks nobody and a callback may itself replace the getter.
    std::lock_guard<std::mutex> lock(m_callback_mutex);
    return m_model_getter;
}

DesignSettings::ModelSetter DesignSettings::modelSetter() const
{
    std::lock_guard<std::mutex> lock(m_callback_mutex);
    return m_model_setter;
}

void DesignSettings::setUserSettingsToDefaults()
{
    author_label.set(DefaultAuthorLabel());
    debug_mode.set(false);
}

void DesignSettings::setGraphicsSettingsToDefaults() {}

void DesignSettings::prepareForINI(INIFactory&)
{
    m_author_label_text = author_label.value.internalValue();
}

void DesignSettings::getINI(INIFactory& factory)
{
    factory.addINIOption(String(AuthorLabelKey), new INIFactory::INIObject<String>(m_author_label_text));
    factory.addINIOption(String(DebugModeKey), new INIFactory::INIObject<bool>(debug_mode));
}

void DesignSettings::finishReadingINI(INIFactory&)
{
    // Parsing into a local first means the resource changes once, through set, with the finished
    // label.
    TranslatedString label;
    StringStream<TranslatedString>::fromString(m_author_label_text, label);
    author_label.set(label);
}

bool DesignSettings::saveINIOptions(File& file, bool flag)
{
    try
    {
        // The folder comes first because writing a file does not create its missing parents. An
        // empty folder path is skipped, as it names nothing to create.
        File const folder = file.getParentDirectory();
        if (!folder.getPath().isEmpty() && !folder.exists())
            folder.create();
    }
    catch (Exception const&)
    {
        return false;
    }
    return INIInterface::saveINIOptions(file, flag);
}

TranslatedString DesignSettings::DefaultFrontLocationTitle()
{
    return TranslatedString(Translator::DefaultLabel("Front Location"), "Front Location");
}

TranslatedString DesignSettings::DefaultBackLocationTitle()
{
    return TranslatedString(Translator::DefaultLabel("Back Location"), "Back Location");
}

TranslatedString DesignSettings::DefaultHoleNameFormat()
{
    return TranslatedString(Translator::DefaultLabel("row_hole_format_a"), "[row_letter][hole_number]");
}

TranslatedString DesignSettings::DefaultRowNameFormat()
{
    return TranslatedString(Translator::DefaultLabel("row_format_a"), "[row_number]");
}
} // namespace KALTO
