// The offscreen test program of the graphics module: its own user folders and one application object.
#include "Outside/Widgets/tests/OffscreenTestMain.h"

int main(int argc, char** argv)
{
    static char program[] = "KALTOGraphicsTests";
    static char* qt_argv[] = {program, nullptr};
    static int qt_argc = 1;
    return KALTO::Testing::RunOffscreenTests(argc, argv, qt_argc, qt_argv);
}
