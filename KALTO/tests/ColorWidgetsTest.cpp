// The colour channel combo and the colour-by-value ramp editor on a manager that records what they post.
#include "Base/Units/MatrixUnit.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Properties/ColorByValueWidget.h"
#include "KALTO/Properties/ColorChannelCombo.h"
#include "KALTO/tests/RecordingManagerTestSupport.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Parameters/DesignParameter.h"
#include "Outside/Widgets/Buttons/ColorChooserButton.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QSignalSpy>
#include <QTest>
#include <string>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ColorWidgetsTest;
using KALTO::Testing::Str;

namespace
{
// Compares the ids in list order and not the texts shown to the user, so the expectations do not
// depend on wording or language.
std::vector<std::string> Ids(ColorChannelCombo const& combo)
{
    std::vector<std::string> ids;
    for (DesignParameter const& parameter : combo.entries())
        ids.push_back(Str(parameter.stringID()));
    return ids;
}

// Gives six ids, the three components of property 0 followed by those of property 1. They are
// built through DesignParameter, so the tests follow its id format instead of repeating it.
std::vector<std::string> VertexIds()
{
    std::vector<std::string> ids;
    for (unsigned p = 0; p < 2; ++p)
        for (std::uint32_t c = 0; c < 3; ++c)
            ids.push_back(Str(DesignParameter(VertexProperty(p), c).stringID()));
    return ids;
}

// Appends the groups in the order given and keeps duplicates, so an entry listed twice by a combo
// would still show up as a difference.
std::vector<std::string> Join(std::vector<std::vector<std::string>> const& parts)
{
    std::vector<std::string> all;
    for (auto const& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The order is that of the combo, not of the columns in a model, and the lists are compared
// element by element.
std::vector<std::string> const Channels{"distance", "scan_time", "pitch", "roll", "intensity", "real", "imaginary"};
// These four entries come and go together with show_background_options, which is why a later test
// expects the list to shrink by exactly four.
std::vector<std::string> const Backgrounds{"highlight", "background", "background_contrast", "background_contrast+"};
} // namespace

// --- Colour channel combo ---------------------------------------------------------------------------------

TEST_F(ColorWidgetsTest, ChannelComboListsEveryEntryInOrderForAModelWithEveryChannel)
{
    addColumns({"distance", "scan_time", "pitch", "roll", "intensity", "real", "imaginary"}, true, true, true);
    QCustomComboBox box;
    auto* combo = new ColorChannelCombo(modelHandle(), &box);
    combo->show_default_option = true;
    combo->show_solid_option = true;
    combo->show_image_option = true;
    // The combo already filled its list when it was constructed. Flags changed afterwards take
    // effect only when the list is built again.
    combo->updateItems();
    // Five general entries, seven channels, six vertex ids, vertex_colors and four backgrounds
    // make 23. Checking the box count as well shows that the visible list and entries() agree. The
    // spelling "by_entitity" is the id the code uses, so it must stay as it is.
    std::vector<std::string> const expected = Join({{"default", "by_entitity", "by_layer", "image", "solid_color"},
                                                    Channels,
                                                    VertexIds(),
                                                    {"vertex_colors"},
                                                    Backgrounds});
    EXPECT_EQ(Ids(*combo), expected);
    EXPECT_EQ(box.count(), static_cast<int>(expected.size()));
    EXPECT_TRUE(box.isEnabled());
}

TEST_F(ColorWidgetsTest, ChannelComboOffersWhatTheTargetAndUVTypeAllow)
{
    // A model lacking most channels offers only its own, vertex colours where "color.X" stands.
    addColumns({"intensity", "real"}, false, false, true);
    QCustomComboBox model_box;
    auto* model_combo = new ColorChannelCombo(modelHandle(), &model_box);
    EXPECT_EQ(Ids(*model_combo),
              Join({{"by_entitity", "by_layer", "intensity", "real", "vertex_colors"}, Backgrounds}));

    // A material and no target list every channel unfiltered and no vertex colours; "image" stays only
    // while no material has been seen to lack image data.
    std::vector<std::string> const unfiltered = Join({{"by_entitity", "by_layer"}, Channels, VertexIds(), Backgrounds});
    QCustomComboBox material_box;
    auto* material_combo = new ColorChannelCombo(materialHandle(), &material_box);
    EXPECT_EQ(Ids(*material_combo), unfiltered);
    QCustomComboBox empty_box;
    auto* empty_combo = new ColorChannelCombo(DynamicPointer<QTDesignObject>(), &empty_box);
    EXPECT_EQ(Ids(*empty_combo), Join({{"by_entitity", "by_layer", "image"}, Channels, VertexIds(), Backgrounds}));
    // Without a target the list is filled but the box is disabled, so the user can look at the
    // entries only once there is something to apply them to.
    EXPECT_FALSE(empty_box.isEnabled());

    // Another UV type offers no value channels, only the flags' entries.
    QCustomComboBox uv_box;
    // No channel, vertex id or vertex colour is left, so only the two fixed entries and the four
    // backgrounds remain, six in all.
    auto* uv_combo = new ColorChannelCombo(modelHandle(), UVType::SPECULAR, &uv_box);
    EXPECT_EQ(Ids(*uv_combo), Join({{"by_entitity", "by_layer"}, Backgrounds}));
}

TEST_F(ColorWidgetsTest, ChannelComboShowsTheMaterialsModeUnderTheOffers)
{
    using M = Material::UVMode;
    // Each row sets a mode and the offered options and names the value the box must show. Solid
    // colour, for example, reads as "default" when the default entry is offered without the solid
    // one. An image reads as "default" when only the default entry is offered, but as "image" when
    // neither is.
    struct Case
    {
        M mode;
        bool show_default, show_solid, show_background, show_image;
        char const* expected;
    } const cases[] = {
        {M::SOLID_COLOR, false, false, true, false, "solid_color"},
        {M::SOLID_COLOR, true, false, true, false, "default"},
        {M::SOLID_COLOR, true, true, true, false, "solid_color"},
        {M::VERTEX_COLORS, true, false, true, false, "vertex_colors"},
        {M::COLOR_BY_CHANNEL, true, false, true, false, "intensity"},
        {M::BY_ENTITY, true, false, true, false, "by_entitity"},
        {M::BACKGROUND, false, false, true, false, "default"},
        {M::BACKGROUND_CONTRAST, true, false, false, false, "default"},
        {M::BACKGROUND_CONTRAST, true, false, true, false, "background_contrast"},
        {M::BACKGROUND_CONTRAST_PLUS, false, false, false, false, "background_contrast+"},
        {M::IMAGE, true, false, true, false, "default"},
        {M::IMAGE, true, false, true, true, "image"},
        {M::IMAGE, false, false, true, false, "image"},
        {M::BY_LAYER, true, false, true, false, "by_layer"},
        {M::HIGHLIGHT, true, false, false, false, "default"},
        {M::HIGHLIGHT, true, false, true, false, "highlight"},
        {M::NONE, false, false, true, false, "default"},
    };
    // The row for COLOR_BY_CHANNEL expects the name of the material's channel and not the name of
    // a mode, so a channel has to be set first.
    material.setPropertyText(Material::COLOR_CHANNEL, "intensity");
    QCustomComboBox box;
    box.setAllowCustom(true); // values that are not offered still read back
    auto* combo = new ColorChannelCombo(modelHandle(), &box);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.expected);
        // The mode is written straight to the material without an update signal, so it is
        // updateItems() below that must read it back into the box.
        material.setUVMode(UVType::DIFFUSE, c.mode);
        combo->show_default_option = c.show_default;
        combo->show_solid_option = c.show_solid;
        combo->show_background_options = c.show_background;
        combo->show_image_option = c.show_image;
        combo->updateItems();
        EXPECT_EQ(Str(box.getValue()), c.expected);
        EXPECT_FALSE(combo->has_image); // the plain material holds no image
    }
    // A material whose BUILD flag is off shows this text whatever its mode is. updateSelection()
    // refreshes only the shown value and leaves the list alone.
    material.setProperty(DesignProperty::BUILD, false);
    combo->updateSelection();
    EXPECT_EQ(Str(box.getValue()), "No Material");
}

