// Dialogs of the main window as a new user opens them: they fit the screen with their buttons in reach
// (a page taller than the screen scrolls inside), open on it, and Escape closes them as Cancel would.
// Also run on screens of 1280x800 and 1600x1000 (see CMakeLists.txt).
#include "KALTO/ImportExport/AutoModelFileDialog.h"
#include "KALTO/Settings/SettingsDialog.h"
#include "KALTO/Settings/SettingsUI.h"
#include "KALTO/Windows/WidgetInit.h"
#include "KALTO/tests/support/RealWindowTest.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Docks/DockWidget.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// A settings page as tall as a module's may be, with no scrolling of its own.
QWidget* TallPage()
{
    auto* const page = new QWidget();
    page->setWindowTitle("Tall");
    auto* const layout = new QVBoxLayout(page);
    auto* const field = new QLineEdit(page);
    field->setObjectName("tall_field");
    layout->addWidget(field);
    auto* const block = new QWidget(page);
    block->setMinimumHeight(1400);
    layout->addWidget(block);
    return page;
}

/// Whether the widget is shown and lies wholly inside the screen's free area.
::testing::AssertionResult OnScreen(QWidget const* widget)
{
    QRect const area = QGuiApplication::primaryScreen()->availableGeometry();
    QRect const where(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    if (!widget->isVisible())
        return ::testing::AssertionFailure() << widget->objectName().toStdString() << " is hidden";
    if (!area.contains(where))
        return ::testing::AssertionFailure()
               << widget->objectName().toStdString() << " at " << where.x() << "," << where.y() << " " << where.width()
               << "x" << where.height() << " leaves the screen " << area.width() << "x" << area.height();
    return ::testing::AssertionSuccess();
}
} // namespace

class DialogFitTest : public RealWindowTest
{
};

TEST_F(DialogFitTest, SettingsWithATallModulePageFitsTheScreenAndEscapeClosesIt)
{
    start();
    WidgetInit tall([]() { return TallPage(); });
    qt->addSettingsMenu(&tall, nullptr);
    Button* const button = ribbonButton("Settings");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    DockWidget<SettingsDialog>* const dock = qt->settingsDialog();
    ASSERT_TRUE(PumpUntil([&]() { return dock->isDockVisible() && dock->floatingWidget() != nullptr; }, 3000));
    QWidget* const window = dock->floatingWidget();
    PumpFor(50);
    SettingsUI& form = dock->widget()->form();
    EXPECT_TRUE(OnScreen(window));
    EXPECT_TRUE(OnScreen(form.accept_button));
    EXPECT_TRUE(OnScreen(form.reset_to_defaults_button));

    // The tall page scrolls inside; the buttons stay where they were.
    form.settings_tab->setCurrentWidget(tall.widget());
    PumpFor(50);
    EXPECT_TRUE(OnScreen(window));
    EXPECT_TRUE(OnScreen(form.accept_button));
    EXPECT_TRUE(SaveScreenshot(*window, "settings-tall-page.png"));

    // Escape from a field of the dialog closes it, as its close button does.
    auto* const field = tall.widget()->findChild<QLineEdit*>("tall_field");
    ASSERT_NE(field, nullptr);
    QApplication::setActiveWindow(window);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(PumpUntil([&]() { return !dock->isDockVisible(); }, 2000));
    qt->removeSettingsMenu(&tall);
}

TEST_F(DialogFitTest, ImportPropertiesFitTheScreenAndEscapeClosesThem)
{
    start();
    DockWidget<AutoModelFileDialog>* const dock = qt->importerWindow();
    ASSERT_NE(dock, nullptr);
    dock->showDock(true, PopupInfo(main()), nullptr);
    ASSERT_TRUE(PumpUntil([&]() { return dock->isDockVisible() && dock->floatingWidget() != nullptr; }, 3000));
    QWidget* const window = dock->floatingWidget();
    PumpFor(50);
    EXPECT_TRUE(OnScreen(window));
    for (QAbstractButton* each : dock->widget()->findChildren<QAbstractButton*>())
    {
        if (each->isVisibleTo(window) && !each->objectName().isEmpty())
        {
            EXPECT_TRUE(OnScreen(each));
        }
    }
    QApplication::setActiveWindow(window);
    window->setFocus();
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(PumpUntil([&]() { return !dock->isDockVisible(); }, 2000));
}
