// The material panes of a model (its material and outline choice, and one editor per material of its tree)
// and the smoothing pop-up, on a manager that records what they post.
#include "Base/Math/Angle.h"
#include "Base/Time/Time.h"
#include "KALTO/Editors/LineworkMaterialEditor.h"
#include "KALTO/Editors/ModelMaterialEditor.h"
#include "KALTO/Editors/ModelMaterialsDialog.h"
#include "KALTO/Editors/SmoothDialog.h"
#include "KALTO/Editors/SolidMaterialEditor.h"
#include "KALTO/Editors/UVChannelEditWidget.h"
#include "KALTO/Library/DesignObjectGallery.h"
#include "KALTO/tests/RecordingManagerTestSupport.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/ColorChooserButton.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Containers/QCustomScrollArea.h"
#include "Outside/Widgets/Containers/QCustomToolBox.h"
#include "Outside/Widgets/Dialogs/QCustomColorDialog.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/tests/ExpectChild.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QTest>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ExpectChild;
using KALTO::Testing::ModelManagerTest;
using KALTO::Testing::RecordingManager;
using KALTO::Testing::Str;

namespace
{
/// Records like RecordingManager, keeps the commands themselves, and may lack the handle of one object.
class PaneRecordingManager : public RecordingManager
{
  public:
    // The base call keeps the posted and targets logs filled as before. The extra copy lets a test
    // cast a command and read its kind, stamp, weights and iterations, which the text log alone
    // would not give it.
    void postCommand(DynamicPointer<DesignCommand> const& command) override
    {
        RecordingManager::postCommand(command);
        kept.push_back(command);
    }
    // Returns an empty pointer for the one id in without_handle and passes every other id to the
    // base. A pane then meets an object that is in the tree but cannot be edited through a handle.
    DynamicPointer<QTDesignObject> getQTObject(UUID id) override
    {
        if (id == without_handle)
            return DynamicPointer<QTDesignObject>();
        return RecordingManager::getQTObject(id);
    }
    // In posting order, and alive for as long as they are listed here. A test clears this list by
    // itself; clearing posted and targets does not touch it.
    std::vector<DynamicPointer<DesignCommand>> kept;
    UUID without_handle;
};

// The name is appended straight to KALTO_SCREENSHOT_DIR, so that macro has to end with a separator
// for the picture to land inside the folder.
void SavePaneShot(QWidget& widget, char const* name)
{
    // expandedTo takes the larger value per dimension: a size hint of 600 by 300 gives a picture
    // of 600 by 420.
    widget.resize(widget.sizeHint().expandedTo(QSize(520, 420)));
    // save() fails when the folder does not exist, so it is created first; mkpath also succeeds
    // when it is already there.
    QDir().mkpath(QString(KALTO_SCREENSHOT_DIR));
    EXPECT_TRUE(widget.grab().save(QString(KALTO_SCREENSHOT_DIR) + name));
}

/// A scene with a model that draws its mesh with its own solid material.
class ModelMaterialPanesTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        // Swapped in before anything is added, so that the scene, model and material all live in
        // the recording manager. The base set-up has to come first, since it would otherwise act
        // on a manager that is about to be replaced.
        manager = std::make_unique<PaneRecordingManager>();
        // A borrowed pointer: manager keeps the ownership, and recorder is valid only until
        // manager is reset or replaced.
        recorder = static_cast<PaneRecordingManager*>(manager.get());
        scene = Scene{TranslatedString("Site")};
        manager->addScene(scene, false);
        model = scene.createChild();
        model.createChildGeometry().setGeometryType(GeometryType::TRIANGLES);
        solid = addMaterial(model, PrimitiveProperty::SOLID, "Solid");
        manager->addModel(model);
        settle();
    }
    // Creates the material below the holder, names it and only then registers it, so the manager
    // never sees it unnamed. It does not settle; the caller does that once its whole tree is
    // ready. A scene works as holder too.
    Material addMaterial(Model const& holder, PrimitiveProperty primitive, char const* name)
    {
        Material const made = holder.createChildMaterial(primitive, false);
        made.setProperty(DesignProperty::NAME, name);
        manager->addMaterial(made);
        return made;
    }
    /// A child model of lines holding a material of its own.
    Model addLinework(char const* name)
    {
        // The new model hangs below the fixture's model, so a pane on that parent finds this
        // material when it walks the tree. Like addMaterial it leaves settling to the caller,
        // usually through touch.
        Model const lines = model.createChild();
        lines.createChildGeometry().setGeometryType(GeometryType::LINEWORK);
        addMaterial(lines, PrimitiveProperty::LINES, name);
        manager->addModel(lines);
        return lines;
    }
    DynamicPointer<QTDesignObject> handle(UUID const& id) { return manager->getQTObject(id); }
    // Gives the object a new modified time and then runs the tick, which makes an open pane look
    // at its object again. Changing a tree or a name without this leaves the panes as they were.
    void touch(DesignObject const& object)
    {
        object.updateDesignModifiedTime(Time::SystemTime());
        settle();
    }

    PaneRecordingManager* recorder = nullptr;
    Scene scene;
    Model model;
    Material solid;
};

