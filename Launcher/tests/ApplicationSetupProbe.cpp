// Runs the application set-up in a process of its own and prints, one line each, what its hooks did:
//   hook models=<0|1> windows=<0|1> shown=<0|1>      the modules' interface hook (managers made, nothing shown)
//   callback window=<0|1> main=<0|1> shown=<0|1>     the main-window callback (main: it is the manager's window)
//   report shown=<0|1> snap_ids=<same|different> snap_stream=<bytes>:<value> thickness=<value>/<default>
// and ends with 0 once the event loop runs, after saving the user options.
// Options: --no-callback (the callback stays empty), --no-model-manager (the base's flag cleared).
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/Module.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Application/ModuleManager.h"
#include "KALTO/ModelManager/DesignMetaTypes.h"
#include "KALTO/Startup/ApplicationSetup.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <QBuffer>
#include <QDataStream>
#include <QMetaType>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
KALTO::QTWindowManager* g_window_manager = nullptr;

bool Shown(QWidget const* window)
{
    return window != nullptr && window->isVisible();
}

void Report()
{
    int const plain = QMetaType::fromName("SnapLocation").id();
    int const qualified = QMetaType::fromName("KALTO::SnapLocation").id();
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        QVariant const value = QVariant::fromValue(static_cast<KALTO::SnapLocation>(3));
        QMetaType(qualified).save(out, value.constData());
    }
    KALTO::SnapLocation back = KALTO::SnapLocation(0);
    {
        QDataStream in(bytes);
        QMetaType(plain).load(in, &back);
    }
    QWidget const* main = g_window_manager != nullptr ? g_window_manager->mainWindow() : nullptr;
    std::printf("report shown=%d snap_ids=%s snap_stream=%d:%d thickness=%g/%g\n", Shown(main) ? 1 : 0,
                plain == qualified && plain != 0 ? "same" : "different", static_cast<int>(bytes.size()),
                static_cast<int>(back), static_cast<double>(KALTO::ViewportOptions::pixel_thickness.value.get()),
                static_cast<double>(KALTO::ViewportOptions::pixel_thickness.defaultValue()));
    KALTO::ApplicationResource::SaveUserOptions(true);
    std::fflush(stdout);
    _exit(0);
}

void UIHook(KALTO::QTModelManager* models, KALTO::QTWindowManager* windows)
{
    g_window_manager = windows;
    std::printf("hook models=%d windows=%d shown=%d\n", models != nullptr ? 1 : 0, windows != nullptr ? 1 : 0,
                windows != nullptr && Shown(windows->mainWindow()) ? 1 : 0);
    std::fflush(stdout);
    // Runs once the set-up is over and the event loop turns.
    QTimer::singleShot(0, &Report);
}

class ProbeSetup : public KALTO::ApplicationSetup
{
  public:
    ProbeSetup(int argc, char** argv, bool model_manager) : ApplicationSetup(argc, argv)
    {
        m_create_model_manager = model_manager;
    }

    void setupModules() override
    {
        ApplicationSetup::setupModules();
        KALTO::Module probe(KALTO::String("SetupProbe"));
        probe.loaded_functions.add(KALTO::String(KALTO::ModuleEntryPoints::SetupUI), reinterpret_cast<void*>(&UIHook));
        KALTO::ModuleManager::AddModule(probe);
    }
};
} // namespace

int main(int argc, char** argv)
{
    bool callback = true;
    bool model_manager = true;
    for (int i = 1; i < argc; ++i)
    {
        callback = callback && std::strcmp(argv[i], "--no-callback") != 0;
        model_manager = model_manager && std::strcmp(argv[i], "--no-model-manager") != 0;
    }
    KALTO::ApplicationResource::application_name.set(KALTO::TranslatedString("KALTO Setup Probe"));
    ProbeSetup setup(1, argv, model_manager);
    if (callback)
        setup.main_window_callback = [](QWidget* window)
        {
            QWidget const* main = g_window_manager != nullptr ? g_window_manager->mainWindow() : nullptr;
            std::printf("callback window=%d main=%d shown=%d\n", window != nullptr ? 1 : 0,
                        window != nullptr && window == main ? 1 : 0, Shown(window) ? 1 : 0);
            std::fflush(stdout);
        };
    return setup.launch();
}
