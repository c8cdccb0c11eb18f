// The appearance panes of a material: the outline (linework) pane, the solid pane and its texture channels,
// on a manager that records what they post, and the properties dialog of a material.
#include "Base/Files/File.h"
#include "Base/Time/Time.h"
#include "KALTO/Editors/LineworkMaterialEditor.h"
#include "KALTO/Editors/SolidMaterialEditor.h"
#include "KALTO/Editors/UVChannelEditWidget.h"
#include "KALTO/Properties/AerialImageSettings.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/tests/RecordingManagerTestSupport.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Dialogs/QCustomColorDialog.h"
#include "Outside/Widgets/Docks/ContainerWidget.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Windows/KALTOWindow.h"
#include "Outside/Widgets/tests/ExpectChild.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <string>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ColorWidgetsTest;
using KALTO::Testing::ExpectChild;
using KALTO::Testing::Str;

namespace
{
/// Shows the pane as an active window, so that focus and clicks behave as for a user.
void ShowActive(QWidget& pane)
{
    // The size hint is only a lower bound: each side grows to at least 560 by 420, so a hint of
    // 300 by 500 gives 560 by 500.
    pane.resize(pane.sizeHint().expandedTo(QSize(560, 420)));
    pane.show();
    // Qt gives keyboard focus only inside the active window. Without this call a later setFocus()
    // would not take effect and hasFocus() would stay false.
    QApplication::setActiveWindow(&pane);
}

/// Replaces the spin box's text as a user would and ends the edit with Return.
void TypeIntoSpinBox(QDoubleSpinBox* box, QString const& text)
{
    // The box sits somewhere inside the pane, so the whole window is shown and activated before
    // the box can take the focus.
    ShowActive(*box->window());
    box->setFocus();
    // Selecting the old text makes the first typed character replace it; otherwise the new digits
    // would be inserted into the old number.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    // Return is what ends the edit. The tests count on a single post for it, however many
    // characters were typed before.
    QTest::keyClick(box, Qt::Key_Return);
}

/// The centre of the slider's handle.
QPoint SliderHandle(QSlider* slider)
{
    // The style option is filled by hand because QSlider keeps its own initStyleOption()
    // protected.
    QStyleOptionSlider option;
    // This copies only what widgets have in common, such as the rectangle and the state.
    // Orientation, range and position follow by hand, as the style places the handle from them.
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_SliderHandle;
    // The rectangle is in the slider's own coordinates, which is what the QTest mouse functions
    // expect. It holds for the present value only, so ask again after the slider has moved.
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

/// Picks the combo box entry with that id with one key press, as a user would (the entries before it are
/// passed by, not chosen).
void PickEntry(QCustomComboBox* combo, char const* id)
{
    // Stays -1 when no entry has the id, which the assertion after the loop reports.
    int index = -1;
    for (int i = 0; i < combo->count(); ++i)
    {
        // getValue() tells only the id of the current entry, so each entry is made current in
        // turn. With signals on, the pane would take this search for choices by the user and act
        // on them.
        QSignalBlocker const quiet(combo);
        combo->setCurrentIndex(i);
        if (combo->getValue() == String(id))
            index = i;
    }
    // A fatal assertion in a helper returns from the helper only; the calling test is marked
    // failed but goes on.
    ASSERT_GE(index, 0) << id;
    ShowActive(*combo->window());
    combo->setFocus();
    {
        QSignalBlocker const quiet(combo);
        // Stands one entry above the wanted one, so that a single Down lands on it with signals on
        // again. For the first entry this is -1, no selection, from which Down goes to entry 0.
        combo->setCurrentIndex(index - 1);
    }
    QTest::keyClick(combo, Qt::Key_Down);
    // Read straight after the key press, since a later refresh of the pane may clear the choice
    // again, as the copy list of the solid pane does.
    ASSERT_EQ(Str(combo->getValue()), id);
}

// Renders the widget into an image file below KALTO_SCREENSHOT_DIR, creating the directory when
// needed. The name is appended without a separator, so the macro has to end with a slash.
void SaveAppearanceShot(QWidget& widget, char const* name)
{
    widget.resize(widget.sizeHint().expandedTo(QSize(560, 420)));
    QDir().mkpath(QString(KALTO_SCREENSHOT_DIR));
    EXPECT_TRUE(widget.grab().save(QString(KALTO_SCREENSHOT_DIR) + name));
}

// The material, the model, their handles, the manager and the recorder come from the base fixture;
// this class adds the two helpers that the pane tests share. A post is compared as text in
// recorder->posted, and its receiver as the id at the same place in recorder->targets.
class MaterialEditorsTest : public ColorWidgetsTest
{
  protected:
    /// Marks the material changed and lets the manager report it.
    void touch(DesignObject const& object)
    {
        // Tests that set properties directly call this afterwards, so that an open pane has
        // refreshed before its controls are read.
        object.updateDesignModifiedTime(Time::SystemTime());
        settle();
    }
    // Builds the expected post of a float property: "4:", the property's text, a bar and the
    // value, the same shape as the literal "4:two_sided|T" further down. Both parts go through
    // StringStream, so no test has to spell out how a float is written.
    std::string text(Material::MaterialProperties property, float value) const
    {
        String params;
        StringStream<Material::MaterialProperties>::toString(property, params);
        params.append("|");
        StringStream<float>::toString(value, params);
        return "4:" + Str(params);
    }
};
} // namespace

// --- Outline (linework) pane ------------------------------------------------------------------------------

TEST_F(MaterialEditorsTest, LineworkEditsTheOutlineMaterialOfItsTarget)
{
    // A model without a material for lines edits its solid root material.
    LineworkMaterialEditor by_model(modelHandle(), nullptr);
    // The target is the model, yet the pane resolves it to a material; the posts below must name
    // that material too.
    EXPECT_EQ(by_model.outlineMaterial().uuid(), material.uuid());
    EXPECT_EQ(by_model.windowTitle(), QString("Outline Appearance"));
    // The box counts in percent, so 40 is posted as an opacity of 0.4. ExpectChild finds the
    // control by its object name, which has to be spelled exactly as here.
    TypeIntoSpinBox(ExpectChild<QDoubleSpinBox>(by_model, "transparancy_box"), "40");
    EXPECT_EQ(recorder->posted, (std::vector<std::string>{text(Material::OPACITY, 0.4f)}));
    EXPECT_EQ(recorder->targets.back(), material.uuid());

    // Its own material for lines wins once it has one; a material target edits itself.
    Material const lines = model.createChildMaterial(PrimitiveProperty::LINES, false);
    // No settle() follows: the pane opened earlier has to answer with the new material at once,
    // without being rebuilt or given its target again.
    manager->addMaterial(lines);
    EXPECT_EQ(by_model.outlineMaterial().uuid(), lines.uuid());
    LineworkMaterialEditor by_material(materialHandle(), nullptr);
    EXPECT_EQ(by_material.outlineMaterial().uuid(), material.uuid());
    // Without a target nothing is edited and nothing is posted.
    recorder->posted.clear();
    LineworkMaterialEditor empty(DynamicPointer<QTDesignObject>(), nullptr);
    EXPECT_FALSE(empty.outlineMaterial().isValid());
    // The handler is called directly, so that it runs without a target even though no text was
    // typed.
    empty.updatePixelThicknessFromLineEdit();
    // Changing the dialog's colour is the same step that makes two posts in the colour test below;
    // here it has to end quietly.
    ExpectChild<QCustomColorDialog>(empty, "color_widget")->dialog()->setCurrentColor(QColor(10, 20, 30));
    EXPECT_TRUE(recorder->posted.empty());
}

TEST_F(MaterialEditorsTest, LineworkSliderPostsAtEveryMoveAndTheSpinBoxOnceEditingEnds)
{
    LineworkMaterialEditor editor(materialHandle(), nullptr);
    ShowActive(editor);
    QSlider* const slider = ExpectChild<QSlider>(editor, "transparency_slider");
    // How many moves the slider reports for a drag depends on the style and the pixel steps, so
    // the spy supplies the number of posts to expect instead of a fixed count.
    QSignalSpy moves(slider, &QSlider::sliderMoved);
    // The drag has to begin on the handle. A press on the groove would page or jump the slider
    // instead of taking hold of it.
    QPoint const handle = SliderHandle(slider);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, handle);
    // Moves to 25, 50 and 75 pixels left of the starting point. The release comes at the last of
    // these, so it brings no new position.
    for (int step = 1; step <= 3; ++step)
        QTest::mouseMove(slider, handle - QPoint(25 * step, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, handle - QPoint(75, 0));
    // One move could not tell a post per move from a single post at the end. The assertion also
    // guards last() below, which needs a non-empty list.
    ASSERT_GE(moves.count(), 2);
    std::vector<std::string> const posted = recorder->posted;
    ASSERT_EQ(posted.size(), static_cast<std::size_t>(moves.count()));
    // The slider has 10000 steps for an opacity from 0 to 1, so a last move to 6500 would be
    // posted as 0.65.
    EXPECT_EQ(posted.back(), text(Material::OPACITY, moves.last().at(0).toInt() / 10000.0f));

    recorder->posted.clear();
    // Typing passes through "2" and "2." before "2.5". A pane that posted at each change of value
    // would leave more than the one expected entry.
    TypeIntoSpinBox(ExpectChild<QDoubleSpinBox>(editor, "pixel_thickness_box"), "2.5");
    EXPECT_EQ(recorder->posted, (std::vector<std::string>{text(Material::PIXEL_THICKNESS, 2.5f)}));
}

TEST_F(MaterialEditorsTest, LineworkShowsThicknessAndTransparencyAndSkipsTheFocusedControl)
{
    // Both values are set before the editor exists, so the first block of checks covers the
    // filling done on construction, and the block after it a refresh.
    material.setProperty(Material::PropertyCell(Material::PIXEL_THICKNESS), 2.5f);
    material.setProperty(Material::PropertyCell(Material::OPACITY), 0.35f);
    LineworkMaterialEditor editor(materialHandle(), nullptr);
    EXPECT_DOUBLE_EQ(ExpectChild<QDoubleSpinBox>(editor, "pixel_thickness_box")->value(), 2.5);
    EXPECT_EQ(ExpectChild<QDoubleSpinBox>(editor, "pixel_thickness_box")->text(), QString("2.5px"));
    // The thickness slider has 1000 steps per pixel: 2.5 px stands at 2500.
    EXPECT_EQ(ExpectChild<QSlider>(editor, "pixel_thickness_slider")->value(), 2500);
    // An opacity of 0.35 is step 3500 of 10000 on the slider and 35 percent in the box.
    EXPECT_EQ(ExpectChild<QSlider>(editor, "transparency_slider")->value(), 3500);
    EXPECT_DOUBLE_EQ(ExpectChild<QDoubleSpinBox>(editor, "transparancy_box")->value(), 35.0);

    // The thickness spin box keeps what the user types; its slider still follows, up to its 10 px end.
    ShowActive(editor);
    ExpectChild<QDoubleSpinBox>(editor, "pixel_thickness_box")->setFocus();
    // Without the focus the refresh would rightly overwrite the box, and the check below would
    // fail for a misleading reason.
    ASSERT_TRUE(ExpectChild<QDoubleSpinBox>(editor, "pixel_thickness_box")->hasFocus());
    // 15 px would be step 15000, so the slider stops at its end, 10000, while the focused box goes
    // on showing 2.5.
    material.setProperty(Material::PropertyCell(Material::PIXEL_THICKNESS), 15.0f);
    touch(material);
    EXPECT_DOUBLE_EQ(ExpectChild<QDoubleSpinBox>(editor, "pixel_thickness_box")->value(), 2.5);
    EXPECT_EQ(ExpectChild<QSlider>(editor, "pixel_thickness_slider")->value(), 10000);
    EXPECT_TRUE(recorder->posted.empty()) << "a refresh posts nothing";
    SaveAppearanceShot(editor, "linework_material_editor.png");
}

TEST_F(MaterialEditorsTest, LineworkColourSwitchesTheTargetToSolidColourFirst)
{
    LineworkMaterialEditor editor(modelHandle(), nullptr);
    ExpectChild<QCustomColorDialog>(editor, "color_widget")->dialog()->setCurrentColor(QColor(10, 20, 30));
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(recorder->posted.size(), 2u);
    // Posts that begin with "8:" name the channel and then its mode; the channel tests below show
    // channel 0 as Diffuse and mode 1 as the solid colour. The mode has to come before the colour.
    EXPECT_EQ(recorder->posted[0], "8:0|1");
    // rfind() with position 0 can match at the start only, so this is a prefix test. The colour
    // text after the prefix is left unchecked.
    EXPECT_EQ(recorder->posted[1].rfind("22:", 0), 0u);
    EXPECT_EQ(recorder->targets[0], model.uuid()) << "the target, not the outline material";
    EXPECT_EQ(recorder->targets[1], model.uuid());
}

// --- Solid pane ---------------------------------------------------------------------------------------------

TEST_F(MaterialEditorsTest, SolidShowsTransparencyAndShininessWithinTheirRanges)
{
    // Each row gives the material's values and what the four controls must show for them: sliders
    // in steps up to 10000, boxes in percent.
    struct Case
    {
        float opacity, shininess;
        int transparency_slider;
        double transparency_box;
        // The shininess scale is logarithmic, 2500 steps for each power of ten. 100 is 10^2 and
        // stands at 5000, 1 stands at 0, and 20000 would be about 10753 and is held at 10000.
        int shininess_slider;
        double shininess_box;
    } const cases[] = {
        {0.35f, 100.0f, 3500, 35.0, 5000, 50.0},
        {1.0f, 1.0f, 10000, 100.0, 0, 0.0},
        {0.0f, 0.0f, 0, 0.0, 0, 0.0},               // log10(0) is not a number to show
        {0.5f, 20000.0f, 5000, 50.0, 10000, 100.0}, // beyond the end
    };
    for (Case const& c : cases)
    {
        // The shininess differs from row to row, so it is enough to name the failing one.
        SCOPED_TRACE(c.shininess);
        material.setProperty(Material::PropertyCell(Material::OPACITY), c.opacity);
        material.setProperty(Material::PropertyCell(Material::SHININESS), c.shininess);
        // A new editor for each row tests the filling on construction, with no refresh and no
        // leftover from the row before.
        SolidMaterialEditor editor(materialHandle(), nullptr);
        EXPECT_EQ(ExpectChild<QSlider>(editor, "transparency_slider")->value(), c.transparency_slider);
        EXPECT_DOUBLE_EQ(ExpectChild<QDoubleSpinBox>(editor, "transparancy_box")->value(), c.transparency_box);
        EXPECT_EQ(ExpectChild<QSlider>(editor, "shininess_slider")->value(), c.shininess_slider);
        // Compared with a tolerance, since the value comes out of a logarithm.
        EXPECT_NEAR(ExpectChild<QDoubleSpinBox>(editor, "shininess_box")->value(), c.shininess_box, 1e-9);
    }
    // Checked after the last row, so it covers the opening of each of the four editors.
    EXPECT_TRUE(recorder->posted.empty());
}

// A slider and its box show the same property. The one with the focus may be in the middle of an
// edit and keeps its old value, while its partner has to take the new one.
TEST_F(MaterialEditorsTest, SolidRefreshLeavesTheFocusedControlOfEachPairAlone)
{
    // Shown before: opacity 0.2 (2000, 20 %), shininess 10 (2500, 25 %); after: 0.6 (6000, 60 %), 1000 (7500, 75 %).
    struct Case
    {
        char const* focused;
        char const* partner;
        // Both are in the unit of their own control, steps for a slider and percent for a box. The
        // first belongs to the old value, the second to the new one.
        double focused_keeps, partner_shows;
    } const cases[] = {
        {"transparency_slider", "transparancy_box", 2000, 60.0},
        {"transparancy_box", "transparency_slider", 20.0, 6000},
        {"shininess_slider", "shininess_box", 2500, 75.0},
        {"shininess_box", "shininess_slider", 25.0, 7500},
    };
    // Reads either kind of control as a double, so one loop can serve sliders and boxes.
    auto const shown = [](QWidget* control)
    {
        if (auto* const slider = qobject_cast<QSlider*>(control))
            return static_cast<double>(slider->value());
        // The cast is not checked, so the table above may name only sliders and double spin boxes.
        return qobject_cast<QDoubleSpinBox*>(control)->value();
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.focused);
        // The previous round left the material at 0.6 and 1000; the old values have to be back
        // before the next editor is built, as the focused control is expected to keep them.
        material.setProperty(Material::PropertyCell(Material::OPACITY), 0.2f);
        material.setProperty(Material::PropertyCell(Material::SHININESS), 10.0f);
        SolidMaterialEditor editor(materialHandle(), nullptr);
        ShowActive(editor);
        QWidget* const focused = ExpectChild<QWidget>(editor, c.focused);
        focused->setFocus();
        ASSERT_TRUE(focused->hasFocus());
        // Both properties change in each round, though only the pair named by the row is checked.
        material.setProperty(Material::PropertyCell(Material::OPACITY), 0.6f);
        material.setProperty(Material::PropertyCell(Material::SHININESS), 1000.0f);
        touch(material);
        EXPECT_NEAR(shown(focused), c.focused_keeps, 1e-6);
        EXPECT_NEAR(shown(ExpectChild<QWidget>(editor, c.partner)), c.partner_shows, 1e-6);
    }
}

