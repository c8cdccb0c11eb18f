// The offscreen test program: its own user folders and one application object for every test.
#include "Base/tests/FileTestSupport.h"
#include "Outside/Widgets/Startup/KALTOApplication.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

int main(int argc, char** argv)
{
    // Offscreen whatever the session offers, also when the test list is read at build time.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    KALTO::Testing::ScratchFolder sandbox;
    std::string const home = sandbox.path();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "state").c_str(), 1);
    static char program[] = "ScenePanelsTests";
    static char* qt_argv[] = {program, nullptr};
    static int qt_argc = 1;
    int result = 0;
    {
        KALTO::KALTOApplication application(qt_argc, qt_argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