/// Clicks the radio button on its indicator, where a user clicks it.
void ClickRadio(QRadioButton* button)
{
    // Six pixels from the left edge at half the height: on a button 20 pixels high the click lands
    // at (6, 10). The middle of a wide button could fall beyond its label, where a radio button
    // ignores clicks.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

// Builds the expected text with the same stream conversion the enum has, so the comparison does
// not depend on how a mode is spelled.
std::string GridText(Material::GridLineMode mode)
{
    String text;
    StringStream<Material::GridLineMode>::toString(mode, text);
    return Str(text);
}
} // namespace

// --- The model's material pane ----------------------------------------------------------------------------

TEST_F(ModelMaterialPanesTest, OutlineModesSetTheSolidMaterialAndTheOutline)
{
    using Mode = ModelMaterialEditor::OutlineMode;
    // One row per mode and outline set-up. The wireframe and grid columns are the values expected
    // for the solid material. Bold edges expects the same two values as filled; these modes differ
    // only in what happens to the outline, which the checks at the end of the loop tell apart.
    struct Case
    {
        Mode mode;
        bool shared_outline;
        char const* wireframe;
        Material::GridLineMode grid;
    } const cases[] = {
        {Mode::e_filled, false, "F", Material::GridLineMode::NONE},
        {Mode::e_wireframe, false, "T", Material::GridLineMode::NONE},
        {Mode::e_grid, false, "F", Material::GridLineMode::LINES},
        {Mode::e_bold_edges, false, "F", Material::GridLineMode::NONE},
        {Mode::e_filled, true, "F", Material::GridLineMode::NONE},
        {Mode::e_bold_edges, true, "F", Material::GridLineMode::NONE},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + (c.shared_outline ? " shared" : " separate"));
        // Every case gets a model of its own, because a click changes the outline and the next
        // case would otherwise start from that result.
        Model const target = scene.createChild();
        Material const own = addMaterial(target, PrimitiveProperty::SOLID, "Own");
        // A marker value: finding 9 on the outline later shows that the solid material's look was
        // copied to it.
        own.setProperty(Material::PropertyCell(Material::SHININESS), 9.0f);
        // When the outline is shared this stays a second handle to own, so both have the same id.
        // Otherwise it is replaced by a separate material below.
        Material outline = own;
        if (c.shared_outline)
            target.setMaterial(PrimitiveProperty::LINES, own);
        else
            outline = addMaterial(target, PrimitiveProperty::LINES, "Outline");
        manager->addModel(target);
        settle();
        // Taken after settling and before the editor exists, so that only a change made by the
        // click could move it.
        Time const own_time = own.getModifiedTime();
        // The logs are compared as whole lists further down, so entries from building the scene
        // must not remain in them.
        recorder->posted.clear();
        recorder->targets.clear();

        ModelMaterialEditor editor(handle(target.uuid()), nullptr);
        // c.mode is used as the index, so this order has to follow the values of OutlineMode.
        // Reordering either one makes a case click the wrong button.
        Button* const buttons[] = {
            ExpectChild<Button>(editor, "filled_button"), ExpectChild<Button>(editor, "bold_edges_button"),
            ExpectChild<Button>(editor, "wireframe_button"), ExpectChild<Button>(editor, "grid_button")};
        QTest::mouseClick(buttons[c.mode], Qt::LeftButton);
        // Both properties are sent for each mode, wireframe first, so choosing a mode also resets
        // what an earlier one switched on. The grid row, for example, expects wireframe F followed
        // by the text for LINES.
        EXPECT_EQ(recorder->posted, (std::vector<std::string>{std::string("4:wireframe|") + c.wireframe,
                                                              "4:grid_line_mode|" + GridText(c.grid)}));
        // Both commands go to the solid material by its own id, not to the model and not to the
        // outline.
        EXPECT_EQ(recorder->targets, (std::vector<UUID>{own.uuid(), own.uuid()}));

        // Read again from the model after the click, since bold edges may have put a different
        // material in this place.
        Material const now_outline = target.getRootMaterial(PrimitiveProperty::LINES);
        if (c.mode == Mode::e_bold_edges)
        {
            // A separate outline (made when shared), black, one colour, constant shading.
            EXPECT_NE(now_outline.uuid(), own.uuid());
            // With a separate outline the ids are equal and the right side is true, so that
            // material is reused. With a shared one outline is own, the ids differ and both sides
            // are false, so a new one was made.
            EXPECT_EQ(now_outline.uuid() == outline.uuid(), !c.shared_outline);
            EXPECT_EQ(now_outline.getShadingModel(), Material::ShadingModel::CONSTANT);
            EXPECT_EQ(now_outline.getUVMode(UVType::DIFFUSE), Material::UVMode::SOLID_COLOR);
            EXPECT_EQ(now_outline.getUVColor(UVType::DIFFUSE), RGBColor(0, 0, 0));
        }
        else if (!c.shared_outline)
        {
            // The outline takes the solid material's look.
            EXPECT_EQ(now_outline.uuid(), outline.uuid());
            // The id stayed the same while the value became 9, so the properties were copied into
            // the existing outline instead of the solid material being assigned in its place.
            EXPECT_FLOAT_EQ(now_outline.getProperty<float>(Material::PropertyCell(Material::SHININESS)), 9.0f);
        }
        else
        {
            EXPECT_EQ(now_outline.uuid(), own.uuid());
            // With a shared outline there is nothing to copy. The solid material is to change only
            // through the two posted commands, which this manager records, so its modified time
            // must not have moved.
            EXPECT_EQ(own.getModifiedTime().time(), own_time.time()) << "no material changed directly";
        }
    }
}

