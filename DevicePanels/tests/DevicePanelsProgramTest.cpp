// The device panels as the program runs them: the real window manager, the module loaded from the program folder
// and its hooks called by the start-up frame. A magnetic calibration record's properties end with its calibration
// tab, and the settings' modules page lists the module.
#include "Base/Application/Module.h"
#include "Base/Application/ModuleManager.h"
#include "Base/Threads/WLock.h"
#include "DevicePanels/Orientation/AlignmentWidget.h"
#include "DevicePanels/Orientation/MagnetometerCalibrationDialog.h"
#include "KALTO/Properties/DesignObjectDialogFactory.h"
#include "KALTO/Ribbon/KALTORibbon.h"
#include "KALTO/Settings/SettingsDialog.h"
#include "KALTO/Startup/ModuleWidget.h"
#include "KALTO/Startup/ModulesDialog.h"
#include "KALTO/tests/support/PropertiesWindowTestSupport.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Hardware/Orientation/MagneticCalibrationData.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Startup/WidgetInitialization.h"
#include "Outside/Widgets/Views/QCustomLabel.h"
#include "ui_MagnetometerCalibrationUI.h"

#include <QGridLayout>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// The program's start-up frame over the test's managers, with the program folder's device panels module alone:
/// what the test sees must not depend on which other modules the build made.
class DevicePanelsStart : public WidgetInitialization
{
  public:
    DevicePanelsStart(QTModelManager* models, QTWindowManager* windows)
    {
        m_create_model_manager = false;
        m_model_manager = models;
        m_window_manager = windows;
    }

    void setupModules() override
    {
        ModuleManager::FindModules(Buffer<String>{String("DevicePanels")}, ModuleFolder());
        ModuleManager::SetupModuleRegistration();
    }
};

/// The registry of dialog setup callbacks an empty registry can be made of.
class EmptyDialogSetups : public DesignObjectDialogFactory
{
};

class DevicePanelsProgramTest : public PropertiesWindowTest
{
  protected:
    void SetUp() override
    {
        m_modules = ModuleManager::modules;
        m_order = ModuleManager::ordered_modules;
        m_setups = DesignObjectDialogFactory::DefaultInstance();
        ModuleManager::modules.clear();
        ModuleManager::ordered_modules.clear();
        // Only what this start registers: earlier tests of the program ran the module's hook themselves.
        DesignObjectDialogFactory::DefaultInstance() = EmptyDialogSetups();
        PropertiesWindowTest::SetUp();
        project = addProject("Site");
        {
            WLock const lock = manager->writeLock();
            // A record as a sensor makes it, held by the project.
            Model const child = project.createChild();
            child.copyFrom(MagneticCalibrationData(), false, true, true);
            child.setProperty(DesignProperty::NAME, "Compass Calibration");
            record = MagneticCalibrationData(child);
            // The corners of a box around (1, -1, 0.5) with half-ranges 1, 1 and 4: B is its centre and A scales
            // each axis to their mean, 2.
            for (double x : {0.0, 2.0})
                for (double y : {-2.0, 0.0})
                    for (double z : {-3.5, 4.5})
                        record.addSample(Vector<3, double>(x, y, z));
            manager->addModel(record);
            station = StationModel::CreateDefault(project);
            manager->addModel(station);
        }
        // As the program starts: the window manager, the modules' hooks, then the window's own set-up.
        settle();
        qt = std::make_unique<QTWindowManager>(manager.get(), Buffer<String>{});
        DevicePanelsStart start(manager.get(), qt.get());
        start.setupModules();
        start.registerMetatypes();
        start.setupFactories();
        start.setupUI();
        qt->finishInitialSetup();
        PumpFor(50);
    }

    void TearDown() override
    {
        PropertiesWindowTest::TearDown();
        AlignmentWidget::SetMagneticCalibrationCallback({});
        DesignObjectDialogFactory::DefaultInstance() = m_setups;
        ModuleManager::modules = m_modules;
        ModuleManager::ordered_modules = m_order;
    }

    Scene project;
    MagneticCalibrationData record{Model()};
    StationModel station;

  private:
    Dictionary<String, Module> m_modules;
    Buffer<String> m_order;
    DesignObjectDialogFactory m_setups = DesignObjectDialogFactory::DefaultInstance();
};
} // namespace

