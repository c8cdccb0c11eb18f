#pragma once

#include "Base/Files/File.h"

#include <memory>
#include <string>
#include <vector>

namespace KALTO
{
class CrashManager;
class KALTOApplication;
class QTModelManager;
class QTWindowManager;

/// The start-up frame of a widget program: a program's setup object derives from it, overrides the hooks
/// it needs (calling the base's hook keeps the modules' hooks, which run inside the base's bodies) and
/// calls launch().
///
/// setupAll() runs, in this order:
///  1. initializeApplication(): the KALTOApplication (an existing Qt application object is reused);
///  2. ApplicationResource::startup_options gets the arguments after the program name as Qt leaves them,
///     and the local resource resolver is registered;
///  3. errorHandlingInit(): crash reports and module errors are shown with QTErrorDialog;
///  4. setupLanguages(), setupUnits(), setupFonts();
///  5. setupModules(): module switches read, modules of the module folder loaded and registered;
///  6. registerMetatypes() (module hook "SetupMetatypesForKALTO");
///  7. setupUserOptions(): hook "RegisterUserSettingsForKALTO", then the user options are read;
///  8. setupFileStructure(): the settings and temporary folders, then "SetupFileStructureForKALTO";
///  9. setupFactories(), setupManuals(), setUpdateChecker(), setupUIThemes(), each with its module hook,
///     then requestPermissions();
/// 10. setupUI(): hook "SetupUIForKALTO" with the two manager pointers.
/// An Exception from steps 3 to 9 is shown and start-up goes on with defaults; one from setupUI leaves
/// setupAll.
///
/// The module folder is $KALTO_MODULE_FOLDER when that is an absolute path, else the executable's folder.
class WidgetInitialization
{
  public:
    /// No arguments.
    WidgetInitialization();
    /// Keeps its own copy of the arguments: Qt refers to them for the life of the application.
    WidgetInitialization(int argc, char** argv);
    /// Copies share the arguments, the application object this frame made and the crash manager; the
    /// last of them deletes the application.
    WidgetInitialization(WidgetInitialization const& other) = default;
    WidgetInitialization(WidgetInitialization&& other) noexcept = default;
    WidgetInitialization& operator=(WidgetInitialization const& other) = default;
    WidgetInitialization& operator=(WidgetInitialization&& other) noexcept = default;
    ~WidgetInitialization();

    // Hooks, in the order of their slots --------------------------------------------------------

    virtual void setupLanguages();
    virtual void setupUnits();
    virtual void setupFonts();
    virtual void setupUI();
    virtual void registerMetatypes();
    virtual void setupFileStructure();
    virtual void setupFactories();
    virtual void setupManuals();
    virtual void errorHandlingInit();
    virtual void setUpdateChecker();
    virtual void setupUIThemes();
    virtual void requestPermissions();
    virtual void setupModules();
    virtual void setupUserOptions();
    virtual KALTOApplication* initializeApplication();
    virtual void setupAll();
    /// setupAll(), then the event loop; returns its exit code, or 1 when start-up failed.
    virtual int launch();

    /// The folder whose "ModuleList" names the modules to load.
    [[nodiscard]] static File ModuleFolder();
    /// The unit and language settings files that start-up looked up in early_folder, the user folder used
    /// before the application had its name, go to the user folder the name gives: the unit manager and
    /// the main translator use the named folder's files from now on; a file found in early_folder (the
    /// one they read) is moved there, otherwise the named folder's file is read. Empty settings folders
    /// left in early_folder go.
    static void MoveEarlySettings(File const& early_folder);
    /// The arguments as the application was given them (after any platform argument was added).
    [[nodiscard]] std::vector<std::string> const& arguments() const { return m_arguments->texts; }

  protected:
    /// Whether setupUI makes a model manager; set by default.
    bool m_create_model_manager = true;
    QTModelManager* m_model_manager = nullptr;
    QTWindowManager* m_window_manager = nullptr;

  private:
    /// The argument copy that Qt refers to; it lives on the heap so that moving the frame moves no count
    /// that Qt holds a reference to.
    struct Arguments
    {
        std::vector<std::string> texts;
        std::vector<char*> pointers;
        int count = 0;
    };
    /// Runs a step; an Exception leaving it is shown and start-up goes on.
    void guarded(void (WidgetInitialization::*step)());

    // Declared before the application, which refers to it, so that it is destroyed after.
    std::shared_ptr<Arguments> m_arguments;
    std::shared_ptr<KALTOApplication> m_application;
    std::shared_ptr<CrashManager> m_crash_manager;
};
} // namespace KALTO