TEST_F(ModelMaterialPanesTest, GalleryChoicesApplyTheLastAndCopyForeignMaterials)
{
    // This material belongs to the scene and not to the model. The gallery must still offer it,
    // which the button checks below confirm.
    Material const other = addMaterial(scene, PrimitiveProperty::SOLID, "Other");
    settle();
    ModelMaterialEditor editor(handle(model.uuid()), nullptr);
    EXPECT_EQ(editor.windowTitle(), QString("Material"));
    EXPECT_EQ(ExpectChild<Button>(editor, "new_material_button")->iconName(), String("plus"));
    DesignObjectGallery* const gallery = ExpectChild<DesignObjectGallery>(editor, "material_gallery");
    ASSERT_NE(gallery->button(other.uuid()), nullptr);
    ASSERT_NE(gallery->button(solid.uuid()), nullptr);

    // Several chosen: the last one is the model's.
    gallery->setSelectionMode(DesignObjectGallery::e_multiple_selection);
    // The clicks build up a choice in order: other, then other and solid. The last entry is solid,
    // so the model gets solid.
    QTest::mouseClick(gallery->button(other.uuid()), Qt::LeftButton);
    QTest::mouseClick(gallery->button(solid.uuid()), Qt::LeftButton);
    EXPECT_EQ(model.getMaterial(PrimitiveProperty::SOLID).uuid(), solid.uuid());
    // A second click on a chosen button takes it out again. That leaves other as the only and
    // therefore last entry.
    QTest::mouseClick(gallery->button(solid.uuid()), Qt::LeftButton);
    EXPECT_EQ(model.getMaterial(PrimitiveProperty::SOLID).uuid(), other.uuid());

    // An empty choice takes the model's own solid material away.
    QTest::mouseClick(gallery->button(other.uuid()), Qt::LeftButton);
    // Clicking other again empties the choice, and the model must not keep the last material it
    // was given.
    EXPECT_FALSE(model.hasMaterial(PrimitiveProperty::SOLID));

    // A material that another table holds (a library) is copied into a new child of the model.
    DesignObjectLookup library;
    // This scene lives in a lookup table of its own, apart from the manager, which makes its
    // material foreign to the model under test.
    Scene const shelf{TranslatedString("Shelf")};
    library.addScene(shelf, false);
    Material const foreign = shelf.createChildMaterial(false);
    // The value 42 is how the copy is recognised later, as a copy has a new id.
    foreign.setProperty(Material::PropertyCell(Material::SHININESS), 42.0f);
    library.addMaterial(foreign);
    // The manager now knows the id as well, although the material still sits in the library's
    // scene.
    manager->addMaterial(foreign);
    // Emitted by hand, so the editor gets this id as a choice without a button for it having to be
    // clicked.
    emit gallery->onSelectedSignal(Buffer<UUID>{foreign.uuid()});
    bool copied = false;
    // Looks through the model's tree for a material with the marker value but another id. It must
    // also be known to the manager, because a copy that was only put in the tree could not be
    // looked up by its id.
    for (Material const& held : model.getMaterialDescendents(false))
        if (held.uuid() != foreign.uuid() &&
            held.getProperty<float>(Material::PropertyCell(Material::SHININESS)) == 42.0f)
            copied = manager->hasMaterialID(held.uuid());
    EXPECT_TRUE(copied);
    manager->deleteObject(foreign.uuid());

    // A new material becomes the model's solid material.
    Material const before = model.getRootMaterial(PrimitiveProperty::SOLID);
    // Having a different id from before shows that a new material was made and assigned, not that
    // the current one was reset.
    QTest::mouseClick(ExpectChild<Button>(editor, "new_material_button"), Qt::LeftButton);
    Material const made = model.getRootMaterial(PrimitiveProperty::SOLID);
    EXPECT_TRUE(made.isValid());
    EXPECT_NE(made.uuid(), before.uuid());
    // A modified time of zero would mean that the new material was never stamped.
    EXPECT_GT(made.getModifiedTime().time(), 0u);
    SavePaneShot(editor, "model_material_editor.png");
}

