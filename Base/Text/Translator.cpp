/*
 * Looks up translated texts in a table read from file on first use, formats numbers with the
 * language's separators, and provides the main translator. A lookup calls ensureLanguageLoaded(),
 * then takes m_lock and checks m_loaded again, since the language may have been switched in
 * between. m_load_mutex admits one reading thread at a time and is taken before m_lock, while the
 * file itself is read outside m_lock. copyFrom() raises m_generation, so that a table being read
 * for the previous language is thrown away.
 */
#include "Base/Text/Translator.h"

#include "Base/Application/FileResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Platform/DebugOutput.h"
#include "Base/Settings/INIObject.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Units/Unit.h"
#include "Base/Units/UnitDefinitions.h"

#include <mutex>

namespace KALTO
{
// Stays null until MainTranslator() or SetMainTranslator() fills it.
Resource<Translator*> Translator::main_translator(nullptr);

namespace
{
char const* const DefaultCommonCharacters = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "~`!@#$%^&*()-+=<>[]{}|?:\"'\\/.,";

File SettingsFileOf(String const& code)
{
    // Without this check an empty code would lead to a file named just ".ini".
    if (code.isEmpty())
        return File();
    File file = FileResource::PathToProgramTranslations(false);
    file.append(code + String(".ini"));
    return file;
}
} // namespace

// Makes the table key for a text that has no id of its own: "Save as: A-B" becomes
// "save_as_colon__a_dash_b".
String Translator::DefaultLabel(String const& english)
{
    String trimmed = english.toLower();
    trimmed.trimWhiteSpace();
    // One pass: no replacement text holds a character that is replaced, so the order does not matter.
    String label;
    char const* const text = trimmed.c_str();
    unsigned int const size = trimmed.size();
    // Index of the first character not yet copied to the label.
    unsigned int start = 0;
    for (unsigned int i = 0; i < size; ++i)
    {
        char const* replacement = nullptr;
        switch (text[i])
        {
        case ' ':
            replacement = "_";
            break;
        case ':':
            replacement = "_colon_";
            break;
        case '=':
            replacement = "_equals_";
            break;
        case '-':
            replacement = "_dash_";
            break;
        case '\n':
            replacement = "_newline_";
            break;
        case '\t':
            replacement = "_tab_";
            break;
        case '.':
            replacement = "_dot_";
            break;
        case '\r':
            replacement = "_return_";
            break;
        default:
            // Goes on with the loop, past the copying below, so ordinary characters are collected
            // and appended as one run.
            continue;
        }
        label.append(text + start, i - start);
        label.append(replacement);
        start = i + 1;
    }
    // Every replacement sets start to at least 1, so 0 means that nothing was replaced.
    if (start == 0)
        return trimmed;
    label.append(text + start, size - start);
    return label;
}

void Translator::setDefaults()
{
    m_common_characters = String(DefaultCommonCharacters);
}

Translator::Translator()
{
    // The defaults come first so that values from the settings file override them, not the other
    // way round.
    setDefaults();
    readINIOptions();
}

// The code serves as id until the settings are read; a translation_id in the file then takes its
// place.
Translator::Translator(String const& code) : INIInterface(SettingsFileOf(code)), m_id(code)
{
    setDefaults();
    readINIOptions();
}

Translator::Translator(File const& settings_file) : INIInterface(settings_file)
{
    setDefaults();
    readINIOptions();
}

Translator::Translator(Translator const& other)
    : INIInterface(other), m_common_characters(other.m_common_characters), m_number_separator(other.m_number_separator),
      m_decimal_separator(other.m_decimal_separator), m_left_to_right(other.m_left_to_right)
{
    // These members are assigned in the body because the initializer list runs before the lock can
    // be taken. The table is left out, so the copy reads its own when first needed.
    std::shared_lock<std::shared_mutex> lock(other.m_lock);
    m_translation_file = other.m_translation_file;
    m_name = other.m_name;
    m_id = other.m_id;
}

Translator& Translator::operator=(Translator const& other)
{
    if (this != &other)
        copyFrom(other, false);
    return *this;
}

Translator::~Translator() = default;

void Translator::languageChanged()
{
    // Outside the lock: listeners translate again.
    if (main_translator.get() == this)
        main_translator.refreshListeners();
}

// The two locks are held one after the other, never together, so two translators copying from each
// other cannot deadlock.
void Translator::copyFrom(Translator const& other, bool keep_settings_file)
{
    File translation_file;
    String name;
    String id;
    {
        std::shared_lock<std::shared_mutex> lock(other.m_lock);
        translation_file = other.m_translation_file;
        name = other.m_name;
        id = other.m_id;
    }
    {
        // The old table goes with the old language; the new one is read at the next use.
        std::unique_lock<std::shared_mutex> lock(m_lock);
        m_translation_file = std::move(translation_file);
        m_name = std::move(name);
        m_id = std::move(id);
        if (!keep_settings_file)
            m_default_file = other.m_default_file;
        m_table.clear();
        m_loaded.store(false, std::memory_order_release);
        // Tells a thread that is reading the old language's table in ensureLanguageLoaded() to
        // drop it.
        ++m_generation;
    }
    languageChanged();
}

void Translator::copyTranslationsFrom(Translator const& other)
{
    // Built aside and swapped in whole, so a text translated meanwhile finds one table or the other.
    INIFactory table;
    for (;;)
    {
        bool const ready = other.ensureLanguageLoaded();
        std::shared_lock<std::shared_mutex> lock(other.m_lock);
        if (!other.m_loaded.load(std::memory_order_acquire))
        {
            if (!ready)
                break; // being read by this very thread: nothing to take yet
            continue;  // the other switched language meanwhile
        }
        for (auto const& entry : other.m_table.extraOptionsRef())
            table.addManagedOption(entry.first, *entry.second, true);
        break;
    }
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_table = std::move(table);
    m_loaded.store(true, std::memory_order_release);
    // A read already under way for this object would otherwise replace the copied table when it
    // finishes.
    ++m_generation;
}

void Translator::getINI(INIFactory& factory)
{
    // The names are the keys found in existing settings files; a renamed one would no longer pick
    // up its stored value.
    factory.addINIOption("translation_id", new INIFactory::INIObject<String>(m_id));
    factory.addINIOption("translation_file", new INIFactory::INIObject<File>(m_translation_file));
    factory.addINIOption("language_name", new INIFactory::INIObject<String>(m_name));
    factory.addINIOption("decimal_sep", new INIFactory::INIObject<char>(m_decimal_separator));
    factory.addINIOption("number_sep", new INIFactory::INIObject<char>(m_number_separator));
    factory.addINIOption("common_characters", new INIFactory::INIObject<String>(m_common_characters));
    factory.addINIOption("left_to_right", new INIFactory::INIObject<bool>(m_left_to_right));
}

String Translator::convertNumber(String const& number, bool group_thousands, unsigned int min_decimals,
                                 unsigned int max_decimals, unsigned int min_digits) const
{
    // The formatting changes the text in place, hence the copy.
    String text = number;
    text.formatNumberString(group_thousands, min_decimals, max_decimals, min_digits, m_decimal_separator,
                            m_number_separator);
    return text;
}

String Translator::convertText(String const& id, String const& english) const
{
    if (id.isEmpty())
        return english;
    for (;;)
    {
        bool const ready = ensureLanguageLoaded();
        std::shared_lock<std::shared_mutex> lock(m_lock);
        // The shared lock is held until the result is copied out, so the table cannot be swapped
        // during the lookup.
        if (m_loaded.load(std::memory_order_acquire))
            return m_table.getOption(id, english);
        // False means this thread is itself reading the table further up the stack; trying again
        // would loop forever.
        if (!ready)
            return english;
        // The language changed after its table was read: read the new one.
    }
}

String Translator::convertText(String const& english) const
{
    String const label = DefaultLabel(english);
    for (;;)
    {
        bool const ready = ensureLanguageLoaded();
        std::shared_lock<std::shared_mutex> lock(m_lock);
        if (m_loaded.load(std::memory_order_acquire))
            return m_table.hasOption(label) ? m_table.getOption(label, english) : english;
        if (!ready)
            return english;
    }
}

// Returns false only when called by the thread that is reading the table. True means a read has
// finished, not that its table is still the current one, so callers check m_loaded under m_lock.
bool Translator::ensureLanguageLoaded() const
{
    if (m_loaded.load(std::memory_order_acquire))
        return true;
    // Recursive, so that a text translated during the read gets as far as the m_loading check
    // instead of deadlocking.
    std::lock_guard<std::recursive_mutex> loading(m_load_mutex);
    // Another thread may have finished the read while this one waited.
    if (m_loaded.load(std::memory_order_acquire))
        return true;
    // A text translated while this thread reads the table (an error message, say) stays English.
    if (m_loading)
        return false;
    File translation_file;
    String id;
    std::uint64_t generation = 0;
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        translation_file = m_translation_file;
        id = m_id;
        // Taken together with the id and file, so that a later mismatch proves they are out of
        // date.
        generation = m_generation;
    }
    // Read without the lock, so translating goes on meanwhile; the table is swapped in below.
    INIFactory table;
    // Without an id, or without a file, the empty table is still installed below. The texts then
    // stay English and the disk is not searched again for each one.
    if (!id.isEmpty())
    {
        // A table in the writable place takes precedence over the one installed with the program.
        File const writable = TableFileOf(translation_file, id, true);
        File table_file = writable.exists() ? writable : TableFileOf(translation_file, id, false);
        if (table_file.exists())
        {
            // A plain flag is enough, as it is only touched while m_load_mutex is held.
            m_loading = true;
            try
            {
                table.readAsciiFile(table_file);
            }
            catch (Exception const& error)
            {
                // The texts show in English until the language changes; the table is not read again for every
                // text meanwhile, so the failure is reported once.
                table.clear();
                String line("Could not read the language table ");
                line.append(table_file.getPath())
                    .append(": ")
                    .append(error.message().englishTranslation())
                    .append('\n');
                Platform::WriteDebugOutput(line.c_str(), line.size());
            }
            catch (...)
            {
                // Left set, the flag would keep later calls from ever reading the table. Since
                // m_loaded is still clear, the next lookup tries again.
                m_loading = false;
                throw;
            }
            m_loading = false;
        }
    }
    std::unique_lock<std::shared_mutex> lock(m_lock);
    // A table of a language switched away from meanwhile is dropped; the caller asks again.
    if (generation == m_generation)
    {
        m_table = std::move(table);
        m_loaded.store(true, std::memory_order_release);
    }
    return true;
}

