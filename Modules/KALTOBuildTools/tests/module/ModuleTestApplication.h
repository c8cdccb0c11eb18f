#pragma once
// The one application object of the module's test program, shared by every case that needs one: Qt allows one
// per process, and a case that made and dropped its own would leave the others without theirs.
#include "Outside/Widgets/Startup/KALTOApplication.h"

#include <QApplication>
#include <cstdlib>

namespace KALTO::Testing
{
/// Makes the offscreen application at the first call and keeps it until the program ends; its event loop is
/// never run, so cases pump events themselves.
inline void EnsureModuleTestApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "KALTOBuildToolsModuleTests";
    static char* argv[] = {name, nullptr};
    static auto* const application = new KALTOApplication(argc, argv);
    (void)application;
}
} // namespace KALTO::Testing
