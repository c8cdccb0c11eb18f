// The workflow table, the action editor and the triggers panel, offscreen, over a project of the model
// manager; runs go through the engine on its worker threads.
#include "Base/Colors/ColorOptions.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Logging/LogManager.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "DevicePanels/Terminal/TerminalDialog.h"
#include "KALTO/Library/ModelChooserCombo.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectStringWidget.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/engine/BuildRunRegistry.h"
#include "Modules/KALTOBuildTools/tests/BuildRunTestSupport.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"
#include "Modules/KALTOBuildTools/tests/SkeletonTestSupport.h"
#include "Modules/KALTOBuildTools/tests/module/ModuleTestApplication.h"
#include "Modules/KALTOBuildTools/tests/module/ModuleTestSupport.h"
#include "Modules/KALTOBuildTools/ui/BuildActionItemsWidget.h"
#include "Modules/KALTOBuildTools/ui/BuildActionWidget.h"
#include "Modules/KALTOBuildTools/ui/BuildWorkflowTable.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Editors/GenericOptionsGroup.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Inputs/QCustomTextEdit.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Startup/KALTOApplication.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "ui_BuildActionItemsUI.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QIcon>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>
#include <cmath>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// A model manager that keeps every request to show properties.
class PropertiesRecordingManager : public QTModelManager
{
  public:
    // Stands in for the base's method so that a test can look at the whole request, popup
    // placement and labels included, and not just at the signal that announces it.
    void ShowProperties(ShowPropertiesSettings const& settings) override
    {
        // A copy is kept before the base handles the request, so the settings stay readable after
        // the caller's object is gone. The entries are in call order, and a test reads the first
        // as requests[0].
        requests.push_back(settings);
        QTModelManager::ShowProperties(settings);
    }
    std::vector<ShowPropertiesSettings> requests;
};

/// A project with one workflow known to a model manager whose ticks the test drives.
class WorkflowEditorTest : public ::testing::Test
{
  protected:
    // Builds the smallest project the editor needs: a scene with one child whose kind is workflow.
    // The kind is set before the scene goes to the manager, so the first tick already meets a
    // finished workflow and not a plain object.
    void SetUp() override
    {
        // The application comes first, because Qt widgets cannot be made without one and the tests
        // build theirs right after SetUp.
        EnsureModuleTestApplication();
        // Pages and buttons take their places at once, so that pictures show them in place.
        manager = std::make_unique<PropertiesRecordingManager>();
        project = Scene(TranslatedString("Project"));
        workflow = project.createChild();
        BuildActionDefinition(workflow).setAction(BuildAction::workflow);
        manager->addScene(project, false);
        tick();
    }
    // The order matters: runs work with the manager's lock and may write to its logs, so they are
    // cancelled and waited for before the manager is destroyed. The tick in between lets the
    // manager take up what the ended runs changed.
    void TearDown() override
    {
        BuildRunRegistry::cancelAll();
        BuildRunRegistry::waitAll(TimeSpan(20.0));
        tick();
        manager.reset();
        QApplication::processEvents();
    }
    void tick() { TickManager(*manager); }
    /// Ticks until the condition holds or the time is up.
    bool waitFor(std::function<bool()> const& condition, int milliseconds = 20000)
    {
        // The manager has no ticks of its own here, so a plain sleep would leave the widgets at
        // their old state. The default limit is 20 seconds; tests wrap the call in ASSERT_TRUE or
        // EXPECT_TRUE, so running out of time shows as a failure.
        return TickManagerUntil(*manager, condition, milliseconds);
    }
    /// A new action of the kind under the workflow, announced.
    Model addAction(BuildAction kind, std::initializer_list<std::pair<char const*, std::string>> values = {})
    {
        // The tick afterwards lets the manager and widgets already open take in the new action, so
        // callers can ask for its handle or its row at once.
        Model const model = AddBuildAction(*manager, workflow, kind, values);
        tick();
        return model;
    }
    // Widgets are built on the manager's object for a model, not on the model itself, so the model
    // has to be known to the manager first.
    DynamicPointer<QTDesignObject> handle(Model const& model) { return manager->getQTObject(model.uuid()); }
    /// The UUIDs of the table's rows, top to bottom.
    static Buffer<UUID> Rows(BuildWorkflowTable const& table)
    {
        // Reads the rows through the view's model, that is, in the order and with the filtering
        // the user sees, and maps each one back through the proxy, because the UUIDs are looked up
        // by source index.
        Buffer<UUID> ids;
        QAbstractItemModel* const model = table.view()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            ids.add(table.tableModel()->getUUID(table.proxy()->mapToSource(model->index(row, 0))));
        return ids;
    }
    static std::string Title(Button const* button) { return button->title().translation().c_str(); }
    bool running(Model const& model)
    {
        // The run flag is written from a worker thread while the test thread reads it, hence the
        // read lock for the length of the query.
        RLock const lock = manager->readLock();
        return BuildActionDefinition(model).isRunning();
    }
    /// The run started from the editor has ended and the editor shows it: the run's thread is gone (a run
    /// not yet marked running would read as ended otherwise), the run flag is clear and the button reads "Finish".
    bool runShownEnded(BuildActionWidget const& editor, Model const& model)
    {
        // A wait of zero seconds makes this a poll, so it can be repeated inside waitFor while
        // ticks go on. The wait names no action, so it asks about the registry's runs as a whole;
        // the checks after it are about this model and this editor.
        return BuildRunRegistry::waitAll(TimeSpan(0.0)) && !running(model) && Title(editor.runButton()) == "Finish";
    }

    // Members are made in this order and destroyed in reverse, so the sandbox is there before the
    // manager is created in SetUp and goes away after the other members.
    BuildToolsSandbox sandbox{BuildToolsSandbox::Setup{}};
    std::unique_ptr<PropertiesRecordingManager> manager;
    Scene project;
    Model workflow;

  private:
    // Held for its lifetime alone: it is made before SetUp runs and lasts until after TearDown, so
    // it covers each widget a test opens.
    StillWindows m_still;
};

/// Clicks the tree node labelled so; with add, a Ctrl click adds it to the selection.
bool SelectKind(QTreeWidget& tree, QString const& label, bool add = false)
{
    // The search is recursive because the kinds sit one level down, under their category nodes.
    // With an exact match "Run" does not find longer labels that merely contain it.
    QList<QTreeWidgetItem*> const found = tree.findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
        return false;
    // Scrolled into view first: the rectangle of an item outside the viewport would send the click
    // to a place where the tree does not receive it.
    tree.scrollToItem(found.first());
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, add ? Qt::ControlModifier : Qt::KeyboardModifiers(),
                      tree.visualItemRect(found.first()).center());
    // Tells whether the click really selected the node. A Ctrl click toggles, so with add set on a
    // node that is already selected the answer would be false.
    return found.first()->isSelected();
}

/// Columns of the workflow table, in the order it adds them.
constexpr int WorkflowNameColumn = 1;
constexpr int WorkflowStatusColumn = 3;
// Cell that acts as the row's up arrow when clicked. These numbers have to follow the table if its
// columns are ever reordered, or the helpers below read and click the wrong cells.
constexpr int WorkflowUpColumn = 5;

/// The table's cell of the object's row in the column; invalid when the object is not listed.
QModelIndex WorkflowCell(BuildWorkflowTable const& table, UUID const& id, int column)
{
    // The index returned belongs to the view's model, not to the source model, so it can go
    // straight to scrollTo and visualRect. Look it up again after a tick or a move, because rows
    // may have changed place.
    QAbstractItemModel* const model = table.view()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (table.tableModel()->getUUID(table.proxy()->mapToSource(model->index(row, 0))) == id)
            return model->index(row, column);
    return {};
}

/// Clicks the table's cell of the object's row in the column.
void ClickWorkflowCell(BuildWorkflowTable& table, UUID const& id, int column)
{
    QModelIndex const cell = WorkflowCell(table, id, column);
    // A failed ASSERT leaves just this helper, not the test that called it; the test goes on with
    // the failure recorded and no click made.
    ASSERT_TRUE(cell.isValid());
    table.view()->scrollTo(cell);
    QTest::mouseClick(table.view()->viewport(), Qt::LeftButton, {}, table.view()->visualRect(cell).center());
}