TEST_F(MaterialEditorsTest, SolidNameFieldRenamesAModelTarget)
{
    // With a model as the target the name belongs to the model, whereas the appearance properties
    // go to its root material, as the next test shows.
    SolidMaterialEditor editor(modelHandle(), nullptr);
    ShowActive(editor);
    auto* const name = ExpectChild<QLineEdit>(editor, "name_edit");
    name->setFocus();
    // Selecting and deleting first empties the field, so the result does not depend on the name
    // the model had before.
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(name, Qt::Key_Delete);
    QTest::keyClicks(name, "Quarry wall");
    QTest::keyClick(name, Qt::Key_Return);
    settle();
    EXPECT_EQ(Str(model.getProperty<String>(DesignProperty::NAME)), "Quarry wall");
    // Renaming the root material by mistake would satisfy neither check, and renaming both would
    // fail this one.
    EXPECT_NE(Str(material.getProperty<String>(DesignProperty::NAME)), "Quarry wall");
}

TEST_F(MaterialEditorsTest, SolidPostsPropertiesForTheCurrentMaterialOfAModel)
{
    SolidMaterialEditor editor(modelHandle(), nullptr);
    EXPECT_EQ(editor.windowTitle(), QString("Appearance"));
    EXPECT_EQ(editor.currentMaterial().uuid(), material.uuid());
    ShowActive(editor);

    // The shininess slider released at 7500 asks for 10^3.
    ExpectChild<QSlider>(editor, "shininess_slider")->setValue(7500);
    // Measured after setValue(), because the handle has moved. Pressing where it was before would
    // hit the groove and change the value.
    QPoint const handle = SliderHandle(ExpectChild<QSlider>(editor, "shininess_slider"));
    QTest::mousePress(ExpectChild<QSlider>(editor, "shininess_slider"), Qt::LeftButton, Qt::NoModifier, handle);
    // A press and release without a move leaves the slider at 7500: 7500 / 2500 = 3, hence the
    // 1000 expected further down.
    QTest::mouseRelease(ExpectChild<QSlider>(editor, "shininess_slider"), Qt::LeftButton, Qt::NoModifier, handle);
    TypeIntoSpinBox(ExpectChild<QDoubleSpinBox>(editor, "transparancy_box"), "35");
    // Looking at back() after each action ties the post to the control just used.
    EXPECT_EQ(recorder->posted.back(), text(Material::OPACITY, 0.35f));
    QTest::mouseClick(ExpectChild<Toggle>(editor, "two_sided_box"), Qt::LeftButton);
    EXPECT_EQ(recorder->posted.back(), "4:two_sided|T");
    PickEntry(ExpectChild<QCustomComboBox>(editor, "shading_model_combo"), "phong");
    // A choice is posted as the number of its shading model, not as the id of the entry.
    EXPECT_EQ(recorder->posted.back(), "4:shading_model|2");
    // The first entry recorded since the editor was built is the slider's, so neither opening the
    // pane nor showing it posted anything.
    EXPECT_EQ(recorder->posted.front(), text(Material::SHININESS, 1000.0f));
    for (UUID const& id : recorder->targets)
        EXPECT_EQ(id, material.uuid()) << "the root material, not the model";
}

