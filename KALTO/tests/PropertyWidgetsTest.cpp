// The string property field, the material sliders, the orientation pane and the properties button, driven
// with keys and clicks on a small scene whose manager records the commands and property requests.
#include "Base/Settings/ResourceListener.h"
#include "Base/Text/Translator.h"
#include "KALTO/Properties/DesignObjectOrientation.h"
#include "KALTO/Properties/DesignObjectStringWidget.h"
#include "KALTO/Properties/MaterialPropertySlider.h"
#include "KALTO/Properties/PropertiesButton.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/TargetTestSupport.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Properties/ModelProperty.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{
// The length is passed along with the pointer, so a zero byte inside the text would not cut the
// copy short.
std::string WidgetText(String const& text)
{
    return std::string(text.c_str(), text.size());
}

std::string WidgetText(QString const& text)
{
    return text.toStdString();
}

/// Keeps "kind:params" of every command run or posted (and the posted targets), then lets the manager do
/// its work; keeps property requests instead of opening dialogs.
class PropertyRecordingManager : public QTModelManager
{
  public:
    // The text is taken before the base class runs the command, so nothing the run does to the
    // command can alter the record.
    void runCommand(DynamicPointer<DesignCommand> const& command) override
    {
        ran.push_back(Describe(command));
        QTModelManager::runCommand(command);
    }
    void postCommand(DynamicPointer<DesignCommand> const& command) override
    {
        posted.push_back(Describe(command));
        // Pushed in step with `posted`, so the same index in both lists belongs to the same
        // command.
        posted_targets.push_back(command->target_ids);
        QTModelManager::postCommand(command);
    }
    // The base class is not called here, so no dialog can open and block a test; the id is enough
    // to tell which object was asked for.
    void ShowProperties(ShowPropertiesSettings const& settings) override { shown.push_back(settings.id); }
    void addMaterial(Material const& material) override
    {
        // Another thread can read the scene only when the caller holds no write lock.
        bool readable = false;
        // The caller waits in join() and keeps whatever lock it holds, so the attempt must give up
        // at once; a read lock that waited for the caller would never be granted. The join also
        // makes `readable` final before it is used.
        std::thread([&]() { readable = tryReadLock(0).isLocked(); }).join();
        added_materials_under_write_lock.push_back(!readable);
        QTModelManager::addMaterial(material);
    }

    // Joins kind and parameters with a colon, so kind 4 with the parameters "opacity|0.5" becomes
    // "4:opacity|0.5". A command of another class, or an empty pointer, gives "?".
    static std::string Describe(DynamicPointer<DesignCommand> const& command)
    {
        auto const* managed = dynamic_cast<ManagedDesignCommand const*>(command.get());
        return managed == nullptr ? std::string("?")
                                  : std::to_string(managed->kind()) + ":" + WidgetText(managed->params());
    }

    std::vector<std::string> ran;
    std::vector<std::string> posted;
    std::vector<Buffer<UUID>> posted_targets;
    std::vector<UUID> shown;
    std::vector<bool> added_materials_under_write_lock;
};

/// Gives the widget the keyboard focus in its shown, active window.
bool FocusPropertyWidget(QWidget* widget)
{
    widget->window()->show();
    QApplication::setActiveWindow(widget->window());
    widget->setFocus();
    return QTest::qWaitFor([widget]() { return widget->hasFocus(); }, 2000);
}

