/*
 * Tests the dialog that lists the registered modules in a grid and the row widget that shows one
 * of them. The module registry and the widget mode are static state, so the fixture saves and
 * empties the registry before a test and puts it back afterwards. A test first registers records,
 * then builds a dialog or single rows, which find their module by name, and reads the result from
 * child widgets and grid positions. The restart test also follows a switch from the row's menu
 * through the message box to the settings file and the window manager.
 */
#include "KALTO/Startup/ModulesDialog.h"

#include "Base/Application/ModuleManager.h"
#include "KALTO/Startup/ModuleWidget.h"
#include "KALTO/tests/support/TestWindowManager.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Views/ImageView.h"
#include "Outside/Widgets/Views/QCustomLabel.h"
#include "StartupTestSupport.h"

#include <QAction>
#include <QGridLayout>
#include <QMenu>
#include <gtest/gtest.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// Sets just the name and the type; the other fields keep their defaults, and the tests rely on
// that, for example on a module being active from the start.
Module Record(char const* name, Module::ModuleType type)
{
    Module module{String(name)};
    module.type = type;
    return module;
}

/// Registers module records for one test and takes them out again; the widget mode goes back to desktop.
class ModulesDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The dictionary and the order list describe the same modules, so they are saved, cleared
        // and restored together.
        m_saved_modules = ModuleManager::modules;
        m_saved_order = ModuleManager::ordered_modules;
        ModuleManager::modules.clear();
        ModuleManager::ordered_modules.clear();
        WidgetOptions::widget_mode.value.set(e_desktop);
    }
    void TearDown() override
    {
        WidgetOptions::widget_mode.value.set(e_desktop);
        // The handler is static too; one installed during a test would otherwise remain after the
        // objects it refers to are gone.
        WidgetOptions::request_exit_function = nullptr;
        ModuleManager::modules = m_saved_modules;
        ModuleManager::ordered_modules = m_saved_order;
    }

    /// (row, column) of every ModuleWidget of the grid, by module name.
    static std::map<std::string, std::pair<int, int>> Cells(ModulesDialog& dialog)
    {
        // Reading a name that is not in the grid through operator[] gives (0, 0). That is the
        // place of the first header, so a missing module still fails the comparisons in the test.
        std::map<std::string, std::pair<int, int>> cells;
        QGridLayout* const grid = dialog.moduleLayout();
        for (int i = 0; i < grid->count(); ++i)
        {
            auto* const widget = qobject_cast<ModuleWidget*>(grid->itemAt(i)->widget());
            // Headers and other items share the grid with the module rows and are passed over.
            if (widget == nullptr)
                continue;
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            cells[widget->moduleName().c_str()] = {row, column};
        }
        return cells;
    }

    // Text and row of each section header, in the order in which the grid holds its items. The
    // object name tells headers from other labels of the same class.
    static std::vector<std::pair<QString, int>> Headers(ModulesDialog& dialog)
    {
        std::vector<std::pair<QString, int>> headers;
        QGridLayout* const grid = dialog.moduleLayout();
        for (int i = 0; i < grid->count(); ++i)
        {
            auto* const label = qobject_cast<QCustomLabel*>(grid->itemAt(i)->widget());
            if (label == nullptr || label->objectName() != QLatin1String("module_type_header"))
                continue;
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            headers.emplace_back(label->text(), row);
        }
        return headers;
    }

    Dictionary<String, Module> m_saved_modules;
    Buffer<String> m_saved_order;
};
} // namespace

