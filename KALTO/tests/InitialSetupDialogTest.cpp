/*
 * Drives the first-run wizard with real clicks and key presses and checks its pages, titles,
 * button texts and language, and what ends up in the settings. The fixture writes translations and
 * a logo into a sandbox, then puts process-wide state such as the main translator, the application
 * name and the widget mode into that of a first run, and cleans up afterwards. Some tests get the
 * wizard from a window manager, others build it directly. Page changes are animated, so the tests
 * run the event loop until the slide ends before they read the new page.
 */
#include "KALTO/Startup/InitialSetupDialog.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Startup/QCustomTranslator.h"
#include "KALTO/Startup/WindowOptions.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Dialogs/UnitsDialog.h"
#include "Outside/Widgets/Inputs/TranslationCombo.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Startup/WidgetInitialization.h"
#include "Outside/Widgets/Views/QCustomLabel.h"
#include "StartupTestSupport.h"
#include "StartupWindowManager.h"

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// A first run of a release build named "KALTO Workbench", in a sandbox with English and German; the
/// main translator is one of the sandbox.
class InitialSetupDialogTest : public ::testing::Test
{
  protected:
    // The sandbox files are written here, ahead of SetUp, so the translations exist before a
    // wizard looks for them.
    InitialSetupDialogTest() : m_sandbox(true)
    {
        // The program's own logo, so that the pictures show it.
        FileResource::setPathToConstResources(File());
        // Has to be read while the resource path is reset; the next line points it into the
        // sandbox, and the logo could no longer be found through it.
        std::string const shipped = FileResource::PathToConstResources().getPath().c_str();
        FileResource::setPathToConstResources(File(S(m_sandbox.path("const/"))));
        File(S(m_sandbox.path("const/Icons/"))).create();
        WriteText(m_sandbox.path("const/Icons/kalto.png"), ReadText(shipped + "Icons/kalto.png"));
        std::string const folder = m_sandbox.path("const/Translations/");
        WriteText(folder + "en_US.ini", "translation_id=en_US\nlanguage_name=English\n");
        WriteText(folder + "en_US.tr", "");
        WriteText(folder + "de_DE.ini", "translation_id=de_DE\nlanguage_name=Deutsch\n");
        // Each line pairs a text id with its German text. [app name] is a placeholder that the
        // wizard fills in, which gives "Willkommen bei KALTO Workbench".
        WriteText(folder + "de_DE.tr", "welcome_dialog_title=Willkommen bei [app name]\n"
                                       "welcome_dialog_message=Danke, dass Sie [app name] testen.\n"
                                       "settingsui_language=Sprache\nexit=Beenden\nnext=Weiter\n"
                                       "previous=Zurueck\nfinish=Fertig\n");
    }
    void SetUp() override
    {
        // The earlier translator is only set aside, not deleted. With none set, the wizard's start
        // brings in one made from the sandbox.
        m_old_main = Translator::main_translator.get();
        Translator::SetMainTranslator(nullptr);
        m_name = ApplicationResource::application_name.get();
        m_development = ApplicationResource::is_development_version.get();
        ApplicationResource::application_name.set(TranslatedString(String(), String("KALTO Workbench")));
        // A release build whose setup is unfinished is the case in which the wizard has all its
        // pages; the tests that need another case change these flags themselves.
        ApplicationResource::is_development_version.set(false);
        ApplicationResource::has_finished_initial_setup.value.set(false);
        WindowOptions::allow_touch_desktop_selection.value.set(true);
        WidgetOptions::widget_mode.value.set(e_desktop);
    }
    void TearDown() override
    {
        // The Qt translator is a single shared instance; left installed, it would go on
        // translating in the tests that follow.
        QCoreApplication::removeTranslator(QCustomTranslator::Instance());
        // The translator made during the test is replaced by the old one before it is deleted, so
        // the main translator never points at a deleted object. If none was made, deleting null
        // does nothing.
        Translator* const mine = Translator::main_translator.get();
        Translator::SetMainTranslator(m_old_main);
        delete mine;
        ApplicationResource::application_name.set(m_name);
        ApplicationResource::is_development_version.set(m_development);
        // This flag and the widget mode go to fixed values and not to saved ones, unlike the name
        // and the development flag above.
        ApplicationResource::has_finished_initial_setup.value.set(false);
        WidgetOptions::widget_mode.value.set(e_desktop);
        WindowOptions::ResetOptionsToDefaults();
    }

    // The text as shown in the current language, which is what the German test needs to compare.
    static QString Title(Button* button) { return QString::fromUtf8(button->title().translation().c_str()); }

    StartupSandbox m_sandbox;
    Translator* m_old_main = nullptr;
    TranslatedString m_name;
    bool m_development = false;
};
} // namespace