TEST_F(ColorWidgetsTest, ChannelComboChoicePostsCommandsThenSignals)
{
    // A row holds the value picked, the commands expected in order and the one signal that must
    // follow. Both contrast modes and the highlight post a second command that sets the middle
    // value to 1. "default" posts the same command as "vertex_colors", so only the signal tells
    // the two apart.
    struct Case
    {
        char const* value;
        std::vector<std::string> posted;
        char const* signal;
    } const cases[] = {
        {"solid_color", {"8:0|1"}, "solid"},
        {"vertex_colors", {"8:0|2"}, "computed"},
        {"by_entitity", {"8:0|4"}, "solid"},
        {"background", {"8:0|5"}, "computed"},
        {"background_contrast", {"8:0|6", "4:middle_value|1"}, "computed"},
        {"background_contrast+", {"8:0|7", "4:middle_value|1"}, "solid"},
        {"image", {"8:0|8"}, "computed"},
        {"by_layer", {"8:0|9"}, "solid"},
        {"highlight", {"8:0|10", "4:middle_value|1"}, "solid"},
        {"default", {"8:0|2"}, "channel"},
        {"intensity", {"9:intensity"}, "channel"},
    };
    QCustomComboBox box;
    box.setAllowCustom(true);
    auto* combo = new ColorChannelCombo(materialHandle(), &box);
    combo->show_default_option = true;
    combo->show_solid_option = true;
    combo->updateItems();
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.value);
        // The recorder keeps adding to its lists, so both are emptied before each row; otherwise a
        // row would also see the commands of the rows before it.
        recorder->posted.clear();
        recorder->targets.clear();
        // New spies in every round start at zero, so the counts below show that one signal was
        // sent once and the other two not at all.
        QSignalSpy solid(combo, &ColorChannelCombo::solidColorChosenSignal);
        QSignalSpy computed(combo, &ColorChannelCombo::computedColorChosenSignal);
        QSignalSpy channel(combo, &ColorChannelCombo::colorChannelChosenSignal);
        box.setValue(c.value);
        // setValue() only fills the box, so the slot is called by name as if the user had chosen.
        // invokeMethod returns false when no such slot exists, and the assertion catches a renamed
        // one.
        ASSERT_TRUE(QMetaObject::invokeMethod(combo, "onComboChanged"));
        EXPECT_EQ(recorder->posted, c.posted);
        for (UUID const& id : recorder->targets)
            EXPECT_EQ(id, material.uuid());
        EXPECT_EQ(solid.count(), std::string(c.signal) == "solid" ? 1 : 0);
        EXPECT_EQ(computed.count(), std::string(c.signal) == "computed" ? 1 : 0);
        EXPECT_EQ(channel.count(), std::string(c.signal) == "channel" ? 1 : 0);
    }
    // Without a target nothing is posted.
    recorder->posted.clear();
    // Removing the target must also stop a combo that was posting commands a moment ago.
    combo->setTarget(DynamicPointer<QTDesignObject>());
    box.setValue("image");
    ASSERT_TRUE(QMetaObject::invokeMethod(combo, "onComboChanged"));
    EXPECT_TRUE(recorder->posted.empty());
}

