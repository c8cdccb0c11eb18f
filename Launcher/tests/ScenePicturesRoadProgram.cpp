// A picture placed in a project the way a user does it, in the program's own process on a real X server: New,
// Import of a LandXML surface (z 99.5 to 103.5) and of a PNG picture, the picture placed with Place Object and
// a click on the surface in the 3D view (the picture lands on the surface where the click was), Escape and a click
// in the tree (the picture stays in the project, where it was placed), Zoom To the picture, Ctrl+S; then the project
// is opened again with --open: the picture is there where it was placed, and a click in the tree with its Zoom To
// leaves the project unmodified. After the save the first run gives the surface the checker as its Diffuse image in
// Planar mode (drawn on the surface, which has no texture coordinates), then groups the surface's file and the
// picture, undoes and redoes the group: the view draws them after each step. With "fresh" (one run): New, the
// surface imported, its row's Properties, then its material from the dock and from the row's Fill Properties, each
// the surface's own; Diffuse → Image with the checker draws it on the surface.
//   kalto-scene-pictures-road <work folder> <screenshot folder> [--reopen | fresh]
#include "Base/Math/Matrix.h"
#include "KALTO/Editors/MaterialWidget.h"
#include "KALTO/Editors/SolidMaterialEditor.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Properties/ColorByValueWidget.h"
#include "KALTO/Properties/PropertiesButton.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/tests/FileChooserTestSupport.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

using namespace KALTO::Replay;

