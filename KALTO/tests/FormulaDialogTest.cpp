// The formula window over formula files written into a scratch folder: the root list, opening a formula and
// a formula of one of its variables, typing values, Finish back to the root, the preferred size, and files
// that name formulas they never define or refer to themselves.
#include "KALTO/Commands/FormulaDialog.h"

#include "Base/Files/File.h"
#include "Base/tests/FileTestSupport.h"
#include "KALTO/tests/CommandPanelTestSupport.h"
#include "KALTO/tests/StartupTestSupport.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTest>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
constexpr char const* Header = "Title\tName\tFormula\tDescription\tGroup\tRoot\tCategory\tUnit\n";

class FormulaDialogTest : public ::testing::Test
{
  protected:
    File write(std::string const& records)
    {
        std::string const path = folder / "formulas.txt";
        WriteText(path, std::string(Header) + records);
        return File(String(path.c_str()));
    }

    /// Clicks the visible button of that title and lets the window rebuild. Widgets added to a shown window
    /// show on a later turn of the event loop, so the button is waited for.
    static bool press(QWidget& dialog, char const* title)
    {
        Button* button = nullptr;
        PumpUntil([&]() { return (button = ButtonTitled(&dialog, title, true)) != nullptr; }, 3000);
        if (button == nullptr)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        PumpFor(20);
        return true;
    }

    static QCustomLineEdit* input(QWidget& dialog, char const* title)
    {
        for (QCustomLineEdit* edit : dialog.findChildren<QCustomLineEdit*>())
            if (edit->title().translation() == String(title))
                return edit;
        return nullptr;
    }

    static void type(QCustomLineEdit* edit, char const* text)
    {
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    /// The label of the equation with the values put in (the second label of the window).
    static QString valueLine(QWidget& dialog)
    {
        QList<QLabel*> const labels = dialog.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        return labels.size() >= 2 ? labels[1]->text() : QString();
    }

    static bool finishShown(QWidget& dialog)
    {
        PumpFor(400);
        Button* const finish = ButtonTitled(&dialog, "Finish", true);
        return finish != nullptr && finish->isVisible() && finish->height() > 0;
    }

    ScratchFolder folder;
};
} // namespace