TEST_F(ColorWidgetsTest, ChannelComboRebuildsOnceWhenThePointerEntersAfterAnUpdate)
{
    QCustomComboBox box;
    auto* combo = new ColorChannelCombo(materialHandle(), &box);
    // Taken while the backgrounds are still offered. For a material that is 2 + 7 + 6 + 4 = 19
    // entries, so the rebuilt list should have 15.
    int const full = box.count();
    combo->show_background_options = false;
    // Changing the flag alone does nothing. The signal of the target marks the list as outdated,
    // and the rebuild waits for the pointer.
    emit materialHandle()->updatedSignal(material.uuid());
    EXPECT_TRUE(combo->itemsOutdated());
    EXPECT_EQ(box.count(), full); // the open list does not change under the pointer
    QEvent enter(QEvent::Enter);
    // sendEvent delivers at once and does not take ownership, so the same event on the stack can
    // be sent a second time below.
    QCoreApplication::sendEvent(&box, &enter);
    EXPECT_EQ(box.count(), full - 4);
    EXPECT_FALSE(combo->itemsOutdated());
    combo->show_background_options = true;
    // The flag has changed back but no update signal came, so the list is not outdated and
    // entering again must not rebuild it. The count stays four short.
    QCoreApplication::sendEvent(&box, &enter);
    EXPECT_EQ(box.count(), full - 4);
}

