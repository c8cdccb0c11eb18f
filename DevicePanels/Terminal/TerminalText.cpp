#include "DevicePanels/Terminal/TerminalText.h"

#include "Base/Logging/LogMessage.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QStringList>
#include <QTextDocument>
#include <algorithm>

namespace KALTO
{
namespace
{
constexpr char terminal_escape = 27;

QColor TerminalBackgroundColor(int position)
{
    static Qt::GlobalColor const colors[] = {Qt::darkGray, Qt::red,     Qt::green, Qt::yellow,
                                             Qt::blue,     Qt::magenta, Qt::cyan,  Qt::white};
    return QColor(colors[position]);
}

QColor TerminalForegroundColor(int position, bool heavy)
{
    static Qt::GlobalColor const heavy_colors[] = {Qt::black,    Qt::darkRed,     Qt::darkGreen, Qt::darkYellow,
                                                   Qt::darkBlue, Qt::darkMagenta, Qt::darkCyan,  Qt::lightGray};
    return heavy ? QColor(heavy_colors[position]) : TerminalBackgroundColor(position);
}

/// The colours of the 90 and 100 ranges: the 40-range colour at 80 %.
QColor TerminalBrightColor(int position)
{
    QColor const base = TerminalBackgroundColor(position);
    return QColor::fromRgbF(base.redF() * 0.8f, base.greenF() * 0.8f, base.blueF() * 0.8f, 1.0f);
}

/// Reads the next parameter as a number; false when there is none or it is no number.
bool NextTerminalNumber(QListIterator<QString>& rest, int& value)
{
    if (!rest.hasNext())
        return false;
    bool ok = false;
    value = rest.next().toInt(&ok);
    return ok;
}

void SetTerminalColor(QTextCharFormat& format, bool foreground, QColor const& color)
{
    if (foreground)
        format.setForeground(QBrush(color));
    else
        format.setBackground(QBrush(color));
}

/// 38 and 48: 5;n for an indexed colour, 2;r;g;b for a direct one.
void ApplyExtendedColor(bool foreground, QListIterator<QString>& rest, QTextCharFormat& format,
                        QTextCharFormat const& default_format)
{
    int kind = 0;
    if (!NextTerminalNumber(rest, kind))
        return;
    if (kind == 2)
    {
        int red = 0;
        int green = 0;
        int blue = 0;
        if (!NextTerminalNumber(rest, red) || !NextTerminalNumber(rest, green) || !NextTerminalNumber(rest, blue))
            return;
        if (red < 0 || red > 255 || green < 0 || green > 255 || blue < 0 || blue > 255)
            return;
        SetTerminalColor(format, foreground, QColor(red, green, blue, 255));
        return;
    }
    if (kind != 5)
        return;
    int index = 0;
    if (!NextTerminalNumber(rest, index) || index < 0)
        return;
    if (index < 8)
        TerminalText::ParseEscapeSequence((foreground ? 30 : 40) + index, rest, format, default_format);
    else if (index < 16)
        TerminalText::ParseEscapeSequence((foreground ? 82 : 92) + index, rest, format, default_format);
    else if (index < 232)
    {
        static int const levels[] = {0, 95, 135, 175, 215, 255};
        int const n = index - 16;
        SetTerminalColor(format, foreground, QColor(levels[n / 36], levels[(n / 6) % 6], levels[n % 6]));
    }
    else if (index < 256)
    {
        float const grey = static_cast<float>(index - 232) / 23.0f;
        SetTerminalColor(format, foreground, QColor::fromRgbF(grey, grey, grey, 1.0f));
    }
    // Indices above 255 name no colour: the colour stays.
}

/// The start of the last `limit` lines of the text (after its limit-th line feed from the end); 0 when the text
/// has fewer line feeds.
std::uint32_t TerminalTailStart(String const& text, int limit)
{
    char const* const begin = text.c_str();
    std::uint32_t at = text.size();
    int feeds = 0;
    while (at > 0)
    {
        --at;
        if (begin[at] == '\n' && ++feeds == limit)
            return at + 1;
    }
    return 0;
}

void ExchangeTerminalBrushes(QTextCharFormat& format)
{
    QBrush const foreground = format.foreground();
    format.setForeground(format.background());
    format.setBackground(foreground);
}
} // namespace

TerminalText::TerminalText(QTextDocument* document) : m_cursor(document)
{
    m_default_format = m_cursor.charFormat();
    m_format = m_default_format;
}

bool TerminalText::Intake(LogMessage const& message, bool logger_mode, std::atomic<bool>& own_transmission_pending,
                          String& pending)
{
    String const& raw = message.rawMessage();
    if (raw.isEmpty())
        return false;
    // The shown part of the raw text (or of its translation), appended without a copy of its own.
    String translated;
    char const* shown = raw.c_str();
    unsigned int shown_size = raw.size();
    bool foreign = false;
    bool const prefixed = raw.size() >= 4 && raw[2] == ':' && raw[3] == ' ';
    if (logger_mode)
    {
        // Only a text with an id ("{id}…") or replacements ("~") translates to something else than itself.
        if (raw.first() == '{' || raw.indexOf('~') != String::npos)
        {
            translated = TranslatedString(raw).translation();
            shown = translated.c_str();
            shown_size = translated.size();
        }
    }
    else if (prefixed && raw[0] == 'R' && raw[1] == 'x')
    {
        shown += 4;
        shown_size -= 4;
    }
    else if (prefixed && raw[0] == 'T' && raw[1] == 'x')
    {
        // Only the echo of the terminal's own command keeps its prefix.
        if (!own_transmission_pending.exchange(false))
        {
            shown += 4;
            shown_size -= 4;
            foreign = true;
        }
    }

    // Room for the colour codes and the line feed as well; the queue doubles, so that a run of messages
    // appends without a reallocation each.
    std::uint64_t const needed = static_cast<std::uint64_t>(pending.size()) + shown_size + 16u;
    if (needed > pending.capacity() && needed < 0x7FFFFFFFu)
        pending.setCapacity(static_cast<unsigned int>(std::min<std::uint64_t>(
            std::max<std::uint64_t>(needed, 2u * std::uint64_t{pending.capacity()}), 0x7FFFFFFFu)));

    bool const formatted = message.hasFormatting();
    unsigned char const level = message.logRecordLevel();
    if (!formatted)
    {
        if (level >= 150)
            pending.append("\x1B[31m");
        else if (level >= 50 || foreign)
            pending.append("\x1B[33m");
    }
    pending.append(shown, shown_size);
    if (foreign || (!formatted && level >= 50))
        pending.append("\x1B[0m");
    if (logger_mode && raw[raw.size() - 1] != '\r')
        pending.append('\n');
    return true;
}

namespace
{
/// ESC [ digits and semicolons, then one letter; the numbers are captured.
QRegularExpression const& TerminalSequencePattern()
{
    static QRegularExpression const sequence(QStringLiteral("\\x1B\\[([0-9;]*)[A-Za-z]"));
    return sequence;
}

/// Applies the codes of one sequence's parameters in order; parts that are no number are skipped.
void ApplyTerminalCodes(QString const& parameters, QTextCharFormat& format, QTextCharFormat const& default_format)
{
    if (parameters.isEmpty())
        return;
    QStringList const parts = parameters.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    QListIterator<QString> rest(parts);
    while (rest.hasNext())
    {
        bool ok = false;
        int const code = rest.next().toInt(&ok);
        if (ok)
            TerminalText::ParseEscapeSequence(code, rest, format, default_format);
    }
}

/// The format that output leaves behind without inserting it.
void ApplyTerminalSequences(QString const& text, QTextCharFormat& format, QTextCharFormat const& default_format)
{
    QRegularExpressionMatchIterator matches = TerminalSequencePattern().globalMatch(text);
    while (matches.hasNext())
        ApplyTerminalCodes(matches.next().captured(1), format, default_format);
}
} // namespace

void TerminalText::addData(String const& text)
{
    if (text.isEmpty())
        return;
    bool const starts_after_cr = m_cr_pending;
    m_cr_pending = text.endsWith(String("\r"));
    // With a block limit on the document, output that alone holds more lines than the limit keeps only its last
    // lines and replaces everything shown: the lines before would be inserted, laid out and dropped at once.
    int const limit = m_cursor.document()->maximumBlockCount();
    if (limit > 0)
    {
        std::uint32_t const tail = TerminalTailStart(text, limit);
        if (tail > 0)
        {
            if (text.indexOf(terminal_escape) < tail)
                ApplyTerminalSequences(StringStream<QString>::fromString(String(text.c_str(), tail)), m_format,
                                       m_default_format);
            m_cursor.select(QTextCursor::Document);
            m_cursor.removeSelectedText();
            m_cursor.setCharFormat(m_format);
            insertTail(String(text.c_str() + tail, text.size() - tail), false);
            return;
        }
    }
    insertTail(text, starts_after_cr);
}

void TerminalText::insertTail(String const& text, bool starts_after_cr)
{
    if (text.isEmpty())
        return;
    if (text.indexOf('\r') == String::npos)
    {
        insertPiece(text, starts_after_cr);
        return;
    }
    // CR LF ends a line like LF alone; only the CRs left rewrite their line.
    String lines(text);
    lines.replace(String("\r\n"), String("\n"));
    if (lines.indexOf('\r') == String::npos)
    {
        insertPiece(lines, starts_after_cr);
        return;
    }
    StringBuffer const pieces = lines.splitString('\r', true);
    for (std::uint32_t i = 0; i < pieces.size(); ++i)
    {
        insertPiece(pieces[i], i > 0 || starts_after_cr);
        selectCurrentLine();
    }
}

void TerminalText::selectCurrentLine()
{
    // The whole line (block), also where the view wraps it.
    m_cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
}

void TerminalText::insertPiece(String const& piece, bool after_cr)
{
    if (piece.isEmpty())
        return;
    if (after_cr && piece.first() == '\n')
    {
        // CR LF ends the line: the line stays as it is.
        m_cursor.setPosition(m_cursor.selectionEnd());
    }
    else if (m_cursor.hasSelection())
    {
        // A lone CR: the text replaces the line.
        m_cursor.removeSelectedText();
    }

    QString const shown = StringStream<QString>::fromString(piece);
    QTextCharFormat working = m_format;
    if (piece.indexOf(terminal_escape) == String::npos)
    {
        m_cursor.insertText(shown, working);
        return;
    }
    m_cursor.beginEditBlock();
    qsizetype from = 0;
    QRegularExpressionMatchIterator matches = TerminalSequencePattern().globalMatch(shown);
    while (matches.hasNext())
    {
        QRegularExpressionMatch const match = matches.next();
        if (match.capturedStart() > from)
            m_cursor.insertText(shown.mid(from, match.capturedStart() - from), working);
        from = match.capturedEnd();
        ApplyTerminalCodes(match.captured(1), working, m_default_format);
    }
    if (from < shown.size())
        m_cursor.insertText(shown.mid(from), working);
    m_cursor.endEditBlock();
    m_cursor.setCharFormat(working);
    m_format = working;
}

void TerminalText::ParseEscapeSequence(int code, QListIterator<QString>& rest, QTextCharFormat& format,
                                       QTextCharFormat const& default_format)
{
    if (code >= 30 && code <= 37)
    {
        // The colour depends on the weight at this point: bold first gives the dark shades.
        SetTerminalColor(format, true, TerminalForegroundColor(code - 30, format.fontWeight() > 400));
        return;
    }
    if (code >= 40 && code <= 47)
    {
        SetTerminalColor(format, false, TerminalBackgroundColor(code - 40));
        return;
    }
    if (code >= 90 && code <= 97)
    {
        SetTerminalColor(format, true, TerminalBrightColor(code - 90));
        return;
    }
    if (code >= 100 && code <= 107)
    {
        SetTerminalColor(format, false, TerminalBrightColor(code - 100));
        return;
    }
    if (code >= 11 && code <= 19)
    {
        QFont const font = format.font();
        QStringList const styles = QFontDatabase::styles(font.family());
        int const wanted = code - 11;
        if (wanted < styles.size())
        {
            int const size = font.pointSize() > 0 ? font.pointSize() : 12;
            format.setFont(QFontDatabase::font(font.family(), styles[wanted], size));
        }
        return;
    }
    switch (code)
    {
    case 0:
        format = default_format;
        break;
    case 1:
    case 5:
        format.setFontWeight(700);
        break;
    case 2:
        format.setFontWeight(300);
        break;
    case 3:
        format.setFontItalic(true);
        break;
    case 4:
        format.setFontUnderline(true);
        break;
    case 6:
        format.setFontWeight(900);
        break;
    case 7:
    case 27:
        ExchangeTerminalBrushes(format);
        break;
    case 8:
        format.setForeground(format.background());
        break;
    case 9:
        format.setFontStrikeOut(true);
        break;
    case 10:
        format.setFont(default_format.font(), QTextCharFormat::FontPropertiesAll);
        break;
    case 21:
    case 22:
    case 25:
        format.setFontWeight(400);
        break;
    case 23:
        format.setFontItalic(false);
        break;
    case 24:
        format.setFontUnderline(false);
        break;
    case 28:
        format.setForeground(default_format.foreground());
        format.setBackground(default_format.background());
        break;
    case 29:
        format.setFontStrikeOut(false);
        break;
    case 38:
        ApplyExtendedColor(true, rest, format, default_format);
        break;
    case 39:
        format.setForeground(default_format.foreground());
        break;
    case 48:
        ApplyExtendedColor(false, rest, format, default_format);
        break;
    case 49:
        format.setBackground(default_format.background());
        break;
    default:
        break;
    }
}
} // namespace KALTO