TEST_F(MaterialEditorsTest, SolidWritesModesDirectlyAndStampsTheMaterial)
{
    SolidMaterialEditor editor(materialHandle(), nullptr);
    // Read before the first write. The comparison at the end is strict, so the writes have to
    // leave a later time than this one.
    Time const before = material.getModifiedTime();
    PickEntry(ExpectChild<QCustomComboBox>(editor, "coordinate_mode_dropdown"), "spherical");
    EXPECT_EQ(material.getTextureCoordinateMode(), Material::TextureCoordMode::SPHERICAL);
    // The mode has three axes but the drop-down sets only y; x must still read REPEAT afterwards.
    PickEntry(ExpectChild<QCustomComboBox>(editor, "tiling_dropdown_y"), "clamp_to_edge");
    Vector<3, Material::TileTextureMode> const tiling = material.getTileTextureMode();
    EXPECT_EQ(tiling[0], Material::TileTextureMode::REPEAT);
    EXPECT_EQ(tiling[1], Material::TileTextureMode::CLAMP_TO_EDGE);
    // The window needs no showing here: PickEntry() has already shown and activated it.
    QTest::mouseClick(ExpectChild<Toggle>(editor, "use_model_coord_button"), Qt::LeftButton);
    EXPECT_TRUE(material.getProperty<bool>(Material::PropertyCell(Material::MODEL_COORDINATES)));
    EXPECT_GT(material.getModifiedTime().time(), before.time());
    EXPECT_TRUE(recorder->posted.empty()) << "direct writes post nothing";
}