namespace
{
/// A combo of the material showing "by_layer" in a shown window; false when the platform gives it no focus.
bool FocusedLayerCombo(DynamicPointer<QTDesignObject> const& handle, Material const& material, QWidget& window,
                       QCustomComboBox*& box, ColorChannelCombo*& combo)
{
    // The window is passed as the parent of the box and the box as the parent of the combo. Both
    // pointers are handed back to the caller, which must not delete them itself.
    box = new QCustomComboBox(&window);
    combo = new ColorChannelCombo(handle, box);
    material.setUVMode(UVType::DIFFUSE, Material::UVMode::BY_LAYER);
    combo->updateSelection();
    EXPECT_EQ(Str(box->getValue()), "by_layer");
    // A widget gets keyboard focus only in a shown and active window, and activation arrives
    // through the event loop. The answer is read after the events have been processed, and callers
    // skip their test when it is false.
    window.show();
    window.activateWindow();
    box->setFocus();
    QCoreApplication::processEvents();
    return box->hasFocus();
}
} // namespace

TEST_F(ColorWidgetsTest, ChannelComboKeepsTheUsersChoiceWhileFocused)
{
    QWidget window;
    QCustomComboBox* box = nullptr;
    ColorChannelCombo* combo = nullptr;
    if (!FocusedLayerCombo(materialHandle(), material, window, box, combo))
        GTEST_SKIP() << "no keyboard focus on this platform";
    // The material changes while the user is in the box and has not picked anything yet. The
    // signal must not overwrite what is shown.
    material.setUVMode(UVType::DIFFUSE, Material::UVMode::BY_ENTITY);
    emit materialHandle()->updatedSignal(material.uuid());
    EXPECT_EQ(Str(box->getValue()), "by_layer");
    // The list rebuilt as the pointer enters the focused box keeps what the box shows.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(box, &enter);
    EXPECT_FALSE(combo->itemsOutdated());
    EXPECT_EQ(Str(box->getValue()), "by_layer");
    // Once the focus is gone, the next update signal brings the box back in line with the
    // material.
    box->clearFocus();
    emit materialHandle()->updatedSignal(material.uuid());
    EXPECT_EQ(Str(box->getValue()), "by_entitity");
}

TEST_F(ColorWidgetsTest, ChannelComboFollowsItsTargetAfterAPickWhileFocused)
{
    // Once the user's pick is made, an undo or an edit elsewhere shows in the box that still has the focus.
    QWidget window;
    QCustomComboBox* box = nullptr;
    ColorChannelCombo* combo = nullptr;
    if (!FocusedLayerCombo(materialHandle(), material, window, box, combo))
        GTEST_SKIP() << "no keyboard focus on this platform";
    // "by_entitity" stands directly above "by_layer" in the list, so one step up picks it, and as
    // a key press it counts as the user's own choice.
    QTest::keyClick(box, Qt::Key_Up);
    ASSERT_EQ(Str(box->getValue()), "by_entitity");
    ASSERT_FALSE(recorder->posted.empty());
    // The box shows "by_entitity" at this point, so starting with BY_LAYER makes each round a
    // visible change. A combo that ignored the signals would fail in the first round.
    for (Material::UVMode const mode : {Material::UVMode::BY_LAYER, Material::UVMode::BY_ENTITY})
    {
        material.setUVMode(UVType::DIFFUSE, mode);
        emit materialHandle()->updatedSignal(material.uuid());
        EXPECT_EQ(Str(box->getValue()), mode == Material::UVMode::BY_LAYER ? "by_layer" : "by_entitity");
    }
}