namespace
{
std::string g_work;

std::string SurfacePath()
{
    return g_work + "/Terrain.xml";
}

std::string PicturePath()
{
    return g_work + "/Checker.png";
}

std::string ProjectMarker()
{
    return g_work + "/project-path.txt";
}

KALTO::Vector<3, double> Origin(KALTO::UUID const& id)
{
    KALTO::RLock const guard = Models()->readLock();
    KALTO::Model const model = Models()->model(id);
    Check(model.isValid(), "the picture left the project");
    KALTO::Vertex<3, double> const origin =
        model.getCompleteTransform() * KALTO::Vertex<3, double>(KALTO::Vector<3, double>(0, 0, 0));
    return KALTO::Vector<3, double>(origin[0], origin[1], origin[2]);
}

std::string Text(KALTO::Vector<3, double> const& point)
{
    char line[96];
    std::snprintf(line, sizeof(line), "%.2f %.2f %.2f", point[0], point[1], point[2]);
    return line;
}

/// The share of the view's pixels that are not its white background.
double DrawnShare(QImage const& picture)
{
    long found = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
        {
            QColor const c = picture.pixelColor(x, y);
            found += c.red() < 230 || c.green() < 230 || c.blue() < 230 ? 1 : 0;
        }
    return picture.isNull() ? 0.0 : double(found) / (double(picture.width()) * picture.height());
}

KALTO::UUID ModelNamed(char const* name)
{
    KALTO::RLock const guard = Models()->readLock();
    for (KALTO::Model const& model : Models()->getDescendentsOf(Models()->getRootObjectIDs(false), true))
        if (model.displayName() == KALTO::String(name))
            return model.uuid();
    return KALTO::UUID();
}

// ---- Colours of the surface --------------------------------------------------------------------------------

template <class T> T* ShownIn(QWidget* window, char const* name = nullptr)
{
    for (T* widget : window->findChildren<T*>())
        if (widget->isVisible() && (name == nullptr || widget->objectName() == name))
            return widget;
    return nullptr;
}

/// The surface's own solid material, read under the scene's lock.
KALTO::Material SurfaceMaterial(KALTO::UUID const& surface)
{
    KALTO::RLock const guard = Models()->readLock();
    return Models()->model(surface).getRootMaterial(KALTO::PrimitiveProperty::SOLID);
}

std::string ChannelOf(KALTO::UUID const& surface)
{
    KALTO::RLock const guard = Models()->readLock();
    KALTO::Material const material = Models()->model(surface).getRootMaterial(KALTO::PrimitiveProperty::SOLID);
    if (material.getUVMode(KALTO::UVType::DIFFUSE) != KALTO::Material::UVMode::COLOR_BY_CHANNEL)
        return "(no channel)";
    KALTO::String const channel = material.colorChannel();
    return std::string(channel.c_str(), channel.size());
}

/// Picks the entry of the combo box with the mouse: the box opened, the entry clicked in its list.
void PickEntry(QComboBox* combo, QString const& entry)
{
    // The pointer comes over the box first, as a hand brings it there.
    QApplication::setActiveWindow(combo->window());
    QTest::mouseMove(combo);
    KALTO::Testing::PumpFor(300);
    int const index = combo->findText(entry);
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i)
        offered << combo->itemText(i);
    Check(index >= 0, "the colour mode offers no " + entry.toStdString() + ": " + offered.join(", ").toStdString());
    QApplication::setActiveWindow(combo->window());
    QAbstractItemView* const list = combo->view();
    QTest::mousePress(combo, Qt::LeftButton);
    KALTO::Testing::PumpUntil([list]() { return list->isVisible(); }, 1500);
    QTest::mouseRelease(combo, Qt::LeftButton);
    Check(KALTO::Testing::PumpUntil([list]() { return list->isVisible(); }, 1500),
          std::string("the colour mode list did not open (the box is ") +
              (combo->isEnabled() ? "enabled" : "disabled") + ")");
    // The open list takes no click sooner than a double click's time after it opened.
    KALTO::Testing::PumpFor(QApplication::doubleClickInterval() + 300);
    QModelIndex const row = list->model()->index(index, combo->modelColumn(), combo->rootModelIndex());
    list->scrollTo(row);
    QRect const at = list->visualRect(row);
    QTest::mouseMove(list->viewport(), at.center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
    KALTO::Testing::PumpUntil([list]() { return !list->isVisible(); }, 3000);
    KALTO::Testing::PumpUntil([&]() { return combo->currentText() == entry; }, 3000);
    KALTO::Testing::PumpFor(300);
    ScreenShot("scene-pictures-picked.png");
    Check(combo->currentText() == entry, "the colour mode shows " + combo->currentText().toStdString() + " after " +
                                             entry.toStdString() + " was picked");
}

/// Ctrl+Z or Ctrl+Y as fingers type them, on the main window.
void CtrlKey(Qt::Key key)
{
    QWidget* const window = Main();
    QApplication::setActiveWindow(window);
    QWidget* const target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window;
    QTest::keyPress(target, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyPress(target, key, Qt::ControlModifier);
    QTest::keyRelease(target, Qt::Key_Control, Qt::NoModifier);
    QTest::keyRelease(target, key, Qt::NoModifier);
    KALTO::Testing::PumpFor(800);
}

struct Hues
{
    double blue = 0, green = 0, red = 0;
};

/// The shares of the view's drawn pixels whose strongest channel leads the others clearly.
Hues HuesOf(QImage const& picture)
{
    long blue = 0, green = 0, red = 0, drawn = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
        {
            QColor const c = picture.pixelColor(x, y);
            if (c.red() > 230 && c.green() > 230 && c.blue() > 230)
                continue;
            ++drawn;
            blue += c.blue() > c.red() + 40 && c.blue() > c.green() + 40 ? 1 : 0;
            green += c.green() > c.red() + 40 && c.green() > c.blue() + 40 ? 1 : 0;
            red += c.red() > c.green() + 40 && c.red() > c.blue() + 40 ? 1 : 0;
        }
    Hues hues;
    if (drawn > 0)
    {
        hues.blue = double(blue) / double(drawn);
        hues.green = double(green) / double(drawn);
        hues.red = double(red) / double(drawn);
    }
    return hues;
}

std::string Text(Hues const& hues)
{
    char line[96];
    std::snprintf(line, sizeof(line), "blue %.0f %%, green %.0f %%, red %.0f %%", hues.blue * 100, hues.green * 100,
                  hues.red * 100);
    return line;
}

/// The selection dock's material section of the surface: its colour mode box and its ramp.
struct DockMaterial
{
    QComboBox* mode = nullptr;
    QWidget* ramp = nullptr;
};

DockMaterial ShownDockMaterial()
{
    DockMaterial found;
    KALTO::Testing::PumpUntil(
        [&]()
        {
            auto* const section = ShownIn<KALTO::MaterialWidget>(Main(), "material_widget");
            found.mode = section != nullptr ? ShownIn<QComboBox>(section) : nullptr;
            return found.mode != nullptr;
        },
        5000);
    Check(found.mode != nullptr, "the selection dock shows no colour mode for the surface");
    found.ramp = ShownIn<KALTO::ColorByValueWidget>(Main(), "color_by_widget");
    return found;
}

QLineEdit* RampEdit(QWidget* ramp, char const* name)
{
    auto* const edit = ramp != nullptr ? ramp->findChild<QLineEdit*>(name) : nullptr;
    Check(edit != nullptr && edit->isVisible(), std::string("the colour ramp shows no ") + name);
    return edit;
}

/// The model of that name that holds the surface's triangles (the file's model holds it as a child).
KALTO::UUID SurfaceNamed(char const* name)
{
    KALTO::RLock const guard = Models()->readLock();
    for (KALTO::Model const& model : Models()->getDescendentsOf(Models()->getRootObjectIDs(false), true))
        if (model.displayName() == KALTO::String(name) && model.getGeometry().isValid())
            return model.uuid();
    return KALTO::UUID();
}

/// Opens the file's row in the tree with its arrow and clicks the surface's row inside it.
void SelectSurfaceRow(QString const& name)
{
    QModelIndex group;
    QAbstractItemView* const view = FindTreeRow(name, &group);
    auto* const tree = qobject_cast<QTreeView*>(view);
    Check(tree != nullptr, "the scene tree is no tree");
    if (!tree->isExpanded(group))
    {
        QRect const row = tree->visualRect(group);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          QPoint(row.left() - tree->indentation() / 2, row.center().y()));
        KALTO::Testing::PumpFor(500);
    }
    Check(tree->isExpanded(group), "the arrow of the " + name.toStdString() + " row did not open it");
    QModelIndex surface;
    for (int r = 0; r < tree->model()->rowCount(group); ++r)
        if (tree->model()->index(r, 0, group).data(Qt::DisplayRole).toString() == name)
            surface = tree->model()->index(r, 0, group);
    Check(surface.isValid(), "the " + name.toStdString() + " row holds no surface row");
    tree->scrollTo(surface);
    KALTO::Testing::PumpFor(100);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(surface).center());
    KALTO::Testing::PumpFor(800);
}