TEST_F(MaterialEditorsTest, SolidCopiesEachChoiceAgainAndNeverOntoItself)
{
    // The source gets a shininess of 7, which the target does not have in any round, so a copy can
    // be told from a leftover value.
    Material const source = model.createChildMaterial(false);
    source.setProperty(DesignProperty::NAME, "Source");
    source.setProperty(Material::PropertyCell(Material::SHININESS), 7.0f);
    manager->addMaterial(source);
    // The source has to be known to the manager before the editor is built, so that its list
    // offers it from the start.
    settle();
    SolidMaterialEditor editor(materialHandle(), nullptr);
    String source_text;
    // Entries of the copy list carry the id of their material as text, and PickEntry() looks for
    // just that.
    StringStream<UUID>::toString(source.uuid(), source_text);

    // The second round picks the same entry again. A combo box that still showed it would report
    // no change and copy nothing, so the refresh has to clear the choice in between.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        // Back to 1, as the first round has left 7 here and a second copy would otherwise not
        // show.
        material.setProperty(Material::PropertyCell(Material::SHININESS), 1.0f);
        touch(material); // the refresh clears the choice
        EXPECT_TRUE(ExpectChild<QCustomComboBox>(editor, "copy_settings_combo")->getValue().isEmpty());
        Time const before = material.getModifiedTime();
        PickEntry(ExpectChild<QCustomComboBox>(editor, "copy_settings_combo"), source_text.c_str());
        EXPECT_FLOAT_EQ(material.getProperty<float>(Material::PropertyCell(Material::SHININESS)), 7.0f);
        EXPECT_GT(material.getModifiedTime().time(), before.time()) << "the copied-into material is stamped";
        // The settings are copied but not the identity: the target keeps its own id and remains
        // what the editor edits.
        EXPECT_EQ(material.uuid(), editor.currentMaterial().uuid());
    }
    // Choosing the material itself copies nothing and stamps nothing.
    settle();
    // 3 differs from the source's 7 and from the 1 of the rounds, so a late copy from either would
    // be noticed.
    material.setProperty(Material::PropertyCell(Material::SHININESS), 3.0f);
    // Read after the property is written, so that only a stamp made by the choice itself could
    // change it.
    Time const stamped = material.getModifiedTime();
    String self_text;
    StringStream<UUID>::toString(material.uuid(), self_text);
    PickEntry(ExpectChild<QCustomComboBox>(editor, "copy_settings_combo"), self_text.c_str());
    EXPECT_FLOAT_EQ(material.getProperty<float>(Material::PropertyCell(Material::SHININESS)), 3.0f);
    EXPECT_EQ(material.getModifiedTime().time(), stamped.time());
}

