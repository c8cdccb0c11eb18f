/*
 * Describes a loadable module to the module manager and plugs magnetometer calibration into the
 * user interface. AddDevicePanelsFunctionsToModuleManager builds a record, has the initialize hook
 * fill in its descriptive fields, stores the hook addresses under their entry points and hands the
 * record over. The calibration part starts only when the SetupUI hook is called: it installs one
 * callback for alignment widgets, which share a single dialog, and one for properties dialogs,
 * which get a dialog of their own each time.
 */
#include "DevicePanels/Module/DevicePanelsModule.h"

#include "Base/Application/Module.h"
#include "Base/Application/ModuleConfiguration.h"
#include "Base/Application/ModuleDependency.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Application/ModuleManager.h"
#include "Base/Text/Translator.h"
#include "DevicePanels/Orientation/AlignmentWidget.h"
#include "DevicePanels/Orientation/MagnetometerCalibrationDialog.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Modules/ModuleResourceManager.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/Properties/DesignObjectDialogFactory.h"
#include "Outside/Hardware/Orientation/MagneticCalibrationData.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QRect>

using namespace KALTO;

namespace
{
// Erases the signature, so hooks with different parameters fit one table of void pointers. The
// compiler can no longer check a call through the table: whoever calls an entry must cast it back
// to the exact signature of that hook, and changing a hook's parameters means changing its caller
// too.
template <class Function> void* DevicePanelsHookAddress(Function* function)
{
    return reinterpret_cast<void*>(function);
}

// The maker's page about its hardware; the site itself is a build setting, empty when none is configured.
String DevicePanelsWebsite()
{
    String const site(KALTO_MAKER_WEBSITE);
    // Without this check an unset site would give the link "/hardware", which leads nowhere.
    if (site.isEmpty())
        return String();
    // The slash is added here, so the setting is expected to end without one.
    return site + "/hardware";
}

// The one calibration dialog of the alignment rows: made by the first request, kept for the process.
MagnetometerCalibrationDialog* s_calibration_dialog = nullptr;

PopupInfo DefaultDevicePanelsPopup()
{
    // A default QRect has width and height 0, so this popup info carries no real screen area.
    return PopupInfo(QRect());
}
} // namespace

void DevicePanelsInitializeForKALTO(Module& module)
{
    // The translation key comes from the English name through DefaultLabel, while the description
    // below spells out its own key.
    module.display_name = TranslatedString(Translator::DefaultLabel("Device Panels"), String("Device Panels"));
    module.version = "1.0.0";
    module.description =
        TranslatedString(String("device_panels_description"),
                         String("Provides Widgets for hardware such as scanners, compasses, and gyros as well as "
                                "interface logic"));
    module.icon = "drafting";
    module.type = Module::e_utility;
    module.website = DevicePanelsWebsite();
}

void DevicePanelsDefineModuleResourcesForKALTO(ModuleResourceManager* resources)
{
    // A null collector is accepted and simply receives no dependency.
    if (resources == nullptr)
        return;
    resources->dependencies.add(ModuleDependency(DependecyType::e_platform_library, "Hardware", OSType::all,
                                                 ConfigType::release, PlatformType::all));
}

// The ten hooks with nothing to do share one body.
void DevicePanelsSetupRegistrationForKALTO() {}
// An alias needs its target defined in this same source file and named by its linker symbol; the
// plain string works because the header declares the target extern "C". To give one of these hooks
// work of its own, replace its alias line with a function body, or the work would run for all of
// them.
extern "C" void DevicePanelsSetupMetatypesForKALTO() __attribute__((alias("DevicePanelsSetupRegistrationForKALTO")));
extern "C" void DevicePanelsRegisterUserSettingsForKALTO()
    __attribute__((alias("DevicePanelsSetupRegistrationForKALTO")));
extern "C" void DevicePanelsSetupFileStructureForKALTO()
    __attribute__((alias("DevicePanelsSetupRegistrationForKALTO")));
extern "C" void DevicePanelsSetupFactoriesForKALTO() __attribute__((alias("DevicePanelsSetupRegistrationForKALTO")));
extern "C" void DevicePanelsSetUpdateCheckerForKALTO() __attribute__((alias("DevicePanelsSetupRegistrationForKALTO")));
extern "C" void DevicePanelsSetupManualsForKALTO() __attribute__((alias("DevicePanelsSetupRegistrationForKALTO")));
extern "C" void DevicePanelsSetupUIThemesForKALTO() __attribute__((alias("DevicePanelsSetupRegistrationForKALTO")));
extern "C" void DevicePanelsOnKALTOExit() __attribute__((alias("DevicePanelsSetupRegistrationForKALTO")));
extern "C" void DevicePanelsFactoryResetKALTO() __attribute__((alias("DevicePanelsSetupRegistrationForKALTO")));