/// The material editor opened with the button of the selection dock's material section.
QWidget* OpenMaterialEditor()
{
    auto* const section = ShownIn<KALTO::MaterialWidget>(Main(), "material_widget");
    auto* const open = section != nullptr ? ShownIn<KALTO::PropertiesButton>(section) : nullptr;
    Check(open != nullptr, "the dock's material section has no button to its editor");
    QTest::mouseClick(open, Qt::LeftButton);
    QWidget* editor = nullptr;
    KALTO::Testing::PumpUntil(
        [&]()
        {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top != Main() && top->isVisible() && ShownIn<QComboBox>(top, "lighting_mode") != nullptr)
                    editor = top;
            return editor != nullptr;
        },
        5000);
    Check(editor != nullptr, "the dock's button opened no material editor");
    KALTO::Testing::PumpFor(500);
    return editor;
}

/// Colour by elevation from the dock, its undo and redo, the ramp over the surface's heights drawn in the
/// view, and the material editor showing the same ramp and the same choice as the dock.
void ColourByHeight(KALTO::UUID const& surface)
{
    Check(surface != KALTO::UUID(), "the import gave no surface model");
    SelectSurfaceRow("Terrain");
    DockMaterial dock = ShownDockMaterial();
    std::string const before = ChannelOf(surface);
    PickEntry(dock.mode, "Position Z");
    std::string const height = ChannelOf(surface);
    Check(height != before && height != "(no channel)", "Position Z left the surface's colours as they were");

    // One Undo takes the colour mode back, one Redo brings it again.
    CtrlKey(Qt::Key_Z);
    Check(ChannelOf(surface) == before, "Ctrl+Z left the colour mode at " + ChannelOf(surface));
    Check(dock.mode->currentText() != "Position Z", "after Ctrl+Z the dock still shows Position Z");
    CtrlKey(Qt::Key_Y);
    Check(ChannelOf(surface) == height, "Ctrl+Y did not bring Position Z back: " + ChannelOf(surface));
    Check(dock.mode->currentText() == "Position Z",
          "after Ctrl+Y the dock shows " + dock.mode->currentText().toStdString());

    // The ramp over the surface's heights, typed into the dock as a user does.
    dock = ShownDockMaterial();
    Check(dock.ramp != nullptr, "the dock shows no colour ramp for Position Z");
    TypeInto(RampEdit(dock.ramp, "max_value_line_edit"), "103.5");
    TypeInto(RampEdit(dock.ramp, "mid_value_line_edit"), "101.5");
    TypeInto(RampEdit(dock.ramp, "min_value_line_edit"), "99.5");
    KALTO::Testing::PumpFor(800);
    double const stored = SurfaceMaterial(surface).rampValue(KALTO::Material::MINIMUM_VALUE);
    Check(std::fabs(stored - 99.5) < 1e-6, "the ramp's minimum reads " + std::to_string(stored));
    Hues hues;
    KALTO::Testing::PumpUntil(
        [&]()
        {
            hues = HuesOf(GrabView());
            return hues.blue > 0.01 && hues.green > 0.1 && hues.red > 0.01;
        },
        8000);
    ScreenShot("scene-pictures-colour-by-height.png");
    Say("coloured by height, the surface shows " + Text(hues));
    Check(hues.blue > 0.01 && hues.green > 0.1 && hues.red > 0.01,
          "the surface is not drawn with the ramp over its heights: " + Text(hues));

    // The material editor shows what the dock shows.
    QWidget* const editor = OpenMaterialEditor();
    Check(ShownIn<KALTO::ColorByValueWidget>(editor) != nullptr,
          "the material editor shows no colour ramp for Position Z");
    Shot(editor, "scene-pictures-material-editor.png");
    CheckNoRawKey("material editor");
    QWidget* const editor_ramp = ShownIn<KALTO::ColorByValueWidget>(editor);
    for (char const* name : {"min_value_line_edit", "mid_value_line_edit", "max_value_line_edit"})
        Check(RampEdit(editor_ramp, name)->text() == RampEdit(dock.ramp, name)->text(),
              std::string("the editor's ") + name + " shows " + RampEdit(editor_ramp, name)->text().toStdString() +
                  ", the dock's " + RampEdit(dock.ramp, name)->text().toStdString());

    // A choice in the editor shows in the dock.
    QComboBox* const editor_mode = ShownIn<QComboBox>(editor, "lighting_mode");
    Check(editor_mode != nullptr, "the material editor shows no colour mode");
    PickEntry(editor_mode, "Position X");
    KALTO::Testing::PumpUntil([&]() { return dock.mode->currentText() == "Position X"; }, 3000);
    Check(dock.mode->currentText() == "Position X",
          "the dock shows " + dock.mode->currentText().toStdString() + " after the editor chose Position X");
    CloseOtherWindows();
    KALTO::Testing::PumpFor(300);
    CtrlKey(Qt::Key_Z);
    Check(ChannelOf(surface) == height, "Ctrl+Z did not take the editor's choice back: " + ChannelOf(surface));
    KALTO::Testing::PumpUntil([&]() { return dock.mode->currentText() == "Position Z"; }, 3000);
    Check(dock.mode->currentText() == "Position Z",
          "after Ctrl+Z the dock shows " + dock.mode->currentText().toStdString());
}