// --- Stamps and targets of the appearance panes' commands --------------------------------------------------

TEST_F(ModelMaterialPanesTest, CommandsForTheTargetAreStampedAndMaterialPropertiesAreNot)
{
    // The model holds just a solid material, so the linework pane works on that one too. This is
    // why its thickness command is expected on solid below.
    LineworkMaterialEditor linework(handle(model.uuid()), nullptr);
    SolidMaterialEditor surface(handle(model.uuid()), nullptr);
    UVChannelEditWidget channel(handle(model.uuid()), UVType::SPECULAR, nullptr);
    // The expected rows are matched by index, so a command posted while the panes are built would
    // shift each of them.
    ASSERT_TRUE(recorder->kept.empty()) << "building the panes posts nothing";

    // One colour change yields two commands, the mode and then the colour. The three calls after
    // it yield one command each, which makes the five rows of the table.
    ExpectChild<QCustomColorDialog>(linework, "color_widget")->dialog()->setCurrentColor(QColor(10, 20, 30));
    linework.updatePixelThicknessFromLineEdit();
    surface.updateTransparencyFromLineEdit();
    channel.showDataDialog();

    // Commands for colour and mode name the model and carry a stamp. Commands for a material
    // property name the material itself and carry none.
    struct Expected
    {
        std::uint32_t kind;
        UUID target;
        bool stamped;
    } const expected[] = {
        {ManagedDesignCommand::SET_UV_MODE, model.uuid(), true},
        {ManagedDesignCommand::SET_UV_COLOR, model.uuid(), true},
        {ManagedDesignCommand::SET_MATERIAL_PROPERTY, solid.uuid(), false},
        {ManagedDesignCommand::SET_MATERIAL_PROPERTY, solid.uuid(), false},
        {ManagedDesignCommand::SET_UV_MODE, model.uuid(), true},
    };
    // An ASSERT, because the loop reads kept by the index of the table and would run past its end
    // if a command were missing.
    ASSERT_EQ(recorder->kept.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(i);
        // The list holds base pointers. A null result here means that a pane posted some other
        // type of command.
        auto const* command = dynamic_cast<ManagedDesignCommand const*>(recorder->kept[i].get());
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->kind(), expected[i].kind);
        ASSERT_EQ(command->target_ids.size(), 1u);
        EXPECT_EQ(command->target_ids[0], expected[i].target);
        EXPECT_EQ(command->time_stamp.isValid(), expected[i].stamped);
    }
}

