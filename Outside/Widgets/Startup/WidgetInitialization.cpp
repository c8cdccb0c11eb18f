/*
 * Brings a widget program from its raw arguments to a running event loop. launch() calls
 * setupAll(), which makes the application object before anything else and then sends the set-up
 * steps through guarded(), so that a failed step is shown and the next one still runs. Modules are
 * loaded midway, and later steps call into them through ModuleManager. When a module gives the
 * application its name, setupModules() also moves the user folder, with the settings that earlier
 * steps looked up under the placeholder name.
 */
#include "Outside/Widgets/Startup/WidgetInitialization.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Application/ModuleManager.h"
#include "Base/Errors/CrashManager.h"
#include "Base/Errors/Exception.h"
#include "Base/Fonts/Font.h"
#include "Base/Fonts/FontEngine.h"
#include "Base/Logging/LogPtr.h"
#include "Base/Settings/LocalResourceResolver.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitManager.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Settings/WidgetMode.h"
#include "Outside/Widgets/Startup/KALTOApplication.h"
#include "Outside/Widgets/Style/KALTOLightingTheme.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QApplication>
#include <QMetaType>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace KALTO
{
namespace
{
// Its address also serves as the callback of the crash manager and of ModuleManager, so these
// errors and those caught here end in the same dialog.
void ShowStartupError(Exception const& exception)
{
    QTErrorDialog::CreateErrorDialog(exception, QTTools::log());
}

/// Whether the arguments or the environment name a Qt platform or a display to show windows on.
bool HasDisplayOrPlatform(std::vector<std::string> const& arguments)
{
    // Searching backwards from position 0 can match only at the start, so the last test is a
    // prefix test: "-platform=xcb" matches, "x-platform=xcb" does not.
    for (std::string const& argument : arguments)
        if (argument == "-platform" || argument == "--platform" || argument.rfind("-platform=", 0) == 0)
            return true;
    for (char const* name : {"WAYLAND_DISPLAY", "DISPLAY", "QT_QPA_PLATFORM"})
    {
        char const* value = std::getenv(name);
        // A variable that is set but empty counts as not set.
        if (value != nullptr && value[0] != '\0')
            return true;
    }
    return false;
}

// Takes the folder by value, so the append changes a copy and not the caller's File.
File FolderIn(File folder, char const* name)
{
    folder += String(name);
    return folder;
}

void MakeFolder(File const& folder)
{
    if (!folder.getPath().isEmpty() && !folder.exists())
        folder.create();
}
} // namespace

WidgetInitialization::WidgetInitialization() : WidgetInitialization(0, nullptr) {}

WidgetInitialization::WidgetInitialization(int argc, char** argv) : m_arguments(std::make_shared<Arguments>())
{
    // A null argv gives no texts; a null entry becomes an empty text, so the later arguments keep
    // their positions.
    for (int i = 0; i < argc && argv != nullptr; ++i)
        m_arguments->texts.emplace_back(argv[i] != nullptr ? argv[i] : "");
    // At least one text must exist: initializeApplication() inserts at begin() + 1, which would
    // lie past the end of an empty list.
    if (m_arguments->texts.empty())
        m_arguments->texts.emplace_back("KALTO");
}

WidgetInitialization::~WidgetInitialization() = default;

File WidgetInitialization::ModuleFolder()
{
    char const* value = std::getenv("KALTO_MODULE_FOLDER");
    // Only an absolute folder: a relative one would depend on where the program was started from.
    if (value != nullptr && value[0] == '/')
    {
        String path(value);
        // The path holds at least its leading slash, so the index is valid. "/opt/modules" becomes
        // "/opt/modules/", and "/" stays as it is.
        if (path[path.size() - 1] != '/')
            path += "/";
        return File(path);
    }
    return FileResource::ExeFolder();
}

// The pointer names a virtual method, so the override of a derived class runs. Exceptions of other
// types pass on to the caller.
void WidgetInitialization::guarded(void (WidgetInitialization::*step)())
{
    try
    {
        (this->*step)();
    }
    catch (Exception const& e)
    {
        ShowStartupError(e);
    }
    catch (std::exception const& e)
    {
        ShowStartupError(Exception(e));
    }
}

KALTOApplication* WidgetInitialization::initializeApplication()
{
    // A process can have only one application object. One that is not a KALTOApplication gives
    // null here, yet setupAll() goes on with it because it asks QCoreApplication::instance(). An
    // object found here is not owned by this frame.
    if (QCoreApplication* existing = QCoreApplication::instance())
        return qobject_cast<KALTOApplication*>(existing);
    Arguments& arguments = *m_arguments;
    // Qt aborts without a display; with none named anywhere, draw off screen instead.
    bool const fallback_platform = !HasDisplayOrPlatform(arguments.texts);
    if (fallback_platform)
    {
        // Goes between the program name and the user's arguments: {"app", "file"} becomes {"app",
        // "-platform", "offscreen", "file"}.
        arguments.texts.insert(arguments.texts.begin() + 1, "-platform");
        arguments.texts.insert(arguments.texts.begin() + 2, "offscreen");
    }
    // The pointers are taken only after the inserts, which may move the texts. From here on the
    // texts must not change, as Qt keeps using the pointers.
    arguments.pointers.clear();
    for (std::string& text : arguments.texts)
        arguments.pointers.push_back(text.data());
    // The closing null follows the argv convention and is not part of the count.
    arguments.pointers.push_back(nullptr);
    arguments.count = static_cast<int>(arguments.texts.size());
    m_application = std::make_shared<KALTOApplication>(arguments.count, arguments.pointers.data(), fallback_platform);
    return m_application.get();
}

void WidgetInitialization::errorHandlingInit()
{
    m_crash_manager = std::make_shared<CrashManager>();
    // Set before the manager becomes the top-level handler, so a crash it handles finds the
    // callback in place.
    m_crash_manager->setCallback(&ShowStartupError);
    m_crash_manager->setAsTopLevelExceptionHandler();
    ModuleManager::SetErrorCallback(&ShowStartupError);
}

void WidgetInitialization::setupLanguages()
{
    Translator const* translator = Translator::MainTranslator();
    // The layout direction belongs to QGuiApplication, so without a GUI application or a
    // translator it is left alone.
    if (translator != nullptr && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        QGuiApplication::setLayoutDirection(translator->isLeftToRight() ? Qt::LeftToRight : Qt::RightToLeft);
}

void WidgetInitialization::setupUnits()
{
    // Every unit has a value before the settings file names some of them: a first run has no file, and
    // the settings pages offer a choice only for the units that are set.
    UnitManager::DefaultManager().setToDefaultMetric(false);
    UnitManager::DefaultManager().readINIOptions();
}

void WidgetInitialization::setupFonts()
{
    // The file must be named before ReadFontSettings() reads it.
    FontEngine::SetSettingsFile(FolderIn(FileResource::PathToUserSettings(), "font_settings.ini"));
    FontEngine::ReadFontSettings();
    File const fonts = FolderIn(FileResource::PathToConstResources(), "Fonts/");
    if (fonts.exists())
        FontEngine::PullFontFromFolder(fonts);
    // Text drawing asks for the font "Default"; a first run has no settings that name it.
    if (!FontEngine::HasApplicationFont("Default"))
    {
        // Checked last, so a "Default" that the settings already supplied is kept.
        Font font;
        font.family = "arial";
        FontEngine::SetApplicationFont("Default", font);
    }
}

void WidgetInitialization::setupModules()
{
    // Taken before the modules are loaded, since registering them may name the application. Only
    // the change from unnamed to named starts the move below.
    bool const unnamed = ApplicationResource::application_name.get().isEmpty();
    ModuleManager::ReadModuleSettings();
    ModuleManager::FindModules(ModuleFolder());
    ModuleManager::SetupModuleRegistration();
    // The user folders are named after the application, and the crash manager looked them up before any
    // module could name it: once a module has, they are looked up again under that name (a folder set
    // explicitly stays).
    if (unnamed && !ApplicationResource::application_name.get().isEmpty())
    {
        // With "/" as separator, a folder "/data/KALTO/Unnamed/" ends in the placeholder and is
        // moved, while "/data/mine/" does not and stays.
        String const placeholder = String("KALTO") + File::PathSepS + "Unnamed" + File::PathSepS;
        String const looked_up = FileResource::PathToUserDynamicResources().getPath();
        if (looked_up.endsWith(placeholder))
        {
            // Cleared before the move, because MoveEarlySettings() asks FileResource for the
            // target folders and must get those under the new name.
            FileResource::SetPathToUserDynamicResources(File());
            MoveEarlySettings(File(looked_up));
            ::rmdir(looked_up.c_str()); // made by the early look-up; kept when anything was put in it
            if (m_crash_manager)
            {
                // Rebuilt from the new user folder; otherwise dumps would still be aimed at the
                // early one. The manager can be null when errorHandlingInit() failed or was
                // overridden.
                m_crash_manager->dump_folder = FileResource::PathToUserDynamicResources();
                m_crash_manager->dump_folder.append(String("Dumps"));
                m_crash_manager->dump_folder.append(File::PathSepS);
            }
        }
    }
    // Once the folder is settled: the user learns that nothing of this session will be kept.
    if (FileResource::UserFolderIsTemporary())
    {
        TranslatedString message(Translator::DefaultLabel("settings_not_kept_message"),
                                 "Your home folder cannot be written, so settings are kept in [folder] for this "
                                 "session only. Changes to settings will not be kept.");
        message.replace(String("[folder]"), FileResource::PathToUserDynamicResources().getPath());
        // The exception only carries the title and text to the dialog. It is not thrown, so the
        // step ends normally.
        ShowStartupError(Exception(
            TranslatedString(Translator::DefaultLabel("Settings Will Not Be Kept"), "Settings Will Not Be Kept"),
            message));
    }
}

void WidgetInitialization::MoveEarlySettings(File const& early_folder)
{
    String const early = early_folder.getPath();
    // An empty folder would make the paths below relative to the working directory. Any other must
    // end in a separator, as names are appended directly: "/data/KALTO/Unnamed/" gives
    // "/data/KALTO/Unnamed/user_settings/application_units.ini".
    if (early.isEmpty())
        return;
    // Each file: where the early look-up put it, and where it belongs.
    String const units_early = early + "user_settings" + File::PathSepS + "application_units.ini";
    File units_named = FileResource::PathToUserSettings();
    units_named.appendPath(String("application_units.ini"));
    String const language_early = early + "application_settings" + File::PathSepS + "language_settings.ini";
    File language_named = FileResource::PathToProgramSettings();
    language_named.appendPath(String("language_settings.ini"));

    // Moves the early file into place; false when there was none.
    auto const move = [](String const& from, File const& to)
    {
        if (!File(from).exists())
            return false;
        try
        {
            // On a first run the named settings folder may not exist yet, so it is made before the
            // move.
            File const folder = to.getParentDirectory();
            if (!folder.exists())
                folder.create(false);
            File source(from);
            File target(to);
            source.moveTo(target, true, LogPtr(), false);
        }
        catch (Exception const& error)
        {
            // Settings that stay behind are read again next time; start-up goes on.
            ShowStartupError(error);
        }
        // True even when the move failed: the result tells whether there was an early file, and so
        // whether the values in memory came from one.
        return true;
    };

    UnitManager& units = UnitManager::DefaultManager();
    bool const units_moved = move(units_early, units_named);
    // Only a manager that still uses the early file is redirected; one given another file keeps
    // it.
    if (units.defaultINIFile().getPath() == units_early)
    {
        units.setDefaultINIFile(units_named);
        // After a move the values in memory already match the file. Without an early file they
        // came from no file, so the named folder's are read now.
        if (!units_moved)
            units.readINIOptions();
    }

    bool const language_moved = move(language_early, language_named);
    Translator* const translator = Translator::MainTranslator();
    if (translator != nullptr && translator->defaultINIFile().getPath() == language_early)
    {
        if (language_moved)
            translator->setDefaultINIFile(language_named);
        else
        {
            // The named folder's choice of language, read as the main translator reads its own.
            Translator const named(language_named);
            // Copied into the existing object, so pointers already obtained from MainTranslator()
            // stay valid.
            translator->copyFrom(named, false);
            translator->setDefaultINIFile(language_named);
            // setupLanguages() ran before the modules were loaded and used the earlier language,
            // so the direction is set again.
            if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
                QGuiApplication::setLayoutDirection(translator->isLeftToRight() ? Qt::LeftToRight : Qt::RightToLeft);
        }
    }
    // These go before their parent: setupModules() removes the early folder next, which works only
    // once it is empty.
    for (char const* folder : {"user_settings", "application_settings"})
        ::rmdir((early + folder).c_str()); // only when empty
}

void WidgetInitialization::registerMetatypes()
{
    // The names let Qt find the types from text, as string-based queued connections do; signal
    // signatures must then use the same spelling.
    qRegisterMetaType<KALTOLightingTheme>("KALTO::KALTOLightingTheme");
    qRegisterMetaType<WidgetMode>("KALTO::WidgetMode");
    qRegisterMetaType<PopupInfo>("KALTO::PopupInfo");
    ModuleManager::CallModuleFunction(ModuleEntryPoints::SetupMetatypes);
}

void WidgetInitialization::setupUserOptions()
{
    // Modules register their options before the read, so that stored values can reach those
    // options too.
    ModuleManager::CallModuleFunction(ModuleEntryPoints::RegisterUserSettings);
    ApplicationResource::ReadUserOptions();
}

void WidgetInitialization::setupFileStructure()
{
    // The common folders are made before the hook, so modules can rely on them when adding their
    // own.
    MakeFolder(FileResource::PathToUserSettings());
    MakeFolder(FileResource::PathToProgramSettings());
    MakeFolder(FileResource::ProgramTempPath());
    ModuleManager::CallModuleFunction(ModuleEntryPoints::SetupFileStructure);
}

void WidgetInitialization::setupFactories()
{
    ModuleManager::CallModuleFunction(ModuleEntryPoints::SetupFactories);
}

void WidgetInitialization::setupManuals()
{
    ModuleManager::CallModuleFunction(ModuleEntryPoints::SetupManuals);
}

void WidgetInitialization::setUpdateChecker()
{
    ModuleManager::CallModuleFunction(ModuleEntryPoints::SetUpdateChecker);
}

void WidgetInitialization::setupUIThemes()
{
    if (KALTOProxyStyle* style = KALTOProxyStyle::GlobalStyle())
    {
        // Read before the style is installed, so the application takes it on with the saved theme.
        // Without a QApplication there is no style and only the module hook runs.
        style->readINIOptions();
        if (QApplication::style() != style)
            QApplication::setStyle(style);
    }
    ModuleManager::CallModuleFunction(ModuleEntryPoints::SetupUIThemes);
}

void WidgetInitialization::requestPermissions() {}

void WidgetInitialization::setupUI()
{
    // Both managers are null unless a derived class set them before calling this.
    ModuleManager::CallModuleFunction(ModuleEntryPoints::SetupUI, m_model_manager, m_window_manager);
}

void WidgetInitialization::setupAll()
{
    // Not guarded, so an exception here ends setupAll(). It comes first because the option list
    // below is built from what the application leaves of the arguments.
    initializeApplication();

    Buffer<String> options;
    if (QCoreApplication::instance() != nullptr)
    {
        // As Qt leaves them: its own options are gone.
        QStringList const arguments = QCoreApplication::arguments();
        // Index 0 is the program name. For {"app", "-platform", "offscreen", "file"} only "file"
        // is added.
        for (qsizetype i = 1; i < arguments.size(); ++i)
        {
            String text;
            StringStream<QString>::toString(arguments[i], text);
            options.add(text);
        }
    }
    else
    {
        // Reached when an override of initializeApplication() made no application. Nothing has
        // taken Qt's own options out then, so they stay in the list.
        for (std::size_t i = 1; i < m_arguments->texts.size(); ++i)
            options.add(String(m_arguments->texts[i].c_str()));
    }
    // Set before the steps below, so their hooks can already read the options.
    ApplicationResource::startup_options.set(options);
    LocalResourceResolver::Register();

    // The first guarded step, so that crashes and module errors in the later ones reach the
    // dialog.
    guarded(&WidgetInitialization::errorHandlingInit);
    guarded(&WidgetInitialization::setupLanguages);
    guarded(&WidgetInitialization::setupUnits);
    guarded(&WidgetInitialization::setupFonts);
    guarded(&WidgetInitialization::setupModules);
    guarded(&WidgetInitialization::registerMetatypes);
    guarded(&WidgetInitialization::setupUserOptions);
    guarded(&WidgetInitialization::setupFileStructure);
    guarded(&WidgetInitialization::setupFactories);
    guarded(&WidgetInitialization::setupManuals);
    guarded(&WidgetInitialization::setUpdateChecker);
    guarded(&WidgetInitialization::setupUIThemes);
    guarded(&WidgetInitialization::requestPermissions);
    // Not guarded: a program without its interface has nothing to go on with, so an exception here
    // makes launch() return 1.
    setupUI();
}

int WidgetInitialization::launch()
{
    try
    {
        setupAll();
    }
    catch (Exception const& e)
    {
        ShowStartupError(e);
        return 1;
    }
    catch (std::exception const& e)
    {
        ShowStartupError(Exception(e));
        return 1;
    }
    // An override of initializeApplication() may make no application, and exec() needs one.
    if (QCoreApplication::instance() == nullptr)
        return 1;
    return QCoreApplication::exec();
}
} // namespace KALTO