void Translator::init()
{
    setDefaults();
    readINIOptions();
}

// An explicitly set file wins, and writable then makes no difference. Otherwise the id names the
// file, so "en_US" gives "en_US.tr".
File Translator::TableFileOf(File const& translation_file, String const& id, bool writable)
{
    if (!translation_file.getPath().isEmpty())
        return translation_file;
    if (id.isEmpty())
        return File();
    File file = FileResource::PathToProgramTranslations(writable);
    file.append(id + String(".tr"));
    return file;
}

File Translator::translatorFile(bool writable) const
{
    File translation_file;
    String id;
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        translation_file = m_translation_file;
        id = m_id;
    }
    return TableFileOf(translation_file, id, writable);
}

// Prefers the same file as ensureLanguageLoaded(). The fallback is returned without checking that
// it exists.
File Translator::activeTranslatorFile() const
{
    File writable = translatorFile(true);
    if (writable.exists())
        return writable;
    return translatorFile(false);
}

// Hands out a copy, so the caller can walk through it after the lock is released.
Dictionary<String, String> Translator::translatedStrings() const
{
    ensureLanguageLoaded();
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_table.extraOptions();
}

// The reference is used outside m_lock, so the caller must see to it that no other thread
// translates or switches the language meanwhile.
INIFactory& Translator::translationINI() const
{
    ensureLanguageLoaded();
    return m_table;
}