/// The shares of the view's pixels in the checker's red and in its yellow (not the orange between them), however
/// brightly lit.
std::pair<double, double> CheckerColours(QImage const& picture)
{
    long red = 0, yellow = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
        {
            QColor const c = picture.pixelColor(x, y);
            if (c.red() < 50 || c.blue() * 3 > c.red())
                continue;
            red += c.green() * 4 < c.red() ? 1 : 0;
            yellow += c.green() * 4 > c.red() * 3 ? 1 : 0;
        }
    double const all = picture.isNull() ? 1.0 : double(picture.width()) * picture.height();
    return {double(red) / all, double(yellow) / all};
}

/// The surface's Diffuse channel set to the checker picture in the material editor (its file chosen in the
/// channel's chooser), then its Coordinate Mode to Planar: the view draws the checker's two colours on the surface,
/// which has no texture coordinates of its own.
/// Fill Properties from the surface row's menu in the tree: the window shows the material the surface is drawn
/// with, its Diffuse channel as the given entry.
/// The first of the entries that the surface row's menu in the tree offers clicked (the row selected first); gives
/// what the menu offered.
QStringList SurfaceRowMenu(QStringList const& entries)
{
    SelectSurfaceRow("Terrain");
    QModelIndex group;
    QAbstractItemView* const view = FindTreeRow("Terrain", &group);
    auto* const tree = qobject_cast<QTreeView*>(view);
    QModelIndex row;
    for (int r = 0; r < tree->model()->rowCount(group); ++r)
        if (tree->model()->index(r, 0, group).data(Qt::DisplayRole).toString() == "Terrain")
            row = tree->model()->index(r, 0, group);
    Check(row.isValid(), "no surface row");
    QPoint const at = tree->visualRect(row).center();
    bool chosen = false;
    QStringList offered;
    QPointer<QTimer> const finder = new QTimer();
    finder->setInterval(100);
    QObject::connect(finder, &QTimer::timeout, finder,
                     [&, finder]()
                     {
                         auto* const menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                         if (menu == nullptr || !menu->isVisible())
                             return;
                         finder->stop();
                         for (QAction* action : menu->actions())
                         {
                             offered << action->text();
                             if (!chosen && entries.contains(action->text()))
                             {
                                 QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                                 chosen = true;
                                 return;
                             }
                         }
                         menu->close();
                     });
    finder->start();
    QContextMenuEvent menu_event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &menu_event);
    KALTO::Testing::PumpUntil([&]() { return !finder->isActive(); }, 5000);
    delete finder.data();
    Say("the row's menu offers " + offered.join(", ").toStdString());
    Check(chosen, "the surface row's menu offers no " + entries.join(" or ").toStdString());
    return offered;
}