TEST_F(DevicePanelsProgramTest, ACalibrationRecordsPropertiesEndWithItsCalibrationAndAStationsDoNot)
{
    DesignObjectDialog* const dialog = openFromProjectDock(record);
    ASSERT_NE(dialog, nullptr);
    // The module's tab comes after the type's own panes; the generic "Properties" pane stays last.
    EXPECT_EQ(Titles(*dialog), (std::vector<std::string>{"Magnetic Calibration", "Properties"}));
    auto* const page = dialog->findChild<MagnetometerCalibrationDialog*>();
    ASSERT_NE(page, nullptr);
    dialog->tabs()->setCurrentIndex(0);
    PumpFor(20);

    // The stored record: its count, B and A.
    Ui::MagnetometerCalibrationUI const* const form = page->form();
    EXPECT_EQ(form->record_count->text(), QString("8"));
    EXPECT_EQ(QStringList({form->hard_iron_x->text(), form->hard_iron_y->text(), form->hard_iron_z->text()}),
              QStringList({"1.0000", "-1.0000", "0.5000"}));
    QStringList const soft_iron{form->soft_iron_00->text(), form->soft_iron_01->text(), form->soft_iron_02->text(),
                                form->soft_iron_10->text(), form->soft_iron_11->text(), form->soft_iron_12->text(),
                                form->soft_iron_20->text(), form->soft_iron_21->text(), form->soft_iron_22->text()};
    EXPECT_EQ(soft_iron,
              QStringList({"2.0000", "0.0000", "0.0000", "0.0000", "2.0000", "0.0000", "0.0000", "0.0000", "0.5000"}));
    EXPECT_TRUE(form->soft_iron_box->isVisible());
    EXPECT_TRUE(form->hard_iron_box->isVisible());
    // Without a sensor there is nothing to record or apply.
    EXPECT_FALSE(form->record_bias_button->isVisible());
    EXPECT_FALSE(form->file_actions->isVisible());
    qt->mainWindow()->resize(1200, 800);
    // Past the boxes' growing into view.
    PumpFor(400);
    EXPECT_TRUE(KALTO::Testing::Screenshot(*qt->mainWindow(), "calibration_tab.png"));

    DesignObjectDialog* const other = openFromProjectDock(station);
    ASSERT_NE(other, nullptr);
    std::vector<std::string> const station_titles = Titles(*other);
    EXPECT_FALSE(station_titles.empty());
    EXPECT_EQ(std::count(station_titles.begin(), station_titles.end(), "Magnetic Calibration"), 0);
    EXPECT_EQ(other->findChild<MagnetometerCalibrationDialog*>(), nullptr);
}

TEST_F(DevicePanelsProgramTest, TheSettingsModulesPageListsDevicePanelsUnderUtilities)
{
    Button* settings = nullptr;
    for (Button* button : qt->ribbon()->findChildren<Button*>())
        if (button->text().remove(QLatin1Char('&')) == QLatin1String("Settings"))
            settings = button;
    ASSERT_NE(settings, nullptr);
    settings->click();
    DockWidget<SettingsDialog>* const dock = qt->settingsDialog();
    ASSERT_TRUE(PumpUntil([dock]() { return dock->isDockVisible(); }, 3000));
    auto* const modules = dock->widget()->findChild<ModulesDialog*>();
    ASSERT_NE(modules, nullptr);

    // The module's row and the section headers, by their rows in the page's grid.
    QGridLayout* const grid = modules->moduleLayout();
    int row_of_module = -1;
    ModuleWidget* row = nullptr;
    std::vector<std::pair<QString, int>> headers;
    for (int i = 0; i < grid->count(); ++i)
    {
        int r = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(i, &r, &column, &rows, &columns);
        QWidget* const widget = grid->itemAt(i)->widget();
        if (auto* module = qobject_cast<ModuleWidget*>(widget);
            module != nullptr && module->moduleName() == "DevicePanels")
        {
            row = module;
            row_of_module = r;
        }
        else if (widget != nullptr && widget->objectName() == QLatin1String("module_type_header"))
            headers.emplace_back(qobject_cast<QCustomLabel*>(widget)->text(), r);
    }
    ASSERT_NE(row, nullptr);
    auto const header_row = [&](char const* title)
    {
        for (auto const& [text, r] : headers)
            if (text == QLatin1String(title))
                return r;
        return -1;
    };
    EXPECT_GT(row_of_module, header_row("Utilities"));
    EXPECT_LT(row_of_module, header_row("Libraries"));
    EXPECT_GT(header_row("Utilities"), header_row("Applications"));
    EXPECT_EQ(row->findChild<QCustomLabel*>("module_title")->text(), QString("Device Panels"));
    EXPECT_EQ(row->findChild<QCustomLabel*>("module_version")->text(), QString("1.0.0"));
    EXPECT_TRUE(KALTO::Testing::Screenshot(*modules, "device_panels_module.png"));
}