// The records are added in a different order from the sections and not by name, to show that
// sections follow the type while modules within one keep the order of registration.
TEST_F(ModulesDialogTest, SectionsInTypeOrderTwoColumnsOnDesktopOneWhenTouchOptimised)
{
    ModuleManager::AddModule(Record("Viewer", Module::e_application));
    ModuleManager::AddModule(Record("Surveyor", Module::e_application));
    ModuleManager::AddModule(Record("Mapper", Module::e_application));
    ModuleManager::AddModule(Record("Zip", Module::e_library));
    ModulesDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QString("Modules"));
    // Every type has a header, also without modules; an empty section or a full last row leaves one empty row.
    std::vector<std::pair<QString, int>> const desktop{
        {"Applications", 0}, {"Utilities", 3}, {"Libraries", 5}, {"General", 7}};
    // Three applications take row 1 and half of row 2, so Utilities follows at 3. Being empty, it
    // leaves row 4 free and Libraries comes at 5. Zip fills half of row 6, and General follows at
    // 7.
    EXPECT_EQ(Headers(dialog), desktop);
    auto cells = Cells(dialog);
    EXPECT_EQ(cells["Viewer"], std::make_pair(1, 0));
    EXPECT_EQ(cells["Surveyor"], std::make_pair(1, 1));
    EXPECT_EQ(cells["Mapper"], std::make_pair(2, 0));
    EXPECT_EQ(cells["Zip"], std::make_pair(6, 0));
    dialog.resize(700, 500);
    EXPECT_TRUE(Screenshot(dialog, "modules_desktop.png"));

    // The list is rebuilt at once on a mode change.
    WidgetOptions::widget_mode.value.set(e_tablet);
    // Lets the event loop run, so that old rows waiting for deferred deletion can go before the
    // grid is read.
    PumpFor(20);
    cells = Cells(dialog);
    EXPECT_EQ(cells["Surveyor"], std::make_pair(2, 0));
    EXPECT_EQ(cells["Mapper"], std::make_pair(3, 0));
    // With one column the applications fill rows 1 to 3. Each of those rows is full, so row 4
    // stays empty and Utilities starts at 5. Libraries at 7 has Zip in row 8, again a full row,
    // which puts General at 10.
    std::vector<std::pair<QString, int>> const touch{
        {"Applications", 0}, {"Utilities", 5}, {"Libraries", 7}, {"General", 10}};
    EXPECT_EQ(Headers(dialog), touch);
    EXPECT_TRUE(Screenshot(dialog, "modules_touch.png"));
}

// Each record differs in the fields that decide which parts a row gets, so an absent child widget
// can be traced to one missing field.
TEST_F(ModulesDialogTest, RowShowsNameVersionIconAndAMenuOnlyForSwitchLicenceOrWebsite)
{
    Module plain = Record("plain_module", Module::e_utility);
    Module named = Record("named", Module::e_utility);
    named.display_name = TranslatedString("", "Named Module");
    named.version = String("2.1");
    named.icon = String("kalto");
    named.description = TranslatedString("", "Does named things");
    named.active = false;
    Module local_site = Record("local_site", Module::e_utility);
    // Starts with "http" but has no scheme separator, so a test of the first four letters would
    // wrongly accept it.
    local_site.website = String("httpfoo");
    Module licensed = Record("licensed", Module::e_utility);
    licensed.license = String("Use freely.");
    // The upper-case scheme has to count as a web address as well.
    licensed.website = String("HTTPS://example.org/");
    licensed.switchable = true;
    for (Module const& module : {plain, named, local_site, licensed})
        ModuleManager::AddModule(module);

    ModuleWidget plain_row(String("plain_module"));
    // Without a display name the title falls back to the module's name.
    EXPECT_EQ(Find<QCustomLabel>(plain_row, "module_title")->text(), QString("plain_module"));
    EXPECT_EQ(Find<Button>(plain_row, "module_menu_button"), nullptr);
    EXPECT_EQ(Find<ImageView>(plain_row, "module_icon"), nullptr);

    ModuleWidget named_row(String("named"));
    EXPECT_EQ(Find<QCustomLabel>(named_row, "module_title")->text(), QString("Named Module"));
    EXPECT_EQ(Find<QCustomLabel>(named_row, "module_version")->text(), QString("2.1"));
    ASSERT_NE(Find<ImageView>(named_row, "module_icon"), nullptr);
    EXPECT_EQ(Find<ImageView>(named_row, "module_icon")->imageID(), String("kalto"));

    // A website that is no web address offers nothing.
    ModuleWidget local_row(String("local_site"));
    EXPECT_EQ(Find<Button>(local_row, "module_menu_button"), nullptr);

    ModuleWidget licensed_row(String("licensed"));
    ASSERT_NE(Find<Button>(licensed_row, "module_menu_button"), nullptr);
    QStringList entries;
    for (QAction* action : licensed_row.moduleMenu()->actions())
        entries << action->text();
    // The order of the entries is part of the expectation. Each one stands for one field set
    // above: switchable, license, website.
    EXPECT_EQ(entries, QStringList({"Active", "License", "Website"}));
    ASSERT_NE(licensed_row.activeAction(), nullptr);
    // The record did not touch its active flag, so this shows the default reaching the menu.
    EXPECT_TRUE(licensed_row.activeAction()->isChecked());

    // A nameless record shows no title; in mobile mode no icon.
    WidgetOptions::widget_mode.value.set(e_mobile);
    // The mode is set before the rows are built, as a row picks its parts for the current mode
    // when it is created.
    ModuleWidget nameless(String(""));
    EXPECT_EQ(Find<QCustomLabel>(nameless, "module_title"), nullptr);
    // The same module had an icon in the desktop row above, so the mode alone makes the
    // difference.
    ModuleWidget mobile_row(String("named"));
    EXPECT_EQ(Find<ImageView>(mobile_row, "module_icon"), nullptr);
}