TEST_F(FormulaDialogTest, TypedValuesGiveTheResultAndFinishWalksBackToTheRoot)
{
    FormulaDialog dialog(write("Volume\tV\t[A]*[h]\tThe volume of a box\tGeometry\tYes\t\t\n"
                               "Area\tA\t[l]*[w]\tThe area of a rectangle\tGeometry\tYes\t\t\n"
                               "Area of a circle\tA\t3*[r]^2\tPi r squared, roughly\tGeometry\t0\t\t\n"
                               "Length\tl\t\tThe long side\tGeometry\t0\t\t\n"
                               "Width\tw\t\tThe short side\tGeometry\t0\t\t\n"
                               "Height\th\t\tHow high\tGeometry\t0\t\t\n"
                               "Radius\tr\t\t\tGeometry\t0\t\t\n"
                               "Speed\tv\t[d]/[t]\tDistance over time\tmotion\tYes\t\t\n"
                               "Distance\td\t\t\tmotion\t0\t\t\n"
                               "Time\tt\t\t\tmotion\t0\t\t\n"));
    dialog.show();
    EXPECT_FALSE(finishShown(dialog));
    QStringList groups;
    for (QGroupBox* group : dialog.findChildren<QGroupBox*>())
        groups << group->title();
    groups.sort();
    EXPECT_EQ(groups, (QStringList{"Geometry", "Motion"}));
    // Both formulas of A are offered at the root.
    EXPECT_NE(ButtonTitled(&dialog, "Area of a circle", true), nullptr);

    ASSERT_TRUE(press(dialog, "Area"));
    EXPECT_EQ(dialog.windowTitle(), "Area");
    EXPECT_TRUE(finishShown(dialog));
    // A variable of a single formula: its name, then the variable.
    bool header = false;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        header = header || label->text() == "Length (l)";
    EXPECT_TRUE(header);
    type(input(dialog, "Length"), "2");
    type(input(dialog, "Width"), "3");
    EXPECT_TRUE(valueLine(dialog).endsWith("=6.000")) << valueLine(dialog).toStdString();
    EXPECT_EQ(dialog.tree().formulas.at(String("Geometry")).at(String("A"))[0].values.at(String("l")), String("2"));
    ASSERT_TRUE(press(dialog, "Finish"));
    EXPECT_EQ(dialog.depth(), 0u);
    EXPECT_EQ(dialog.currentFormula(), nullptr);
    EXPECT_FALSE(finishShown(dialog));

    // A sub-formula and back: two formulas of A, so the header is the variable and each row has its name.
    ASSERT_TRUE(press(dialog, "Volume"));
    bool named = false;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        named = named || label->text() == "Area of a circle";
    EXPECT_TRUE(named);
    ASSERT_TRUE(press(dialog, "Area"));
    EXPECT_EQ(dialog.depth(), 2u);
    EXPECT_EQ(dialog.windowTitle(), "Area");
    type(input(dialog, "Length"), "2.5");
    PumpFor(400);
    Screenshot(dialog, "formula_dialog.png");
    ASSERT_TRUE(press(dialog, "Finish"));
    EXPECT_EQ(dialog.windowTitle(), "Volume");
    ASSERT_TRUE(press(dialog, "Finish"));
    EXPECT_EQ(dialog.depth(), 0u);

    // Half the screen each way.
    QRect const screen = QTTools::ScreenForWidget(&dialog)->geometry();
    EXPECT_EQ(static_cast<QWidget&>(dialog).sizeHint(), QSize(screen.width() / 2, screen.height() / 2));
}

TEST_F(FormulaDialogTest, HostileFilesOpenAndNoClickFails)
{
    struct Case
    {
        char const* name;
        char const* records;
        char const* open;
        char const* missing_input;
        int depth_after_reopen;
    };
    Case const cases[] = {
        {"a root id without a formula",
         "Ghost\tg\t\t\tG\tYes\t\t\nArea\tA\t[l]*[w]\t\tG\tYes\t\t\nLength\tl\t\t\tG\t0\t\t\n", "Area", "w", 0},
        {"a formula of itself", "Loop\tL\t[L]+1\tgoes round\tG\tYes\t\t\n", "Loop", nullptr, 2},
        {"only the header", "", nullptr, nullptr, 0},
        {"mark-up in the texts", "<b>Bold</b>\tx\t[y]&[z]\t<i>desc</i>\tG\tYes\t\t\n", "<b>Bold</b>", "y", 0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        FormulaDialog dialog(write(c.records));
        dialog.show();
        // Finish at the root does nothing.
        dialog.popFormula();
        EXPECT_EQ(dialog.depth(), 0u);
        if (c.open == nullptr)
            continue;
        ASSERT_TRUE(press(dialog, c.open));
        EXPECT_EQ(dialog.depth(), 1u);
        if (c.missing_input != nullptr)
        {
            // The variable the file never defines is a plain input, titled with the variable.
            QCustomLineEdit* const edit = input(dialog, c.missing_input);
            ASSERT_NE(edit, nullptr);
            type(edit, "4");
            EXPECT_EQ(dialog.currentFormula()->values.at(String(c.missing_input)), String("4"));
        }
        if (c.depth_after_reopen > 0)
        {
            ASSERT_TRUE(press(dialog, c.open));
            EXPECT_EQ(dialog.depth(), std::uint32_t(c.depth_after_reopen));
        }
        for (QLabel* label : dialog.findChildren<QLabel*>())
            EXPECT_FALSE(label->text().contains("<b>") && label->textFormat() != Qt::PlainText)
                << label->text().toStdString();
        while (dialog.depth() > 0)
            ASSERT_TRUE(press(dialog, "Finish"));
    }
}