/// Replaces the field's text as a user would and ends the edit with Return.
void TypeIntoPropertyField(QLineEdit* field, QString const& text)
{
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

double MaterialOpacity(Material const& material)
{
    return material.getProperty<double>(Material::PropertyCell(Material::OPACITY));
}

// The widget first takes the size its layout asks for, so that the picture holds all of its
// children. A picture that can't be saved fails the test but does not end it.
void SavePropertyWidgetShot(QWidget& widget, char const* name)
{
    widget.adjustSize();
    QDir().mkpath(QString(KALTO_SCREENSHOT_DIR));
    // The name is appended to the directory as it stands, so the directory text has to end with a
    // separator for the picture to land inside it.
    EXPECT_TRUE(widget.grab().save(QString(KALTO_SCREENSHOT_DIR) + name));
}

/// Notes, for each change of the resource it listens to, whether another thread was kept from reading the
/// scene at that moment (the changing thread held its write lock).
class SceneLockProbe : public ResourceListener
{
  public:
    // The manager is borrowed and has to outlive the probe.
    explicit SceneLockProbe(QTModelManager* lookup) : m_lookup(lookup) {}
    void onValueChanged() override
    {
        bool readable = false;
        // The attempt is made on a second thread because the question is whether others are shut
        // out, not whether the changing thread itself could read. It must not wait, since the
        // changing thread is held in join() meanwhile.
        std::thread([&]() { readable = m_lookup->tryReadLock(0).isLocked(); }).join();
        write_locked.push_back(!readable);
    }
    // Gets one entry per notification, so its length also tells how many times the resource
    // changed.
    std::vector<bool> write_locked;

  private:
    QTModelManager* m_lookup;
};

/// A scene with a named parent model that has an author, an unnamed child model under it, two models with
/// materials of opacity 0.2 and 0.8, and an image model whose points lie away from its origin.
class PropertyWidgetsTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        // The recording manager has to be in place before any object is added, because the scene,
        // the models and the handles all go through it.
        manager = std::make_unique<PropertyRecordingManager>();
        // The cast holds because the line above has just created this very type. The pointer does
        // not own the manager and is valid as long as `manager` keeps it.
        recorder = static_cast<PropertyRecordingManager*>(manager.get());
        scene = Scene{TranslatedString("Site")};
        manager->addScene(scene, false);
        parent = scene.createChild();
        parent.setProperty(DesignProperty::NAME, "Pit");
        parent.setProperty(DesignProperty::AUTHOR, "Ada");
        manager->addModel(parent);
        child = parent.createChild();
        manager->addModel(child);
        // Each round appends one model and its material, so painted[i] and materials[i] belong
        // together: index 0 has opacity 0.2 and index 1 has 0.8.
        for (float opacity : {0.2f, 0.8f})
        {
            Model model = scene.createChild();
            Material material = model.createChildMaterial(PrimitiveProperty::SOLID, false);
            material.setProperty(Material::PropertyCell(Material::OPACITY), opacity);
            manager->addModel(model);
            manager->addMaterial(material);
            painted.push_back(model);
            materials.push_back(material);
        }
        // The two corners have their midpoint at (12, 22, 1); the centring test expects exactly
        // these numbers negated.
        image = Testing::AddModelWithPoints(*manager, scene, {{10.0, 20.0, 0.0}, {14.0, 24.0, 2.0}});
        image.setProperty(ModelProperty::TYPE_NAME, "image_model");
        settle();
        // The two addMaterial() calls above have left two entries; they are dropped so that a test
        // can compare the whole list with what it caused itself.
        recorder->added_materials_under_write_lock.clear();
    }

    // Looks the object up by its id, so the object must have been added to the manager before.
    DynamicPointer<QTDesignObject> handle(DesignObject const& object) { return manager->getQTObject(object.uuid()); }

    PropertyRecordingManager* recorder = nullptr;
    Scene scene;
    Model parent;
    Model child;
    Model image;
    std::vector<Model> painted;
    std::vector<Material> materials;
};
} // namespace

// --- String property field --------------------------------------------------------------------------------

TEST_F(PropertyWidgetsTest, StringFieldShowsValuesAndPlaceholdersFromTheObjectAndItsParents)
{
    // The window owns the fields created below and is destroyed at the end of the test body, while
    // the fixture's manager still exists.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* name = new DesignObjectStringWidget(&window);
    auto* author = new DesignObjectStringWidget(&window);
    auto* parent_name = new DesignObjectStringWidget(&window);
    auto* material_author = new DesignObjectStringWidget(&window);
    auto* none = new DesignObjectStringWidget(&window);
    for (QWidget* field : {name, author, parent_name, material_author, none})
        layout->addWidget(field);
    EXPECT_TRUE(name->isEnabled()) << "enabled until it first gets a target";

    name->setTarget(DesignProperty::NAME, handle(child));
    author->setTarget(DesignProperty::AUTHOR, handle(child));
    parent_name->setTarget(DesignProperty::NAME, handle(parent));
    material_author->setTarget(DesignProperty::AUTHOR, handle(materials[0]));
    none->setTarget(DesignProperty::NONE, handle(child));

    // The child has no name of its own, so the text stays empty and the display name appears as a
    // placeholder, where it can't be mistaken for a stored value.
    EXPECT_EQ(WidgetText(name->text()), "");
    EXPECT_EQ(WidgetText(name->placeholderText()), WidgetText(child.displayName()));
    // The author is inherited: the child has none, its parent has "Ada", and the inherited value
    // is again shown as a placeholder and not as text.
    EXPECT_EQ(WidgetText(author->text()), "");
    EXPECT_EQ(WidgetText(author->placeholderText()), "Ada");
    // A value the object holds itself is the field's text, and the placeholder falls back to the
    // label of the property.
    EXPECT_EQ(WidgetText(parent_name->text()), "Pit");
    EXPECT_EQ(WidgetText(parent_name->placeholderText()), "Name");
    // A material has no parents to inherit an author from.
    EXPECT_EQ(WidgetText(material_author->placeholderText()), "Author");
    EXPECT_EQ(WidgetText(none->text()), "");
    EXPECT_EQ(WidgetText(none->placeholderText()), "");
    SavePropertyWidgetShot(window, "string_property_widget.png");

    // The same target again refreshes nothing: a value written behind the field's back stays unseen.
    child.setProperty(DesignProperty::NAME, "Quiet");
    name->setTarget(handle(child));
    EXPECT_EQ(WidgetText(name->text()), "");
}

