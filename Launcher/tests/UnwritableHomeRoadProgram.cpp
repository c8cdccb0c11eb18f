// The first start with a home folder that cannot be written, on a real X server under a window manager: the
// "Settings Will Not Be Kept" box stands in front of the first-run pages (above them in the window manager's
// stacking), so that a new user reads it, and its OK closes it.
//   kalto-unwritable-home <work folder> <screenshot folder>       (under road-xvfb.sh)
// The program starts with HOME (and so the XDG folders) where no folder can be made.
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace KALTO::Replay;

namespace
{
/// The client windows as the window manager stacks them, lowest first.
QList<quint64> Stacking()
{
    QProcess xprop;
    xprop.start("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    xprop.waitForFinished(5000);
    QList<quint64> ids;
    static QRegularExpression const id(QStringLiteral("0x[0-9a-fA-F]+"));
    for (QRegularExpressionMatchIterator it = id.globalMatch(QString::fromLatin1(xprop.readAllStandardOutput()));
         it.hasNext();)
        ids << it.next().captured().toULongLong(nullptr, 16);
    return ids;
}

void Drive()
{
    QMessageBox* box = nullptr;
    QWidget* wizard = nullptr;
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  box = nullptr;
                  wizard = nullptr;
                  for (QWidget* top : QApplication::topLevelWidgets())
                  {
                      if (!top->isVisible() || top == Main())
                          continue;
                      if (auto* shown = qobject_cast<QMessageBox*>(top))
                          box = shown;
                      else if (QString(top->metaObject()->className()) == "KALTO::InitialSetupDialog")
                          wizard = top;
                  }
                  return box != nullptr && wizard != nullptr;
              },
              10000),
          std::string("the first start shows ") + (box == nullptr ? "no box" : "no first-run pages"));
    Check(box->windowTitle() == "Settings Will Not Be Kept", "the box reads " + box->windowTitle().toStdString());
    // The window manager has stacked both once they are shown a moment.
    KALTO::Testing::PumpFor(1000);
    QList<quint64> const stacking = Stacking();
    qsizetype const box_place = stacking.indexOf(quint64(box->winId()));
    qsizetype const wizard_place = stacking.indexOf(quint64(wizard->winId()));
    Say("stacking: box " + std::to_string(box_place) + ", first-run pages " + std::to_string(wizard_place) + " of " +
        std::to_string(stacking.size()));
    QDir().mkpath(QString::fromStdString(ShotFolder()));
    Main()->screen()->grabWindow(0).toImage().save(QString::fromStdString(ShotFolder() + "/unwritable-home.png"));
    Check(box_place >= 0 && wizard_place >= 0, "the window manager does not list the box and the first-run pages");
    Check(box_place > wizard_place, "the box stands behind the first-run pages");
    QAbstractButton* const ok = box->button(QMessageBox::Ok);
    Check(ok != nullptr, "the box has no OK");
    QTest::mouseClick(ok, Qt::LeftButton);
    Check(KALTO::Testing::PumpUntil([]() { return ShownBox() == nullptr; }, 3000), "OK leaves the box open");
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
    // A home where no folder can be made (a file stands there: also the superuser cannot write into it), with
    // every user folder inside it.
    std::string const home = std::string(argv[1]) + "/locked-home";
    std::FILE* const blocker = std::fopen(home.c_str(), "w");
    Check(blocker != nullptr, "could not write " + home);
    std::fclose(blocker);
    ::setenv("HOME", home.c_str(), 1);
    for (char const* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        ::unsetenv(name);
    return RunRoad("unwritable-home", argv[0], {}, Drive);
}