TEST_F(InitialSetupDialogTest, FirstRunPagesButtonsAndTheFinishedSetupInTheUserSettings)
{
    QTModelManager model_manager;
    StartupWindowManager window_manager(&model_manager);
    InitialSetupDialog* const wizard = window_manager.initialSetupDialog();
    ASSERT_NE(wizard, nullptr);
    // As long as the wizard exists, asking again gives the same one and not a second.
    EXPECT_EQ(window_manager.initialSetupDialog(), wizard);
    EXPECT_TRUE(wizard->hasContent());
    ASSERT_EQ(wizard->pageStack()->count(), 3);
    EXPECT_EQ(wizard->windowTitle(), QString("Welcome to KALTO Workbench"));
    // On the first page there is nothing to go back to, so the same button that later reads
    // Previous leaves the program.
    EXPECT_EQ(Title(wizard->previousButton()), QString("Exit"));
    EXPECT_EQ(Title(wizard->nextButton()), QString("Next"));
    EXPECT_NE(Find<Button>(*wizard, "touch_button"), nullptr);
    EXPECT_NE(Find<QCustomLabel>(*wizard, "language_note"), nullptr);
    wizard->resize(760, 460);
    wizard->show();
    EXPECT_TRUE(InitialSetupDialog::s_visible);
    EXPECT_TRUE(Screenshot(*wizard, "setup_welcome.png"));

    QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
    // The new page slides in, so the index, title and button texts are read only after the event
    // loop has finished the slide.
    PumpUntil([&] { return !wizard->pageStack()->isSliding(); });
    EXPECT_EQ(wizard->pageStack()->currentIndex(), 1);
    EXPECT_EQ(Title(wizard->previousButton()), QString("Previous"));
    EXPECT_EQ(Title(wizard->nextButton()), QString("Next"));
    EXPECT_EQ(wizard->windowTitle(), QString("Units"));
    EXPECT_TRUE(Screenshot(*wizard, "setup_units.png"));
    QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
    PumpUntil([&] { return !wizard->pageStack()->isSliding(); });
    EXPECT_EQ(wizard->windowTitle(), QString("Folders"));
    EXPECT_EQ(Title(wizard->nextButton()), QString("Finish"));
    EXPECT_TRUE(Screenshot(*wizard, "setup_folders.png"));

    // A page added now follows the folders: the folder page's button no longer reads Finish.
    auto* const extra = new QWidget();
    extra->setWindowTitle(QStringLiteral("Extra"));
    wizard->addWidget(extra);
    EXPECT_EQ(Title(wizard->nextButton()), QString("Next"));
    // Removing the page does not delete it, so the test does. The folder page is then last again
    // and its button returns to Finish.
    wizard->removeWidget(extra);
    delete extra;
    EXPECT_EQ(Title(wizard->nextButton()), QString("Finish"));

    std::string const settings = ApplicationResource::UserOptionsFile().getPath().c_str();
    // The file is read straight after this click, without running the event loop, so finishing has
    // to save at once.
    QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
    EXPECT_TRUE(ApplicationResource::has_finished_initial_setup.value.get());
    std::string const text = ReadText(settings);
    std::string const key = "application_settings-has_finished_initial_setup=";
    std::size_t const at = text.find(key);
    ASSERT_NE(at, std::string::npos) << text;
    // The index at + key.size() is the first character after the equals sign. Checking just that
    // letter accepts both "True" and "true".
    EXPECT_TRUE(text[at + key.size()] == 'T' || text[at + key.size()] == 't') << text;
    // Goes back to the first page without a slide to wait for.
    wizard->resetDialog();
    EXPECT_EQ(wizard->pageStack()->currentIndex(), 0);
    delete wizard;
    // The flag is static, so a deleted wizard has to clear it or it would still count as visible.
    EXPECT_FALSE(InitialSetupDialog::s_visible);
}

TEST_F(InitialSetupDialogTest, OpensWideEnoughForTheFolderPage)
{
    QTModelManager model_manager;
    StartupWindowManager window_manager(&model_manager);
    InitialSetupDialog* const wizard = window_manager.initialSetupDialog();
    ASSERT_NE(wizard, nullptr);
    // Sized before the folder page was ever shown, as the start-up shows it.
    QSize const hint = wizard->sizeHint();
    wizard->resize(hint);
    wizard->show();
    auto* const area = wizard->findChild<QScrollArea*>("file_scroll_area");
    ASSERT_NE(area, nullptr);
    QWidget* const content = area->widget();
    // Jumps straight to the last page, which the wizard has not laid out on screen before.
    wizard->pageStack()->setCurrentIndex(wizard->pageStack()->count() - 1);
    PumpUntil([&] { return !wizard->pageStack()->isSliding() && content->isVisible(); });
    // Gives the layout time to settle after the slide, since the scroll bar appears or goes only
    // with the final sizes.
    PumpFor(50);
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "folder paths fit without scrolling sideways";
    auto* const path = wizard->findChild<QWidget*>("project_root_line_edit");
    ASSERT_NE(path, nullptr);
    // A missing scroll bar is not enough, as the field could have been squeezed to fit; it must
    // also have the width it asks for.
    EXPECT_GE(path->width(), path->sizeHint().width());
    wizard->hide();
}

