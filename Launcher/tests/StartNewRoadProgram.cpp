// A start with "--new" (as New restarts the program with a project open), on a real X server under a window
// manager, with the first run finished: the first-run pages every start shows ("Developer") stand for the main
// window while they show, and the new project's properties open once they are gone, in front and with the
// keyboard, so that their Create takes the click.
//   kalto-start-new <work folder> <screenshot folder>       (under road-xvfb.sh)
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <string>

using namespace KALTO::Replay;

namespace
{
/// The shown first-run pages, or null.
QWidget* ShownWizard()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && QString(top->metaObject()->className()) == "KALTO::InitialSetupDialog")
            return top;
    return nullptr;
}

void Drive()
{
    // The first-run pages show over the main window; the new project's properties wait for them.
    QWidget* wizard = nullptr;
    Check(KALTO::Testing::PumpUntil([&]() { return (wizard = ShownWizard()) != nullptr; }, 20000),
          "the start shows no first-run pages");
    Check(wizard->windowType() == Qt::Dialog && wizard->windowHandle() != nullptr &&
              wizard->windowHandle()->transientParent() == Main()->windowHandle(),
          "the first-run pages do not stand for the main window");
    Check(KALTO::Testing::PumpUntil([&]() { return QApplication::activeWindow() == wizard; }, 5000),
          "the first-run pages do not have the keyboard");
    KALTO::Testing::PumpFor(1000);
    Check(ShownWindow("Project") == nullptr, "the new project's properties open behind the first-run pages");
    Check(QApplication::activeWindow() == wizard, "the first-run pages lose the keyboard");
    ScreenShot("start-new-wizard.png");
    QAbstractButton* const finish = ShownButton(wizard, "Finish");
    Check(finish != nullptr, "the first-run pages have no Finish");
    QTest::mouseClick(finish, Qt::LeftButton);

    QWidget* properties = nullptr;
    Check(KALTO::Testing::PumpUntil([&]() { return (properties = ShownWindow("Project")) != nullptr; }, 10000),
          "the new project's properties do not open after the first-run pages");
    Check(ShownWizard() == nullptr, "Finish leaves the first-run pages open");
    Check(KALTO::Testing::PumpUntil([&]() { return QApplication::activeWindow() == properties; }, 5000),
          "the new project's properties do not have the keyboard");
    KALTO::Testing::PumpFor(300);
    ScreenShot("start-new-properties.png");
    QAbstractButton* const create = ShownButton(properties, "Create");
    Check(create != nullptr, "the new project's properties have no Create");
    QTest::mouseClick(create, Qt::LeftButton);
    Check(KALTO::Testing::PumpUntil([&]() { return !properties->isVisible(); }, 5000),
          "Create leaves the new project's properties open");
    ScreenShot("start-new-created.png");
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
    return RunRoad("start-new", argv[0], {"--new"}, Drive);
}
