#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Text/String.h"
#include "Base/Time/Time.h"

#include <utility>

namespace KALTO
{
class TranslatedString;
struct Font;
struct TextBlock;
/// Buffer<TextBlock>, spelled out so that this header need not see TextBlock (Base/Logging/TextBlock.h).
using TextBlockBuffer = Buffer<TextBlock, std::uint32_t, ObjectAllocator<0, std::uint32_t>>;

/// One entry of a log: a text, the time at which it was recorded and an 8-bit level.
///
/// Levels in use: 1 debug, 2 logged debug, 5 notification, 10 progress labels, 50 warning, 150 error and
/// 250 critical error. The text may carry ANSI colour escape sequences. A text made from a
/// TranslatedString is stored as its text form; the message remembers that (not stored in files) so
/// that outputs read only such texts as text forms and show plain texts ("~Foo()") as they are.
class LogMessage
{
  public:
    LogMessage() = default;
    LogMessage(Time const& time, char const* text, unsigned char level);
    LogMessage(char const* text, unsigned char level);
    LogMessage(String const& text, unsigned char level);
    LogMessage(TranslatedString const& text, unsigned char level);
    LogMessage(LogMessage const&) = default;
    LogMessage(LogMessage&& other) noexcept
        : m_text(std::move(other.m_text)), m_time(other.m_time), m_level(other.m_level), m_text_form(other.m_text_form)
    {
    }
    LogMessage& operator=(LogMessage const&) = default;
    LogMessage& operator=(LogMessage&& other) noexcept
    {
        m_text = std::move(other.m_text);
        m_time = other.m_time;
        m_level = other.m_level;
        m_text_form = other.m_text_form;
        return *this;
    }

    /// The text as stored: escape sequences and text form included.
    String const& rawMessage() const { return m_text; }
    Time const& recordTime() const { return m_time; }
    unsigned char logRecordLevel() const { return m_level; }

    /// Whether the text is the text form of a TranslatedString.
    bool isTextForm() const { return m_text_form; }
    void setTextForm(bool text_form) { m_text_form = text_form; }
    /// Whether a stored text (whose flag was not stored with it) has the shape of a translated text's form:
    /// "{", an id without blanks or quotes, "}", then the English text and its values. Plain texts, also
    /// those holding "~", do not.
    [[nodiscard]] static bool LooksLikeTextForm(String const& text);

    /// True when the text holds an escape byte (27).
    bool hasFormatting() const;
    bool hasSubString(String const& part, bool ignore_case) const;

    /// The text cut at its escape sequences: pairs of the sequence's parameter text ("1;31") and the
    /// text it governs; text that no sequence governs has the parameter text "0".
    Buffer<std::pair<String, String>> ansiiEscapeBlocks() const;

    /// The text cut into formatted blocks for display: starting from `base`, each escape block's codes
    /// (Font::applyAnsiCode) change the current font, which carries over to the next block; every block with
    /// text becomes a TextBlock in a copy of the current font.
    TextBlockBuffer messageBlocks(Font const& base) const;

    /// The text as one String: unless kept, line feeds, carriage returns and tabs become "\n", "\r" and
    /// "\t", and escape sequences are removed.
    String message(bool keep_line_breaks, bool keep_tabs, bool keep_formatting) const;

    /// The text a reader sees: a text form translated into the current language, a plain text as it is.
    String displayText() const;
    /// The text of a file line: the English text (placeholders filled in) of a text form, or the plain
    /// text, as one line without escape sequences.
    String fileLineText() const;

    /// Removes every escape sequence ("\033[" digits and semicolons, then a letter) from the text.
    static String RemoveEscapeSequences(String const& text);
    /// Writes line feeds, carriage returns and tabs as backslash sequences, unless kept.
    static String EscapeLineBreaks(String const& text, bool keep_line_breaks, bool keep_tabs);

  private:
    String m_text;
    Time m_time;
    unsigned char m_level = 0;
    bool m_text_form = false;
};
KALTO_RELOCATABLE(LogMessage);
// Two Strings hold no pointers into themselves, so the pair moves bitwise as they do.
KALTO_RELOCATABLE(std::pair<String, String>);
} // namespace KALTO