TEST_F(MaterialEditorsTest, SolidCopyListFollowsTheManagersMaterials)
{
    SolidMaterialEditor editor(materialHandle(), nullptr);
    QCustomComboBox* const copy = ExpectChild<QCustomComboBox>(editor, "copy_settings_combo");
    // Taken as the base instead of a fixed number, since the list holds whatever materials the
    // manager has. The edited material is among them, as the end of the previous test shows.
    int const at_start = copy->count();
    EXPECT_GE(at_start, 1);
    Material const added = model.createChildMaterial(false);
    added.setProperty(DesignProperty::NAME, "Added");
    manager->addMaterial(added);
    settle();
    // Fatal, because the next line reads the entry at index at_start, which exists only if the
    // list has grown.
    ASSERT_EQ(copy->count(), at_start + 1);
    EXPECT_EQ(copy->itemText(at_start), QString("Added")) << "listed at the end";
    // The handle added stays usable for its id after the manager has dropped the object, which the
    // lookup below relies on.
    manager->deleteObject(added.uuid());
    settle();
    EXPECT_EQ(copy->count(), at_start);
    String added_text;
    StringStream<UUID>::toString(added.uuid(), added_text);
    // Setting a value that no entry carries has to leave the box without a choice.
    copy->setValue(added_text);
    EXPECT_TRUE(copy->getValue().isEmpty()) << "the deleted material is gone from the list";
}

TEST_F(MaterialEditorsTest, SolidCopyListFollowsTheManagerAfterTheTargetIsCleared)
{
    SolidMaterialEditor editor(materialHandle(), nullptr);
    QCustomComboBox* const copy = ExpectChild<QCustomComboBox>(editor, "copy_settings_combo");
    int const at_start = copy->count();
    // The list comes from the manager and not from the target, so an editor without a target must
    // go on following additions.
    editor.setTarget(DynamicPointer<QTDesignObject>());
    Material const added = model.createChildMaterial(false);
    added.setProperty(DesignProperty::NAME, "Added later");
    manager->addMaterial(added);
    settle();
    ASSERT_EQ(copy->count(), at_start + 1);
    EXPECT_EQ(copy->itemText(at_start), QString("Added later"));
    // Called directly, with neither a target nor a chosen entry; the handler has to return without
    // posting.
    editor.copySettingsFrom();
    EXPECT_TRUE(recorder->posted.empty());
}

