#pragma once
// The common start of the offscreen test programs: their own user folders and one application object for every
// test.
#include "Base/tests/FileTestSupport.h"
#include "Outside/Widgets/Startup/KALTOApplication.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace KALTO::Testing
{
/// Runs every test under one application made from `qt_argc`/`qt_argv` (the program name first), with HOME and the
/// XDG folders in a scratch folder that is removed afterwards. `qt_argc` must outlive the call, as Qt keeps it.
inline int RunOffscreenTests(int argc, char** argv, int& qt_argc, char** qt_argv)
{
    // Offscreen whatever the session offers, also when the test list is read at build time; options given
    // to the offscreen platform (a screen layout of its own: "offscreen:configfile=...") are kept.
    char const* const platform = getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || std::string(platform).rfind("offscreen:", 0) != 0)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    ScratchFolder sandbox;
    std::string const home = sandbox.path();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "state").c_str(), 1);
    int result = 0;
    {
        KALTOApplication application(qt_argc, qt_argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
} // namespace KALTO::Testing