TEST_F(PropertyWidgetsTest, StringFieldRunsACommandOnlyForAChangedPropertyButAlwaysForMetadata)
{
    DesignObjectStringWidget name;
    name.setTarget(DesignProperty::NAME, handle(child));
    TypeIntoPropertyField(&name, "a|b");
    // The value contains the same bar that separates it from the property name. Only the first bar
    // may split the parameters: "name|a|b" has to be read as "name" and "a|b", which the stored
    // name below confirms.
    ASSERT_EQ(recorder->ran, std::vector<std::string>{"7:name|a|b"});
    EXPECT_EQ(WidgetText(child.getProperty<String>(DesignProperty::NAME)), "a|b");
    settle();
    EXPECT_EQ(WidgetText(name.text()), "a|b");

    // Return on the unchanged text, and an edit that comes back to it, run nothing.
    QTest::keyClick(&name, Qt::Key_Return);
    QTest::keyClicks(&name, "x");
    QTest::keyClick(&name, Qt::Key_Backspace);
    QTest::keyClick(&name, Qt::Key_Return);
    // Still the one command from the first edit: the text is compared with the stored value when
    // the edit ends, not key by key.
    EXPECT_EQ(recorder->ran.size(), 1u);

    // Leaving the field with Tab after such an edit runs nothing either.
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* tabbed = new DesignObjectStringWidget(&window);
    // Besides its own checks below, this second field gives Tab a place to go; the focus has to
    // leave `tabbed` for its edit to end.
    auto* metadata = new DesignObjectStringWidget(&window);
    layout->addWidget(tabbed);
    layout->addWidget(metadata);
    tabbed->setTarget(DesignProperty::NAME, handle(parent));
    ASSERT_TRUE(FocusPropertyWidget(tabbed));
    QTest::keyClicks(tabbed, "x");
    QTest::keyClick(tabbed, Qt::Key_Backspace);
    QTest::keyClick(tabbed, Qt::Key_Tab);
    EXPECT_FALSE(tabbed->hasFocus());
    EXPECT_EQ(recorder->ran.size(), 1u);

    // A metadata entry is written every time an edit ends.
    metadata->setTarget(handle(child));
    metadata->setupForMetadata("bench_code");
    EXPECT_EQ(WidgetText(metadata->placeholderText()), "Bench Code");
    TypeIntoPropertyField(metadata, "B7");
    // Nothing was typed since the last Return, yet this one writes again. With the name command
    // from the start that makes three, and the last two are equal.
    QTest::keyClick(metadata, Qt::Key_Return);
    ASSERT_EQ(recorder->ran.size(), 3u);
    EXPECT_EQ(recorder->ran[1], recorder->ran[2]);
    EXPECT_EQ(WidgetText(child.metaData("bench_code").value()), "B7");
    settle();
    EXPECT_EQ(WidgetText(metadata->text()), "B7");
}