TEST_F(MaterialEditorsTest, SolidLaysChannelsOutByColumnsAndUse)
{
    // In each case the channels in use come first, one to a cell, row by row in the order of their
    // types, and the idle ones take the cells after them.
    struct Case
    {
        Material::ShadingModel shading;
        // Chooses between four columns (true) and two (false).
        bool horizontal;
        std::vector<unsigned> in_use;
        // Cells "row,column:types" in grid order; a cell of several types stacks them.
        std::vector<std::string> cells;
    } const cases[] = {
        // Two columns, three in use: the four idle ones stack in the one free cell of the second row.
        {Material::ShadingModel::PHONG, false, {0, 1, 2}, {"0,0:0", "0,1:1", "1,0:2", "1,1:3456"}},
        // Four columns, four in use: each idle one takes its own cell.
        {Material::ShadingModel::PHONG,
         true,
         {0, 1, 2, 3},
         {"0,0:0", "0,1:1", "0,2:2", "0,3:3", "1,0:4", "1,1:5", "1,2:6"}},
        // Flat shading draws four types; the others are hidden. Two in use fill a row: the idle ones follow
        // one per cell.
        {Material::ShadingModel::FLAT, false, {0, 2}, {"0,0:0", "0,1:2", "1,0:3", "1,1:6"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.cells.back());
        material.setShadingModel(c.shading);
        // The material is shared by the cases, so the channels that an earlier case switched on
        // are first set back to NONE.
        for (unsigned type = 0; type < UVTypeCount; ++type)
            material.setUVMode(UVType(type), Material::UVMode::NONE);
        for (unsigned type : c.in_use)
            material.setUVMode(UVType(type), Material::UVMode::SOLID_COLOR);
        SolidMaterialEditor editor(materialHandle(), nullptr);
        // Set after construction, so the editor has to lay its channels out again when the column
        // count changes.
        editor.setHorizontal(c.horizontal);
        // The cast gives null if the group has a layout of another kind, which the next line
        // catches.
        auto* const grid = qobject_cast<QGridLayout*>(ExpectChild<QWidget>(editor, "shading_group")->layout());
        ASSERT_NE(grid, nullptr);
        std::vector<std::string> cells;
        // Turns a widget into the number of its channel type by comparing pointers. The types run
        // from 0 to 6, one digit each, so a stack such as "3456" reads without separators. A
        // widget that is no channel gives "?" and spoils the comparison visibly.
        auto const type_of = [&editor](QWidget const* widget)
        {
            for (UVChannelEditWidget const* channel : editor.channelWidgets())
                if (channel == widget)
                    return std::to_string(static_cast<unsigned>(channel->uvType()));
            return std::string("?");
        };
        // Going row by row and then across gives the cells in the order in which the table lists
        // them.
        for (int row = 0; row < grid->rowCount(); ++row)
            for (int column = 0; column < grid->columnCount(); ++column)
            {
                QLayoutItem* const item = grid->itemAtPosition(row, column);
                if (item == nullptr)
                    continue;
                // A cell holds either a channel itself or a nested layout of several; widget() is
                // null for the latter, and its items are read from top to bottom.
                std::string types;
                if (item->widget() != nullptr)
                    types = type_of(item->widget());
                else
                    for (int i = 0; i < item->layout()->count(); ++i)
                        types += type_of(item->layout()->itemAt(i)->widget());
                cells.push_back(std::to_string(row) + "," + std::to_string(column) + ":" + types);
            }
        EXPECT_EQ(cells, c.cells);
        for (UVChannelEditWidget const* channel : editor.channelWidgets())
        {
            // Idle and unsupported are different things: an idle channel stays on show to be
            // switched on, and only one that the shading model does not draw is hidden. isHidden()
            // is used because the editor itself is never shown, so isVisible() would be false
            // throughout.
            bool const supported = material.isSupportedByShadingModel(channel->uvType());
            EXPECT_EQ(channel->isHidden(), !supported);
            EXPECT_EQ(channel->parentWidget(), ExpectChild<QWidget>(editor, "shading_group")) << "owned, placed or not";
        }
    }
    EXPECT_TRUE(recorder->posted.empty()) << "laying out posts nothing";
}

TEST_F(MaterialEditorsTest, SolidShowsTextureSettingsOnlyForAnActiveImage)
{
    SolidMaterialEditor plain(materialHandle(), nullptr);
    EXPECT_TRUE(ExpectChild<QGroupBox>(plain, "texture_settings_group")->isHidden());

    QImage picture(4, 4, QImage::Format_RGBA8888);
    picture.fill(Qt::red);
    // The directory is deleted with this object, so it has to live until the picture has been
    // read.
    QTemporaryDir folder;
    QString const path = folder.filePath("texture.png");
    ASSERT_TRUE(picture.save(path));
    String const name(path.toUtf8().constData());
    // The path serves both as the picture's name in the store and as the file to read; the channel
    // then refers to the picture by the same name.
    ASSERT_TRUE(ImageFactory::DefaultFactory().addImageFile(name, File(name), true));
    material.setUVImage(UVType::DIFFUSE, name);
    material.setUVMode(UVType::DIFFUSE, Material::UVMode::IMAGE);
    touch(material);
    EXPECT_FALSE(ExpectChild<QGroupBox>(plain, "texture_settings_group")->isHidden());
    SaveAppearanceShot(plain, "solid_material_editor.png");
}

// --- Texture channels ---------------------------------------------------------------------------------------

TEST_F(MaterialEditorsTest, ChannelShowsThePageOfItsModeWithoutPosting)
{
    // The blank page serves both a channel out of use and modes without settings of their own, so
    // the check mark has to be tested next to the page.
    struct Case
    {
        Material::UVMode mode;
        char const* page;
        bool checked;
    } const cases[] = {
        {Material::UVMode::NONE, "blank_page", false},
        {Material::UVMode::SOLID_COLOR, "color_page", true},
        {Material::UVMode::BACKGROUND_CONTRAST_PLUS, "color_page", true},
        {Material::UVMode::COLOR_BY_CHANNEL, "scale_page", true},
        {Material::UVMode::IMAGE, "image_page", true},
        {Material::UVMode::BACKGROUND, "blank_page", true},
        {Material::UVMode::BACKGROUND_CONTRAST, "blank_page", true},
        {Material::UVMode::HIGHLIGHT, "blank_page", true},
    };
    // A single widget goes through the whole table, so each page is reached by a change of mode
    // and not only by construction.
    UVChannelEditWidget channel(materialHandle(), UVType::DIFFUSE, nullptr);
    EXPECT_EQ(ExpectChild<QGroupBox>(channel, "group_box")->title(), QString("Diffuse"));
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.page);
        material.setUVMode(UVType::DIFFUSE, c.mode);
        // Called directly, so that the test needs neither a stamp nor the manager's report. As the
        // channel is never shown here, its page is expected to be current at once, without waiting
        // for a slide.
        channel.refreshWidget();
        EXPECT_EQ(ExpectChild<QCustomStackedWidget>(channel, "display_area")->currentWidget()->objectName(),
                  QString(c.page));
        EXPECT_EQ(ExpectChild<QGroupBox>(channel, "group_box")->isChecked(), c.checked);
        // The check mark and the controls go together: unchecked, the whole display widget is
        // hidden.
        EXPECT_EQ(ExpectChild<QWidget>(channel, "display_widget")->isHidden(), !c.checked);
    }
    EXPECT_TRUE(recorder->posted.empty()) << "a refresh follows the material only";
}

TEST_F(MaterialEditorsTest, ChannelOffersImageAtOnceForAMaterialWithoutAPicture)
{
    // A fresh surface's material holds no picture: its channel still offers "image", the only way to its
    // picture page and the file chooser there.
    material.setUVMode(UVType::DIFFUSE, Material::UVMode::SOLID_COLOR);
    // With picture data present the entry could be offered for that reason, and the test would
    // prove nothing.
    ASSERT_FALSE(material.hasImageData());
    UVChannelEditWidget channel(materialHandle(), UVType::DIFFUSE, nullptr);
    auto* const combo = ExpectChild<QCustomComboBox>(channel, "lighting_mode");
    bool offered = false;
    for (int i = 0; i < combo->count(); ++i)
    {
        // Only looks through the entries, with signals off. PickEntry() would really choose
        // "image", which opens the file chooser.
        QSignalBlocker const quiet(combo);
        combo->setCurrentIndex(i);
        offered = offered || combo->getValue() == String("image");
    }
    EXPECT_TRUE(offered);
    EXPECT_TRUE(recorder->posted.empty()) << "listing the entries changes nothing";
}

