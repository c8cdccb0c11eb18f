// The program a user starts: one instance per user brings its window forward for later starts without
// arguments; a start with arguments (a restart, build actions) runs as a program of its own.
#include "Base/Application/ApplicationResource.h"
#include "Base/Text/String.h"
#include "KALTO/Startup/ApplicationSetup.h"
#include "Launcher/InstanceRaise.h"

#include <QWidget>

int main(int argc, char** argv)
{
    KALTO::ApplicationSetup setup(argc, argv);
    if (!KALTO::ApplicationResource::GlobalLock(KALTO::String("KALTO Workbench"),
                                                KALTO::ApplicationResource::NAME_ONLY))
    {
        KALTO::RequestRaise();
        if (argc <= 1)
            return 0;
    }
    // Made before the application and never deleted: the window manager may call back while the
    // process ends.
    auto* raise_server = new KALTO::InstanceRaiseServer();
    setup.main_window_callback = [raise_server](QWidget* window) { raise_server->setWindow(window); };
    return setup.launch();
}