void Translator::saveTranslation(File file)
{
    if (file.getPath().isEmpty())
        file = translatorFile(true);
    // Still empty when there is neither an id nor a translation file: nothing is written.
    if (file.getPath().isEmpty())
        return;
    // A table never read would otherwise be written empty over the file.
    ensureLanguageLoaded();
    // A shared lock is enough because writing the file only reads the table, and lookups can go
    // on.
    std::shared_lock<std::shared_mutex> lock(m_lock);
    m_table.writeToAsciiFile(file, false);
}

void Translator::setID(String const& code)
{
    m_default_file = SettingsFileOf(code);
    m_id = code;
}

String Translator::commonCharacters() const
{
    // Works on a copy: the unit abbreviations depend on the current language and must not pile up
    // in the stored setting.
    String characters = m_common_characters;
    characters.append(UnitDefinitions::Degrees()->abbreviation(0).translation());
    characters.append(UnitDefinitions::Gradians()->abbreviation(0).translation());
    characters.append(UnitDefinitions::Meters()->abbreviation(0).translation());
    return characters;
}

// Lists the languages by id from the settings files in a folder. A missing folder gives English
// alone, while a folder without usable files gives an empty result.
Dictionary<String, Translator> Translator::GetAvailableTranslations(File folder)
{
    Dictionary<String, Translator> languages;
    if (folder.getPath().isEmpty())
        folder = FileResource::PathToProgramTranslations(false);
    if (!folder.exists())
    {
        Translator english(String("en_US"));
        english.setName("English");
        languages.insert({String("en_US"), english});
        return languages;
    }
    for (File const& file : folder.getChildren())
    {
        if (!file.getPath(File::EXTENSION).isSameNoCase(String(".ini")))
            continue;
        Translator language(file);
        // Files without an id are skipped, and of several with the same id the first one listed is
        // kept.
        if (!language.id().isEmpty() && languages.find(language.id()) == languages.end())
            languages.insert({language.id(), language});
    }
    return languages;
}

