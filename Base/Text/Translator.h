#pragma once
#include "Base/Containers/Dictionary.h"
#include "Base/Files/File.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Settings/INIInterface.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

namespace KALTO
{
/// One language of the user interface: its code, display name, number separators, text direction and the
/// table from translation ids to texts. The settings are a small INI file; the table is read on first use
/// from "<code>.tr", in the writable translations folder when it is there, else in the shipped one. The main
/// translator, chosen by "language_settings.ini", serves every TranslatedString.
///
/// Threads: any number of threads may translate (convertText) while another switches the language
/// (copyFrom, assignment, copyTranslationsFrom): the table and the language it belongs to change under the
/// translator's lock, and a table is read from its file aside and swapped in whole. References handed out
/// (name(), id(), translationINI()) are for the thread that owns the translator.
class Translator : public INIInterface
{
  public:
    Translator();
    /// The language of that code: its settings file in the shipped translations folder.
    explicit Translator(String const& code);
    explicit Translator(File const& settings_file);
    /// Copies the settings; the table is not copied but read by the copy on first use.
    Translator(Translator const& other);
    /// Takes the other's language (translation file, name, id and settings file); the table is read again.
    Translator& operator=(Translator const& other);
    ~Translator() override;

    /// As assignment; with keep_settings_file the settings file stays this translator's own.
    void copyFrom(Translator const& other, bool keep_settings_file);
    /// Takes over the other's table (reading it first when needed); this table is then not read from files.
    void copyTranslationsFrom(Translator const& other);

    void getINI(INIFactory& factory) override;

    /// A copy of number formatted with this language's separators.
    virtual String convertNumber(String const& number, bool group_thousands, unsigned int min_decimals,
                                 unsigned int max_decimals, unsigned int min_digits) const;
    /// The table's text for the id; the English text for an empty id or an id the table does not hold.
    virtual String convertText(String const& id, String const& english) const;
    /// The table's text for the default id of the English text, else the English text.
    virtual String convertText(String const& english) const;

    /// The translation id of an English text: lower case, trimmed, and every character that
    /// would break an INI key line (space, ':', '=', '-', line breaks, tab, '.') spelt out.
    static String DefaultLabel(String const& english);

    /// The table file named by the settings; else "<code>.tr" in the writable or the shipped folder.
    File translatorFile(bool writable) const;
    /// The writable table file when it exists, else the shipped one.
    File activeTranslatorFile() const;
    /// Every entry of the table, id to text.
    Dictionary<String, String> translatedStrings() const;
    /// The table itself, for editing.
    INIFactory& translationINI() const;
    /// Writes the table (read first when it was not yet) to the file, or to the writable table file.
    void saveTranslation(File file = File());

    void setID(String const& code);
    void setName(String const& name) { m_name = name; }
    String const& name() const { return m_name; }
    String const& id() const { return m_id; }
    bool isLeftToRight() const { return m_left_to_right; }
    char decimalSeparator() const { return m_decimal_separator; }
    char numberSeparator() const { return m_number_separator; }
    /// The characters texts of this language commonly use, then the unit abbreviations of degrees,
    /// gradians and metres in the current language.
    String commonCharacters() const;

    /// The languages whose settings files lie in the folder (the shipped folder when empty), by id. A
    /// missing folder gives English alone.
    static Dictionary<String, Translator> GetAvailableTranslations(File folder = File());
    /// The main translator, created once at the first call from "language_settings.ini".
    static Translator* MainTranslator();
    /// Makes the translator the main one; listeners of main_translator are told of a change.
    static void SetMainTranslator(Translator* translator);

    /// The main translator; null until the first MainTranslator() call.
    static Resource<Translator*> main_translator;

  protected:
    /// Reads the table once; concurrent first uses read the file once. False only when this thread is
    /// reading the table already (a text wanted meanwhile stays English).
    bool ensureLanguageLoaded() const;
    /// Resets the common characters and reads the settings file again.
    void init();

  private:
    void setDefaults();
    void languageChanged();

    /// The table file of a language: the one named by its settings, else "<code>.tr".
    static File TableFileOf(File const& translation_file, String const& id, bool writable);

    mutable INIFactory m_table;
    File m_translation_file;
    String m_name;
    String m_common_characters;
    String m_id;
    mutable std::atomic<bool> m_loaded{false};
    /// Guards the table, the language fields above and the generation.
    mutable std::shared_mutex m_lock;
    /// Serialises reading the table, so concurrent first uses read the file once. Taken before m_lock, never
    /// while holding it.
    mutable std::recursive_mutex m_load_mutex;
    /// The thread holding m_load_mutex is reading the table (guarded by m_load_mutex).
    mutable bool m_loading = false;
    /// Counts language switches, so a table read for an earlier language is not taken (guarded by m_lock).
    std::uint64_t m_generation = 0;
    char m_number_separator = ',';
    char m_decimal_separator = '.';
    bool m_left_to_right = true;
};
/// A translatable text whose translation id is the default label of its English text.
inline TranslatedString _t(String const& english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}
/// A translatable text under the default label of the given id.
inline TranslatedString _td(String const& id, String const& english)
{
    return TranslatedString(Translator::DefaultLabel(id), english);
}
} // namespace KALTO