void FillPropertiesFromTree(QString const& diffuse, char const* shot)
{
    (void)SurfaceRowMenu({"Fill Properties"});
    KALTO::Testing::PumpFor(1500);
    QWidget* window = ShownWindow("Material");
    Check(window != nullptr, "Fill Properties opened no Material window");
    Shot(window, shot);
    CheckNoRawKey("fill properties");
    QComboBox* const shown = ShownIn<QComboBox>(window, "lighting_mode");
    Check(shown != nullptr, "the Material window shows no Diffuse channel");
    Say("Fill Properties shows Diffuse as " + shown->currentText().toStdString());
    Check(shown->currentText() == diffuse, "Fill Properties shows Diffuse as " + shown->currentText().toStdString() +
                                               ", the surface is drawn with " + diffuse.toStdString());
    CloseOtherWindows();
    KALTO::Testing::PumpFor(300);
}

/// In the material editor: Diffuse → Image with the checker chosen in the channel's chooser, then Coordinate Mode
/// Planar; each reaches the surface's material.
void ChooseDiffuseImageInPlanar(QWidget* editor, KALTO::UUID const& surface)
{
    // The Diffuse channel's box lists Image at once, also while the material holds no picture.
    QComboBox* const diffuse = ShownIn<QComboBox>(editor, "lighting_mode");
    PickEntry(diffuse, "Image");
    KALTO::FileChooserDialog* chooser = nullptr;
    KALTO::Testing::PumpUntil(
        [&]()
        {
            for (auto* shown : editor->findChildren<KALTO::FileChooserDialog*>())
                if (shown->isVisible())
                    chooser = shown;
            return chooser != nullptr;
        },
        5000);
    Check(chooser != nullptr, "Image in the Diffuse channel opened no chooser");
    Check(KALTO::Testing::ChooseInChooser(chooser, QString::fromStdString(PicturePath())),
          "the image chooser has no name field");
    KALTO::Testing::PumpUntil(
        [&]() { return SurfaceMaterial(surface).getUVMode(KALTO::UVType::DIFFUSE) == KALTO::Material::UVMode::IMAGE; },
        5000);
    Check(SurfaceMaterial(surface).getUVMode(KALTO::UVType::DIFFUSE) == KALTO::Material::UVMode::IMAGE,
          "the chosen picture did not become the surface's Diffuse image");
    QComboBox* coordinates = nullptr;
    KALTO::Testing::PumpUntil([&]() { return (coordinates = ShownIn<QComboBox>(editor, "coordinate_mode_dropdown")); },
                              5000);
    Check(coordinates != nullptr, "the material editor shows no Coordinate Mode for the image");
    PickEntry(coordinates, "Planar");
    Check(SurfaceMaterial(surface).getTextureCoordinateMode() == KALTO::Material::TextureCoordMode::PLANAR,
          "Planar did not reach the surface's material");
}

/// Turned closer, the view shows the checker's squares on the surface.
void CheckCheckerDrawn(char const* shot)
{
    // The image lies once on every metre: closer, its squares show.
    TurnWheel(12);
    KALTO::Testing::PumpFor(1500);
    std::pair<double, double> shares;
    KALTO::Testing::PumpUntil(
        [&]()
        {
            shares = CheckerColours(GrabView());
            return shares.first > 0.02 && shares.second > 0.02;
        },
        8000);
    ScreenShot(shot);
    char line[160];
    std::snprintf(line, sizeof(line),
                  "textured in Planar mode, the view shows the checker's red on %.0f %% and its "
                  "yellow on %.0f %%",
                  shares.first * 100, shares.second * 100);
    Say(line);
    Check(shares.first > 0.02 && shares.second > 0.02, "the checker is not drawn on the surface");
}

void TextureOnSurface(KALTO::UUID const& surface)
{
    ZoomTo("Terrain");
    KALTO::Testing::PumpFor(3000);
    SelectSurfaceRow("Terrain");
    QWidget* const editor = OpenMaterialEditor();
    ChooseDiffuseImageInPlanar(editor, surface);
    Shot(editor, "scene-pictures-texture-editor.png");
    CloseOtherWindows();
    CheckCheckerDrawn("scene-pictures-texture.png");
}

