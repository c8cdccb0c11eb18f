#include "DevicePanels/Terminal/TerminalText.h"

#include "Base/Logging/LogMessage.h"

#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
/// The format of the document's last character.
QTextCharFormat LastCharacterFormat(QTextDocument& document)
{
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    return cursor.charFormat();
}

QColor Scaled(Qt::GlobalColor color, float factor)
{
    QColor const base(color);
    return QColor::fromRgbF(base.redF() * factor, base.greenF() * factor, base.blueF() * factor, 1.0f);
}

QColor Grey(int n)
{
    float const f = static_cast<float>(n - 232) / 23.0f;
    return QColor::fromRgbF(f, f, f, 1.0f);
}
} // namespace

TEST(TerminalTextTest, SelectGraphicRenditionCodes)
{
    struct Case
    {
        char const* text;
        int weight;        // -1: not looked at
        QColor foreground; // invalid: the default foreground
        QColor background; // invalid: the default background
    };
    QColor const none;
    Case const cases[] = {
        {"\x1B[1;31mX", 700, QColor(Qt::darkRed), none}, // bold first: the dark shade
        {"\x1B[31;1mX", 700, QColor(Qt::red), none},     // colour first: the light one
        {"\x1B[6;35mX", 900, QColor(Qt::darkMagenta), none},
        {"\x1B[38;5;9mX", -1, Scaled(Qt::red, 0.8f), none},
        {"\x1B[38;5;2mX", -1, QColor(Qt::green), none},
        {"\x1B[38;5;244mX", -1, Grey(244), none},
        {"\x1B[48;5;196mX", -1, none, QColor(255, 0, 0)}, // cube: red 5, green 0, blue 0
        {"\x1B[48;5;110mX", -1, none, QColor(135, 175, 215)},
        {"\x1B[38;2;10;20;30mX", -1, QColor(10, 20, 30), none},
        {"\x1B[38;5;300mX", -1, none, none}, // no such index: unchanged
        {"\x1B[38;5mX", -1, none, none},     // missing part
        {"\x1B[38;2;1;2mX", -1, none, none},
        {"\x1B[2JX", 300, none, none},
        {"\x1B[1;22mX", 400, none, none},
        {"\x1B[93mX", -1, Scaled(Qt::yellow, 0.8f), none},
        {"\x1B[104mX", -1, none, Scaled(Qt::blue, 0.8f)},
        {"\x1B[31;42;7mX", -1, QColor(Qt::green), QColor(Qt::red)},
        {"\x1B[31;0mX", 400, none, none},
        {"\x1B[31;39mX", -1, none, none},
        {"\x1B[99999999999;32mX", -1, QColor(Qt::green), none}, // too large for an int: skipped
        {"\x1B[mX", -1, none, none},
        {"\x1B[31zX", -1, QColor(Qt::red), none}, // every final letter is read as SGR
        {"\x1B[;;33mX", -1, QColor(Qt::yellow), none},
    };
    for (Case const& c : cases)
    {
        QTextDocument document;
        TerminalText text(&document);
        text.addData(String(c.text));
        EXPECT_EQ(document.toPlainText(), QStringLiteral("X")) << c.text + 1;
        QTextCharFormat const format = LastCharacterFormat(document);
        if (c.weight >= 0)
        {
            EXPECT_EQ(format.fontWeight(), c.weight) << c.text + 1;
        }
        QBrush const foreground = c.foreground.isValid() ? QBrush(c.foreground) : text.defaultFormat().foreground();
        QBrush const background = c.background.isValid() ? QBrush(c.background) : text.defaultFormat().background();
        EXPECT_EQ(format.foreground().color(), foreground.color()) << c.text + 1;
        EXPECT_EQ(format.background().color(), background.color()) << c.text + 1;
    }
}

TEST(TerminalTextTest, StylesAndLineBreaks)
{
    QTextDocument document;
    TerminalText text(&document);
    text.addData(String("\x1B[4;3;9mA"));
    QTextCharFormat const format = LastCharacterFormat(document);
    EXPECT_TRUE(format.fontUnderline() && format.fontItalic() && format.fontStrikeOut());
    // Styles carry over to the next output.
    text.addData(String("B"));
    EXPECT_TRUE(LastCharacterFormat(document).fontItalic());
    text.addData(String("\x1B[0m\nC"));
    EXPECT_FALSE(LastCharacterFormat(document).fontItalic());
    EXPECT_EQ(document.toPlainText(), QStringLiteral("AB\nC"));
}