TEST_F(InitialSetupDialogTest, ChoosingGermanRetranslatesTitleMessageLanguageAndButtons)
{
    InitialSetupDialog wizard(nullptr);
    wizard.show();
    auto* const combo = Find<TranslationCombo>(wizard, "language_combo");
    ASSERT_NE(combo, nullptr);
    // findData gives -1 for a language that is not in the list, which the next line catches.
    int const german = combo->findData(QStringLiteral("de_DE"));
    ASSERT_GE(german, 0);
    combo->setFocus();
    // With two languages a single key press reaches German. The direction is worked out from the
    // indices, so the test does not depend on their order.
    QTest::keyClick(combo, german < combo->currentIndex() ? Qt::Key_Up : Qt::Key_Down);
    // Delivers the queued language-change events, so the widgets have their new texts before these
    // are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(Translator::MainTranslator()->id(), String("de_DE"));
    EXPECT_EQ(wizard.windowTitle(), QString("Willkommen bei KALTO Workbench"));
    EXPECT_EQ(Find<QCustomLabel>(wizard, "message_label")->text(), QString("Danke, dass Sie KALTO Workbench testen."));
    EXPECT_EQ(Find<QCustomLabel>(wizard, "language_label")->text(), QString("Sprache"));
    EXPECT_EQ(Title(wizard.previousButton()), QString("Beenden"));
    EXPECT_EQ(Title(wizard.nextButton()), QString("Weiter"));
}

TEST_F(InitialSetupDialogTest, ExitOnTheFirstPageEndsTheEventLoopWithZeroAndSavesNothing)
{
    std::string const settings = ApplicationResource::UserOptionsFile().getPath().c_str();
    // Saves once beforehand, so the comparison starts from a file that already holds the current
    // options, and a difference can only come from the exit.
    ApplicationResource::SaveUserOptions(true);
    std::string const before = ReadText(settings);
    InitialSetupDialog wizard(nullptr);
    wizard.show();
    // The click is queued to run inside exec. Made before the loop has started, its request to
    // quit would have no effect.
    QTimer::singleShot(0, &wizard, [&] { QTest::mouseClick(wizard.previousButton(), Qt::LeftButton); });
    // Should the click not end the loop, the guard ends it with another status. It goes with this test:
    // fired later, outside the loop, it would end every event loop of the tests that follow at once.
    QTimer guard;
    guard.setSingleShot(true);
    // The status 7 only has to differ from 0, so that the result of exec tells whether the click
    // or the guard ended the loop.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(ReadText(settings), before);
}

TEST_F(InitialSetupDialogTest, ReleaseAfterSetupHasNoPagesDevelopmentShowsOnlyTheWelcome)
{
    ApplicationResource::has_finished_initial_setup.value.set(true);
    // A release build that has finished its setup has nothing to show, which hasContent reports.
    InitialSetupDialog release(nullptr);
    EXPECT_FALSE(release.hasContent());

    ApplicationResource::is_development_version.set(true);
    InitialSetupDialog beta(nullptr);
    ASSERT_EQ(beta.pageStack()->count(), 1);
    EXPECT_EQ(beta.windowTitle(), QString("Thanks for Beta Testing KALTO Workbench"));
    EXPECT_EQ(Find<TranslationCombo>(beta, "language_combo"), nullptr);
    // The single page is both first and last, so Exit and Finish stand side by side.
    EXPECT_EQ(Title(beta.previousButton()), QString("Exit"));
    EXPECT_EQ(Title(beta.nextButton()), QString("Finish"));

    // Touch-optimised: both buttons change state together.
    EXPECT_EQ(beta.nextButton()->buttonState(), Button::e_text_beside_icon_full_width);
    WidgetOptions::widget_mode.value.set(e_tablet);
    // Lets the change of mode reach the buttons before their state is read again.
    PumpFor(10);
    EXPECT_EQ(beta.nextButton()->buttonState(), Button::e_text_under_large_icon);
    EXPECT_EQ(beta.previousButton()->buttonState(), Button::e_text_under_large_icon);
}