/// The picture's properties opened from the selection dock: every tab of its editor is labelled.
void PictureEditorTabs()
{
    auto* const settings = ShownIn<QAbstractButton>(Main(), "popup_settings_button");
    Check(settings != nullptr, "the selection dock has no button to the picture's properties");
    QTest::mouseClick(settings, Qt::LeftButton);
    QTabBar* tabs = nullptr;
    QWidget* editor = nullptr;
    KALTO::Testing::PumpUntil(
        [&]()
        {
            // The pages' tab bar, not the window's own title tab (one tab).
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top != Main() && top->isVisible())
                    for (QTabBar* bar : top->findChildren<QTabBar*>())
                        if (bar->isVisible() && bar->count() > 1)
                        {
                            tabs = bar;
                            editor = top;
                        }
            return editor != nullptr;
        },
        5000);
    Check(editor != nullptr && tabs != nullptr, "the picture's properties show no tabs");
    KALTO::Testing::PumpFor(500);
    Shot(editor, "scene-pictures-picture-editor.png");
    CheckNoRawKey("picture editor");
    QStringList labels;
    for (int tab = 0; tab < tabs->count(); ++tab)
        labels << tabs->tabText(tab);
    Say("the picture's editor shows the tabs " + labels.join(", ").toStdString());
    for (QString const& label : labels)
        Check(!label.trimmed().isEmpty(),
              "the picture's editor has an unlabelled tab: " + labels.join(", ").toStdString());
    CloseOtherWindows();
    KALTO::Testing::PumpFor(300);
}

void SaveAndRecord(KALTO::UUID const& picture)
{
    std::string const file = SaveAsProposed();
    std::ofstream marker(ProjectMarker(), std::ios::binary);
    KALTO::Vector<3, double> const at = Origin(picture);
    marker << file << "\n" << at[0] << ' ' << at[1] << ' ' << at[2] << "\n";
    Check(marker.good(), "could not write " + ProjectMarker());
    Say("saved " + file);
}

/// Whether the model stands at the top of the tree, beside the project.
bool TopLevel(KALTO::UUID const& id)
{
    KALTO::RLock const guard = Models()->readLock();
    return !Models()->model(id).getParent().isValid();
}

/// The parent of the model, or the invalid id at the top of the tree.
KALTO::UUID ParentOf(KALTO::UUID const& id)
{
    KALTO::RLock const guard = Models()->readLock();
    KALTO::Model const parent = Models()->model(id).getParent();
    return parent.isValid() ? parent.uuid() : KALTO::UUID();
}

/// The surface's file and the picture selected in the tree (a click, then Ctrl+click) and grouped from the
/// selection dock; Ctrl+Z puts them back, Ctrl+Y groups them again: the view draws them and the tree lists them
/// after every step.
void GroupUndoRedo(KALTO::UUID const& picture)
{
    ZoomTo("Terrain");
    // The camera flies to the surface.
    KALTO::Testing::PumpFor(3000);
    double share = 0;
    auto drawn = [&](char const* step, char const* shot)
    {
        // The tree and the view follow the step.
        KALTO::Testing::PumpFor(1500);
        KALTO::Testing::PumpUntil([&]() { return (share = DrawnShare(GrabView())) > 0.02; }, 8000);
        ScreenShot(shot);
        // The tree lists both, at the top or in the group.
        for (char const* name : {"Checker", "Terrain"})
        {
            QModelIndex row;
            FindTreeRow(name, &row);
        }
        char line[160];
        std::snprintf(line, sizeof(line), "%s: the view draws %.0f %% (the picture %s)", step, share * 100,
                      TopLevel(picture) ? "at the top of the tree" : "in a group or the project");
        Say(line);
        Check(share > 0.02, std::string(step) + ": the view draws nothing");
    };
    drawn("before Group", "scene-pictures-ungrouped.png");

    QModelIndex file;
    QAbstractItemView* const tree = FindTreeRow("Terrain", &file);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(file).center());
    KALTO::Testing::PumpFor(500);
    QModelIndex checker;
    FindTreeRow("Checker", &checker);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier, tree->visualRect(checker).center());
    KALTO::Testing::PumpUntil([]() { return Models()->selected().size() == 2; }, 3000);
    Check(Models()->selected().size() == 2,
          "a click and a Ctrl+click selected " + std::to_string(Models()->selected().size()) + " objects");
    KALTO::UUID const before = ParentOf(picture);
    KALTO::Testing::PumpUntil([]() { return RibbonButton("Group") != nullptr; }, 3000);
    ClickRibbon("Group");
    KALTO::Testing::PumpUntil([&]() { return ParentOf(picture) != before; }, 5000);
    KALTO::UUID const group = ParentOf(picture);
    Check(group != before && group != Models()->activeProject(), "the selection dock's Group made no group");
    drawn("grouped", "scene-pictures-grouped.png");

    CtrlKey(Qt::Key_Z);
    KALTO::Testing::PumpUntil([&]() { return ParentOf(picture) == before; }, 5000);
    Check(ParentOf(picture) == before, "Ctrl+Z did not undo the group");
    drawn("group undone", "scene-pictures-group-undone.png");

    CtrlKey(Qt::Key_Y);
    KALTO::Testing::PumpUntil([&]() { return ParentOf(picture) == group; }, 5000);
    Check(ParentOf(picture) == group, "Ctrl+Y did not group again");
    drawn("group redone", "scene-pictures-group-redone.png");
}

