/*
 * Keeps a text as id, English text and placeholder values, and turns it into the shown language on
 * demand. translation() asks the main translator, fills in the placeholder values, which are
 * translated the same way, and caches the result until replace() or retranslate() clears the flag.
 * One mutex shared by all objects guards the caches; it is not recursive, so it must be free
 * whenever a nested value is copied or translated. The constructors taking a single text parse the
 * form that internalValue() writes.
 */
#include "Base/Text/TranslatedString.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Text/Translator.h"

#include <mutex>

namespace KALTO
{
namespace
{
// Guards the cached translation of every text: shared texts (unit names, option titles) are read and
// translated from worker threads as well as the interface thread.
std::mutex& CacheMutex()
{
    // A local static is made on the first call, so texts that are themselves global objects can
    // use it during program start.
    static std::mutex mutex;
    return mutex;
}
} // namespace

TranslatedString::TranslatedString() = default;

// Takes both parts literally: a '{' or '~' in them is not parsed, unlike in the constructors
// below.
TranslatedString::TranslatedString(String const& id, String const& english)
    : m_id(id), m_english(english), m_translated(false)
{
}

TranslatedString::TranslatedString(String const& text) : m_english(text), m_translated(false)
{
    calculateEnglishString();
}

TranslatedString::TranslatedString(char const* text) : TranslatedString(String(text)) {}

TranslatedString::TranslatedString(TranslatedString const& other) : m_id(other.m_id), m_english(other.m_english)
{
    {
        // A const source can still change: another thread may be filling its cache in
        // translation().
        std::lock_guard const lock(CacheMutex());
        m_translation = other.m_translation;
        m_translated = other.m_translated;
    }
    // Must stay outside the lock, because copying the nested values runs this constructor again
    // and takes the same mutex.
    copyReplacementsFrom(other);
}

// Takes no lock, so no other thread may be using the source during the move.
TranslatedString::TranslatedString(TranslatedString&& other) noexcept
    : m_replacements(std::move(other.m_replacements)), m_id(std::move(other.m_id)),
      m_english(std::move(other.m_english)), m_translation(std::move(other.m_translation)),
      m_translated(other.m_translated)
{
}

TranslatedString::~TranslatedString() = default;

TranslatedString& TranslatedString::operator=(TranslatedString const& other)
{
    if (this == &other)
        return *this;
    m_id = other.m_id;
    m_english = other.m_english;
    {
        std::lock_guard const lock(CacheMutex());
        m_translation = other.m_translation;
        m_translated = other.m_translated;
    }
    copyReplacementsFrom(other);
    return *this;
}

TranslatedString& TranslatedString::operator=(TranslatedString&& other) noexcept
{
    if (this == &other)
        return *this;
    m_replacements = std::move(other.m_replacements);
    m_id = std::move(other.m_id);
    m_english = std::move(other.m_english);
    m_translation = std::move(other.m_translation);
    m_translated = other.m_translated;
    return *this;
}

void TranslatedString::copyReplacementsFrom(TranslatedString const& other)
{
    // Build the copy first: the other object may be one of our own replacement values.
    Replacements copy;
    copy.reserve(other.m_replacements.size());
    for (auto const& [placeholder, value] : other.m_replacements)
        copy.emplace(placeholder, std::make_unique<TranslatedString>(*value));
    m_replacements = std::move(copy);
}

TranslatedString& TranslatedString::replace(String const& placeholder, TranslatedString const& value)
{
    // Copied before the dictionary changes, since the value may be this very object or the entry
    // about to be overwritten.
    auto copy = std::make_unique<TranslatedString>(value);
    m_replacements.insert_or_assign(placeholder, std::move(copy));
    m_translated = false;
    return *this;
}

TranslatedString& TranslatedString::replace(String const& placeholder, String const& value)
{
    return replace(placeholder, TranslatedString(value));
}

void TranslatedString::retranslate()
{
    m_translated = false;
    // Nested values keep caches of their own; clearing just the outer flag would put their old
    // translations back into the new text.
    for (auto const& [placeholder, value] : m_replacements)
        value->retranslate();
}

String TranslatedString::applyReplacements(String text, String const* language) const
{
    // Each pass works on the result of the one before, so a placeholder inside an inserted value
    // is replaced too if its turn comes later. A null language means the current one.
    for (auto const& [placeholder, value] : m_replacements)
        text.replace(placeholder, language ? value->translation(*language) : value->translation(), false);
    return text;
}

String const& TranslatedString::translation() const
{
    {
        std::lock_guard const lock(CacheMutex());
        if (m_translated)
            return m_translation;
    }
    // Before the application is named no language is chosen: the English text is shown, and the flag
    // stays clear so that the first call afterwards asks the translator. The same holds while the main
    // translator is being made.
    Translator const* translator =
        ApplicationResource::application_name.value.isEmpty() ? nullptr : Translator::MainTranslator();
    // Runs without the mutex because nested values lock it themselves. Two threads may therefore
    // both translate the same text; the second then finds it unchanged and keeps the first result.
    String text = applyReplacements(translator ? translator->convertText(m_id, m_english) : m_english, nullptr);
    std::lock_guard const lock(CacheMutex());
    // An unchanged text is left in place, so that references handed out earlier stay valid while
    // other threads ask for the same text.
    if (!(m_translation == text))
        m_translation = std::move(text);
    if (translator)
        m_translated = true;
    return m_translation;
}

String TranslatedString::translation(String const& language) const
{
    // English needs no translator, so this works before one exists. The language is passed on so
    // that nested values come out in English too.
    if (language == "en_US")
        return applyReplacements(m_english, &language);
    Translator const* translator = Translator::MainTranslator();
    String const text = translator ? translator->convertText(m_id, m_english) : m_english;
    return applyReplacements(text, &language);
}

String const& TranslatedString::translationID() const
{
    return m_id.isEmpty() ? m_english : m_id;
}

String TranslatedString::internalValue() const
{
    String text;
    if (!m_id.isEmpty())
    {
        // An id without English is written as "{id" with no closing brace;
        // calculateEnglishString() reads that back as an id alone.
        text.append('{');
        text.append(m_id);
        if (!m_english.isEmpty())
        {
            text.append('}');
            text.append(m_english);
        }
    }
    else
        text.append(m_english);
    for (auto const& [placeholder, value] : m_replacements)
    {
        text.append('~');
        text.append(placeholder);
        text.append('~');
        text.append(value->internalValue());
    }
    return text;
}

// Splits a text form into its parts: "{open}Open [file]~[file]~a.txt" gives the id "open", the
// English "Open [file]" and the value "a.txt" for "[file]".
void TranslatedString::calculateEnglishString()
{
    if (!m_english.isEmpty() && m_english[0] == '{')
    {
        // The id is still empty here, so the swap also leaves the English text empty for a form
        // without '}'.
        std::swap(m_english, m_id);
        unsigned int const close = m_id.indexOf('}', 1u);
        if (close != 0xFFFFFFFFu)
        {
            m_english = m_id.substr(close + 1);
            m_id = m_id.substr(1, close);
        }
        else
            m_id = m_id.substr(1);
    }
    if (m_english.indexOf('~') == 0xFFFFFFFFu)
        return;
    Buffer<String> pieces;
    m_english.splitString('~', pieces, true);
    m_english = pieces[0];
    // Pieces after the first come in pairs. In "A~[x]~1~[y]" the last placeholder has no value and
    // is dropped.
    for (unsigned int k = 1; k + 1 < pieces.size(); k += 2)
        replace(pieces[k], TranslatedString(pieces[k + 1]));
}

bool TranslatedString::operator==(TranslatedString const& other) const
{
    if (m_id != other.m_id || m_english != other.m_english || m_replacements.size() != other.m_replacements.size())
        return false;
    for (auto const& [placeholder, value] : m_replacements)
    {
        // Looked up by placeholder, so the order in which replacements were added does not matter.
        // Cached translations take no part in equality.
        auto found = other.m_replacements.find(placeholder);
        if (found == other.m_replacements.end() || !(*value == *found->second))
            return false;
    }
    return true;
}

bool TranslatedString::operator<(TranslatedString const& other) const
{
    // The order depends on the language: a container sorted this way must be sorted again after a
    // switch.
    return translation() < other.translation();
}
} // namespace KALTO