/// The row's Status cell shows no icon (the action is pending) or one in the colour.
bool WorkflowStatusPending(BuildWorkflowTable const& table, UUID const& id)
{
    // The validity check keeps a missing row from passing as pending: both would give a null icon,
    // but an object that is not listed must answer false.
    QModelIndex const cell = WorkflowCell(table, id, WorkflowStatusColumn);
    return cell.isValid() && cell.data(Qt::DecorationRole).value<QIcon>().isNull();
}
bool WorkflowStatusShows(BuildWorkflowTable const& table, UUID const& id, RGBColor const& colour)
{
    // For an object that is not listed the cell is invalid and its data an empty variant, so the
    // colour check is handed no icon at all.
    return IconShowsColour(WorkflowCell(table, id, WorkflowStatusColumn).data(Qt::DecorationRole), colour);
}

/// Saves a picture of the widget into the build's screenshot folder.
void SaveEditorScreenshot(QWidget& widget, char const* name)
{
    // Outstanding layout and paint events are handled first, so the picture shows the widget's
    // current state.
    QApplication::processEvents();
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    // The name is appended directly, so the folder macro has to end in a slash. The result of
    // saving is not checked; the pictures are for looking at and no test depends on them.
    widget.grab().save(QString(KALTO_SCREENSHOT_DIR) + name);
}

/// Types the text into the field and ends the edit.
void TypeInto(QLineEdit* field, QString const& text)
{
    // Takes the null that ParameterField gives for an unknown key: the failure is recorded and the
    // typing skipped, while the calling test continues.
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // Old text is selected and deleted first, so the field ends up with exactly the given text
    // instead of an addition to it, for example "2.5" and not "02.5" in a field that showed "0".
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    // Return ends the edit as a user would. Setting the text from code would change the display
    // without the key events that lead the editor to store the value.
    QTest::keyClick(field, Qt::Key_Return);
}

QLineEdit* ParameterField(BuildActionWidget const& editor, char const* key)
{
    // Fields are found by object name, which is the parameter's key. The result is null when no
    // such child exists or when the parameter is edited by something other than a line edit.
    return editor.parameterPage()->findChild<QLineEdit*>(QString::fromLatin1(key));
}
/// Whether the status icon reads as the colour on the ground: most of its drawn pixels have the colour's hue at
/// no less than the colour's own strength, and they stand out from the ground (contrast of at least 2.5).
bool StatusIconReads(QVariant const& decoration, QColor const& colour, QColor const& ground)
{
    QIcon const icon = decoration.value<QIcon>();
    if (icon.isNull())
        return false;
    QImage const image = icon.pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
    // Relative luminance as used for contrast on screens: each sRGB channel is made linear and
    // then weighted, green most and blue least. White gives 1 and black 0.
    auto luminance = [](QColor const& c)
    {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // Brightness is measured as the plain sum of the channels and hue as each channel's share of
    // that sum, so a lighter or darker pixel of the same hue can be recognised.
    int const wanted_sum = colour.red() + colour.green() + colour.blue();
    int drawn = 0;
    int hued = 0;
    double light = 0.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
        {
            QColor const pixel = QColor::fromRgba(image.pixel(x, y));
            // Pixels that are mostly transparent or on a soft edge are left out, since their
            // stored colour is not what the eye sees on the ground.
            if (pixel.alpha() <= 200)
                continue;
            ++drawn;
            light += luminance(pixel);
            int const sum = pixel.red() + pixel.green() + pixel.blue();
            // Too dark a pixel counts as drawn but not as hued. For a colour of (200, 100, 0) the
            // sum is 300 and the limit 210, so (100, 50, 0) fails with 150 although its hue is the
            // same. The test for zero also keeps the shares below from dividing by zero.
            if (sum == 0 || sum < 0.7 * wanted_sum)
                continue;
            auto share = [](int part, int whole) { return double(part) / double(whole); };
            // Each channel's share may differ by less than 0.06. For (200, 100, 0) the shares are
            // 0.667, 0.333 and 0; a pixel (220, 120, 20) has 0.611, 0.333 and 0.056, so its
            // largest difference is 0.056 and it counts.
            if (std::abs(share(pixel.red(), sum) - share(colour.red(), wanted_sum)) < 0.06 &&
                std::abs(share(pixel.green(), sum) - share(colour.green(), wanted_sum)) < 0.06 &&
                std::abs(share(pixel.blue(), sum) - share(colour.blue(), wanted_sum)) < 0.06)
                ++hued;
        }
    // At least three fifths of the drawn pixels must have the hue, worked out in whole numbers: of
    // 100 drawn, 59 give 295 against 300 and fail, 60 pass. An icon with nothing drawn fails here
    // too, which keeps the mean below from dividing by zero.
    if (drawn == 0 || hued * 5 < drawn * 3)
        return false;
    // The mean is taken over all drawn pixels, hued or not, so an outline or a symbol inside the
    // icon also moves the contrast.
    double const a = light / drawn;
    double const b = luminance(ground);
    // Taking the larger over the smaller makes the test work for light and dark grounds alike. On
    // white the mean luminance may be at most 1.05 / 2.5 - 0.05 = 0.37; on black it must reach
    // 0.05 * 2.5 - 0.05 = 0.075.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05) >= 2.5;
}

} // namespace

TEST_F(WorkflowEditorTest, TableMovesOnlyWithinTheActionsAndStampsWhatMoved)
{
    Model const a = addAction(BuildAction::log_message);
    Model const b = addAction(BuildAction::log_message);
    Model const c = addAction(BuildAction::log_message);
    // Child indexes count from 1 here: the three actions hold 1, 2 and 3, and the checks after the
    // move rely on that.
    ASSERT_EQ(workflow.getChildIndex(a), 1u);
    BuildWorkflowTable table;
    table.setWorkflow(handle(workflow));
    table.show();
    tick();
    ASSERT_EQ(Rows(table), (Buffer<UUID>{a.uuid(), b.uuid(), c.uuid()}));

    // The stamps are taken before the refused moves, so that a move which changes nothing but
    // still marks the objects as modified would be noticed.
    Time const old_workflow = workflow.getProperty<Time>(DesignProperty::MODIFIED_TIME);
    Time const old_c = c.getProperty<Time>(DesignProperty::MODIFIED_TIME);
    // Refused are the first action going up, the last going down and an id that names no object.
    // Each must answer false and leave order and stamps alone.
    EXPECT_FALSE(table.moveUp(a.uuid()));
    EXPECT_FALSE(table.moveDown(c.uuid()));
    EXPECT_FALSE(table.moveUp(UUID()));
    EXPECT_EQ(workflow.getProperty<Time>(DesignProperty::MODIFIED_TIME), old_workflow);
    EXPECT_EQ(c.getProperty<Time>(DesignProperty::MODIFIED_TIME), old_c);
    EXPECT_EQ(workflow.getChildIndex(a), 1u);

    // The clock is put five seconds ahead for the move, so a new stamp is bound to differ from the
    // old one even when the whole test takes less time than the clock can tell apart. It is put
    // back right after.
    Time::SetSystemTime(Time::SystemTime() + TimeSpan(5.0));
    EXPECT_TRUE(table.moveUp(c.uuid()));
    Time::SetSystemTime(Time());
    // The moved action goes from 3 to 2 and its neighbour slides from 2 to 3. Both the workflow
    // and the moved action are then expected to carry a new stamp.
    EXPECT_EQ(workflow.getChildIndex(c), 2u);
    EXPECT_EQ(workflow.getChildIndex(b), 3u);
    EXPECT_NE(workflow.getProperty<Time>(DesignProperty::MODIFIED_TIME), old_workflow);
    EXPECT_NE(c.getProperty<Time>(DesignProperty::MODIFIED_TIME), old_c);
    // The model has the new order at once, while the rows are compared after a tick has passed the
    // change on to the table.
    tick();
    EXPECT_EQ(Rows(table), (Buffer<UUID>{a.uuid(), c.uuid(), b.uuid()}));
}