TEST_F(PropertyWidgetsTest, StringFieldKeepsTheUsersTextAndFollowsItsObjectUntilDeleted)
{
    QWidget window;
    auto* name = new DesignObjectStringWidget(&window);
    name->setTarget(DesignProperty::NAME, handle(child));
    ASSERT_TRUE(FocusPropertyWidget(name));
    // No Return follows, so the edit stays open, and the "X" is text that no command has carried
    // to the object.
    QTest::keyClicks(name, "X");

    // The name changes elsewhere while the user types: only the placeholder follows.
    child.setProperty(DesignProperty::NAME, "Gamma");
    // The new time stamp is what announces the change; without it the field would have nothing to
    // react to and the checks below would prove nothing about focus.
    child.updateDesignModifiedTime(Time::SystemTime());
    settle();
    EXPECT_EQ(WidgetText(name->text()), "X");
    // The child now has its own name, so the placeholder changes from the display name to the
    // plain label, while the new name itself is held back from the text.
    EXPECT_EQ(WidgetText(name->placeholderText()), "Name");
    EXPECT_TRUE(recorder->ran.empty());

    // The force flag lets updates through all the same.
    name->take_values_while_focused = true;
    // The name is still "Gamma" and only the stamp is new; this second announcement replaces the
    // unfinished "X" although the field has the focus.
    child.updateDesignModifiedTime(Time::SystemTime());
    settle();
    EXPECT_EQ(WidgetText(name->text()), "Gamma");

    manager->deleteObject(child.uuid());
    settle();
    EXPECT_FALSE(name->isEnabled());
    EXPECT_EQ(WidgetText(name->text()), "");
    EXPECT_TRUE(name->target().isNull());
}

TEST_F(PropertyWidgetsTest, FileFieldRefusesTextThatIsNoPath)
{
    DesignObjectStringWidget file;
    file.setTarget(DesignProperty::FILE, handle(child));
    for (char const* bad : {"/data/a?b.csv", "/data/a|b.csv"})
    {
        SCOPED_TRACE(bad);
        TypeIntoPropertyField(&file, bad);
        // The child has no file stored, so falling back to the stored value after the refusal
        // means an empty field.
        EXPECT_EQ(WidgetText(file.text()), "");
    }
    EXPECT_TRUE(recorder->ran.empty());
    // A valid path typed into the same field shows that the refusals before it left the field
    // usable.
    TypeIntoPropertyField(&file, "/data/ab.csv");
    EXPECT_EQ(recorder->ran, std::vector<std::string>{"7:file|/data/ab.csv"});
}

// --- Material sliders -----------------------------------------------------------------------------------

TEST_F(PropertyWidgetsTest, SlidersTakeTheRangeAndTooltipOfTheirPropertyAndPostNothingWithoutTargets)
{
    OpacitySlider opacity;
    PixelThicknessSlider thickness;
    DepthBiasSlider bias;
    struct Case
    {
        MaterialPropertySlider* slider;
        Material::MaterialProperties property;
        double minimum;
        double maximum;
        char const* tooltip;
    } const cases[] = {
        {&opacity, Material::OPACITY, 0.0, 1.0, ""},
        {&thickness, Material::PIXEL_THICKNESS, 0.1, 10.0, "Sets the thickness in pixels"},
        {&bias, Material::DEPTH_BIAS, -10.0, 10.0,
         "Sets a rendering bias that can allow the object to be drawn on top of another"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.tooltip);
        EXPECT_EQ(c.slider->property(), c.property);
        EXPECT_DOUBLE_EQ(c.slider->minimumValue(), c.minimum);
        EXPECT_DOUBLE_EQ(c.slider->maximumValue(), c.maximum);
        EXPECT_EQ(WidgetText(c.slider->toolTip()), c.tooltip);
        // The keys really move the slider, as the value at its maximum shows, so the empty
        // `posted` list after the loop comes from the missing targets and not from a slider that
        // stood still.
        QTest::keyClick(c.slider, Qt::Key_PageUp);
        QTest::keyClick(c.slider, Qt::Key_End);
        EXPECT_DOUBLE_EQ(c.slider->getValue(), c.maximum);
    }
    EXPECT_TRUE(recorder->posted.empty());

    // A slider whose object was deleted has no targets left and posts nothing either.
    OpacitySlider dropped(handle(painted[0]));
    EXPECT_DOUBLE_EQ(dropped.getValue(), 0.2);
    // The slot is called directly while the model still exists. That nothing is posted afterwards
    // is therefore due to the slider having dropped its targets, not to a failed lookup.
    dropped.onObjectDeletedSlot();
    EXPECT_TRUE(dropped.targetIDs().isEmpty());
    QTest::keyClick(&dropped, Qt::Key_Home);
    EXPECT_TRUE(recorder->posted.empty());
}