// --- Colour-by-value ramp editor -------------------------------------------------------------------------

namespace
{
/// Opens the protected steps of the editor to the tests.
class OpenRamp : public ColorByValueWidget
{
  public:
    using ColorByValueWidget::ColorByValueWidget;
    using ColorByValueWidget::getUIValues;
    using ColorByValueWidget::updateFromDialog;
    // The edits and buttons are private to the editor, so they are found by object name; these
    // names must match the ones the editor gives them.
    QCustomLineEdit* edit(char const* name) { return findChild<QCustomLineEdit*>(name); }
    ColorChooserButton* button(char const* name) { return findChild<ColorChooserButton*>(name); }
    std::string text(char const* name) { return edit(name)->text().toStdString(); }
};
} // namespace

TEST_F(ColorWidgetsTest, RampEditsTheMaterialOrTheModelsRootMaterial)
{
    // Three different values make it obvious if two of the edits are swapped.
    material.setPropertyText(Material::MAXIMUM_VALUE, "8");
    material.setPropertyText(Material::MIDDLE_VALUE, "4");
    material.setPropertyText(Material::MINIMUM_VALUE, "2");
    // The same material is reached directly in the first round and through the model in the
    // second, so both editors must show identical values and colours.
    for (DynamicPointer<QTDesignObject> const& target : {materialHandle(), modelHandle()})
    {
        OpenRamp ramp(target, nullptr);
        EXPECT_EQ(ramp.material().uuid(), material.uuid());
        EXPECT_EQ(ramp.text("max_value_line_edit"), "8");
        EXPECT_EQ(ramp.text("mid_value_line_edit"), "4");
        EXPECT_EQ(ramp.text("min_value_line_edit"), "2");
        EXPECT_EQ(ramp.button("max_color_button")->color.get(), material.rampColor(Material::MAXIMUM_COLOR));
        EXPECT_EQ(ramp.button("min_color_button")->color.get(), material.rampColor(Material::MINIMUM_COLOR));
    }
    // Neither a material nor a model: nothing to edit, the edits stay empty.
    OpenRamp none(manager->getQTObject(scene.uuid()), nullptr);
    EXPECT_EQ(none.text("max_value_line_edit"), "");
    // Typing into an editor without a material must post nothing, even though the edit itself
    // accepts the text.
    none.edit("max_value_line_edit")->setText("3");
    none.updateFromDialog();
    EXPECT_TRUE(recorder->posted.empty());
}