namespace
{
// Recursive because building the main translator may show a text, which calls MainTranslator()
// again on the same thread.
std::recursive_mutex s_main_mutex;
std::atomic<bool> s_main_created{false};
bool s_main_constructing = false;
} // namespace

Translator* Translator::MainTranslator()
{
    if (s_main_created.load(std::memory_order_acquire))
        return main_translator.get();
    std::lock_guard<std::recursive_mutex> lock(s_main_mutex);
    if (s_main_created.load(std::memory_order_acquire) || main_translator.get())
    {
        // Adopts a translator that was put into the resource without the flag being set.
        s_main_created.store(true, std::memory_order_release);
        return main_translator.get();
    }
    // A text shown while the main translator reads its settings stays in English.
    if (s_main_constructing)
        return nullptr;
    s_main_constructing = true;
    Translator* translator = nullptr;
    try
    {
        File settings = FileResource::PathToProgramSettings();
        settings.append(String("language_settings.ini"));
        translator = new Translator(settings);
    }
    catch (...)
    {
        // Otherwise every later call would get null instead of another attempt.
        s_main_constructing = false;
        throw;
    }
    s_main_constructing = false;
    main_translator.set(translator);
    // Set after the pointer: a thread that sees the flag without taking the mutex must also see
    // the translator.
    s_main_created.store(true, std::memory_order_release);
    return translator;
}

void Translator::SetMainTranslator(Translator* translator)
{
    std::lock_guard<std::recursive_mutex> lock(s_main_mutex);
    main_translator.set(translator);
    // Null clears the flag, so the next MainTranslator() call builds a new one from the settings.
    s_main_created.store(translator != nullptr, std::memory_order_release);
}
} // namespace KALTO