TEST_F(InitialSetupDialogTest, OnAFirstRunTheTouchButtonChangesTheModeAndTheProgramRelaunches)
{
    QTModelManager model_manager;
    StartupWindowManager window_manager(&model_manager);
    InitialSetupDialog* const wizard = window_manager.initialSetupDialog();
    ASSERT_NE(wizard, nullptr);
    wizard->show();
    Button* const touch = Find<Button>(*wizard, "touch_button");
    ASSERT_NE(touch, nullptr);
    QTest::mouseClick(touch, Qt::LeftButton);
    EXPECT_NE(WidgetOptions::widget_mode.value.get(), e_desktop);
    // The request to close arrives through the event loop some time after the click. The wait has
    // a limit, and the assertion guards the access to closes[0].
    ASSERT_TRUE(PumpUntil([&] { return !window_manager.closes.empty(); }, 5000));
    EXPECT_TRUE(window_manager.closes[0].relaunch);
    EXPECT_EQ(window_manager.closes[0].arguments, Buffer<String>{String("--relaunch")});
    delete wizard;
}

TEST_F(InitialSetupDialogTest, TheUnitsPageOffersEveryCategoryAndTheChoiceIsKeptForTheNextStart)
{
    // A first start: the application's unit manager has no units and no settings file yet.
    UnitManager& units = UnitManager::DefaultManager();
    // A full copy of the shared manager, put back at the end; the path of its settings file is
    // kept beside it and restored separately.
    UnitManager const saved(units);
    File const saved_file = units.defaultINIFile();
    UnitManager const empty;
    // Assigning empties the shared object in place, so code that reaches it through DefaultManager
    // sees the empty state too.
    units = empty;
    // Points the file into the sandbox before setupUnits runs, so this test neither reads nor
    // writes the settings of another.
    units.setDefaultINIFile(File(S(m_sandbox.path("user/user_settings/application_units.ini"))));
    WidgetInitialization start;
    start.setupUnits();

    {
        QTModelManager model_manager;
        StartupWindowManager window_manager(&model_manager);
        InitialSetupDialog* const wizard = window_manager.initialSetupDialog();
        ASSERT_NE(wizard, nullptr);
        wizard->resize(760, 460);
        wizard->show();
        QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
        PumpUntil([&] { return !wizard->pageStack()->isSliding(); });
        EXPECT_EQ(wizard->windowTitle(), QString("Units"));
        auto* const page = wizard->findChild<UnitsDialog*>();
        ASSERT_NE(page, nullptr);
        for (UnitCategory category :
             {UnitCategory::ANGLE, UnitCategory::DISTANCE, UnitCategory::COORDINATE, UnitCategory::SURFACE_AREA,
              UnitCategory::VOLUME, UnitCategory::WEIGHT, UnitCategory::LATLON})
        {
            QComboBox* const combo = page->comboFor(category);
            ASSERT_NE(combo, nullptr) << static_cast<int>(category);
            // Qt gives -1 when nothing is selected, so 0 or more means that the start has chosen a
            // unit for this category.
            EXPECT_GE(combo->currentIndex(), 0) << static_cast<int>(category);
        }
        EXPECT_TRUE(Screenshot(*wizard, "setup_units_filled.png"));

        // Feet, picked with the keyboard.
        QComboBox* const distance = page->comboFor(UnitCategory::DISTANCE);
        int feet = -1;
        Buffer<ConstPointer<UnitOption>> const offered = units.unitOptions(UnitCategory::DISTANCE);
        // The index found below is used as a row of the combo box, so both lists need the same
        // length.
        ASSERT_EQ(static_cast<int>(offered.size()), distance->count());
        // Units are compared by address: Feet() and the option have to refer to the same object.
        for (std::uint32_t i = 0; i < offered.size(); ++i)
            if (offered[i]->unit().get() == UnitDefinitions::Feet().get())
                feet = static_cast<int>(i);
        ASSERT_GE(feet, 0);
        distance->setFocus();
        // One key press moves one row. At most one of the two loops runs, depending on which side
        // of the current row feet lies.
        while (distance->currentIndex() < feet)
            QTest::keyClick(distance, Qt::Key_Down);
        while (distance->currentIndex() > feet)
            QTest::keyClick(distance, Qt::Key_Up);
        // The choice takes effect in the shared manager at once, before the wizard is finished or
        // anything is saved.
        EXPECT_EQ(units.unit(UnitCategory::DISTANCE).get(), UnitDefinitions::Feet().get());
        delete wizard;
    }

    // Kept when the program ends, and read back at the next start.
    units.saveINIOptions(false);
    // Emptying the manager again makes sure that the feet found below come from the saved file and
    // not from memory.
    units = empty;
    start.setupUnits();
    EXPECT_EQ(units.unit(UnitCategory::DISTANCE).get(), UnitDefinitions::Feet().get());
    // Volume was not changed on the page and stays in cubic metres, so choosing feet for distances
    // leaves other categories alone.
    EXPECT_EQ(units.unit(UnitCategory::VOLUME).get(), UnitDefinitions::CubicMeters().get());

    units = saved;
    units.setDefaultINIFile(saved_file);
}