TEST_F(WorkflowEditorTest, TableListsOnlyActionsAddedUnderItsWorkflow)
{
    BuildWorkflowTable table;
    // The table gets its workflow before any action exists, so the rows checked below come from
    // objects added later and not from the first filling.
    table.setWorkflow(handle(workflow));
    Model other;
    {
        // Objects are created, given their kind and added under one write lock; the block ends
        // before the tick, so the manager ticks with the lock released.
        WLock const lock = manager->writeLock();
        other = project.createChild();
        BuildActionDefinition(other).setAction(BuildAction::workflow);
        manager->addModel(other);
    }
    tick();
    Model const mine = addAction(BuildAction::zip);
    Model foreign;
    Model plain;
    {
        WLock const lock = manager->writeLock();
        // Two near misses: one has an action kind but sits under another workflow, the other sits
        // under this workflow but is given no action kind. Neither may get a row.
        foreign = other.createChild();
        BuildActionDefinition(foreign).setAction(BuildAction::zip);
        manager->addModel(foreign);
        plain = workflow.createChild();
        manager->addModel(plain);
    }
    tick();
    tick();
    // Besides those two, the second workflow must be absent as well: it has an action kind, but
    // its parent is the project.
    EXPECT_EQ(Rows(table), (Buffer<UUID>{mine.uuid()}));
}

TEST_F(WorkflowEditorTest, StatusIconsShowTheirColourOnLightAndDarkGrounds)
{
    BuildActionWidget editor(handle(workflow));
    editor.resize(900, 500);
    editor.show();
    tick();
    BuildWorkflowTable* const table = editor.workflowTable();
    Model const zip = addAction(BuildAction::zip);
    Model const run = addAction(BuildAction::run);
    RGBColor const valid = ColorOptions::valid_color.get();
    RGBColor const error = ColorOptions::error_color.get();
    {
        WLock const lock = manager->writeLock();
        // The status colours are written directly rather than by running the actions, so the test
        // controls both outcomes. The loop variable is const, so a copy of the handle is changed;
        // it refers to the same model.
        for (auto const& [model, colour] : {std::pair{zip, valid}, std::pair{run, error}})
        {
            Model changed = model;
            changed.setProperty(ModelProperty::STATUS_COLOR, colour);
            changed.updateDesignModifiedTime(Time::SystemTime());
        }
    }
    tick();
    KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle();
    ASSERT_NE(style, nullptr);
    // Style and palette belong to the whole application, so they are remembered here and put back
    // at the end; otherwise the last theme would carry over into later tests. The checks in the
    // loop are EXPECTs, so a failing icon does not skip the restoring.
    KALTOLightingTheme const kept = style->lightingTheme();
    QPalette const kept_palette = QApplication::palette();
    for (KALTOLightingTheme const theme : {e_light_theme, e_dark_theme})
    {
        SCOPED_TRACE(theme == e_dark_theme ? "dark" : "light");
        // The program runs with this style as the application's, whose palette follows the theme.
        style->setLightingTheme(theme);
        QApplication::setPalette(style->themePalette(theme));
        tick();
        // Read after the theme change and the tick, because the contrast has to be judged against
        // the ground the table has now.
        QColor const ground = table->view()->palette().color(QPalette::Base);
        // The lighter form a dark ground asks for keeps the colour's hue.
        auto shown = [theme](RGBColor const& c)
        {
            // On the dark theme the icon is expected in the colour mixed with white, on the light
            // theme in the colour itself. StatusIconReads then compares the pixels with this
            // expected form.
            RGBColor const used = theme == e_dark_theme ? RGBColor::Average(c, RGBColor(255, 255, 255), 0.45f) : c;
            return QColor(used.r, used.g, used.b);
        };
        for (auto const& [model, colour, name] : {std::tuple{zip, valid, "Zip"}, std::tuple{run, error, "Run"}})
        {
            SCOPED_TRACE(name);
            // An object without a row would give an empty variant and so a null icon, which
            // StatusIconReads answers with false; a missing row therefore fails here too.
            EXPECT_TRUE(
                StatusIconReads(WorkflowCell(*table, model.uuid(), WorkflowStatusColumn).data(Qt::DecorationRole),
                                shown(colour), ground));
        }
        SaveEditorScreenshot(editor, theme == e_dark_theme ? "workflow_status_dark.png" : "workflow_status_light.png");
    }
    style->setLightingTheme(kept);
    QApplication::setPalette(kept_palette);
}

TEST_F(WorkflowEditorTest, AddNewWithoutAKindMakesAnActionAndAsksForItsProperties)
{
    BuildWorkflowTable table;
    // The spy is connected before the first click, so it also proves that the call without a
    // manager sends nothing.
    QSignalSpy shown(manager.get(), &QTModelManager::onShowPropertiesRequested);
    table.addNew(table.addButton()); // no manager yet: nothing
    EXPECT_EQ(shown.count(), 0);
    table.setWorkflow(handle(workflow));
    EXPECT_EQ(Title(table.addButton()), "Add New");
    table.addButton()->click();
    ASSERT_EQ(shown.count(), 1);
    // The signal's first argument is the UUID of the object to show, and it is the test's way to
    // reach the action the table has just made.
    Model const created = manager->model(shown.at(0).at(0).value<UUID>());
    ASSERT_TRUE(created.isValid());
    // The dialog of a new object: "Cancel" deletes it, placed at the button.
    ASSERT_EQ(manager->requests.size(), 1u);
    ShowPropertiesSettings const& request = manager->requests[0];
    EXPECT_EQ(request.id, created.uuid());
    EXPECT_TRUE(request.is_new_object);
    EXPECT_TRUE(request.delete_on_cancel);
    EXPECT_EQ(std::string(request.cancel_label.translation().c_str()), "Cancel");
    EXPECT_EQ(request.popup.anchor(), table.addButton());
    EXPECT_EQ(created.getParent().uuid(), workflow.uuid());
    EXPECT_EQ(LabelOf(created), "Action");
    // With no kind chosen the action is still created, under the workflow and with the general
    // label, but its kind stays invalid until the user picks one in the dialog.
    EXPECT_EQ(BuildActionDefinition(created).action(), BuildAction::invalid);
    tick();
    EXPECT_EQ(Rows(table).size(), 1u);
}

TEST_F(WorkflowEditorTest, KindsTreeChoosesTheInsertKind)
{
    BuildActionWidget editor(handle(workflow));
    editor.show();
    tick();
    EXPECT_EQ(editor.pages()->activeWidget(), editor.workflowPage());
    BuildWorkflowTable* const table = editor.workflowTable();
    QTreeWidget& tree = *editor.actionTree();

    EXPECT_TRUE(table->addButton()->isVisible());
    // A category is a node too but stands for no kind, so choosing it clears the insert kind and
    // hides the button instead of leaving the previous kind in place.
    ASSERT_TRUE(SelectKind(tree, "GIT"));
    EXPECT_EQ(table->insertAction(), BuildAction::invalid);
    EXPECT_FALSE(table->addButton()->isVisible());
    QTest::qWait(1);
    ASSERT_TRUE(SelectKind(tree, "Git Clone"));
    // Choosing a kind drives three things on the table at once: the kind to insert, the button's
    // title and its icon. The button also becomes visible again after the category had hidden it.
    EXPECT_EQ(table->insertAction(), BuildAction::git_clone);
    EXPECT_EQ(Title(table->addButton()), "Insert Git Clone");
    EXPECT_EQ(table->addButton()->iconName(), BuildActionDefinition::ActionIcon(BuildAction::git_clone));
    EXPECT_TRUE(table->addButton()->isVisible());

    ASSERT_TRUE(SelectKind(tree, "Zip"));
    ASSERT_TRUE(SelectKind(tree, "Run", true));
    // With several kinds selected the last one in the tree's own list is inserted. The expectation
    // is taken from that list, so it does not depend on the order in which the tree reports the
    // selection.
    Buffer<BuildAction> const kinds = editor.actionTree()->selectedActions();
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(table->insertAction(), kinds[1]);
}