// --- One editor per material of the tree ------------------------------------------------------------------

TEST_F(ModelMaterialPanesTest, MaterialsDialogShowsSolidPagesFirstOrOneEditorAlone)
{
    {
        // With one material the editor sits directly in the scroll area and no tool box is made.
        // The inner scope ends this dialog before the tree below it grows.
        ModelMaterialsDialog single(handle(model.uuid()), nullptr);
        EXPECT_EQ(single.windowTitle(), QString("Appearance"));
        ASSERT_EQ(single.editors().size(), 1u);
        EXPECT_NE(dynamic_cast<SolidMaterialEditor*>(single.editors()[0]), nullptr);
        EXPECT_EQ(single.toolBox(), nullptr);
        EXPECT_EQ(single.scrollArea()->widget(), single.editors()[0]);
    }
    // The same material on a second mesh is listed once; a linework material gets the outline editor.
    Model const twin = model.createChild();
    twin.createChildGeometry().setGeometryType(GeometryType::TRIANGLES);
    // Assigns the very same material and not a copy, so both meshes refer to one id. Three uses in
    // the tree thus come down to two editors.
    twin.setMaterial(PrimitiveProperty::SOLID, solid);
    manager->addModel(twin);
    addLinework("Lines");
    settle();
    ModelMaterialsDialog pane(handle(model.uuid()), nullptr);
    ASSERT_EQ(pane.editors().size(), 2u);
    EXPECT_NE(dynamic_cast<SolidMaterialEditor*>(pane.editors()[0]), nullptr);
    EXPECT_NE(dynamic_cast<LineworkMaterialEditor*>(pane.editors()[1]), nullptr);
    ASSERT_NE(pane.toolBox(), nullptr);
    // The page titles are the names of the materials, in the same order as the editors.
    EXPECT_EQ(pane.toolBox()->itemText(0), QString("Solid"));
    EXPECT_EQ(pane.toolBox()->itemText(1), QString("Lines"));
    SavePaneShot(pane, "model_materials_dialog.png");
}

TEST_F(ModelMaterialPanesTest, MaterialsDialogRebuildsOnlyWhenTheMaterialsChange)
{
    Model const lines = addLinework("Lines");
    settle();
    ModelMaterialsDialog pane(handle(model.uuid()), nullptr);
    // A copy of the pointers, used only to compare identity. After a rebuild they may point to
    // deleted editors and must not be followed.
    Buffer<Editor*> const first = pane.editors();
    ASSERT_EQ(first.size(), 2u);
    // The model gets a new modified time but its set of materials is the same, so equal pointers
    // prove that nothing was rebuilt and that a user's open page would survive.
    touch(model);
    EXPECT_EQ(pane.editors()[0], first[0]) << "an update that changes no material keeps the editors";
    EXPECT_EQ(pane.editors()[1], first[1]);

    // Renaming retitles the page at the next update of its editor.
    solid.setProperty(DesignProperty::NAME, "Renamed");
    // Touches the material and not the model, since the title follows the material shown on the
    // page.
    touch(solid);
    EXPECT_EQ(pane.toolBox()->itemText(0), QString("Renamed"));

    // Two, one, one without a handle, two again: every old content goes exactly once.
    Model const extra = addLinework("Extra");
    touch(model);
    ASSERT_EQ(pane.editors().size(), 3u);
    // Removing both linework models leaves only the solid material, so the pane goes from three
    // pages back to a single editor without a tool box.
    manager->deleteObject(extra.uuid());
    manager->deleteObject(lines.uuid());
    touch(model);
    ASSERT_EQ(pane.editors().size(), 1u);
    EXPECT_EQ(pane.toolBox(), nullptr);

    manager->deleteObject(solid.uuid());
    Material const hidden = addMaterial(model, PrimitiveProperty::SOLID, "Hidden");
    // Set before the tick, so that the pane already gets an empty handle when it first meets this
    // material. The material is in the tree, yet it must be left out and not cause a crash.
    recorder->without_handle = hidden.uuid();
    touch(model);
    EXPECT_EQ(pane.editors().size(), 0u) << "no handle, no editor";

    // Lifting the block makes Hidden available again. Together with the material Again that gives
    // two editors and a new tool box.
    recorder->without_handle = UUID();
    addLinework("Again");
    touch(model);
    ASSERT_EQ(pane.editors().size(), 2u);
    EXPECT_NE(pane.toolBox(), nullptr);
    // Set on the pane, read from an editor inside it: the orientation has to be handed down to
    // editors that were made by a rebuild.
    pane.setHorizontal(false);
    EXPECT_FALSE(pane.editors()[0]->orientationController()->isHorizontalMode());
}

