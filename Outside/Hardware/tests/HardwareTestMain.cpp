// The hardware test program: one Qt core application for every test, with the user folders in a scratch folder.
#include "FileTestSupport.h"

#include <QCoreApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#if defined(__SANITIZE_THREAD__)
// The system's Qt and GLib are not built with the thread checker: they hand posted events and wake-ups between
// threads under futex locks it cannot see, so only what they do through intercepted calls is left out. The
// library's own hand-overs go through locks the checker sees.
extern "C" char const* __tsan_default_suppressions()
{
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n";
}
#endif

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    KALTO::Testing::ScratchFolder sandbox;
    std::string const home = sandbox.path();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "cache").c_str(), 1);
    int result = 0;
    {
        QCoreApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
