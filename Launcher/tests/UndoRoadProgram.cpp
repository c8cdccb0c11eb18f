// A draw tool turned on and put away leaves a saved project unchanged, in the program's own process on a real X
// server under a window manager: New, Save As taken as proposed (the title loses its change mark), Polygon on the
// ribbon and Polygon again: the title stays unmarked.
//   kalto-undo-road <work folder> <screenshot folder>       (under road-xvfb.sh)
// It passes ("undo-road: passed") when every step passes.
#include "KALTO/ModelManager/QTModelManager.h"
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <string>

using namespace KALTO::Replay;

namespace
{
/// The main window's title shows no change mark ("*").
void CheckTitleUnmarked(std::string const& when)
{
    KALTO::Testing::PumpFor(600);
    QString const title = Main()->windowTitle().replace(QLatin1String("[*]"), Main()->isWindowModified() ? "*" : "");
    Say("the title reads \"" + title.toStdString() + "\" " + when);
    Check(!Main()->isWindowModified(), "the title marks the project as changed " + when);
}

void Drive()
{
    Main()->setGeometry(Main()->screen()->availableGeometry());
    KALTO::Testing::PumpFor(500);
    CloseOtherWindows();
    NewProject();
    std::string const file = SaveAsProposed();
    Say("saved as " + file);
    CheckTitleUnmarked("after Save As");
    ClickRibbonTab("Draw");
    ClickRibbon("Polygon");
    CheckTitleUnmarked("with Polygon on");
    ScreenShot("undo-road-polygon-on.png");
    ClickRibbon("Polygon");
    CheckTitleUnmarked("after Polygon on and off");
    ScreenShot("undo-road-polygon-off.png");
    Pass();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <work folder> <screenshot folder>\n", argv[0]);
        return 2;
    }
    SetShotFolder(argv[2]);
    return RunRoad("undo-road", argv[0], {}, Drive);
}