TEST_F(PropertyWidgetsTest, OneMoveOfAnOpacitySliderPostsOneCommandForEveryTarget)
{
    OpacitySlider slider;
    slider.setTargets({handle(painted[0]), handle(painted[1])});
    // The target that reported last is shown.
    EXPECT_DOUBLE_EQ(slider.getValue(), 0.8);
    // The range from 0 to 1 is divided into 1000 steps, so a page of 300 steps is 0.3 and one
    // PageDown takes the slider from 0.8 to 0.5.
    slider.setPageStep(300);
    QTest::keyClick(&slider, Qt::Key_PageDown);
    EXPECT_DOUBLE_EQ(slider.getValue(), 0.5);
    ASSERT_EQ(recorder->posted, std::vector<std::string>{"4:opacity|0.5"});
    // This refers into the recorder's list, so it must not be used after another command is
    // posted, which could move the entries.
    Buffer<UUID> const& named = recorder->posted_targets[0];
    ASSERT_EQ(named.size(), 2u);
    // Both ids have to be there, but their order is left open.
    EXPECT_TRUE((named[0] == painted[0].uuid() && named[1] == painted[1].uuid()) ||
                (named[0] == painted[1].uuid() && named[1] == painted[0].uuid()));
    settle();
    // The targets are models, yet the new value ends up in their materials. The command was posted
    // and not run, so its effect is checked after settle().
    EXPECT_DOUBLE_EQ(MaterialOpacity(materials[0]), 0.5);
    EXPECT_DOUBLE_EQ(MaterialOpacity(materials[1]), 0.5);

    // A material target shows its own value.
    PixelThicknessSlider thickness(handle(materials[1]));
    // The value can be off by up to one step, here 9.9 / 1000 = 0.0099. A thickness of 1.0 lies
    // 0.9 / 0.0099 = 90.9 steps above the minimum, so no step hits it exactly; step 91 gives
    // 1.0009.
    EXPECT_NEAR(thickness.getValue(), 1.0, (10.0 - 0.1) / 1000);
}

TEST_F(PropertyWidgetsTest, FocusedSliderIgnoresUpdatesButNotAnExplicitRefresh)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* opacity = new OpacitySlider(handle(painted[0]), &window);
    layout->addWidget(opacity);
    layout->addWidget(new PixelThicknessSlider(handle(painted[1]), &window));
    layout->addWidget(new DepthBiasSlider(handle(materials[1]), &window));
    SavePropertyWidgetShot(window, "material_sliders.png");

    ASSERT_TRUE(FocusPropertyWidget(opacity));
    materials[0].setProperty(Material::PropertyCell(Material::OPACITY), 0.35f);
    // The slider's target is the model, but the opacity lives in the material. Both are stamped,
    // so the unchanged value below is due to the focus and not to a missing announcement.
    painted[0].updateDesignModifiedTime(Time::SystemTime());
    materials[0].updateDesignModifiedTime(Time::SystemTime());
    settle();
    EXPECT_DOUBLE_EQ(opacity->getValue(), 0.2);
    opacity->refreshFromMaterial(materials[0]);
    // As a float, 0.35 is off by about 6e-9, more than the tolerance allows. The check passes
    // because the slider gives back the value of its step, 350 of 1000.
    EXPECT_NEAR(opacity->getValue(), 0.35, 1e-9);
    EXPECT_TRUE(recorder->posted.empty());
}

// --- Orientation pane ----------------------------------------------------------------------------------