TEST_F(ColorWidgetsTest, RampPostsOneCommandPerChangedValueInOrder)
{
    OpenRamp ramp(modelHandle(), nullptr);
    // The stored values stay at 1, 0.5 and 0 throughout, because recorded commands are not
    // applied. In the third row only the middle and minimum differ, so just those two are posted.
    // In the second row 1.00000001 lies closer to 1 than the next float, about 1.00000012, and so
    // becomes exactly 1.
    struct Case
    {
        char const *max, *mid, *min;
        std::vector<std::string> posted;
    } const cases[] = {
        {"1", "0.5", "0", {}},
        {"1.00000001", "0.5", "0", {}}, // equal as a float
        {"1", "0.25", "-1", {"4:middle_value|0.25", "4:minimum_value|-1"}},
        {"3", "2", "1", {"4:maximum_value|3", "4:middle_value|2", "4:minimum_value|1"}},
        {"", "0.5", "abc", {}}, // emptied or unreadable edits keep the stored values
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.max);
        recorder->posted.clear();
        ramp.edit("max_value_line_edit")->setText(c.max);
        ramp.edit("mid_value_line_edit")->setText(c.mid);
        ramp.edit("min_value_line_edit")->setText(c.min);
        // Setting the text does not commit it; this step reads all three edits and posts the
        // differences, in the order maximum, middle, minimum.
        ramp.updateFromDialog();
        EXPECT_EQ(recorder->posted, c.posted);
        // The values are read from the model's root material, but the commands go to the model,
        // because that is the target the editor was given.
        for (UUID const& id : recorder->targets)
            EXPECT_EQ(id, model.uuid());
    }
    // Clearing and finishing one edit posts nothing at all.
    recorder->posted.clear();
    ramp.clear();
    EXPECT_EQ(ramp.text("mid_value_line_edit"), "");
    // Finishing an emptied edit must not be taken as entering zero, nor post anything for the
    // other two empty edits.
    emit ramp.edit("max_value_line_edit")->editingFinishedSignal();
    EXPECT_TRUE(recorder->posted.empty());
}

TEST_F(ColorWidgetsTest, RampColoursAlwaysPostAndValuesStayOrdered)
{
    OpenRamp ramp(materialHandle(), nullptr);
    ColorChooserButton* max_button = ramp.button("max_color_button");
    // The colour has not changed, yet a command is expected. Unlike the values, colours are not
    // compared with what is stored. The expected text is made with the same conversion to keep the
    // comparison exact.
    emit max_button->colorEdited();
    String color;
    StringStream<RGBColor>::toString(max_button->color.get(), color);
    EXPECT_EQ(recorder->posted, std::vector<std::string>{"4:maximum_color|" + Str(color)});

    // A minimum above the maximum raises the maximum and middle before writing.
    recorder->posted.clear();
    // The edits hold 1, 0.5 and 0 before this. A minimum of 5 pushes the other two up to 5, so all
    // three values change and three commands follow, the maximum first.
    ramp.edit("min_value_line_edit")->setText("5");
    emit ramp.edit("min_value_line_edit")->editingFinishedSignal();
    EXPECT_EQ(ramp.text("max_value_line_edit"), "5");
    EXPECT_EQ(ramp.text("mid_value_line_edit"), "5");
    EXPECT_EQ(recorder->posted,
              (std::vector<std::string>{"4:maximum_value|5", "4:middle_value|5", "4:minimum_value|5"}));

    // A maximum below the minimum lowers the middle and minimum.
    ramp.edit("max_value_line_edit")->setText("-2");
    // The edits still show 5 from the step above. Both lie over the new maximum of -2 and are
    // pulled down to it, so the edit the user finished last wins.
    emit ramp.edit("max_value_line_edit")->editingFinishedSignal();
    EXPECT_EQ(ramp.text("mid_value_line_edit"), "-2");
    EXPECT_EQ(ramp.text("min_value_line_edit"), "-2");
}

TEST_F(ColorWidgetsTest, RampEditsAreReadOnlyWhileTheMaterialRuns)
{
    // Set before the editor is built, so the first checks cover the state it reads on opening.
    // Only the value edits are locked; the colour buttons stay usable.
    material.setProperty(DesignProperty::RUNNING, true);
    OpenRamp ramp(materialHandle(), nullptr);
    EXPECT_TRUE(ramp.edit("max_value_line_edit")->isReadOnly());
    EXPECT_TRUE(ramp.edit("min_value_line_edit")->isReadOnly());
    EXPECT_TRUE(ramp.button("max_color_button")->isEnabled());
    material.setProperty(DesignProperty::RUNNING, false);
    // Changing the property does not reach the editor on its own; the update signal makes it read
    // the flag again.
    emit materialHandle()->updatedSignal(material.uuid());
    EXPECT_FALSE(ramp.edit("max_value_line_edit")->isReadOnly());

    // Only the current target refreshes the editor.
    ramp.setTarget(DynamicPointer<QTDesignObject>());
    material.setPropertyText(Material::MAXIMUM_VALUE, "9");
    emit materialHandle()->updatedSignal(material.uuid());
    // The edit keeps the old maximum of 1 instead of the new 9. Losing the target does not empty
    // the edits, but signals of the former target no longer count.
    EXPECT_EQ(ramp.text("max_value_line_edit"), "1");
}