TEST_F(WorkflowEditorTest, KindsLackTheSourceBuildsWithoutTheSourceTree)
{
    BuildActionWidget editor(handle(workflow));
    QTreeWidget& tree = *editor.actionTree();
    for (BuildAction kind : {BuildAction::generate_api, BuildAction::build_shaders})
    {
        // Built from the same translated label the definition supplies, so the search does not
        // depend on an English spelling written out here.
        QString const label = StringStream<QString>::fromString(BuildActionDefinition::ActionLabel(kind).translation());
        EXPECT_TRUE(tree.findItems(label, Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
        String id;
        StringStream<BuildAction>::toString(kind, id);
        // findText answers -1 when no entry has the label: the kind has to be missing from the
        // type combo as well as from the tree.
        EXPECT_EQ(editor.typeCombo()->findText(label), -1);
    }
    // Counter-check: without it an empty tree would pass the searches above.
    EXPECT_FALSE(tree.findItems("Zip", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
}

TEST_F(WorkflowEditorTest, KindChangeShowsItsPageAndSelectsTheName)
{
    Model const action = addAction(BuildAction::zip);
    BuildActionWidget editor(handle(action));
    editor.show();
    // The window is activated because the test ends with a selection in the name field, which goes
    // together with keyboard focus.
    editor.activateWindow();
    tick();
    EXPECT_EQ(editor.pages()->activeWidget(), editor.parameterPage());
    EXPECT_EQ(Title(editor.runButton()), "Run Using KALTO");

    editor.typeCombo()->setCurrentIndex(editor.typeCombo()->findText("Workflow"));
    // Choosing an index from code is not an edit by the user, so the signal the editor acts on is
    // sent by hand.
    emit editor.typeCombo()->edited();
    tick();
    EXPECT_EQ(BuildActionDefinition(action).action(), BuildAction::workflow);
    EXPECT_EQ(editor.pages()->activeWidget(), editor.workflowPage());
    // Checked before the comparison, since an empty name with nothing selected would also count as
    // equal. The whole name is selected so that typing replaces it.
    EXPECT_FALSE(editor.nameWidget()->selectedText().isEmpty());
    EXPECT_EQ(editor.nameWidget()->selectedText(), editor.nameWidget()->text());
}

TEST_F(WorkflowEditorTest, ScriptShowsTheCommandsWithoutTrailingLineFeed)
{
    Model const clone = addAction(BuildAction::git_clone);
    BuildActionWidget editor(handle(clone));
    editor.show();
    tick();
    // The address need not exist: the test reads the script built from the parameters and starts
    // no run.
    TypeInto(ParameterField(editor, "address"), "W/missing.git");
    TypeInto(ParameterField(editor, "WorkDir"), "W/src");
    tick();
    std::string const script = editor.scriptBox()->getValue().c_str();
    EXPECT_NE(script.find("CALL"), std::string::npos) << script;
    EXPECT_NE(script.find("git"), std::string::npos) << script;
    EXPECT_NE(script.find("clone"), std::string::npos) << script;
    EXPECT_NE(script.find("W/missing.git"), std::string::npos) << script;
    // An ASSERT, because asking an empty string for its last character is undefined; the test has
    // to stop here instead.
    ASSERT_FALSE(script.empty());
    EXPECT_NE(script.back(), '\n');

    // An action with no parameters filled in is the other edge: its script must not show a blank
    // line either.
    Model const empty = addAction(BuildAction::log_message);
    BuildActionWidget other(handle(empty));
    tick();
    EXPECT_EQ(std::string(other.scriptBox()->getValue().c_str()).find("\n\n"), std::string::npos);
}

TEST_F(WorkflowEditorTest, PasswordParametersStayMasked)
{
    Model const zip = addAction(BuildAction::zip);
    BuildActionWidget editor(handle(zip));
    editor.show();
    QLineEdit* const field = ParameterField(editor, "password");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    TypeInto(field, "s3cret-word");
    tick();
    GenericOptionGroup const stored = BuildActionDefinition(zip).parameters();
    // The stored option must differ from what was typed, and ClearPassword must give the typed
    // word back: what is kept is a reversible form, not the plain word.
    EXPECT_NE(stored.getOption("password").value.get(), String("s3cret-word"));
    EXPECT_EQ(BuildActionDefinition::ClearPassword(stored.getOption("password")), String("s3cret-word"));
    std::string const script = editor.scriptBox()->getValue().c_str();
    EXPECT_EQ(script.find("s3cret-word"), std::string::npos) << script;
    // The script has to show the option with a mask in place of the word. The search is for nine
    // letters, so a longer mask would match as well; its length says nothing about the word's.
    EXPECT_NE(script.find("--password XXXXXXXXX"), std::string::npos) << script;

    // Another editor of the action, where only another field is edited, keeps the stored word.
    BuildActionWidget reopened(handle(zip));
    reopened.show();
    TypeInto(ParameterField(reopened, "Dest"), "out.zip");
    tick();
    GenericOptionGroup const kept = BuildActionDefinition(zip).parameters();
    EXPECT_EQ(kept.getOption("Dest").value.get(), String("out.zip"));
    // The reopened editor was built from the stored form. Had it written all its fields back as
    // typed text, the word would have been transformed twice or lost.
    EXPECT_EQ(BuildActionDefinition::ClearPassword(kept.getOption("password")), String("s3cret-word"));
}

TEST_F(WorkflowEditorTest, RunCancelAndFinishFollowTheRunFlag)
{
    // The unusual fraction in the duration marks this test's process, so the search for leftovers
    // further down cannot hit another sleep on the machine.
    Model const slow = addAction(BuildAction::run, {{"command", "sleep"}, {"args", "30.0417"}});
    BuildActionWidget editor(handle(slow));
    editor.show();
    tick();
    EXPECT_EQ(Title(editor.runButton()), "Run Using KALTO");
    EXPECT_TRUE(editor.typeCombo()->isEnabled());

    // The same button starts, cancels and finishes, depending on the state: its title tells which
    // of the three the next click does.
    editor.runButton()->click();
    // Checked without a tick: the switch to the terminal happens in the click itself, not when the
    // run is first noticed.
    EXPECT_EQ(editor.pages()->activeWidget(), editor.terminal());
    // Two waits, because the worker sets the flag on the model first and the button follows when a
    // tick has brought the change to the editor. While it runs, the kind cannot be changed.
    ASSERT_TRUE(waitFor([&] { return running(slow); }));
    ASSERT_TRUE(waitFor([&] { return Title(editor.runButton()) == "Cancel"; }));
    EXPECT_FALSE(editor.typeCombo()->isEnabled());

    QElapsedTimer timer;
    timer.start();
    editor.runButton()->click();
    // The program would sleep for 30 seconds, so ending within 5 shows that it was stopped and did
    // not simply finish.
    ASSERT_TRUE(waitFor([&] { return runShownEnded(editor, slow); }, 5000));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(editor.typeCombo()->isEnabled());
    EXPECT_EQ(editor.pages()->activeWidget(), editor.terminal());
    // A cancelled run counts as failed. The terminal stays up, so the log can be read until the
    // user clicks the button again.
    EXPECT_TRUE(BuildActionDefinition(slow).hasFailed());
    EXPECT_TRUE(BuildRunRegistry::waitAll(TimeSpan(5.0)));
    // The pattern slee[p] matches the text "sleep" but not itself, so pgrep does not find the
    // shell that carries this command line. A status other than 0 means that no such process is
    // left.
    EXPECT_NE(std::system("pgrep -f 'slee[p] 30.0417' >/dev/null"), 0);

    editor.runButton()->click();
    EXPECT_EQ(editor.pages()->activeWidget(), editor.parameterPage());
    EXPECT_EQ(Title(editor.runButton()), "Run Using KALTO");
}

TEST_F(WorkflowEditorTest, LongRunLogKeepsItsLastLines)
{
    Model const counting = addAction(BuildAction::run, {{"command", "seq"}, {"args", "1 30000"}});
    BuildActionWidget editor(handle(counting));
    editor.show();
    tick();
    editor.runButton()->click();
    ASSERT_TRUE(waitFor([&] { return runShownEnded(editor, counting); }));
    // The run can be over while the terminal still has lines to write, so the document is read
    // only when nothing is waiting.
    ASSERT_TRUE(waitFor([&] { return !editor.terminal()->outputPending(); }));
    QTextDocument const* const shown = editor.terminal()->document();
    int const limit = shown->maximumBlockCount();
    // Zero would mean an unlimited document, and a limit of 30000 or more would let all the lines
    // stay; in either case the test would prove nothing.
    ASSERT_GT(limit, 0);
    ASSERT_LT(limit, 30000);
    EXPECT_EQ(shown->blockCount(), limit);
    // The start of the run has scrolled out; its end is there in order.
    bool number = false;
    // Whole lines are dropped from the top, so the first block must still read as a complete
    // number, and one above 1 because the start is gone.
    int const first = shown->firstBlock().text().toInt(&number);
    EXPECT_TRUE(number);
    EXPECT_GT(first, 1);
    std::string const text = editor.terminal()->toPlainText().toStdString();
    // Looks for the two numbers after the first: if the top line reads 25003, the text must
    // contain 25004 and 25005 on lines directly following each other.
    EXPECT_NE(text.find(std::to_string(first + 1) + "\n" + std::to_string(first + 2) + "\n"), std::string::npos);
    EXPECT_NE(text.find("29999\n30000\nFinished Running: seq\n"), std::string::npos);
}

TEST_F(WorkflowEditorTest, RunStartedElsewhereShowsCancelAtOnce)
{
    Model const slow = addAction(BuildAction::run, {{"command", "sleep"}, {"args", "30"}});
    BuildActionWidget editor(handle(slow));
    tick();
    // Starts the run past the editor, on the manager's lock and console log, as another window or
    // a trigger could.
    BuildActionDefinition(slow).executeThreaded(manager->lockPtr(), manager->logManager()->getLog(ConsoleLogName()));
    ASSERT_TRUE(waitFor([&] { return editor.pages()->activeWidget() == editor.terminal(); }));
    // No further wait for the title: when the editor has turned to the terminal by itself, the
    // button must already offer to cancel. The click then has to stop a run the editor did not
    // start.
    EXPECT_EQ(Title(editor.runButton()), "Cancel");
    editor.runButton()->click();
    EXPECT_TRUE(waitFor([&] { return !running(slow); }, 5000));
}

TEST_F(WorkflowEditorTest, RunsWriteToTheGivenLogUnlessTheConsoleIsAsked)
{
    Model const step = addAction(BuildAction::log_message, {{"Message", "into my log"}});
    Log mine; // outlives the editor, whose terminal listens to it
    BuildActionWidget editor(handle(step));
    editor.show();
    // With false as the second argument the runs go to the given log in place of the console; the
    // second half of the test passes true for the opposite.
    editor.setRunLog(&mine, false);
    editor.runButton()->click();
    ASSERT_TRUE(waitFor([&] { return runShownEnded(editor, step); }));
    ASSERT_TRUE(BuildRunRegistry::waitAll(TimeSpan(5.0)));
    // The text must arrive twice, in the given log and in the editor's terminal, which is fed from
    // the same log.
    EXPECT_NE(LogText(mine).find("into my log"), std::string::npos) << LogText(mine);
    EXPECT_EQ(editor.runLog(), &mine);
    ASSERT_TRUE(waitFor([&] { return !editor.terminal()->outputPending(); }));
    EXPECT_TRUE(editor.terminal()->toPlainText().contains("into my log"));

    // With the console asked for, the next run takes it again and leaves the given log alone.
    editor.setRunLog(&mine, true);
    std::size_t const before = mine.size();
    // Two clicks: the first finishes the ended run and returns to the action's page, the second
    // starts the new one.
    editor.runButton()->click();
    editor.runButton()->click();
    ASSERT_TRUE(waitFor([&] { return runShownEnded(editor, step); }));
    EXPECT_EQ(editor.runLog(), manager->logManager()->getLog(ConsoleLogName()));
    // The size was noted before the new run, so an unchanged value shows that not one more entry
    // reached the log.
    EXPECT_EQ(mine.size(), before);
}

TEST_F(WorkflowEditorTest, ClosingTheEditorDuringARunLeavesTheRunGoing)
{
    Model const step = addAction(BuildAction::run, {{"command", "sleep"}, {"args", "1"}});
    {
        // Made with new so that the editor can be destroyed in the middle of the run, which is the
        // case under test.
        auto* const editor = new BuildActionWidget(handle(step));
        editor->show();
        editor->runButton()->click();
        // Waits for the flag first; an editor closed before the run had begun would test something
        // else.
        ASSERT_TRUE(waitFor([&] { return running(step); }));
        editor->close();
        delete editor;
    }
    ASSERT_TRUE(waitFor([&] { return !running(step); }));
    // A cancelled run would have ended as failed, so success shows that the program slept its full
    // second and was left alone.
    EXPECT_TRUE(BuildActionDefinition(step).hasSucceeded());
}

TEST_F(WorkflowEditorTest, TriggersWriteEachSettingAtOnce)
{
    Model const action = addAction(BuildAction::run, {{"command", "true"}});
    BuildActionItemsWidget panel(handle(action));
    panel.show();
    tick();
    Ui::BuildActionItemsUI* const form = panel.form();
    EXPECT_EQ(panel.windowTitle(), "Triggers");
    // The values of an untouched action: no pause between attempts, a failure stops the workflow,
    // and automatic start is not offered.
    EXPECT_EQ(form->retry_pause->text(), "0");
    EXPECT_TRUE(form->stop_workflow->isChecked());
    EXPECT_FALSE(form->auto_start->isEnabled());
    EXPECT_EQ(form->run_if_condition->count(), 9);

    TypeInto(form->retry_pause, "2.5");
    // The field takes seconds and the stored duration counts nanoseconds: 2.5 becomes 2.5 *
    // 1,000,000,000 = 2,500,000,000. It is read back with no tick in between, since each edit is
    // stored when it ends.
    EXPECT_EQ(BuildActionDefinition(action).retryWait().duration, 2500000000);
    TypeInto(form->retry_count, "3");
    EXPECT_EQ(BuildActionDefinition(action).retryCount(), 3u);

    form->continue_workflow->click();
    EXPECT_EQ(BuildActionDefinition(action).failureAction(), FailureAction::ignore);
    form->exit_software->click();
    EXPECT_EQ(BuildActionDefinition(action).failureAction(), FailureAction::shutdown_software);

    // The comparison value can be edited just while the chosen condition uses one, so it starts
    // out disabled and follows each change of the condition.
    EXPECT_FALSE(form->run_if_equal_variable->isEnabled());
    TypeInto(form->run_if_variable, "MODE");
    // The fixed-string match ignores case, so the entry is found however its words are
    // capitalised.
    form->run_if_condition->setCurrentIndex(form->run_if_condition->findText("Is Equal To", Qt::MatchFixedString));
    // As with the type combo, a choice made from code needs the edit signal sent by hand before
    // the panel stores it.
    emit form->run_if_condition->edited();
    EXPECT_TRUE(form->run_if_equal_variable->isEnabled());
    EXPECT_EQ(BuildActionDefinition(action).startupCriteriaType(), StartupCriteriaType::is_equal_to);
    TypeInto(form->run_if_equal_variable, "fast");
    form->run_if_condition->setValue("is_true");
    emit form->run_if_condition->edited();
    EXPECT_FALSE(form->run_if_equal_variable->isEnabled());
    EXPECT_EQ(BuildActionDefinition(action).startupCriteriaType(), StartupCriteriaType::is_true);
    // Switching to a condition without a comparison disables the field but does not erase its
    // text: "fast" remains stored and would be there again if the user switched back.
    EXPECT_EQ(BuildActionDefinition(action).startupCriteriaValue(), String("fast"));
    EXPECT_EQ(BuildActionDefinition(action).startupCriteriaLabel(), String("MODE"));

    TypeInto(form->success_keywords, "No errors detected");
    EXPECT_EQ(BuildActionDefinition(action).successKeywords(), String("No errors detected"));
    SaveEditorScreenshot(panel, "action_triggers.png");

    // A wait stored invalid by another writer shows as not a number.
    {
        WLock const lock = manager->writeLock();
        // Written under the lock and with a new modified time, the way another part of the program
        // would change the action behind the open panel; the tick then brings it to the field.
        BuildActionDefinition(action).setRetryWait(TimeSpan(std::nan("")));
        action.updateModifiedTime(Time::SystemTime());
    }
    tick();
    EXPECT_TRUE(std::isnan(form->retry_pause->getValue<double>())) << form->retry_pause->text().toStdString();
}

TEST_F(WorkflowEditorTest, DisabledHidesTheActionAndTheWorkflowSkipsIt)
{
    // The command "false" exits with an error, so if the workflow ran this action in spite of the
    // setting, the execute below would fail.
    Model const skipped = addAction(BuildAction::run, {{"command", "false"}});
    BuildActionItemsWidget panel(handle(skipped));
    panel.form()->disabled->click();
    EXPECT_TRUE(skipped.getProperty<bool>(DesignProperty::HIDDEN));
    EXPECT_TRUE(BuildActionDefinition(skipped).isDisabled());
    Log log;
    // Runs on the test's own thread and returns the outcome directly, so neither ticks nor waits
    // are needed.
    EXPECT_TRUE(BuildActionDefinition(workflow).execute(manager->lockPtr(), &log)) << LogText(log);
    // Skipped means untouched: the action stays pending instead of being marked as succeeded.
    EXPECT_TRUE(BuildActionDefinition(skipped).isPending());
    panel.form()->disabled->click();
    EXPECT_FALSE(BuildActionDefinition(skipped).isDisabled());
    EXPECT_FALSE(skipped.getProperty<bool>(DesignProperty::HIDDEN));
}

TEST_F(WorkflowEditorTest, StoredConditionTheComboLacksSurvivesOtherEdits)
{
    Model const action = addAction(BuildAction::log_message);
    {
        WLock const lock = manager->writeLock();
        // This condition can be stored but is not among the combo's entries, so the panel has
        // nothing to select for it.
        BuildActionDefinition(action).setStartupCriteria("FILE", StartupCriteriaType::file_not_exists, "a.txt");
    }
    BuildActionItemsWidget panel(handle(action));
    Ui::BuildActionItemsUI* const form = panel.form();
    EXPECT_EQ(form->run_if_condition->getValue(), String());
    EXPECT_FALSE(form->run_if_equal_variable->isEnabled());
    TypeInto(form->run_if_variable, "OTHER");
    // Editing the variable writes the label but must leave the condition as it was. Taking the
    // type from the empty combo would wipe out a setting the user never touched.
    EXPECT_EQ(BuildActionDefinition(action).startupCriteriaType(), StartupCriteriaType::file_not_exists);
    EXPECT_EQ(BuildActionDefinition(action).startupCriteriaLabel(), String("OTHER"));
}

namespace
{
/// Runs a shell command line; its exit status.
int ShellStatus(std::string const& command)
{
    // Compare the result with 0 and nothing else: std::system gives the platform's wait status, in
    // which other exit codes appear in encoded form. In a chain of commands the redirection
    // applies to the last one.
    return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string EditorTerminalText(BuildActionWidget const& editor)
{
    return editor.terminal()->toPlainText().toStdString();
}

/// The text colour of the terminal's last occurrence of the text.
QColor TerminalColourAfter(TerminalDialog& terminal, QString const& text)
{
    // The last occurrence counts, since the same words can appear several times in the log.
    // Without any, an invalid colour is returned, which equals no real one.
    qsizetype const at = terminal.document()->toPlainText().lastIndexOf(text);
    if (at < 0)
        return {};
    QTextCursor cursor(terminal.document());
    // A cursor's character format is that of the character before it, so the cursor goes behind
    // the text: for 11 characters found at 40 it stands at 51 and reads the format of the
    // character at 50.
    cursor.setPosition(static_cast<int>(at + text.size()));
    return cursor.charFormat().foreground().color();
}
} // namespace

TEST_F(WorkflowEditorTest, WorkflowOfCloneZipAndCheckRunsFromTheEditor)
{
    std::string const w = sandbox.makeFolder("W/");
    // A local bare repository serves as the origin, so the test needs no network. It is filled
    // from a seed repository with two files, which are looked for in the archive at the end.
    ASSERT_EQ(ShellStatus("git init -q --bare -b main '" + w + "origin.git'"), 0);
    // Name and mail address are passed on the command line because a machine without a git
    // configuration would refuse the commit. The branch is named explicitly, as its default
    // differs between setups.
    ASSERT_EQ(ShellStatus("git init -q -b main '" + w + "seed' && cd '" + w + "seed' && echo one > one.txt && " +
                          "echo two > two.txt && git add . && git -c user.name=T -c user.email=t@e commit -qm seed " +
                          "&& git push -q '" + w + "origin.git' main"),
              0);

    BuildActionWidget editor(handle(workflow));
    editor.resize(900, 700);
    editor.show();
    tick();
    BuildWorkflowTable* const table = editor.workflowTable();
    QTreeWidget& tree = *editor.actionTree();
    QSignalSpy shown(manager.get(), &QTModelManager::onShowPropertiesRequested);

    // Add: a kind clicked under its category, then its insert button.
    struct Insert
    {
        char const* category;
        char const* kind;
        BuildAction action;
    };
    Buffer<Model> added;
    for (Insert const& insert :
         {Insert{"Files", "Zip", BuildAction::zip}, Insert{"GIT", "Git Clone", BuildAction::git_clone},
          Insert{"Workflow", "Run", BuildAction::run}})
    {
        SCOPED_TRACE(insert.kind);
        QList<QTreeWidgetItem*> const nodes = tree.findItems(insert.kind, Qt::MatchExactly | Qt::MatchRecursive);
        // Exactly one node may carry the label; with two, SelectKind would click the first and the
        // category check might look at the wrong one.
        ASSERT_EQ(nodes.size(), 1);
        ASSERT_NE(nodes.first()->parent(), nullptr);
        EXPECT_EQ(nodes.first()->parent()->text(0), insert.category);
        ASSERT_TRUE(SelectKind(tree, insert.kind));
        EXPECT_EQ(Title(table->addButton()), std::string("Insert ") + insert.kind);
        EXPECT_EQ(table->addButton()->iconName(), BuildActionDefinition::ActionIcon(insert.action));
        QTest::mouseClick(table->addButton(), Qt::LeftButton);
        tick();
        // One request for each insert: before the second kind is added the buffer holds 1, so the
        // count must be 2.
        ASSERT_EQ(shown.count(), int(added.size()) + 1);
        Model const model = manager->model(shown.last().at(0).value<UUID>());
        ASSERT_TRUE(model.isValid());
        EXPECT_EQ(BuildActionDefinition(model).action(), insert.action);
        EXPECT_EQ(WorkflowCell(*table, model.uuid(), WorkflowNameColumn).data().toString(), insert.kind);
        EXPECT_TRUE(WorkflowStatusPending(*table, model.uuid()));
        added.add(model);
    }
    // The children stand in the order they were inserted, zip before clone, which is not yet the
    // order that can work.
    ASSERT_EQ(ChildActions(workflow), added);
    Model const zip = added[0];
    Model const clone = added[1];
    Model const check = added[2];

    // Reorder: the clone's up arrow puts it first; the first row's up arrow changes and stamps nothing.
    ClickWorkflowCell(*table, clone.uuid(), WorkflowUpColumn);
    tick();
    Buffer<Model> const in_order{clone, zip, check};
    EXPECT_EQ(ChildActions(workflow), in_order);
    EXPECT_EQ(Rows(*table), (Buffer<UUID>{clone.uuid(), zip.uuid(), check.uuid()}));
    Time const workflow_stamp = workflow.getProperty<Time>(DesignProperty::MODIFIED_TIME);
    Time const clone_stamp = clone.getProperty<Time>(DesignProperty::MODIFIED_TIME);
    // The clock is put ahead so that a stamp written by mistake would differ from the one just
    // noted; a refused move must leave both stamps equal.
    Time::SetSystemTime(Time::SystemTime() + TimeSpan(5.0));
    ClickWorkflowCell(*table, clone.uuid(), WorkflowUpColumn);
    Time::SetSystemTime(Time());
    tick();
    EXPECT_EQ(ChildActions(workflow), in_order);
    EXPECT_EQ(Rows(*table), (Buffer<UUID>{clone.uuid(), zip.uuid(), check.uuid()}));
    EXPECT_EQ(workflow.getProperty<Time>(DesignProperty::MODIFIED_TIME), workflow_stamp);
    EXPECT_EQ(clone.getProperty<Time>(DesignProperty::MODIFIED_TIME), clone_stamp);

    // Edit: each child in the two tabs its dialog holds. The clone is tried once more after a pause, so that
    // the failing run lasts long enough to be seen running.
    {
        BuildActionWidget tab(handle(clone));
        BuildActionItemsWidget triggers(handle(clone));
        TypeInto(ParameterField(tab, "WorkDir"), QString::fromStdString(w + "src"));
        TypeInto(ParameterField(tab, "address"), QString::fromStdString(w + "missing.git"));
        TypeInto(ParameterField(tab, "branch"), "main");
        // One retry after one second. Without the pause the failing clone might be over before a
        // tick sees it, and the wait for "Cancel" below would time out.
        TypeInto(triggers.form()->retry_count, "1");
        TypeInto(triggers.form()->retry_pause, "1");
        tick();
        std::string const script = tab.scriptBox()->getValue().c_str();
        ASSERT_FALSE(script.empty());
        EXPECT_NE(script.back(), '\n');
        // The retry must not show up in the script: the clone command is expected on exactly one
        // CALL line, with all of its parts on it.
        int call_lines = 0;
        for (QString const& line : QString::fromStdString(script).split('\n'))
        {
            if (!line.contains("CALL"))
                continue;
            ++call_lines;
            EXPECT_TRUE(line.contains("git") && line.contains("clone") && line.contains("missing.git"))
                << line.toStdString();
        }
        EXPECT_EQ(call_lines, 1) << script;
    }
    {
        BuildActionWidget tab(handle(zip));
        // The three actions are chained through paths: the clone fills src, the zip packs it into
        // out.zip and the last one tests that archive. None of these exists yet, so the order set
        // above is what makes the run work.
        TypeInto(ParameterField(tab, "Source"), QString::fromStdString(w + "src/"));
        TypeInto(ParameterField(tab, "Dest"), QString::fromStdString(w + "out.zip"));
    }
    {
        BuildActionWidget tab(handle(check));
        BuildActionItemsWidget triggers(handle(check));
        TypeInto(ParameterField(tab, "command"), "unzip");
        TypeInto(ParameterField(tab, "args"), QString::fromStdString("-t " + w + "out.zip"));
        // The check succeeds by its output as well: the text named here is what unzip prints for
        // an intact archive.
        TypeInto(triggers.form()->success_keywords, "No errors detected");
    }
    tick();

    // Run (fails at the clone): the log stays up in order, its errors in red; the actions after the clone
    // are not run.
    QTest::mouseClick(editor.runButton(), Qt::LeftButton);
    EXPECT_EQ(editor.pages()->activeWidget(), editor.terminal());
    ASSERT_TRUE(waitFor([&] { return Title(editor.runButton()) == "Cancel"; }));
    EXPECT_FALSE(editor.typeCombo()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return runShownEnded(editor, workflow); }));
    ASSERT_TRUE(waitFor([&] { return !editor.terminal()->outputPending(); }));
    EXPECT_TRUE(editor.typeCombo()->isEnabled());
    EXPECT_EQ(editor.pages()->activeWidget(), editor.terminal());
    std::string const failed = EditorTerminalText(editor);
    // Three places in one log, compared by position: the command is announced, git complains, and
    // then the failed attempt is reported. This proves the order as well as the presence of the
    // lines.
    std::size_t const started = failed.find("Running: git");
    std::size_t const fatal = failed.find("fatal: repository");
    std::size_t const retried = failed.find("Failure (1)");
    ASSERT_NE(started, std::string::npos) << failed;
    ASSERT_NE(fatal, std::string::npos) << failed;
    ASSERT_NE(retried, std::string::npos) << failed;
    EXPECT_LT(started, fatal);
    EXPECT_LT(fatal, retried);
    EXPECT_NE(failed.find("missing.git' does not exist"), std::string::npos) << failed;
    // The colour is read from the character format in the document, so it shows how the line was
    // written and not just that it is there.
    EXPECT_EQ(TerminalColourAfter(*editor.terminal(), "Failure (1)"), QColor(Qt::red));
    EXPECT_TRUE(BuildActionDefinition(clone).hasFailed());
    EXPECT_TRUE(BuildActionDefinition(workflow).hasFailed());
    // The actions after the failed one must be untouched, and the missing archive confirms it from
    // outside the program.
    EXPECT_TRUE(BuildActionDefinition(zip).isPending());
    EXPECT_TRUE(BuildActionDefinition(check).isPending());
    EXPECT_NE(ShellStatus("test -e '" + w + "out.zip'"), 0);
    SaveEditorScreenshot(editor, "workflow_run_failed.png");

    // Finish: the rows show the outcome.
    QTest::mouseClick(editor.runButton(), Qt::LeftButton);
    EXPECT_EQ(editor.pages()->activeWidget(), editor.workflowPage());
    EXPECT_EQ(Title(editor.runButton()), "Run Using KALTO");
    RGBColor const error = ColorOptions::error_color.get();
    // The icon follows the model by way of ticks, so the colour is waited for. The rows that did
    // not run must still show no icon.
    EXPECT_TRUE(waitFor([&] { return WorkflowStatusShows(*table, clone.uuid(), error); }, 3000));
    EXPECT_TRUE(WorkflowStatusPending(*table, zip.uuid()));
    EXPECT_TRUE(WorkflowStatusPending(*table, check.uuid()));

    // Fix and run again.
    {
        BuildActionWidget tab(handle(clone));
        TypeInto(ParameterField(tab, "address"), QString::fromStdString(w + "origin.git"));
    }
    // Runs the same workflow again without resetting anything by hand, so the failed state of the
    // first run must not get in the way.
    QTest::mouseClick(editor.runButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return runShownEnded(editor, workflow); }, 30000));
    ASSERT_TRUE(waitFor([&] { return !editor.terminal()->outputPending(); }));
    std::string const passed = EditorTerminalText(editor);
    EXPECT_NE(passed.find("Running: git"), std::string::npos) << passed;
    EXPECT_NE(passed.find("Cloning into"), std::string::npos) << passed;
    EXPECT_NE(passed.find("No errors detected"), std::string::npos) << passed;
    // The workflow itself is in the list too: its outcome is recorded separately from those of its
    // three actions.
    for (Model const& model : {workflow, clone, zip, check})
        EXPECT_TRUE(BuildActionDefinition(model).hasSucceeded()) << LabelOf(model);
    QTest::mouseClick(editor.runButton(), Qt::LeftButton);
    EXPECT_EQ(editor.pages()->activeWidget(), editor.workflowPage());
    EXPECT_EQ(Title(editor.runButton()), "Run Using KALTO");
    RGBColor const valid = ColorOptions::valid_color.get();
    EXPECT_TRUE(waitFor(
        [&]
        {
            return WorkflowStatusShows(*table, clone.uuid(), valid) && WorkflowStatusShows(*table, zip.uuid(), valid) &&
                   WorkflowStatusShows(*table, check.uuid(), valid);
        },
        3000));
    SaveEditorScreenshot(editor, "workflow_editor.png");
    // The archive is tested once more outside the program, with a process of its own, so the
    // result does not rest on what the editor reports.
    auto const tested = RunCommand("unzip -t '" + w + "out.zip'");
    EXPECT_EQ(tested.first, 0) << tested.second;
    EXPECT_NE(tested.second.find("one.txt"), std::string::npos) << tested.second;
    EXPECT_NE(tested.second.find("two.txt"), std::string::npos) << tested.second;
}

TEST_F(WorkflowEditorTest, CancelledChildFailsAndTheNextRunWithoutItCompletes)
{
    Model const first = addAction(BuildAction::log_message, {{"Message", "first step"}});
    Model const slow = addAction(BuildAction::run, {{"command", "sleep"}, {"args", "30.0419"}});
    BuildActionWidget editor(handle(workflow));
    editor.show();
    editor.runButton()->click();
    // Waits for the second step, so the first is known to be over when the cancel comes and must
    // keep its success.
    ASSERT_TRUE(waitFor([&] { return running(slow); }));
    editor.runButton()->click();
    ASSERT_TRUE(waitFor([&] { return runShownEnded(editor, workflow); }, 5000));
    EXPECT_TRUE(BuildActionDefinition(slow).hasFailed());
    EXPECT_TRUE(BuildActionDefinition(first).hasSucceeded());
    EXPECT_TRUE(BuildRunRegistry::waitAll(TimeSpan(5.0)));
    EXPECT_NE(std::system("pgrep -f 'slee[p] 30.0419' >/dev/null"), 0);

    BuildActionItemsWidget triggers(handle(slow));
    // With the slow step disabled the next run has nothing but the first step to do, so it ends
    // quickly and can succeed.
    triggers.form()->disabled->click();
    // This click finishes the cancelled run and returns to the table; the next one starts again.
    editor.runButton()->click();
    EXPECT_EQ(editor.pages()->activeWidget(), editor.workflowPage());
    editor.runButton()->click();
    ASSERT_TRUE(waitFor([&] { return runShownEnded(editor, workflow); }));
    EXPECT_TRUE(BuildActionDefinition(workflow).hasSucceeded()) << EditorTerminalText(editor);
}

// A cancel holds for the rest of the run: a step that goes on after a failure does not start its program.
TEST_F(WorkflowEditorTest, CancelKeepsTheNextProgramStepFromStarting)
{
    Model const first = addAction(BuildAction::run, {{"command", "sleep"}, {"args", "30.0421"}});
    // A failure of the first step is ignored, so it alone would not stop the workflow. If the
    // second step does not start, the cancel is the reason.
    BuildActionDefinition(first).setFailureAction(FailureAction::ignore);
    Model const second = addAction(BuildAction::run, {{"command", "sleep"}, {"args", "30.0422"}});
    BuildActionWidget editor(handle(workflow));
    editor.show();
    editor.runButton()->click();
    ASSERT_TRUE(waitFor([&] { return running(first); }));
    editor.runButton()->click();
    ASSERT_TRUE(waitFor([&] { return runShownEnded(editor, workflow); }, 5000));
    EXPECT_TRUE(BuildRunRegistry::waitAll(TimeSpan(5.0)));
    EXPECT_TRUE(BuildActionDefinition(first).hasFailed());
    // Not run: neither outcome was recorded.
    EXPECT_FALSE(BuildActionDefinition(second).hasFailed());
    EXPECT_FALSE(BuildActionDefinition(second).hasSucceeded());
    // Ignoring the failure does not make the workflow a success: a cancelled run ends as failed.
    EXPECT_TRUE(BuildActionDefinition(workflow).hasFailed());
    // The bracket at the end covers the durations of both steps, so one search rules out either
    // program still running.
    EXPECT_NE(std::system("pgrep -f 'slee[p] 30.042[12]' >/dev/null"), 0);
    EXPECT_NE(EditorTerminalText(editor).find("Cancel Requested"), std::string::npos) << EditorTerminalText(editor);
}

// A run from the editor ends with its step's program, also when a job that program left in the background
// holds its output open; the job ends with the step and the terminal names it.
TEST_F(WorkflowEditorTest, WhatAStepLeftRunningEndsWithTheStep)
{
    std::string const w = sandbox.makeFolder("left/");
    std::string const script = w + "job.sh";
    // The command writes a small script: it starts a sleep in the background, stores that
    // process's id in job.pid and prints a line before it exits. The doubled backslashes leave \n
    // for printf to turn into line ends, and %s takes the path of the pid file.
    ASSERT_EQ(ShellStatus("printf '#!/bin/sh\\nsleep 30.0423 &\\necho $! > \"%s\"\\necho job started\\n' '" + w +
                          "job.pid' > '" + script + "' && chmod +x '" + script + "'"),
              0);
    Model const step = addAction(BuildAction::run, {{"command", script}});
    BuildActionWidget editor(handle(workflow));
    editor.show();
    tick();
    QTest::mouseClick(editor.runButton(), Qt::LeftButton);
    // The limit of 20 seconds is shorter than the background sleep of 30, so a run that waited for
    // the job to close the output would fail here.
    ASSERT_TRUE(waitFor([&] { return runShownEnded(editor, workflow); }, 20000));
    EXPECT_TRUE(BuildRunRegistry::waitAll(TimeSpan(5.0)));
    // The step is judged by its own program, which exited normally; ending the leftover job does
    // not turn it into a failure.
    EXPECT_TRUE(BuildActionDefinition(step).hasSucceeded()) << EditorTerminalText(editor);
    EXPECT_NE(std::system("pgrep -f 'slee[p] 30.0423' >/dev/null"), 0);
    ASSERT_TRUE(waitFor([&] { return !editor.terminal()->outputPending(); }));
    std::string const shown = EditorTerminalText(editor);
    EXPECT_NE(shown.find("job started"), std::string::npos) << shown;
    int pid = 0;
    std::ifstream(w + "job.pid") >> pid;
    // If the file is missing or holds no number, the value stays 0 and the test stops instead of
    // searching the log for a process that does not exist.
    ASSERT_GT(pid, 0);
    EXPECT_NE(shown.find("Ending "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" (process " + std::to_string(pid) + "), left running by " + script), std::string::npos)
        << shown;
}

TEST_F(WorkflowEditorTest, EmptyTargetListsNothingAndAddsNothing)
{
    // An empty handle is a valid way to open the editor: it must show an empty table and script,
    // and its buttons must do nothing.
    BuildActionWidget editor{DynamicPointer<QTDesignObject>()};
    EXPECT_EQ(editor.workflowTable()->tableModel()->rowCount(), 0);
    QSignalSpy shown(manager.get(), &QTModelManager::onShowPropertiesRequested);
    editor.workflowTable()->addButton()->click();
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(editor.scriptBox()->getValue(), String());
    EXPECT_EQ(Title(editor.runButton()), "Run Using KALTO");
    editor.runButton()->click();
    // No run may be registered after the click. The title alone would not prove it, since it was
    // the same before.
    EXPECT_EQ(BuildRunRegistry::runCount(), 0u);
}

TEST_F(WorkflowEditorTest, WithoutAWorkflowTheTableListsEveryActionAndAddsWorkflows)
{
    Model const action = addAction(BuildAction::zip);
    BuildWorkflowTable table;
    table.show();
    // The table gets a manager instead of a workflow, which turns it into a list of the actions
    // the manager knows, nested ones included, with the search bar shown.
    table.setModelManager(manager.get());
    Buffer<UUID> const rows = Rows(table);
    EXPECT_TRUE(rows.contains(workflow.uuid()));
    EXPECT_TRUE(rows.contains(action.uuid()));
    EXPECT_TRUE(table.searchBar()->isVisible());

    QSignalSpy shown(manager.get(), &QTModelManager::onShowPropertiesRequested);
    // Without a workflow to insert into, the chosen kind is made as an object of its own, which
    // the check for an invalid parent below confirms.
    table.setInsertAction(BuildAction::workflow);
    table.addButton()->click();
    ASSERT_EQ(shown.count(), 1);
    Model const created = manager->model(shown.at(0).at(0).value<UUID>());
    ASSERT_TRUE(created.isValid());
    EXPECT_FALSE(created.getParent().isValid());
    EXPECT_EQ(BuildActionDefinition(created).action(), BuildAction::workflow);
}
