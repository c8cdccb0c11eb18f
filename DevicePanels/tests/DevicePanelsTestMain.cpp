// The offscreen test program: its own user folders and one application object for every test.
#include "Outside/Widgets/tests/OffscreenTestMain.h"

int main(int argc, char** argv)
{
    static char program[] = "DevicePanelsTests";
    static char* qt_argv[] = {program, nullptr};
    static int qt_argc = 1;
    return KALTO::Testing::RunOffscreenTests(argc, argv, qt_argc, qt_argv);
}
