// The working layer through a save and a reopen, in the program's own process on a real X server under a window
// manager: New, the ribbon's layer List with "Survey" typed into its search field and its Add Layer (the new row
// shown at once) named "Survey", a LandXML surface imported, "Survey" picked in the Current Layer combo, Save As
// with the folder typed as "proj.kto" (the project is "proj/proj.kto"); then the program started again with
// --open: the combo lists "Survey" and the title has no change mark; picking it makes it the working layer, and a
// click on its tree row leaves it current and its row shown, the project unchanged and its title unmarked
// throughout (opening the project's row included).
//   kalto-layer-reopen-road <work folder> <screenshot folder> [--reopen]       (under road-xvfb.sh)
// It passes ("layer-reopen: passed", then "layer-reopen-reopened: passed") when both runs pass.
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Tables/DesignObjectSearchWidget.h"
#include "KALTO/Tables/LayerTable.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QModelIndex>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace KALTO::Replay;

namespace
{
std::string g_work;

std::string ProjectMarker()
{
    return g_work + "/layer-project-path.txt";
}

/// The shown button of that title in the widget, or null.
KALTO::Button* PanelButton(QWidget* root, char const* title)
{
    for (auto* button : root->findChildren<KALTO::Button*>())
        if (button->isVisible() && button->title().englishTranslation() == KALTO::String(title))
            return button;
    return nullptr;
}

/// The ribbon's Current Layer combo.
QComboBox* LayerCombo()
{
    for (auto* combo : Main()->findChildren<QComboBox*>("layer_dropdown"))
        if (combo->isVisible())
            return combo;
    Fail("the ribbon shows no Current Layer combo");
}

/// The main window's title shows no change mark ("*").
void CheckTitleUnmarked(std::string const& when)
{
    KALTO::Testing::PumpFor(300);
    QString const title = Main()->windowTitle().replace(QLatin1String("[*]"), Main()->isWindowModified() ? "*" : "");
    Say("the title reads \"" + title.toStdString() + "\" " + when);
    Check(!Main()->isWindowModified(), "the title marks the project as changed " + when);
}

QStringList ComboItems(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

/// The project's layer of that name, or the unset id.
KALTO::UUID LayerNamed(char const* name)
{
    auto const lock = Models()->readLock();
    for (KALTO::Model const& layer : Models()->getLayersByType(KALTO::String()))
        if (layer.getProperty<KALTO::String>(KALTO::DesignProperty::NAME) == KALTO::String(name))
            return layer.uuid();
    return {};
}

/// Picks the combo's row of that text with the keyboard, as a user does.
void PickInCombo(QComboBox* combo, QString const& text)
{
    int const wanted = combo->findText(text);
    Check(wanted >= 0, "the Current Layer combo does not list " + text.toStdString() + " (it lists " +
                           ComboItems(combo).join(", ").toStdString() + ")");
    QApplication::setActiveWindow(Main());
    combo->setFocus();
    while (combo->currentIndex() != wanted)
    {
        int const before = combo->currentIndex();
        QTest::keyClick(combo, before < wanted ? Qt::Key_Down : Qt::Key_Up);
        Check(combo->currentIndex() != before, "the Current Layer combo does not move to " + text.toStdString());
    }
    KALTO::Testing::PumpFor(500);
}

/// Save As with the project's folder typed as a user may; the saved file, checked to be the one expected.
/// A project never saved is saved with Ctrl+S (which opens Save As), a saved one through the ribbon's Save As.
std::string SaveAsTyped(std::string const& typed, std::string const& expected)
{
    bool const saved_before = !KALTO::Project(Models()->activeProjectModel()).isTemp();
    if (saved_before)
        ClickRibbon("Save As");
    else
        CtrlS();
    KALTO::FileChooserDialog* const chooser = Windows()->fileChooser();
    Check(KALTO::Testing::PumpUntil([chooser]() { return chooser->isVisible(); }, 5000),
          saved_before ? "the ribbon's Save As showed no chooser" : "Ctrl+S showed no chooser");
    auto* const name = chooser->fileDialog()->findChild<QLineEdit*>("fileNameEdit");
    Check(name != nullptr, "the chooser has no name field");
    QApplication::setActiveWindow(chooser);
    name->setFocus();
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Delete);
    QTest::keyClicks(name, QString::fromStdString(typed));
    ScreenShot("layer-reopen-save-as.png");
    QTest::keyClick(name, Qt::Key_Return);
    Check(KALTO::Testing::PumpUntil([&]() { return std::filesystem::exists(expected); }, 8000),
          "Save As of \"" + typed + "\" wrote no " + expected);
    Models()->projectFileManager()->waitForWriters();
    KALTO::Testing::PumpFor(1500);
    std::string const file = Models()->projectFileManager()->projectFile().getPath().c_str();
    Check(file == expected, "Save As of \"" + typed + "\" made the project's file " + file);
    Check(!Models()->hasBeenModified(), "Save As of \"" + typed + "\" leaves the project marked as changed");
    CheckTitleUnmarked("after Save As of \"" + typed + "\"");
    return file;
}

/// The ribbon's layer List, its Add Layer, the new row named as the user types it.
void AddLayer(char const* name)
{
    KALTO::Button* const list = PanelButton(Main(), "List");
    Check(list != nullptr, "the ribbon's Current Layer group has no List");
    QTest::mouseClick(list, Qt::LeftButton);
    QWidget* layers = nullptr;
    Check(KALTO::Testing::PumpUntil([&]() { return (layers = ShownWindow("Layers")) != nullptr; }, 5000),
          "the layer List shows no Layers window");
    auto* table = qobject_cast<KALTO::LayerTable*>(layers);
    if (table == nullptr)
        table = layers->findChild<KALTO::LayerTable*>();
    Check(table != nullptr, "the Layers window shows no layer table");
    // As a new user does: the name typed into the search field above the list first.
    TypeInto(table->searchWidget(), name);
    KALTO::Button* const add = PanelButton(layers, "Add Layer");
    Check(add != nullptr, "the Layers window has no Add Layer");
    int const rows = table->view()->model()->rowCount();
    QTest::mouseClick(add, Qt::LeftButton);
    Check(KALTO::Testing::PumpUntil([&]() { return table->view()->model()->rowCount() == rows + 1; }, 3000),
          "Add Layer shows no new row in the Layers window (it shows " +
              std::to_string(table->view()->model()->rowCount()) + " rows)");
    KALTO::Testing::PumpFor(800);
    ScreenShot("layer-reopen-added.png");
    QWidget* const editor = QApplication::focusWidget();
    Check(editor != nullptr, "Add Layer opens no name for typing");
    QTest::keyClicks(editor, name);
    QTest::keyClick(editor, Qt::Key_Return);
    Check(KALTO::Testing::PumpUntil([&]() { return LayerNamed(name) != KALTO::UUID(); }, 5000),
          std::string("the project has no layer ") + name);
    CloseOtherWindows();
    KALTO::Testing::PumpFor(500);
}

void DriveFirst()
{
    Main()->setGeometry(Main()->screen()->availableGeometry());
    KALTO::Testing::PumpFor(500);
    CloseOtherWindows();
    NewProject();
    AddLayer("Survey");
    WriteSlopedTerrain(g_work + "/terrain.xml");
    ImportFile(g_work + "/terrain.xml");
    KALTO::Testing::PumpFor(1500);
    QComboBox* const combo = LayerCombo();
    Say("the combo lists: " + ComboItems(combo).join(" | ").toStdString());
    PickInCombo(combo, "Survey");
    Check(Models()->active_layer.get() == LayerNamed("Survey"), "picking Survey does not make it the working layer");
    ScreenShot("layer-reopen-picked.png");
    std::string const file = SaveAsTyped(g_work + "/proj.kto", g_work + "/proj/proj.kto");
    Check(!std::filesystem::exists(g_work + "/proj.kto"), "Save As of \"proj.kto\" made a folder proj.kto");
    {
        std::ofstream marker(ProjectMarker(), std::ios::binary);
        marker << file << "\n";
        Check(marker.good(), "could not write " + ProjectMarker());
    }
    Say("saved " + file);
    Pass();
}

void DriveReopened()
{
    if (!KALTO::Testing::PumpUntil([]() { return Models()->activeProject() != KALTO::UUID(); }, 8000))
    {
        ScreenShot("layer-reopen-not-opened.png");
        QMessageBox* const box = ShownBox();
        Fail("--open read nothing" + (box != nullptr ? ": a box says " + box->text().toStdString() : std::string()));
    }
    KALTO::Testing::PumpFor(1500);
    CloseOtherWindows();
    KALTO::UUID const survey = LayerNamed("Survey");
    Check(survey != KALTO::UUID(), "the reopened project has no layer Survey");
    QComboBox* const combo = LayerCombo();
    Say("after the reopen the combo lists: " + ComboItems(combo).join(" | ").toStdString() + "; it shows \"" +
        combo->currentText().toStdString() + "\"");
    ScreenShot("layer-reopen-opened.png");
    Check(combo->findText("Survey") >= 0, "the reopened project's combo does not list Survey");
    Check(!Models()->hasBeenModified(), "the project reads as changed as soon as it opens");
    CheckTitleUnmarked("as soon as the project opens");

    // Picking the layer and clicking its row change nothing in the tree or the project.
    PickInCombo(combo, "Survey");
    Check(Models()->active_layer.get() == survey, "picking Survey after the reopen does not make it the working layer");
    Check(!Models()->hasBeenModified(), "picking the layer in the combo marked the opened project as changed");
    CheckTitleUnmarked("after the layer was picked in the combo");
    // The project's row opened with the keyboard; the layer's row clicked.
    QModelIndex row;
    QAbstractItemView* const tree = FindTreeRow("Survey", &row);
    QModelIndex const project = tree->model()->index(0, 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(project).center());
    KALTO::Testing::PumpFor(300);
    Check(!Models()->hasBeenModified(), "a click on the project's row marked the project as changed");
    CheckTitleUnmarked("after a click on the project's row");
    QTest::keyClick(tree, Qt::Key_Right);
    auto const shown = [&]()
    {
        FindTreeRow("Survey", &row);
        QRect const at = tree->visualRect(row);
        return !at.isEmpty() && tree->viewport()->rect().intersects(at);
    };
    Check(KALTO::Testing::PumpUntil(shown, 3000), "the opened project's row does not show its layer Survey");
    // The row's state reaches the project through the scene's command queue and its next timed update.
    KALTO::Testing::PumpFor(1000);
    Check(!Models()->hasBeenModified(), "opening the project's row marked the project as changed");
    CheckTitleUnmarked("after the project's row was opened");
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(row).center());
    KALTO::Testing::PumpFor(800);
    Check(shown(), "a click on the layer's row hid it in the tree");
    Check(combo->currentText() == QLatin1String("Survey"), "a click on the layer's row changed the current layer");
    Check(!Models()->hasBeenModified(), "a click on the layer's row marked the project as changed");
    CheckTitleUnmarked("after a click on the layer's row");
    ScreenShot("layer-reopen-selected.png");
    CheckNoRawKey("the end");
    Pass();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s <work folder> <screenshot folder> [--reopen]\n", argv[0]);
        return 2;
    }
    g_work = argv[1];
    SetShotFolder(argv[2]);
    return RunThenReopen(
        argc, argv, "layer-reopen", DriveFirst, "layer-reopen-reopened",
        []() { return OpenSavedProject(ProjectMarker()); }, DriveReopened);
}