TEST_F(ColorWidgetsTest, RampPicture)
{
    OpenRamp ramp(materialHandle(), nullptr);
    // grab() draws the widget at its current size, so a fixed size keeps the picture the same from
    // run to run. Only writing the file is checked.
    ramp.resize(225, 104);
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    EXPECT_TRUE(ramp.grab().save(QString(KALTO_SCREENSHOT_DIR) + "color_by_value.png"));
}

TEST_F(ColorWidgetsTest, RampOfAnAxisTheUnitReversesShowsTheStopsTheOtherWayRound)
{
    // A coordinate space whose elevation points down.
    UnitManager& units = UnitManager::DefaultManager();
    if (!units.unit(UnitCategory::COORDINATE))
        units.setToDefaultMetric(false);
    // Kept for two purposes: the flipped unit below is built on top of it, and it is put back at
    // the end because the unit manager is shared with other tests.
    ConstPointer<Unit> const kept = units.unit(UnitCategory::COORDINATE);
    ASSERT_TRUE(kept);
    Matrix<double, 4, 4> flip = Matrix<double, 4, 4>::Identity();
    // Only the sign of the third axis changes, so a height of 5 is shown as -5 while x and y stay
    // as they are.
    flip(2, 2) = -1.0;
    units.setUnit(UnitCategory::COORDINATE,
                  ConstPointer<Unit>(new MatrixUnit("depth_test", TranslatedString("Depth"), flip, kept)));

    // Component 2 of the position is the axis the unit reverses. The ramp shows its values in the
    // unit of this channel, so without it nothing would be flipped.
    material.setPropertyText(Material::COLOR_CHANNEL, DesignParameter(VertexProperty::POSITION, 2).stringID());
    material.setPropertyText(Material::MAXIMUM_VALUE, "8");
    material.setPropertyText(Material::MIDDLE_VALUE, "4");
    material.setPropertyText(Material::MINIMUM_VALUE, "2");
    {
        OpenRamp ramp(materialHandle(), nullptr);
        // Stored 8, 4 and 2 become -8, -4 and -2. The largest of these comes from the stored
        // minimum, so the top row shows that stop together with its colour, and the bottom row
        // shows the stored maximum.
        EXPECT_EQ(ramp.text("max_value_line_edit"), "-2");
        EXPECT_EQ(ramp.text("mid_value_line_edit"), "-4");
        EXPECT_EQ(ramp.text("min_value_line_edit"), "-8");
        EXPECT_EQ(ramp.button("max_color_button")->color.get(), material.rampColor(Material::MINIMUM_COLOR));

        // The top button colours the stored minimum.
        emit ramp.button("max_color_button")->colorEdited();
        // The next check reads the first element, so an empty list has to end the test here.
        ASSERT_EQ(recorder->posted.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the colour text open.
        EXPECT_EQ(recorder->posted[0].rfind("4:minimum_color|", 0), 0u) << recorder->posted[0];

        // A shown maximum of -1 is a stored minimum of 1.
        recorder->posted.clear();
        ramp.edit("max_value_line_edit")->setText("-1");
        ramp.updateFromDialog();
        // One command only: the untouched edits convert back from -4 and -8 to the stored 4 and 8,
        // so they count as unchanged.
        EXPECT_EQ(recorder->posted, std::vector<std::string>{"4:minimum_value|1"});
    }
    // The ramp is destroyed at the end of the block above, so no editor is open when the former
    // unit returns.
    units.setUnit(UnitCategory::COORDINATE, kept);
}