/// The window over the whole screen, New, Import of the surface.
void NewProjectWithSurface()
{
    Main()->setGeometry(Main()->screen()->availableGeometry());
    KALTO::Testing::PumpFor(500);
    CloseOtherWindows();
    NewProject();
    (void)ImportFile(SurfacePath());
    KALTO::Testing::PumpFor(300);
    CloseOtherWindows();
}

void DriveFirst()
{
    NewProjectWithSurface();
    ZoomTo("Terrain");
    KALTO::Testing::PumpFor(1500);
    ScreenShot("scene-pictures-surface.png");
    ColourByHeight(SurfaceNamed("Terrain"));

    KALTO::Buffer<KALTO::UUID> const pictures = ImportFile(PicturePath());
    Check(!pictures.isEmpty(), "the picture import gave no object");
    KALTO::UUID const picture = pictures[pictures.size() - 1];
    QWidget* options = nullptr;
    Check(KALTO::Testing::PumpUntil([&]() { return (options = ShownWindow("Placement Options")) != nullptr; }, 5000),
          "the picture import offered no placement");
    Shot(options, "scene-pictures-placement-options.png");
    CheckNoRawKey("placement options");
    QAbstractButton* const place = ShownButton(options, "Place Object");
    Check(place != nullptr, "the placement options have no Place Object");
    QTest::mouseClick(place, Qt::LeftButton);
    KALTO::Testing::PumpFor(500);

    // A click in the middle of the surface (the surface stays selected from its Zoom To), once the view keeps its
    // size (the edit panel that the placement opens takes its share of the window).
    QRect view = ViewArea();
    KALTO::Testing::PumpUntil(
        [&]()
        {
            QRect const before = ViewArea();
            KALTO::Testing::PumpFor(400);
            view = ViewArea();
            return view == before;
        },
        5000);
    ClickInView(QPoint(view.width() / 2, view.height() * 55 / 100));
    KALTO::Testing::PumpFor(1000);
    KALTO::Vector<3, double> const placed = Origin(picture);
    Say("the picture was placed at " + Text(placed));
    Check(placed[0] > 5 && placed[0] < 85 && placed[1] > 5 && placed[1] < 85 && placed[2] > 99.4 && placed[2] < 103.6,
          "the picture was not placed on the surface where the click was: " + Text(placed));
    ScreenShot("scene-pictures-placed.png");
    CloseOtherWindows();

    // Escape in the view and a click in the tree end tools only: the picture stays, where it was placed.
    if (QWindow* window = ViewWindow())
        QTest::keyClick(window, Qt::Key_Escape);
    KALTO::Testing::PumpFor(500);
    ClickTreeRow("Terrain");
    KALTO::Testing::PumpFor(500);
    if (QWindow* window = ViewWindow())
        QTest::keyClick(window, Qt::Key_Escape);
    KALTO::Testing::PumpFor(500);
    Check(Models()->hasModelID(picture), "the picture left the project after Escape and a click in the tree");
    Check((Origin(picture) - placed).length() < 1e-6, "Escape moved the placed picture");
    {
        QModelIndex row;
        FindTreeRow("Checker", &row);
    }

    // Drawn where it was placed: zoomed to, it fills the view.
    ZoomTo("Checker");
    double covered = 0;
    KALTO::Testing::PumpUntil([&]() { return (covered = DrawnShare(GrabView())) > 0.5; }, 8000);
    ScreenShot("scene-pictures-picture.png");
    char line[160];
    std::snprintf(line, sizeof(line), "zoomed to, the picture covers %.0f %% of the view (its checker colours %.0f %%)",
                  covered * 100, CheckerShare(GrabView()) * 100);
    Say(line);
    Check(covered > 0.5, "the placed picture is not drawn where it was placed");

    PictureEditorTabs();
    SaveAndRecord(picture);
    FillPropertiesFromTree("Position Z", "scene-pictures-fill-properties.png");
    TextureOnSurface(SurfaceNamed("Terrain"));
    FillPropertiesFromTree("Image", "scene-pictures-fill-properties-image.png");
    GroupUndoRedo(picture);
    Pass();
}

