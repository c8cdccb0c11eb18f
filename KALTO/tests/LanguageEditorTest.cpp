/*
 * Drives the translation editor through real clicks and key presses and checks which rows it
 * lists, what it writes and how it marks text. Each fixture test starts from a sandbox holding two
 * small language tables, builds an editor on them, and reads rows back through the object names
 * and the translation_id property of its text fields. The editor has to be given a translation
 * before its rows are read. Saved text is checked through a newly built Translator, so the result
 * comes from the files and not from the editor's memory. The last test exercises the highlighter
 * and its search pattern without an editor.
 */
#include "KALTO/Startup/LanguageEditor.h"

#include "KALTO/Startup/LanguageHighlighter.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "StartupTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// A program translation folder with English (the reference) and German.
class LanguageEditorTest : public ::testing::Test
{
  protected:
    LanguageEditorTest() : m_sandbox(true)
    {
        std::string const folder = m_sandbox.path("const/Translations/");
        WriteText(folder + "en_US.ini", "translation_id=en_US\nlanguage_name=English\n");
        WriteText(folder + "en_US.tr", "open_file=Open [file_name]\nsave_all=Save All\nexit_app=Exit (now)\n");
        WriteText(folder + "de_DE.ini", "translation_id=de_DE\nlanguage_name=Deutsch\n");
        // The German table shares open_file with English, lacks save_all and exit_app, and adds
        // only_german. The tests need all three kinds: translated, missing and unknown to the
        // reference.
        WriteText(folder + "de_DE.tr", "open_file=[file_name] oeffnen\nonly_german=Nur Deutsch\n");
    }

    static QStringList ListedIds(LanguageEditor& editor)
    {
        QStringList ids;
        // findChildren also returns hidden widgets, so a filtered row has to leave the editor's
        // object tree, not just be hidden, for the shorter lists expected below.
        for (QPlainTextEdit* field : editor.findChildren<QPlainTextEdit*>(QStringLiteral("translation_text")))
            ids << field->property("translation_id").toString();
        // Sorting makes the comparison independent of the order in which the rows were created.
        ids.sort();
        return ids;
    }

    static QPlainTextEdit* Row(LanguageEditor& editor, char const* id)
    {
        for (QPlainTextEdit* field : editor.findChildren<QPlainTextEdit*>(QStringLiteral("translation_text")))
            if (field->property("translation_id").toString() == QLatin1String(id))
                return field;
        // A filtered or unknown id gives null. Fetch a row again after a search, a filter click or
        // a change of language, because an earlier pointer may no longer be a listed field.
        return nullptr;
    }

    static void Search(LanguageEditor& editor, QString const& text)
    {
        auto* const search = Find<QCustomLineEdit>(editor, "search_widget");
        search->setFocus();
        // With the old text selected, the typed keys replace it instead of being appended. An
        // empty text types no keys at all, so Backspace has to delete the selection.
        search->selectAll();
        if (text.isEmpty())
            QTest::keyClick(search, Qt::Key_Backspace);
        else
            QTest::keyClicks(search, text);
        QTest::keyClick(search, Qt::Key_Return);
    }

    StartupSandbox m_sandbox;
};

/// The ranges of the block with a yellow background.
std::vector<std::pair<int, int>> YellowRanges(QPlainTextEdit* field)
{
    std::vector<std::pair<int, int>> ranges;
    // A syntax highlighter stores its formats in the block's layout and leaves the document's own
    // character formats alone, so they have to be read here. Text after the first block is not
    // examined.
    for (QTextLayout::FormatRange const& range : field->document()->firstBlock().layout()->formats())
        if (range.format.background().color() == QColor(Qt::yellow))
            ranges.emplace_back(range.start, range.length);
    return ranges;
}
} // namespace

TEST_F(LanguageEditorTest, RowsFollowTheReferenceFilterAndSearchLiterally)
{
    LanguageEditor editor;
    EXPECT_TRUE(editor.hasReference());
    EXPECT_EQ(editor.windowTitle(), QString("Translation Editor"));
    editor.setTranslation(Translator(String("de_DE")));
    // Ids of the edited language alone are not listed.
    EXPECT_EQ(ListedIds(editor), QStringList({"exit_app", "open_file", "save_all"}));
    EXPECT_EQ(Row(editor, "open_file")->toPlainText(), QString("[file_name] oeffnen"));

    QTest::mouseClick(Find<QCheckBox>(editor, "show_only_missing"), Qt::LeftButton);
    EXPECT_EQ(ListedIds(editor), QStringList({"exit_app", "save_all"}));
    // The second click switches the filter off again, so the searches below run over all three
    // rows.
    QTest::mouseClick(Find<QCheckBox>(editor, "show_only_missing"), Qt::LeftButton);

    // "(" filters literally and is highlighted literally; the filter ignores case.
    editor.resize(640, 420);
    editor.show();
    // exit_app has no German text, so this match has to come from the English "Exit (now)".
    Search(editor, "(NOW");
    EXPECT_EQ(ListedIds(editor), QStringList({"exit_app"}));
    Search(editor, "[file");
    EXPECT_EQ(ListedIds(editor), QStringList({"open_file"}));
    QPlainTextEdit* const row = Row(editor, "open_file");
    // The row shows "[file_name] oeffnen", where "[file" starts at 0 and is 5 characters long.
    EXPECT_EQ(YellowRanges(row), (std::vector<std::pair<int, int>>{{0, 5}}));
    EXPECT_TRUE(Screenshot(editor, "language_editor_search.png"));
    Search(editor, "");
    EXPECT_EQ(ListedIds(editor).size(), 3);
}