// Flips the switch three times: off, on, off. The flag in the registry changes with the click,
// while the file stays as it was until a restart is chosen.
TEST_F(ModulesDialogTest, RestartNowSavesTheSwitchAndRelaunchesRestartLaterWritesNothing)
{
    StartupSandbox sandbox;
    ShownBoxes shown;
    QTModelManager model_manager;
    // Takes a pointer to the model manager, which is therefore declared first and destroyed last.
    TestWindowManager window_manager(&model_manager);
    Module module = Record("switchy", Module::e_general);
    module.switchable = true;
    ModuleManager::AddModule(module);
    File ini = ModuleManager::MainModuleFolder();
    ini.append("modules.ini");
    std::string const path = ini.getPath().c_str();
    // Writes the file once beforehand, so there is a known text to compare with after "Restart
    // Later".
    ModuleManager::SaveModuleSettings();
    std::string const before = ReadText(path);

    ModuleWidget row(String("switchy"));
    row.activeAction()->trigger(); // unchecks: off
    EXPECT_FALSE(ModuleManager::modules[String("switchy")].active);
    // The box is answered after the flag has been checked: the switch takes effect in memory
    // without waiting for the answer.
    ASSERT_TRUE(AnswerBox("Restart Later"));
    EXPECT_EQ(ReadText(path), before);
    EXPECT_TRUE(window_manager.closes.empty());

    row.activeAction()->trigger(); // on again
    ASSERT_TRUE(AnswerBox("Restart Later"));
    row.activeAction()->trigger(); // off
    ASSERT_TRUE(AnswerBox("Restart Now"));
    // The close request may come from a later round of the event loop, so the test waits up to
    // five seconds for it.
    ASSERT_TRUE(PumpUntil([&] { return !window_manager.closes.empty(); }, 5000));
    EXPECT_TRUE(window_manager.closes[0].relaunch);
    EXPECT_EQ(window_manager.closes[0].arguments, Buffer<String>{String("--relaunch")});
    EXPECT_NE(ReadText(path).find("switchy_enabled="), std::string::npos);
    // Turned on in memory first; the false read back below can then have come from the file alone.
    ModuleManager::modules[String("switchy")].active = true;
    ModuleManager::ReadModuleSettings();
    EXPECT_FALSE(ModuleManager::modules[String("switchy")].active);
}

TEST_F(ModulesDialogTest, EveryDescriptionGetsTheHeightOfItsWrappedTextAndThePageScrollsInstead)
{
    // Long enough to wrap at both page widths below, so that a label with the height of a single
    // line would be too low.
    QString const long_text =
        QString("Reads, checks and writes the project's survey records and keeps them in step. ").repeated(4);
    for (char const* name : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"})
    {
        Module module = Record(name, Module::e_utility);
        module.version = String("1.0");
        module.icon = String("kalto");
        module.description = TranslatedString("", long_text.toStdString().c_str());
        ModuleManager::AddModule(module);
    }
    ModulesDialog dialog;
    // Narrow and wide pages, each lower than the whole list.
    for (QSize const size : {QSize(520, 300), QSize(900, 400)})
    {
        dialog.resize(size);
        dialog.show();
        PumpFor(50);
        // Counts the labels, because a search that finds none would let the loop pass without
        // checking anything.
        int seen = 0;
        for (QCustomLabel* label : dialog.findChildren<QCustomLabel*>(QStringLiteral("module_description")))
        {
            ++seen;
            // The needed height depends on the width the label really got: a narrow page wraps the
            // text into more lines. The label may be higher than that, but not lower.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << "a description is cut at " << size.width() << "x" << size.height();
        }
        EXPECT_EQ(seen, 6);
    }
    EXPECT_TRUE(Screenshot(dialog, "modules_descriptions.png"));
}