TEST_F(MaterialEditorsTest, ChannelUseSwitchPostsModeZeroOnceAndImageOrColourWhenOn)
{
    // Specular is channel 1 in the posts below, so "8:1|0" takes it out of use.
    material.setUVMode(UVType::SPECULAR, Material::UVMode::SOLID_COLOR);
    UVChannelEditWidget channel(materialHandle(), UVType::SPECULAR, nullptr);
    ShowActive(channel);
    QGroupBox* const box = ExpectChild<QGroupBox>(channel, "group_box");
    ASSERT_TRUE(box->isChecked());
    box->setFocus();
    // Space toggles a checkable group box that has the focus, which is why the focus is set just
    // before.
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(recorder->posted, (std::vector<std::string>{"8:1|0"}));

    // Back on: a colour without a known image, the image when the store holds the channel's one.
    material.setUVMode(UVType::SPECULAR, Material::UVMode::NONE);
    recorder->posted.clear();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(box->isChecked());
    // Naming a picture is not enough to get the image mode; the store must hold it under that
    // name, which addImageUncompressed() below sees to.
    material.setUVImage(UVType::SPECULAR, "channel_test_picture");
    QImage picture(2, 2, QImage::Format_RGBA8888);
    picture.fill(Qt::blue);
    Buffer<std::uint8_t> rgba;
    // 2 by 2 pixels of 4 bytes make 16. A row of 8 bytes needs no padding in a QImage, so the bits
    // can be copied as one block.
    for (int i = 0; i < 16; ++i)
        rgba.add(picture.constBits()[i]);
    ASSERT_TRUE(ImageFactory::DefaultFactory().addImageUncompressed("channel_test_picture", rgba,
                                                                    Vector<2, std::uint32_t>(2u, 2u), true));
    // The first press switches off and is expected to post nothing, the material being in mode
    // NONE already. The second switches on again and, with the picture now in the store, asks for
    // mode 8 instead of 1.
    QTest::keyClick(box, Qt::Key_Space);
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(recorder->posted, (std::vector<std::string>{"8:1|1", "8:1|8"}));
    for (UUID const& id : recorder->targets)
        EXPECT_EQ(id, material.uuid());
}

TEST_F(MaterialEditorsTest, ChannelImageChoiceReadsThePictureIntoTheStore)
{
    QTemporaryDir folder;
    QString const png = folder.filePath("chosen.png");
    QImage picture(3, 3, QImage::Format_RGBA8888);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(png));
    // Carries the suffix of a picture on purpose, so that it can only be turned down by reading
    // its content.
    QString const text_file = folder.filePath("notes.png");
    {
        // The inner block closes the file at its end, so the text is on disk before the chooser
        // offers it.
        QFile notes(text_file);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture\n");
    }

    // A channel in use (its controls shown) in the solid colour mode.
    material.setUVMode(UVType::DIFFUSE, Material::UVMode::SOLID_COLOR);
    UVChannelEditWidget channel(materialHandle(), UVType::DIFFUSE, nullptr);
    ShowActive(channel);
    // "image" for a material without image data opens the chooser; it is offered from the first refill.
    touch(material);
    // The event is sent by hand because the test has no real pointer to move onto the box.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(ExpectChild<QCustomComboBox>(channel, "lighting_mode"), &enter);
    PickEntry(ExpectChild<QCustomComboBox>(channel, "lighting_mode"), "image");
    FileChooserDialog* const chooser = channel.imageChooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());

    // Stands in for the user in the chooser: goes to the file's directory, selects the file and
    // accepts.
    auto const choose = [chooser](QString const& path)
    {
        QTemporaryDir const unused;
        chooser->fileDialog()->setDirectory(QFileInfo(path).absolutePath());
        chooser->fileDialog()->selectFile(path);
        // QFileDialog declares accept() protected, whereas it is public in QDialog. The call
        // through the base class is allowed and, being virtual, still runs the file dialog's
        // version.
        static_cast<QDialog*>(chooser->fileDialog())->accept();
    };
    // A file that is no picture changes nothing.
    recorder->posted.clear();
    choose(text_file);
    String const bad(text_file.toUtf8().constData());
    // Store, channel and posts are each checked: a failed read must not leave a name behind that
    // points to no picture.
    EXPECT_FALSE(ImageFactory::DefaultFactory().hasImage(bad));
    EXPECT_TRUE(material.getUVImage(UVType::DIFFUSE).isEmpty());
    EXPECT_TRUE(recorder->posted.empty());
    EXPECT_FALSE(chooser->isVisible()) << "hidden after the choice";

    // A picture is read into the store, then named by the channel and switched on.
    channel.showImageDialog();
    choose(png);
    String const good(png.toUtf8().constData());
    EXPECT_TRUE(ImageFactory::DefaultFactory().hasImage(good));
    EXPECT_EQ(Str(material.getUVImage(UVType::DIFFUSE)), Str(good));
    // Channel 0 is switched to mode 8, the image mode, with exactly one post.
    EXPECT_EQ(recorder->posted, (std::vector<std::string>{"8:0|8"}));
    // The shown channel slides its image page in: the picture is grabbed once it is in place.
    material.setUVMode(UVType::DIFFUSE, Material::UVMode::IMAGE);
    auto* const pages = ExpectChild<QCustomStackedWidget>(channel, "display_area");
    // Set up before the refresh that starts the slide, as a signal sent earlier would be missed.
    QSignalSpy slid(pages, &QCustomStackedWidget::animationFinished);
    channel.refreshWidget();
    // Without a slide under way the signal would never come, and waiting for it would fail after
    // two seconds.
    if (pages->isSliding())
    {
        ASSERT_TRUE(slid.wait(2000));
    }
    EXPECT_EQ(pages->currentWidget()->objectName(), QString("image_page"));
    SaveAppearanceShot(channel, "texture_channel_image.png");
}