TEST_F(LanguageEditorTest, ATypedTextSavedIsReadBackFromTheLanguageFileAndSaveNeedsNameIdAndAChange)
{
    ShownBoxes shown;
    LanguageEditor editor;
    editor.show();
    editor.setTranslation(Translator(String("de_DE")));
    auto* const save = Find<Button>(editor, "save_button");
    // Name and id are already filled from de_DE here, so it is the missing change that keeps Save
    // disabled.
    EXPECT_FALSE(save->isEnabled());
    QPlainTextEdit* const row = Row(editor, "save_all");
    ASSERT_NE(row, nullptr);
    row->setFocus();
    QTest::keyClicks(row, QStringLiteral("Alles speichern"));
    EXPECT_TRUE(editor.isModified());
    EXPECT_EQ(row->toolTip(), QString("Alles speichern"));
    ASSERT_TRUE(save->isEnabled());

    // Cancel changes nothing; Save writes the language's own table.
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(AnswerBox("Cancel"));
    EXPECT_EQ(Translator(String("de_DE")).convertText(String("save_all"), String()), String());
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(AnswerBox("Save"));
    // Built after the save, so it reads the written table. The open_file check proves that saving
    // one typed row keeps the texts of the others.
    Translator fresh(String("de_DE"));
    EXPECT_EQ(fresh.convertText(String("save_all"), String()), String("Alles speichern"));
    EXPECT_EQ(fresh.convertText(String("open_file"), String()), String("[file_name] oeffnen"));

    // New: empty name and id keep Save disabled even with typed texts.
    QTest::mouseClick(Find<Button>(editor, "new_button"), Qt::LeftButton);
    EXPECT_TRUE(Find<QCustomLineEdit>(editor, "language_name_edit")->getValue().isEmpty());
    // The row is looked up again because New may have rebuilt the list since the last lookup.
    QTest::keyClicks(Row(editor, "exit_app"), QStringLiteral("Ende"));
    EXPECT_TRUE(editor.isModified());
    EXPECT_FALSE(save->isEnabled());
}

TEST_F(LanguageEditorTest, DiscardReturnsToTheLastSaveOrSetTranslation)
{
    ShownBoxes shown;
    LanguageEditor editor;
    editor.show();
    editor.setTranslation(Translator(String("de_DE")));
    QTest::keyClicks(Row(editor, "exit_app"), QStringLiteral("Beenden"));
    QTest::mouseClick(Find<Button>(editor, "discard_button"), Qt::LeftButton);
    ASSERT_TRUE(AnswerBox("Discard"));
    EXPECT_FALSE(editor.isModified());
    // de_DE has no exit_app text, so going back to the set translation leaves the field empty.
    EXPECT_EQ(Row(editor, "exit_app")->toPlainText(), QString());
}

TEST_F(LanguageEditorTest, WithoutAnEnglishTableTheNoteSaysSoAndNothingIsListed)
{
    // Both files have to go before the editor is built, since hasReference is checked straight
    // after construction. German stays in place, which shows that its texts alone produce no rows.
    std::remove(m_sandbox.path("const/Translations/en_US.ini").c_str());
    std::remove(m_sandbox.path("const/Translations/en_US.tr").c_str());
    LanguageEditor editor;
    EXPECT_FALSE(editor.hasReference());
    editor.setTranslation(Translator(String("de_DE")));
    EXPECT_TRUE(ListedIds(editor).isEmpty());
    EXPECT_TRUE(Find<QLabel>(editor, "label_4")->text().contains(QStringLiteral("en_US")));
}

TEST(LanguageHighlighterTest, PlaceholdersInAnglesTurnMagentaAndTheSearchPatternEscapesOnlyBracketsAndBackslash)
{
    struct Case
    {
        char const* search;
        char const* pattern;
    };
    // Each pattern is the search text inside one capture group. The dot stays unescaped, so "a.b"
    // still works as a wildcard, which the yellow check at the end relies on.
    for (Case const& c :
         {Case{"[", "(\\[)"}, Case{"a(b)", "(a\\(b\\))"}, Case{"x\\y", "(x\\\\y)"}, Case{"a.b", "(a.b)"}})
        EXPECT_EQ(LanguageSearchPattern(QString::fromLatin1(c.search)), QString::fromLatin1(c.pattern)) << c.search;

    QTextDocument document(QStringLiteral("<a [b] c> axb"));
    auto* const highlighter = new LanguageHighlighter(&document);
    QTextCharFormat yellow;
    yellow.setBackground(Qt::yellow);
    highlighter->addRule(QRegularExpression(LanguageSearchPattern(QStringLiteral("a.b"))), yellow);
    highlighter->addRule(QRegularExpression(QStringLiteral("((")), yellow); // invalid: matches nothing
    // Runs the rules at once. Without it the formats read below could predate the two added rules.
    highlighter->rehighlight();
    QList<QTextLayout::FormatRange> const formats = document.firstBlock().layout()->formats();
    auto format_at = [&](int position)
    {
        QTextCharFormat format;
        // Ranges are half open, and a later range covering the position replaces an earlier one. A
        // position outside every range yields a default format.
        for (QTextLayout::FormatRange const& range : formats)
            if (position >= range.start && position < range.start + range.length)
                format = range.format;
        return format;
    };
    // In "<a [b] c> axb" position 0 is the opening angle, 3 is the bracket inside the angles, and
    // 10 starts "axb", which the unescaped dot in "a.b" matches.
    EXPECT_EQ(format_at(0).foreground().color(), QColor(Qt::darkBlue));
    EXPECT_EQ(format_at(3).foreground().color(), QColor(Qt::darkMagenta));
    EXPECT_EQ(format_at(10).background().color(), QColor(Qt::yellow));
}
