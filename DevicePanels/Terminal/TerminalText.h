#pragma once
#include "Base/Text/String.h"

#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <atomic>

class QTextDocument;

namespace KALTO
{
class LogMessage;

/// The text side of the terminal, on a QTextDocument and without widgets: how a log message becomes queued
/// terminal text (intake), how terminal text goes into the document (insertion, with carriage-return line
/// rewriting), and the SGR colour and style codes (ESC[...m). Output is inserted only as plain text, so received
/// bytes can never become markup. One thread at a time; intake is a pure function of its arguments.
///
/// Carriage returns: a lone CR selects the current line so that the following text replaces it (a progress count
/// rewrites its line); a CR directly followed by a line feed, also when the feed starts the next output, ends the
/// line and keeps it. Styles carry over from one output to the next, as in a terminal.
class TerminalText
{
  public:
    /// The insertion cursor stands at the start of the document; its format is the default format.
    explicit TerminalText(QTextDocument* document);

    /// Adds the message's text to the pending output as the terminal shows it: "Rx: " dropped; "Tx: " dropped for
    /// a foreign transmission, kept for the echo of the terminal's own command (own_transmission_pending, which
    /// any "Tx: " message clears); a level colour (red from 150, yellow from 50, yellow for a foreign
    /// transmission) unless the text has escape codes of its own, then a reset. In logger mode the text is a
    /// translated text shown in the current language, on a line of its own unless it ends with CR. False, and
    /// nothing added, for a message without text.
    static bool Intake(LogMessage const& message, bool logger_mode, std::atomic<bool>& own_transmission_pending,
                       String& pending);

    /// Inserts terminal text at the insertion cursor: escape sequences ESC[ digits and semicolons, then a letter
    /// are removed and their numbers read as SGR codes, whatever the letter. Honours the document's
    /// maximumBlockCount: text with more lines than that shows only its last lines, in the format its earlier
    /// codes leave, in place of everything before.
    void addData(String const& text);

    /// Applies one SGR code to the format; codes that take parameters (38, 48) read them from the iterator.
    /// Unknown codes change nothing.
    static void ParseEscapeSequence(int code, QListIterator<QString>& rest, QTextCharFormat& format,
                                    QTextCharFormat const& default_format);

    [[nodiscard]] QTextCursor const& insertionCursor() const { return m_cursor; }
    [[nodiscard]] QTextCharFormat const& defaultFormat() const { return m_default_format; }
    /// The format the next output starts with.
    [[nodiscard]] QTextCharFormat const& currentFormat() const { return m_format; }

  private:
    void insertTail(String const& text, bool starts_after_cr);
    void insertPiece(String const& piece, bool after_cr);
    void selectCurrentLine();

    QTextCursor m_cursor;
    QTextCharFormat m_default_format;
    QTextCharFormat m_format;
    /// The last output ended with a carriage return.
    bool m_cr_pending = false;
};
} // namespace KALTO
