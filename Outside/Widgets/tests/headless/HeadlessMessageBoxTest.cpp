// Boxes without any Qt application object: one log line and the Escape answer, later.
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

using namespace KALTO;

TEST(HeadlessMessageBoxTest, OneLogLineThenTheEscapeAnswerLater)
{
    Testing::LinePipe log;
    // The option outlives this test but the pipe does not, so it is set back to null at the end.
    WidgetOptions::ui_log.set(&log);
    std::vector<QMessageBox::StandardButton> answers;
    QTTools::ShowMessageBox(TranslatedString("Replace"), TranslatedString("Replace the file?"),
                            QMessageBox::Yes | QMessageBox::No,
                            [&](QMessageBox::StandardButton button, PopupInfo) { answers.push_back(button); });
    QTTools::ShowMessageBox(TranslatedString("Note"), String("info"), TranslatedString("Saved"), QMessageBox::Ok,
                            [&](QMessageBox::StandardButton button, PopupInfo) { answers.push_back(button); });
    std::vector<String> labels;
    QTTools::ShowMessageBox(TranslatedString("Choose"), TranslatedString("Which one?"),
                            Buffer<TranslatedString>{TranslatedString("First"), TranslatedString("Second")},
                            [&](TranslatedString label, PopupInfo) { labels.push_back(label.translation()); });
    // Nothing is answered inside the call.
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(labels.empty());
    // Each box logs at once, while its answer waits. A line is the title, a colon with a blank,
    // and the text.
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[0].text, "Replace: Replace the file?");
    // Runs the waiting answers on this thread, in the order the boxes were shown.
    QTTools::ServiceQT();
    ASSERT_EQ(answers.size(), 2u);
    // Yes and No give No; a lone Ok offers no way out and gives NoButton; the box with custom
    // labels gives an empty label.
    EXPECT_EQ(answers[0], QMessageBox::No);
    EXPECT_EQ(answers[1], QMessageBox::NoButton);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_TRUE(labels[0].isEmpty());
    QTTools::ServiceQT();
    // A second service adds nothing, so each answer is delivered once.
    EXPECT_EQ(answers.size(), 2u);
    WidgetOptions::ui_log.set(nullptr);
}

TEST(HeadlessMessageBoxTest, ExitWithoutAHandlerOnlyLogs)
{
    Testing::LinePipe log;
    WidgetOptions::ui_log.set(&log);
    QTTools::RequestExit(true, PopupInfo());
    EXPECT_EQ(log.lines().size(), 1u);
    bool relaunched = false;
    WidgetOptions::request_exit_function = [&](bool relaunch, PopupInfo const&) { relaunched = relaunch; };
    QTTools::RequestExit(true, PopupInfo());
    EXPECT_TRUE(relaunched);
    // Still one line, from the first request: with a handler set, the request goes to the handler
    // and is not logged.
    EXPECT_EQ(log.lines().size(), 1u);
    // The handler refers to a local of this test, so it must be gone before the test returns.
    WidgetOptions::request_exit_function = nullptr;
    WidgetOptions::ui_log.set(nullptr);
}

TEST(HeadlessMessageBoxTest, EscapeAnswerPrefersCancelThenNo)
{
    // Cancel wins even though No is offered too. Without Cancel it is No, and without both it is
    // NoButton.
    EXPECT_EQ(QTTools::EscapeAnswer(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel), QMessageBox::Cancel);
    EXPECT_EQ(QTTools::EscapeAnswer(QMessageBox::Yes | QMessageBox::No), QMessageBox::No);
    EXPECT_EQ(QTTools::EscapeAnswer(QMessageBox::Ok), QMessageBox::NoButton);
}
