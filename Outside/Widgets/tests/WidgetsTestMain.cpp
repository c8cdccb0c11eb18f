// The offscreen test program: its own user folders and one application object for every test.
#include "Outside/Widgets/tests/OffscreenTestMain.h"

int main(int argc, char** argv)
{
    // The start-up test reads these back as the start-up options.
    static char program[] = "WidgetsTests";
    static char option[] = "--open";
    static char value[] = "first project.kalto";
    static char* qt_argv[] = {program, option, value, nullptr};
    static int qt_argc = 3;
    return KALTO::Testing::RunOffscreenTests(argc, argv, qt_argc, qt_argv);
}