// --- Smoothing --------------------------------------------------------------------------------------------

TEST_F(ModelMaterialPanesTest, SmoothingSendsTheChosenCommandForAllTargets)
{
    Model const second = scene.createChild();
    manager->addModel(second);
    settle();
    SmoothDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QString("Smoothing Options"));
    // Asks by name, as Qt does when it casts an object to an interface. It fails if the dialog
    // does not declare the interface to the meta-object system.
    EXPECT_NE(dialog.qt_metacast("DesignObjectWidgetInterface"), nullptr);
    dialog.setTargets(Buffer<DynamicPointer<QTDesignObject>>{handle(model.uuid()), handle(second.uuid())});
    dialog.resize(320, 480);
    dialog.show();
    // Keyboard focus takes effect only in the active window, and the steps below rely on it for
    // their key clicks.
    QApplication::setActiveWindow(&dialog);
    EXPECT_TRUE(recorder->posted.empty()) << "opening sends nothing";

    // Each step: what the user does, then the kind, iterations and weights of the one command sent.
    auto const laplacian = [&dialog]()
    {
        // Down moves the box one entry on and the cotangent step goes back with Up, so these keys
        // depend on the order of the entries.
        dialog.smoothTypeCombo()->setFocus();
        QTest::keyClick(dialog.smoothTypeCombo(), Qt::Key_Down);
    };
    // The steps build on each other and cannot be reordered freely. Turning retain size off keeps
    // the 100 iterations of heavy smoothing and changes the weights from 0.5 and -0.53 to 1 and 0;
    // the cotangent steps then still have it off. Strength buttons 1 to 4 stand for 1, 10, 100 and
    // 1000 iterations, and button 0 removes the smoothing.
    struct Step
    {
        char const* action;
        std::function<void()> act;
        std::uint32_t kind, iterations;
        double first, second;
    } const steps[] = {
        {"laplacian with no smoothing", laplacian, ManagedDesignCommand::REMOVE_SMOOTHING, 0, 0.0, 0.0},
        {"normal smoothing", [&dialog]() { ClickRadio(dialog.strengthButton(2)); },
         ManagedDesignCommand::SMOOTH_LAPLACIAN, 10, 0.5, -0.53},
        {"heavy smoothing", [&dialog]() { ClickRadio(dialog.strengthButton(3)); },
         ManagedDesignCommand::SMOOTH_LAPLACIAN, 100, 0.5, -0.53},
        {"retain size off", [&dialog]() { QTest::mouseClick(dialog.retainSizeToggle(), Qt::LeftButton); },
         ManagedDesignCommand::SMOOTH_LAPLACIAN, 100, 1.0, 0.0},
        {"cotangent, light",
         [&dialog]()
         {
             dialog.smoothTypeCombo()->setFocus();
             QTest::keyClick(dialog.smoothTypeCombo(), Qt::Key_Up);
             ClickRadio(dialog.strengthButton(1));
         },
         ManagedDesignCommand::SMOOTH_COTANGENT, 1, 1.0, 0.0},
        {"max smoothing", [&dialog]() { ClickRadio(dialog.strengthButton(4)); }, ManagedDesignCommand::SMOOTH_COTANGENT,
         1000, 1.0, 0.0},
        {"no smoothing again", [&dialog]() { ClickRadio(dialog.strengthButton(0)); },
         ManagedDesignCommand::REMOVE_SMOOTHING, 0, 0.0, 0.0},
    };
    for (Step const& step : steps)
    {
        SCOPED_TRACE(step.action);
        // Emptied before each step, so a step that sends nothing fails instead of being judged by
        // the command of the step before.
        recorder->kept.clear();
        step.act();
        ASSERT_FALSE(recorder->kept.empty());
        // Takes the last command, because a step such as the cotangent one acts on two controls
        // and the final state is what counts.
        auto const* command = dynamic_cast<ManagedDesignCommand const*>(recorder->kept.back().get());
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->kind(), step.kind);
        // Removing has no iterations or weights to check, so the zeros in those rows of the table
        // are only fillers.
        if (step.kind != ManagedDesignCommand::REMOVE_SMOOTHING)
        {
            EXPECT_EQ(command->editNumber(), step.iterations);
            EXPECT_DOUBLE_EQ(command->editWeight(0), step.first);
            EXPECT_DOUBLE_EQ(command->editWeight(1), step.second);
        }
        // One command carries both models, so the change is not split into one command per target.
        EXPECT_EQ(command->target_ids.size(), 2u);
        EXPECT_FALSE(command->time_stamp.isValid()) << "no stamp of the dialog's own";
    }
}