TEST_F(PropertyWidgetsTest, OrientationPaneRunsOneTransformPerChangedEditAndNoneForRefreshes)
{
    DesignObjectOrientation pane(handle(image));
    EXPECT_EQ(pane.parentWidget(), nullptr);
    auto* heading = pane.rotationField(0);
    ASSERT_NE(heading, nullptr);

    TypeIntoPropertyField(heading, "30");
    ASSERT_EQ(recorder->ran.size(), 1u);
    // Only the kind is compared; what the parameters did is checked on the object's matrix
    // instead.
    EXPECT_EQ(recorder->ran[0].substr(0, 3), "20:");
    // A turn by 30 degrees puts cos(30°), about 0.866, into the first entry of the matrix, so the
    // field takes degrees.
    EXPECT_NEAR(image.getTransform()(0, 0), std::cos(30.0 * M_PI / 180.0), 1e-9);

    // The same value again, and a field emptied by the user, run nothing.
    TypeIntoPropertyField(heading, "30");
    // An emptied field must not count as zero, or this would turn the model back and run a second
    // command.
    TypeIntoPropertyField(heading, "");
    EXPECT_EQ(recorder->ran.size(), 1u);

    // A change from elsewhere is shown without a command.
    Matrix<double, 4, 4> moved = Matrix<double, 4, 4>::Identity();
    moved(0, 3) = 5.0;
    image.updateTransform(moved, nullptr);
    settle();
    // The offset is read from the last column of the matrix. The rest is the identity, so the
    // heading goes from 30 back to 0.
    EXPECT_DOUBLE_EQ(pane.offset.get()[0], 5.0);
    EXPECT_DOUBLE_EQ(pane.rotation.get()[0], 0.0);
    EXPECT_EQ(recorder->ran.size(), 1u);

    // A transform that is no number in one entry leaves the pane without a usable scale: an edit then
    // gives a matrix that is not finite, which runs nothing, and the object's transform is shown again.
    Matrix<double, 4, 4> broken = moved;
    // Only this entry is spoiled; the offset of 5 in the last column stays intact and can still be
    // checked afterwards.
    broken(0, 0) = std::numeric_limits<double>::quiet_NaN();
    image.updateTransform(broken, nullptr);
    settle();
    TypeIntoPropertyField(heading, "45");
    EXPECT_EQ(recorder->ran.size(), 1u);
    EXPECT_TRUE(std::isnan(image.getTransform()(0, 0)));
    EXPECT_DOUBLE_EQ(image.getTransform()(0, 3), 5.0);
    EXPECT_DOUBLE_EQ(pane.offset.get()[0], 5.0);
    // Had the typed 45 stayed, this would be finite. A value that is no number shows that the pane
    // was filled again from the object's matrix.
    EXPECT_FALSE(std::isfinite(pane.rotation.get()[0]));
}

TEST_F(PropertyWidgetsTest, CenterButtonCentresTheModelAndShowsItsTransform)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new DesignObjectOrientation(handle(image), &window);
    layout->addWidget(pane);
    ASSERT_NE(pane->centerButton(), nullptr);
    EXPECT_EQ(WidgetText(pane->centerButton()->title().translation()), "Center");
    // indexOf() gives -1 for a widget that is not in the layout, so this checks that the button
    // sits in the row of the offset fields.
    EXPECT_GE(pane->offsetLayout()->indexOf(pane->centerButton()), 0);
    SavePropertyWidgetShot(window, "orientation_pane.png");

    SceneLockProbe probe(manager.get());
    pane->offset.addListener(&probe, true);
    QTest::mouseClick(pane->centerButton(), Qt::LeftButton);
    // Exactly one entry is expected, so the new offset has to arrive as a single change and not as
    // one for each axis.
    EXPECT_EQ(probe.write_locked, std::vector<bool>{true}) << "the new transform is shown under the write lock";
    Matrix<double, 4, 4> const transform = image.getTransform();
    // The model is moved by the negated midpoint of its points: (10 + 14) / 2 = 12, (20 + 24) / 2
    // = 22 and (0 + 2) / 2 = 1.
    EXPECT_DOUBLE_EQ(transform(0, 3), -12.0);
    EXPECT_DOUBLE_EQ(transform(1, 3), -22.0);
    EXPECT_DOUBLE_EQ(transform(2, 3), -1.0);
    // There is no settle() before this check, so the pane must already show the result when the
    // click returns.
    EXPECT_DOUBLE_EQ(pane->offset.get()[0], -12.0);
    EXPECT_DOUBLE_EQ(pane->offset.get()[1], -22.0);
    // Centring changes the transform without going through runCommand(), unlike an edit in one of
    // the fields.
    EXPECT_TRUE(recorder->ran.empty());
}

// --- Properties button ------------------------------------------------------------------------------------