TEST(TerminalTextTest, CarriageReturnsRewriteTheLineAndCrLfKeepsIt)
{
    struct Case
    {
        std::vector<char const*> outputs;
        char const* shown;
    };
    Case const cases[] = {
        {{"a\rb"}, "b"},
        {{"a\rb", "c"}, "c"}, // the line stays selected
        {{"10%\r", "20%\r"}, "20%"},
        {{"T=12\r", "T=13\r", "T=14\r\n", "OK\r\n"}, "T=14\nOK\n"},
        {{"line\r", "\nnext"}, "line\nnext"}, // the line feed of CR LF in the next output
        {{"x\r\n", "y\r\n"}, "x\ny\n"},
        {{"a\r\nb", "c"}, "a\nbc"}, // only a lone CR leaves its line to be rewritten
        {{"first\nsecond\rSECOND"}, "first\nSECOND"},
        {{"\r\r\r"}, ""},
    };
    for (Case const& c : cases)
    {
        QTextDocument document;
        TerminalText text(&document);
        for (char const* output : c.outputs)
            text.addData(String(output));
        EXPECT_EQ(document.toPlainText().toStdString(), c.shown) << c.outputs.front();
    }
}

TEST(TerminalTextTest, BlockLimitKeepsTheLastLinesInTheirFormat)
{
    QTextDocument document;
    document.setMaximumBlockCount(3);
    TerminalText text(&document);
    text.addData(String("old\n"));
    // More lines than the limit in one output: only its last three show, in the styles its dropped lines set
    // (bold before red gives the dark shade).
    text.addData(String("\x1B[1ma\nb\n\x1B[31mc\nd\ne"));
    EXPECT_EQ(document.toPlainText(), QStringLiteral("c\nd\ne"));
    EXPECT_EQ(LastCharacterFormat(document).fontWeight(), 700);
    EXPECT_EQ(LastCharacterFormat(document).foreground().color(), QColor(Qt::darkRed));
    // Short outputs add to the last line and push the first ones out.
    text.addData(String("f\ng\n"));
    EXPECT_EQ(document.toPlainText(), QStringLiteral("ef\ng\n"));
    EXPECT_EQ(document.blockCount(), 3);

    // A carriage return inside or at the end of the kept lines still rewrites its line.
    QTextDocument rewritten;
    rewritten.setMaximumBlockCount(3);
    TerminalText progress(&rewritten);
    progress.addData(String("x\ry\n1\n2\r2b\n3\r"));
    progress.addData(String("4"));
    EXPECT_EQ(rewritten.toPlainText(), QStringLiteral("1\n2b\n4"));
}

TEST(TerminalTextTest, MessageIntake)
{
    struct Case
    {
        char const* raw;
        unsigned char level;
        bool logger;
        bool own_pending;
        char const* queued;
    };
    Case const cases[] = {
        {"Tx: AT", 10, false, false, "\x1B[33mAT\x1B[0m"}, // a foreign transmission
        {"Tx: AT", 10, false, true, "Tx: AT"},             // the echo of our own command
        {"Rx: OK\r\n", 10, false, false, "OK\r\n"},
        {"plain", 10, false, false, "plain"},
        {"careful", 50, true, false, "\x1B[33mcareful\x1B[0m\n"},
        {"broken", 150, true, false, "\x1B[31mbroken\x1B[0m\n"},
        {"count 3\r", 10, true, false, "count 3\r"},
        {"\x1B[32mgreen", 150, true, false, "\x1B[32mgreen\n"}, // colours of its own: no level colour
        {"Rx: \x1B[32mok", 10, false, false, "\x1B[32mok"},
        {"Rx:", 10, false, false, "Rx:"}, // no prefix without its space
        {"Tx:AT", 10, false, false, "Tx:AT"},
        {"{run_started}Started", 10, true, false, "Started\n"}, // log text with an id shows its text
        {"Hello [who]~[who]~World", 10, true, false, "Hello World\n"},
        {"100% {done}", 10, true, false, "100% {done}\n"},
    };
    for (Case const& c : cases)
    {
        std::atomic<bool> pending{c.own_pending};
        String queued;
        EXPECT_TRUE(TerminalText::Intake(LogMessage(String(c.raw), c.level), c.logger, pending, queued));
        EXPECT_EQ(std::string(queued.c_str(), queued.size()), c.queued) << c.raw;
        if (String(c.raw).beginsWith(String("Tx: ")))
        {
            EXPECT_FALSE(pending.load());
        }
    }
    std::atomic<bool> pending{false};
    String queued;
    EXPECT_FALSE(TerminalText::Intake(LogMessage(String(), 150), true, pending, queued));
    EXPECT_TRUE(queued.isEmpty());
}
