#pragma once
#include "Base/Containers/Dictionary.h"
#include "Base/Text/String.h"

#include <functional>
#include <memory>

namespace KALTO
{
/// A text a user may see: a translation id, the English text, and values for placeholders
/// (written in square brackets, such as [file]). It is turned into the current language only
/// when shown, and the result is cached until the text or its replacements change.
///
/// Text form: "{id}English~[placeholder]~value~..." where each value is itself a text form.
class TranslatedString
{
  public:
    /// Empty id and text; translates to the empty text.
    TranslatedString();
    TranslatedString(String const& id, String const& english);
    /// Reads the text as a text form: a stored form is restored, plain text stays plain.
    TranslatedString(String const& text);
    TranslatedString(char const* text);
    TranslatedString(TranslatedString const& other);
    TranslatedString(TranslatedString&& other) noexcept;
    ~TranslatedString();

    TranslatedString& operator=(TranslatedString const& other);
    TranslatedString& operator=(TranslatedString&& other) noexcept;

    /// Sets the value of a placeholder (an earlier value is replaced).
    TranslatedString& replace(String const& placeholder, TranslatedString const& value);
    TranslatedString& replace(String const& placeholder, String const& value);

    /// The text to show, with every placeholder replaced.
    String const& translation() const;
    /// The text in a named language; not cached.
    String translation(String const& language) const;
    /// The id, or the English text when the id is empty.
    String const& translationID() const;
    String const& englishTranslation() const { return m_english; }

    bool isTranslatable() const { return !m_id.isEmpty(); }
    bool hasReplacements() const { return !m_replacements.empty(); }
    bool isEmpty() const { return m_id.isEmpty() && m_english.isEmpty(); }

    /// Forgets the cached translation, also of the replacement values (after the language changed).
    void retranslate();

    /// The one-line text form from which an equal object can be rebuilt.
    String internalValue() const;

    /// The string hash of translationID().
    std::uint64_t hash() const { return translationID().hash(); }

    bool operator==(TranslatedString const& other) const;
    bool operator!=(TranslatedString const& other) const { return !(*this == other); }
    /// Orders by the shown texts.
    bool operator<(TranslatedString const& other) const;
    bool operator>(TranslatedString const& other) const { return other < *this; }

  private:
    using Replacements = Dictionary<String, std::unique_ptr<TranslatedString>>;

    void calculateEnglishString();
    String applyReplacements(String text, String const* language) const;
    void copyReplacementsFrom(TranslatedString const& other);

    Replacements m_replacements;
    String m_id;
    String m_english;
    mutable String m_translation;
    mutable bool m_translated = true;
};

KALTO_RELOCATABLE(TranslatedString);
} // namespace KALTO

template <> struct std::hash<KALTO::TranslatedString>
{
    std::size_t operator()(KALTO::TranslatedString const& s) const noexcept
    {
        return static_cast<std::size_t>(s.hash());
    }
};