TEST_F(PropertyWidgetsTest, PropertiesButtonShowsItsModeAndFollowsItsTarget)
{
    PropertiesButton empty(nullptr);
    EXPECT_FALSE(empty.isEnabled());
    EXPECT_EQ(WidgetText(empty.title().translation()), "Properties");
    EXPECT_EQ(WidgetText(empty.iconName()), "edit_options");
    EXPECT_EQ(WidgetText(empty.toolTip()), "");

    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    // Modes 1 and 2 share title and icon, mode 3 changes the title alone, and 7, which is not in
    // the button's table, falls back to the look of mode 0.
    struct Case
    {
        std::uint32_t mode;
        char const* title;
        char const* icon;
    } const cases[] = {
        {0, "Properties", "edit_options"},
        {1, "Material Properties", "material_settings"},
        {2, "Material Properties", "material_settings"},
        {3, "Model Properties", "edit_options"},
        {7, "Properties", "edit_options"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.mode);
        auto* button = new PropertiesButton(handle(parent), &window);
        button->setPropertyMode(PropertiesButton::PropertyMode(c.mode));
        button->setButtonState(Button::e_text_beside_icon_framed);
        layout->addWidget(button);
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->propertyMode(), c.mode);
        EXPECT_EQ(WidgetText(button->title().translation()), c.title);
        EXPECT_EQ(WidgetText(button->iconName()), c.icon);
        // The tooltip is built from the title and the target's name, for example "Edit Model
        // Properties for Pit" for mode 3.
        EXPECT_EQ(WidgetText(button->toolTip()), std::string("Edit ") + c.title + " for Pit");
    }
    SavePropertyWidgetShot(window, "properties_button_modes.png");

    PropertiesButton button(handle(child), nullptr);
    manager->deleteObject(child.uuid());
    // The button learns of the deletion through the manager, so the checks wait for settle() as in
    // the test of the string field.
    settle();
    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(button.target().isNull());
    EXPECT_EQ(WidgetText(button.toolTip()), "");
}

TEST_F(PropertyWidgetsTest, PropertiesButtonOpensTheObjectOrItsMaterialMakingAMissingOne)
{
    PropertiesButton model_button(handle(parent), nullptr);
    model_button.setPropertyMode(PropertiesButton::e_model_properties);
    QTest::mouseClick(&model_button, Qt::LeftButton);
    ASSERT_EQ(recorder->shown.size(), 1u);
    EXPECT_EQ(recorder->shown[0], parent.uuid());

    // Mode 1 on a material opens the material itself; on a model with a material, that material.
    PropertiesButton material_button(handle(materials[0]), nullptr);
    material_button.setPropertyMode(PropertiesButton::e_solid_material);
    QTest::mouseClick(&material_button, Qt::LeftButton);
    PropertiesButton painted_button(handle(painted[1]), nullptr);
    painted_button.setPropertyMode(PropertiesButton::e_solid_material);
    QTest::mouseClick(&painted_button, Qt::LeftButton);
    ASSERT_EQ(recorder->shown.size(), 3u);
    // The order of the ids follows the clicks: first the material that was itself the target, then
    // the material found through its model.
    EXPECT_EQ(recorder->shown[1], materials[0].uuid());
    EXPECT_EQ(recorder->shown[2], materials[1].uuid());

    // A model without a material gets one, set up, announced and stamped, and its properties open.
    Time const before = child.getModifiedTime();
    PropertiesButton child_button(handle(child), nullptr);
    child_button.setPropertyMode(PropertiesButton::e_solid_material);
    QTest::mouseClick(&child_button, Qt::LeftButton);
    Material const made = child.getRootMaterial(PrimitiveProperty::SOLID);
    ASSERT_TRUE(made.isValid());
    EXPECT_TRUE(manager->hasMaterialID(made.uuid()));
    EXPECT_EQ(made.getShadingModel(), Material::ShadingModel::GOURAUD);
    // One entry means the material was added once, and true means that the button held the scene's
    // write lock while adding it.
    EXPECT_EQ(recorder->added_materials_under_write_lock, std::vector<bool>{true});
    EXPECT_GT(child.getModifiedTime(), before);
    ASSERT_EQ(recorder->shown.size(), 4u);
    EXPECT_EQ(recorder->shown[3], made.uuid());
    // The next click opens the same material.
    QTest::mouseClick(&child_button, Qt::LeftButton);
    ASSERT_EQ(recorder->shown.size(), 5u);
    // The id is the one from the first click, so a material that was made once is found again and
    // not made anew.
    EXPECT_EQ(recorder->shown[4], made.uuid());

    // A mode outside the table does nothing.
    child_button.setPropertyMode(PropertiesButton::PropertyMode(7));
    QTest::mouseClick(&child_button, Qt::LeftButton);
    // The child has a solid material by now, so the count stays at five because of the mode and
    // not because there was nothing to open.
    EXPECT_EQ(recorder->shown.size(), 5u);
}
