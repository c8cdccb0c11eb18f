/*
 * Extends the base start-up sequence with the design program's own parts; each hook calls the
 * base's version of itself at a chosen point. setupUI makes the model manager, hands it to the
 * window manager and lets the base run, then either ends the process for want of a display or
 * finishes the window set-up. The other hooks register types, formats and editors, and set option
 * values that depend on the machine.
 */
#include "KALTO/Startup/ApplicationSetup.h"

#include "Base/Application/ApplicationResource.h"
#include "FormatHub/Factories/ExchangeFormats.h"
#include "KALTO/Editors/GeometryToSymbol.h"
#include "KALTO/Editors/PhoneNumberWidget.h"
#include "KALTO/ModelManager/DesignMetaTypes.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Platform/NoSleepInhibitor.h"
#include "KALTO/Projects/ProjectModelAccess.h"
#include "KALTO/Reports/ImageReportHandler.h"
#include "KALTO/Reports/ReportManager.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Startup/KALTOApplication.h"
#include "ScenePanels/Icons/DesignPixmapResolver.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaType>
#include <cstdio>

namespace KALTO
{
ApplicationSetup::ApplicationSetup() = default;

ApplicationSetup::ApplicationSetup(int argc, char** argv) : WidgetInitialization(argc, argv) {}

ApplicationSetup::~ApplicationSetup() = default;

char const* ApplicationSetup::NoDisplayMessage()
{
    return "KALTOWorkbench: no display, so the window cannot be shown. Build actions run without a window when "
           "named on the command line, e.g. KALTOWorkbench -zip -Source <folder>/ -Dest <archive>.zip\n";
}

int ApplicationSetup::launch()
{
    return WidgetInitialization::launch();
}

void ApplicationSetup::setupUI()
{
    if (m_create_model_manager)
        m_model_manager = new QTModelManager();
    // Comes after the model manager is made, because the window manager takes that pointer in its
    // constructor.
    if (setup_mode == 2)
    {
        m_window_manager = new QTWindowManager(m_model_manager, ApplicationResource::startup_options.get());
        NoSleepInhibitor::InstallForApplication();
    }
    // Placed between making the managers and testing the display: the modules' hooks run with both
    // managers in place.
    WidgetInitialization::setupUI();

    auto const* application = qobject_cast<KALTOApplication const*>(QCoreApplication::instance());
    if (application != nullptr && application->usesFallbackPlatform())
    {
        std::fputs(NoDisplayMessage(), stderr);
        std::fflush(stderr);
        ApplicationResource::CloseApp(false, Buffer<String>{}, 1);
    }

    // A setup_mode other than 2 makes no window manager here, so there may be nothing to finish.
    if (m_window_manager == nullptr)
        return;
    m_window_manager->finishInitialSetup();
    if (main_window_callback)
        m_window_manager->setMainWindowCallback(main_window_callback);
}

void ApplicationSetup::registerMetatypes()
{
    QTIconManager::AddResolver(new DesignPixmapResolver());
    // Qt looks types up by the name written in a signature, so the qualified and the short
    // spelling are both registered.
    qRegisterMetaType<SnapLocation>("KALTO::SnapLocation");
    qRegisterMetaType<SnapLocation>("SnapLocation");
    WidgetInitialization::registerMetatypes();
}

void ApplicationSetup::setupFactories()
{
    WidgetInitialization::setupFactories();
    ExchangeFormats::EnableAll();
    ProjectModelAccess::Install();
    GeometryToSymbol::RegisterEditor();
    PhoneNumberWidget::Register();
    // One handler for the whole process: the registry keeps it without owning it, and a second set-up
    // finds its id taken.
    static ImageReportHandler const image_report;
    ReportManager::RegisterReportHandler(&image_report);
    if (ApplicationResource::IsFirstTimeRunning())
    {
        auto const* application = qobject_cast<QGuiApplication const*>(QCoreApplication::instance());
        float const ratio = application != nullptr ? static_cast<float>(application->devicePixelRatio()) : 1.0f;
        // On a first run a screen with a pixel ratio of 2 gets a thickness of 2. Default and value
        // are set together, so that they agree.
        ViewportOptions::pixel_thickness.setDefault(ratio);
        ViewportOptions::pixel_thickness.value.set(ratio);
    }
}

void ApplicationSetup::setupUserOptions()
{
    FileAndFolderOptions::SetFolderSettingsToDefaults();
    WidgetInitialization::setupUserOptions();
    if (!WindowOptions::allow_touch_desktop_selection.value.get())
    {
        // This follows the base hook, so it replaces a mode set there; with touch selection off,
        // that happens at each start.
        WidgetMode const mode = WidgetOptions::DefaultSystemWidgetMode();
        WidgetOptions::widget_mode.setDefault(mode);
        WidgetOptions::widget_mode.value.set(mode);
    }
}
} // namespace KALTO