TEST_F(MaterialEditorsTest, ChannelAerialAcceptWritesGeographicTilingAndStamps)
{
    // An old picture and model coordinates are set first, so that accepting has something to clear
    // and to switch off.
    material.setUVImage(UVType::DIFFUSE, "old_picture");
    material.setProperty(Material::PropertyCell(Material::MODEL_COORDINATES), true);
    UVChannelEditWidget channel(materialHandle(), UVType::DIFFUSE, nullptr);
    Time const before = material.getModifiedTime();
    // The window is reached through the meta-object only.
    ASSERT_TRUE(QMetaObject::invokeMethod(&channel, "showAerialImageDialog"));
    ASSERT_NE(channel.aerialDialog(), nullptr);
    // Emitting the signal directly tests only what the channel does on acceptance and needs no
    // input in the aerial window.
    emit channel.aerialDialog()->accepted();
    EXPECT_TRUE(material.getUVImage(UVType::DIFFUSE).isEmpty());
    Vector<3, Material::TileTextureMode> const tiling = material.getTileTextureMode();
    // The tiling is written for the three axes together, unlike the single drop-down of the solid
    // pane.
    for (unsigned axis = 0; axis < 3; ++axis)
        EXPECT_EQ(tiling[axis], Material::TileTextureMode::CLAMP_TO_EDGE);
    EXPECT_EQ(material.getTextureCoordinateMode(), Material::TextureCoordMode::GEOGRAPHIC);
    EXPECT_FALSE(material.getProperty<bool>(Material::PropertyCell(Material::MODEL_COORDINATES)));
    EXPECT_GT(material.getModifiedTime().time(), before.time());
    EXPECT_FALSE(channel.aerialDialog()->isVisible());
    Material fetched;
    // Q_RETURN_ARG passes the type by its written name, which has to match the declared return
    // type. That is why KALTO::Material is spelled out despite the using directive.
    ASSERT_TRUE(QMetaObject::invokeMethod(&channel, "material", Q_RETURN_ARG(KALTO::Material, fetched)));
    EXPECT_EQ(fetched.uuid(), material.uuid());
}

// --- The properties dialog of a material ------------------------------------------------------------------

TEST_F(MaterialEditorsTest, MaterialPropertiesListAppearanceAndOutlineBeforeProperties)
{
    DesignObjectDialog dialog(materialHandle(), ShowPropertiesSettings(material.uuid(), PopupInfo()));
    // Titles are gathered in tab order, so comparing their indices compares the positions of the
    // tabs.
    QStringList titles;
    for (int i = 0; i < dialog.tabs()->count(); ++i)
        titles << dialog.tabs()->widget(i)->windowTitle();
    int const appearance = titles.indexOf("Appearance");
    int const outline = titles.indexOf("Outline Appearance");
    int const properties = titles.indexOf("Properties");
    // A missing title has the index -1. With Appearance at 0 or later, the two comparisons below
    // therefore also prove that the other two tabs exist.
    ASSERT_GE(appearance, 0) << titles.join(",").toStdString();
    EXPECT_LT(appearance, outline);
    EXPECT_LT(outline, properties);
    EXPECT_TRUE(dialog.fullscreenTouch());
}

TEST_F(MaterialEditorsTest, MaterialWindowHasRoomAcrossOnceDiffuseShowsItsPicture)
{
    // The material's window (a loose dock of the main window) opens fitted to a material of solid colours; the
    // Diffuse picture's preview and its texture settings then show on the Appearance page, which the window
    // still shows whole, within the screen.
    // Its channel shows the image page first; the picture reaches the image store a moment later (a file
    // being read).
    QImage picture(64, 64, QImage::Format_RGBA8888);
    picture.fill(Qt::yellow);
    QTemporaryDir folder;
    QString const path = folder.filePath("checker.png");
    ASSERT_TRUE(picture.save(path));
    String const name(path.toUtf8().constData());
    material.setUVMode(UVType::SPECULAR, Material::UVMode::SOLID_COLOR);
    material.setUVImage(UVType::DIFFUSE, name);
    // The channel is in image mode, but the store does not hold the picture yet, so the window is
    // first fitted without the preview.
    material.setUVMode(UVType::DIFFUSE, Material::UVMode::IMAGE);
    touch(material);
    QRect const screen = QGuiApplication::primaryScreen()->availableGeometry();
    KALTOWindow main;
    // The container and the layout are children of the main window and are deleted with it.
    auto* const container = new ContainerWidget(&main);
    (new QVBoxLayout(&main))->addWidget(container);
    main.setGeometry(screen);
    main.show();
    auto* const dialog = new DesignObjectDialog(materialHandle(), ShowPropertiesSettings(material.uuid(), PopupInfo()));
    auto* const dock = new DockWidget<DesignObjectDialog>(dialog, container);
    dock->showDock(true, PopupInfo(), nullptr);
    // Once framed, the window was fitted again.
    Testing::PumpFor(300);
    QWidget* const window = dock->floatingWidget();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    auto* const page = dialog->findChild<QScrollArea*>();
    ASSERT_NE(page, nullptr);
    // The page has to fit before the picture arrives; otherwise a scroll bar seen later would say
    // nothing about the window growing.
    ASSERT_FALSE(page->horizontalScrollBar()->isVisible());

    ASSERT_TRUE(ImageFactory::DefaultFactory().addImageFile(name, File(name), true));
    touch(material);
    Testing::PumpFor(100);
    // Shows that the page really has gained its extra controls. Without them the width checks
    // below would pass with nothing to make room for.
    ASSERT_FALSE(ExpectChild<QGroupBox>(*dialog, "texture_settings_group")->isHidden());
    // A scroll bar is accepted only when the window cannot get any wider: on a screen 1920 across,
    // a window of 900 with a scroll bar fails, and one of 1920 passes.
    EXPECT_TRUE(!page->horizontalScrollBar()->isVisible() || window->frameGeometry().width() >= screen.width())
        << page->widget()->sizeHint().width() << " wide in " << page->viewport()->width();
    // frameGeometry() includes the title bar and borders, so the frame too has to lie within the
    // available part of the screen.
    EXPECT_TRUE(screen.contains(window->frameGeometry()));
}