// The model manager is captured as a plain pointer and first used when a calibration is requested,
// possibly long after this call, so it must still exist then.
void DevicePanelsSetupUIForKALTO(QTModelManager* models, QTWindowManager*)
{
    AlignmentWidget::SetMagneticCalibrationCallback(
        [models](PopupInfo info, OrientationSensor* sensor)
        {
            // The popup info arrives by value, so the flag does not reach the caller's copy.
            info.setFlag(PopupInfo::e_first);
            if (s_calibration_dialog == nullptr)
            {
                // With no parent, the dialog does not go down with the alignment widget that
                // happened to ask first.
                s_calibration_dialog = new MagnetometerCalibrationDialog(nullptr);
                s_calibration_dialog->setModelManager(models);
                // Read once: a change takes effect with the next start of the program.
                s_calibration_dialog->showMatrix(MagnetometerCalibrationDialog::default_show_matrix.value.get());
                s_calibration_dialog->showClear(MagnetometerCalibrationDialog::default_show_clear.value.get());
                MagnetometerCalibrationDialog* const dialog = s_calibration_dialog;
                // Connected inside the creation branch so that it happens once; connecting on each
                // request would pile up hide calls. The dialog is also the context object, so the
                // connection ends with it.
                QObject::connect(dialog, &MagnetometerCalibrationDialog::requestCloseSignal, dialog,
                                 [dialog]() { QTTools::HideDialog(dialog, DefaultDevicePanelsPopup()); });
            }
            // Set on each request, before showing, because the dialog is shared: it works on the
            // sensor of the widget that asked last.
            s_calibration_dialog->setSensor(sensor);
            QTTools::ShowDialog(s_calibration_dialog, info, DefaultDevicePanelsPopup());
        });
    String const type_name = MagneticCalibrationData::TypeName();
    // Each properties dialog gets a new calibration dialog built on its own record, so editing a
    // record does not disturb the shared one above.
    DesignObjectDialogFactory::DefaultInstance().addSetupCallback(
        type_name, [](DesignObjectDialog* dialog, DynamicPointer<QTDesignObject> const& object)
        { dialog->addTabDialog(new MagnetometerCalibrationDialog(object, nullptr), 4294967295u); });
}

void KALTO::AddDevicePanelsFunctionsToModuleManager()
{
    Module module("DevicePanels");
    DevicePanelsInitializeForKALTO(module);
    // Nine of the eleven entries hold the same address, because their hooks are aliases of one
    // empty body; an address therefore cannot tell which hook it belongs to.
    module.loaded_functions[ModuleEntryPoints::SetupRegistration] =
        DevicePanelsHookAddress(&DevicePanelsSetupRegistrationForKALTO);
    module.loaded_functions[ModuleEntryPoints::DefineModuleResources] =
        DevicePanelsHookAddress(&DevicePanelsDefineModuleResourcesForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupMetatypes] =
        DevicePanelsHookAddress(&DevicePanelsSetupMetatypesForKALTO);
    module.loaded_functions[ModuleEntryPoints::RegisterUserSettings] =
        DevicePanelsHookAddress(&DevicePanelsRegisterUserSettingsForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupFileStructure] =
        DevicePanelsHookAddress(&DevicePanelsSetupFileStructureForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupFactories] =
        DevicePanelsHookAddress(&DevicePanelsSetupFactoriesForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetUpdateChecker] =
        DevicePanelsHookAddress(&DevicePanelsSetUpdateCheckerForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupManuals] =
        DevicePanelsHookAddress(&DevicePanelsSetupManualsForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupUIThemes] =
        DevicePanelsHookAddress(&DevicePanelsSetupUIThemesForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupUI] = DevicePanelsHookAddress(&DevicePanelsSetupUIForKALTO);
    module.loaded_functions[ModuleEntryPoints::OnExit] = DevicePanelsHookAddress(&DevicePanelsOnKALTOExit);
    // Handed over last, when the fields and hooks are complete.
    ModuleManager::AddModule(module);
}