TEST_F(ModelMaterialPanesTest, SmoothingLightingSendsNormalModesAndTheAngleOnlyWhileOn)
{
    SmoothDialog dialog;
    dialog.setTargets(Buffer<DynamicPointer<QTDesignObject>>{handle(model.uuid())});
    dialog.resize(320, 480);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QCustomLineEdit* const angle = dialog.angleEdit();
    EXPECT_FALSE(angle->isEnabled());

    // An angle entry while smooth lighting is off sends nothing.
    angle->setEnabled(true);
    angle->setFocus();
    QTest::keyClicks(angle, "30");
    QTest::keyClick(angle, Qt::Key_Return);
    EXPECT_TRUE(recorder->kept.empty());
    // Back to the state the dialog had set, so that the next check shows the toggle itself
    // enabling the field.
    angle->setEnabled(false);

    QTest::mouseClick(dialog.smoothLightingToggle(), Qt::LeftButton);
    EXPECT_TRUE(angle->isEnabled());
    angle->setFocus();
    // Confirms the angle again without new typing. With smooth lighting on, Return alone is enough
    // to send a command.
    QTest::keyClick(angle, Qt::Key_Return);
    QTest::mouseClick(dialog.smoothLightingToggle(), Qt::LeftButton);
    EXPECT_FALSE(angle->isEnabled());
    ASSERT_EQ(recorder->kept.size(), 3u);
    // Switching on and entering the angle both send mode 1, and switching off sends mode 3.
    std::uint32_t const modes[] = {1, 1, 3};
    for (std::size_t i = 0; i < 3; ++i)
    {
        auto const* command = dynamic_cast<ManagedDesignCommand const*>(recorder->kept[i].get());
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->kind(), ManagedDesignCommand::SET_NORMAL_MODE);
        EXPECT_EQ(command->editMode(), modes[i]);
    }
    auto const* on = dynamic_cast<ManagedDesignCommand const*>(recorder->kept[0].get());
    // Compared with the field's converted value and not with the typed 30, as the command carries
    // the angle in the unit of the first and not as shown text.
    EXPECT_NEAR(on->editWeight(0), angle->getUnitValue(true), 1e-9) << "the angle in angle units";
    SavePaneShot(dialog, "smooth_dialog.png");

    // Without targets nothing is sent.
    dialog.clearTargets();
    recorder->kept.clear();
    ClickRadio(dialog.strengthButton(1));
    EXPECT_TRUE(recorder->kept.empty());
}

// --- Refresh after the panes' own commands -------------------------------------------------------------