/// A fresh project: New, Import of the surface, the surface row's Properties (closed), then the material editor
/// from the dock and the row's Fill Properties: each edits the surface's own material, and Diffuse → Image with the
/// checker in Planar mode draws the checker on the surface.
void DriveFresh()
{
    NewProjectWithSurface();
    KALTO::UUID const surface = SurfaceNamed("Terrain");
    Check(surface != KALTO::UUID(), "the import gave no surface");

    (void)SurfaceRowMenu({"Properties"});
    KALTO::Testing::PumpFor(1500);
    ScreenShot("scene-pictures-fresh-properties.png");
    CloseOtherWindows();
    KALTO::Testing::PumpFor(300);

    // The material editor from the dock's material section, then from the row's Fill Properties.
    auto const edits_the_surface = [&](QWidget* window, char const* from)
    {
        auto* const solid = ShownIn<KALTO::SolidMaterialEditor>(window);
        Check(solid != nullptr, std::string("the material window from ") + from + " shows no material editor");
        KALTO::Material const edited = solid->currentMaterial();
        KALTO::Material const drawn = SurfaceMaterial(surface);
        bool const own = edited.isValid() && drawn.isValid() && edited.uuid() == drawn.uuid();
        Say(std::string("the material window from ") + from + " edits " +
            (edited.isValid() ? "a material" : "no material") + (own ? ", the surface's own" : ""));
        Check(own, std::string("the material window from ") + from + " does not edit the surface's material");
    };
    SelectSurfaceRow("Terrain");
    QWidget* const from_dock = OpenMaterialEditor();
    Shot(from_dock, "scene-pictures-fresh-dock-material.png");
    edits_the_surface(from_dock, "the dock");
    CloseOtherWindows();
    KALTO::Testing::PumpFor(300);

    (void)SurfaceRowMenu({"Fill Properties", "Create Fill Properties"});
    QWidget* window = nullptr;
    KALTO::Testing::PumpUntil([&]() { return (window = ShownWindow("Material")) != nullptr; }, 5000);
    Check(window != nullptr, "Fill Properties opened no Material window");
    KALTO::Testing::PumpFor(1000);
    Shot(window, "scene-pictures-fresh-fill-properties.png");
    edits_the_surface(window, "Fill Properties");
    ChooseDiffuseImageInPlanar(window, surface);
    CloseOtherWindows();
    ZoomTo("Terrain");
    KALTO::Testing::PumpFor(3000);
    CheckCheckerDrawn("scene-pictures-fresh-texture.png");
    Pass();
}

void DriveReopened()
{
    std::ifstream marker(ProjectMarker());
    std::string file;
    KALTO::Vector<3, double> placed;
    std::getline(marker, file);
    marker >> placed[0] >> placed[1] >> placed[2];
    Check(KALTO::Testing::PumpUntil([]() { return Models()->activeProject() != KALTO::UUID(); }, 8000),
          "--open read nothing");
    KALTO::Testing::PumpFor(1500);
    CloseOtherWindows();
    KALTO::UUID const picture = ModelNamed("Checker");
    Check(picture != KALTO::UUID(), "the reopened project has no picture");
    Check((Origin(picture) - placed).length() < 1e-3, "the picture came back at " + Text(Origin(picture)));
    {
        QModelIndex row;
        FindTreeRow("Checker", &row);
    }
    Check(!Models()->hasBeenModified(), "the project reads as changed as soon as it opens");
    ZoomTo("Checker");
    double covered = 0;
    KALTO::Testing::PumpUntil([&]() { return (covered = DrawnShare(GrabView())) > 0.5; }, 8000);
    ScreenShot("scene-pictures-reopened.png");
    Check(covered > 0.5, "the reopened picture is not drawn where it was placed");
    Check(!Models()->hasBeenModified(), "a click in the tree and a Zoom To marked the opened project as changed");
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
    // The second run reads what the first wrote.
    if (argc == 3 || std::string(argv[3]) == "fresh")
    {
        WriteSlopedTerrain(SurfacePath());
        WriteCheckerPicture(PicturePath());
    }
    if (argc > 3 && std::string(argv[3]) == "fresh")
        return RunRoad("scene-pictures-fresh", argv[0], {}, DriveFresh);
    return RunThenReopen(
        argc, argv, "scene-pictures", DriveFirst, "scene-pictures-reopened",
        []() { return OpenSavedProject(ProjectMarker()); }, DriveReopened);
}