namespace
{
/// A real manager: what the panes post runs, and undo puts the material back.
class MaterialPaneUndoTest : public ModelManagerTest
{
  protected:
    // Keeps the manager of the base fixture, so posted commands really change the material. The
    // colour and the opacity of 0.25 are set directly and not by command, so they are the starting
    // values to which an undo returns.
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        scene = Scene{TranslatedString("Site")};
        manager->addScene(scene, false);
        model = scene.createChild();
        model.createChildGeometry().setGeometryType(GeometryType::TRIANGLES);
        solid = model.createChildMaterial(PrimitiveProperty::SOLID, false);
        solid.setUVMode(UVType::DIFFUSE, Material::UVMode::SOLID_COLOR);
        solid.setUVColor(UVType::DIFFUSE, RGBColor(200, 0, 0));
        solid.setProperty(Material::PropertyCell(Material::OPACITY), 0.25f);
        manager->addMaterial(solid);
        manager->addModel(model);
        settle();
    }
    /// Runs what was posted, then the tick that tells the panes.
    void runAndSettle()
    {
        // Posted commands wait in a queue until this call. Without it, the material would still
        // have its old values when a test checks them.
        manager->commandManager().runQueued({});
        settle();
    }
    void undo()
    {
        // A failed ASSERT leaves only this helper and not the calling test, which goes on and then
        // fails on its own value checks.
        ASSERT_TRUE(manager->commandManager().canUndo());
        (void)manager->commandManager().undo();
        settle();
    }

    Scene scene;
    Model model;
    Material solid;
};
} // namespace

TEST_F(MaterialPaneUndoTest, TheAppearancePaneOfAModelShowsTheOldColourAfterUndo)
{
    // The pane is opened on the model while the commands change its material, so it has to notice
    // changes to an object other than its own target.
    SolidMaterialEditor pane(manager->getQTObject(model.uuid()), nullptr);
    pane.show();
    ASSERT_EQ(pane.currentMaterial(), solid);
    UVChannelEditWidget* const diffuse = pane.channelWidgets()[0];
    auto* const shown = ExpectChild<ColorChooserButton>(*diffuse, "color_chooser_button");
    ASSERT_EQ(shown->color.get(), RGBColor(200, 0, 0));

    // Goes through the colour dialog as a user's choice would, so the pane itself posts the
    // command.
    ExpectChild<QCustomColorDialog>(*diffuse, "color_widget")->dialog()->setCurrentColor(QColor(0, 0, 180));
    runAndSettle();
    // The material is checked before the button. A failure here points to the command, while one
    // on the next line points to the pane's refresh.
    ASSERT_EQ(solid.getUVColor(UVType::DIFFUSE), RGBColor(0, 0, 180));
    EXPECT_EQ(shown->color.get(), RGBColor(0, 0, 180));

    undo();
    ASSERT_EQ(solid.getUVColor(UVType::DIFFUSE), RGBColor(200, 0, 0));
    EXPECT_EQ(shown->color.get(), RGBColor(200, 0, 0));
    SavePaneShot(pane, "appearance_pane_after_undo.png");
}

TEST_F(MaterialPaneUndoTest, TheOutlinePaneOfAModelShowsTheOldTransparencyAfterUndo)
{
    LineworkMaterialEditor pane(manager->getQTObject(model.uuid()), nullptr);
    pane.show();
    // The model has no outline material of its own, so the pane falls back to the solid one.
    ASSERT_EQ(pane.outlineMaterial(), solid);
    auto* const box = ExpectChild<QDoubleSpinBox>(pane, "transparancy_box");
    // The box shows percent: an opacity of 0.25 reads 25, and typing 60 below gives 0.6.
    ASSERT_DOUBLE_EQ(box->value(), 25.0);

    box->setFocus();
    // Selecting the text first makes the typed digits replace it; otherwise they would be added to
    // the 25 already there.
    box->selectAll();
    QTest::keyClicks(box, "60");
    QTest::keyClick(box, Qt::Key_Return);
    // Losing the focus also ends an edit in a Qt spin box, so it happens here and not during the
    // undo.
    box->clearFocus();
    runAndSettle();
    ASSERT_FLOAT_EQ(solid.getProperty<float>(Material::PropertyCell(Material::OPACITY)), 0.6f);

    undo();
    ASSERT_FLOAT_EQ(solid.getProperty<float>(Material::PropertyCell(Material::OPACITY)), 0.25f);
    EXPECT_DOUBLE_EQ(box->value(), 25.0);
}
