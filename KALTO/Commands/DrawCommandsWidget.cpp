/*
 * Lets the user draw shapes by choosing a tool, with the GeometryMaker member doing the actual
 * construction. A tool button only sets the maker's create_mode; the listener on it then runs
 * onModeChanged, which updates buttons, pages and option boxes and asks for the dock to be shown
 * or removed. While points are being placed, the maker's update callback leads through postRefresh
 * to refreshUI, which keeps the properties panel on the right shape. Tool buttons may exist in
 * several ribbons at once, and m_tool_rows keeps them in step. A static object at the end hands
 * the panel to the window manager through hooks.
 */
#include "KALTO/Commands/DrawCommandsWidget.h"

#include "Base/Settings/KeyController.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "KALTO/Commands/CommandPanelDock.h"
#include "KALTO/Commands/CommandToolTurn.h"
#include "KALTO/Editors/Editor.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignWidget.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/Windows/WindowContent.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Commands/DesignCommandManager.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Ribbon/Ribbon.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_DrawTool.h"

#include <QHideEvent>
#include <QVBoxLayout>

namespace KALTO
{
namespace
{
// Rows of buttons are indexed directly by GeometryCreateMode, so each mode given a button must
// have a value below this.
constexpr std::uint32_t c_draw_tool_slots = 16;

// The English text is both the source of the label and the fallback. Ribbon groups are found again
// by this text, so "Shape" and "Active" must be spelled the same where a group is made and where
// it is looked up.
TranslatedString DrawText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

// Slots of modes without a button stay null, which is why the loops over the rows test each entry.
Buffer<QPointer<Button>> EmptyToolRow()
{
    Buffer<QPointer<Button>> row;
    for (std::uint32_t slot = 0; slot < c_draw_tool_slots; ++slot)
        row.add(QPointer<Button>());
    return row;
}

void ShowAnimated(QWidget* widget, bool visible)
{
    ResizeVisibleAnimation::run(widget, visible, true, -1, 0);
}
} // namespace

struct DrawCommandsWidget::ToolEntry
{
    char const* label;
    char const* icon;
    GeometryMaker::GeometryCreateMode mode;
};

// --- Construction ---------------------------------------------------------------------------------------

DrawCommandsWidget::DrawCommandsWidget(QTModelManager* manager, QWidget* parent)
    : QWidget(parent), m_maker(manager), m_manager(manager), m_info(new DesignWidget(manager, this)),
      m_ui(new Ui_DrawTool()), m_lock_listener(new QTResourceListener([this]() { onCommandLockChanged(); }, this)),
      m_controller_id(UUID::CreateUUID())
{
    m_ui->setupUi(this);
    setWindowTitle(StringStream<QString>::fromString(DrawText("Draw").translation()));
    connect(m_manager, &QTModelManager::onSelectedSignal, this, &DrawCommandsWidget::onSelectedSlot);
    connect(m_manager, &QTModelManager::onDeleteModel, this, &DrawCommandsWidget::onDeletedSlot);
    // Another panel's tool taking the views' clicks ends the drawing, as Finish does.
    connect(CommandToolTurn::Of(m_manager), &CommandToolTurn::started, this,
            [this](QObject* panel)
            {
                // The turn also reports this panel's own start, which must not end the drawing it
                // announces.
                if (panel != this && m_maker.mode() != GeometryMaker::NO_TOOL)
                    removeControl(true);
            });
    // The maker's updates are posted rather than handled on the spot, which also merges bursts of
    // them.
    m_maker.setUpdateCallback([this]() { postRefresh(); });
    // The first point sets the centre, the second an edge, and the next two lie on the plane.
    setStep(0, GeometryMaker::CENTER_POINT);
    setStep(1, GeometryMaker::EDGE_POINT);
    setStep(2, GeometryMaker::POINT_ON_PLANE);
    setStep(3, GeometryMaker::POINT_ON_PLANE);
    setupRibbon();
    // One id stands for the maker as key controller, as mouse controller and as owner of the
    // cursor, so the destructor can take its registrations out by it.
    KeyController::DefaultKeyController().addController(m_controller_id, static_cast<KeyControllerBase*>(&m_maker));
    m_manager->cameraManager().addMouseController(m_controller_id, &m_maker);

    // onModeChanged reaches through m_ribbon, so the ribbon has to be set up before this listener
    // is registered. It also runs when the widget mode changes, as the page to show depends on
    // touch.
    m_mode_listener = new QTResourceListener([this]() { onModeChanged(); }, this);
    m_maker.create_mode.addListener(m_mode_listener, true);
    WidgetOptions::widget_mode.value.addListener(m_mode_listener, false);
    m_snap_listener = new QTResourceListener([this]() { updateSnapIcon(); }, this);
    m_maker.snap_resource.addListener(m_snap_listener, true);

    m_maker.setPropertiesCallback(
        [this](bool show)
        {
            if (!show)
            {
                m_manager->clearSelected();
                return;
            }
            // The id is taken now and carried into the posted call, because the maker may have
            // moved on to another model by the time that runs.
            UUID const id = m_maker.modelUnderConstruction();
            if (id == UUID())
                return;
            QTTools::postToThread(
                [this, id]()
                {
                    ShowPropertiesSettings settings(id, PopupInfo());
                    settings.setupForStyle(DesignDialogStyle::close);
                    m_manager->ShowProperties(settings);
                },
                this);
        });
    // When another command takes or releases the lock, the tool buttons are disabled or enabled to
    // match.
    m_manager->commandManager().commandLockResource().addListener(m_lock_listener, true);

    m_info->setHorizontalLayout(false);
    m_ui->options_box->layout()->addWidget(m_info);
    // Both boxes start hidden; updateSpecificContainer shows the one that suits the chosen tool.
    m_ui->options_box->hide();
    m_ui->specific_settings->hide();
}

DrawCommandsWidget::~DrawCommandsWidget()
{
    // Nothing the mode change below tells may reach a dock that is going with the panel.
    blockSignals(true);
    // Here the unfinished shape is cancelled, whereas hiding the panel or pressing Finish
    // completes it.
    removeControl(false);
    // The camera manager holds a pointer to the maker, a member of this panel, so it has to let go
    // before the maker is destroyed.
    m_manager->cameraManager().removeMouseController(m_controller_id);
    m_manager->cameraManager().removeKeyController(m_controller_id);
    // Both callbacks capture this panel and must not be called while it is being taken apart.
    m_maker.setUpdateCallback({});
    m_maker.setPropertiesCallback({});
    delete m_lock_listener;
    // The listeners follow resources of the maker, which goes before the panel's children.
    delete m_mode_listener;
    delete m_snap_listener;
    delete m_ui;
}

// --- Ribbons --------------------------------------------------------------------------------------------

void DrawCommandsWidget::setupRibbon()
{
    m_ribbon = new Ribbon(m_ui->shape_box);
    m_ribbon->setLayoutMode(static_cast<RibbonLayoutMode>(1));
    m_ribbon->setFixedNumOfRows(6);
    // Row 0 belongs to the panel's own ribbon and must exist before addTools writes into it;
    // ribbons of the window manager get the rows after it.
    m_tool_rows.add(EmptyToolRow());

    TranslatedString const shape = DrawText("Shape");
    RibbonGroup* const shape_group = m_ribbon->addGroup(shape);
    // The pages are switched by onModeChanged and showLocalRibbon, so the group needs no tab of
    // its own.
    if (auto* const dock = m_ribbon->groupDock(shape))
        dock->setShowTab(false);
    setupRibbon2D(0, shape_group);
    setupRibbon3D(0, shape_group);

    TranslatedString const active = DrawText("Active");
    RibbonGroup* const active_group = m_ribbon->addGroup(active);
    if (auto* const dock = m_ribbon->groupDock(active))
        dock->setShowTab(false);
    setupRibbonStep(active_group);

    // Tool buttons must be checkable, since their click handler decides by the checked state.
    // Finish and Clear are not in the rows and stay plain buttons.
    for (Button* const button : m_tool_rows[0])
        if (button != nullptr)
            button->setCheckable(true);

    auto* const layout = new QVBoxLayout(m_ui->shape_box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_ribbon);
}

void DrawCommandsWidget::setupRibbon(RibbonGroup* group, bool add_2d, bool add_3d)
{
    if (group == nullptr)
        return;
    // The old size is the index of the row about to be added: with only the panel's own row
    // present it is 1.
    auto const row = static_cast<std::uint32_t>(m_tool_rows.size());
    m_tool_rows.add(EmptyToolRow());
    if (add_2d)
        setupRibbon2D(row, group);
    if (add_3d)
        setupRibbon3D(row, group);
    setupRibbonStep(group);
    for (Button* const button : m_tool_rows[row])
        if (button != nullptr)
            button->setCheckable(true);
    // Forced, because the mode has not changed and an ordinary refresh would return before giving
    // the new buttons their enabled and checked state.
    refreshUI(true);
}

void DrawCommandsWidget::addTools(std::uint32_t row, RibbonGroup* group, TranslatedString const& sub_group,
                                  ToolEntry const* begin, ToolEntry const* end)
{
    RibbonSubGroup* const tools = group->addSubGroup(sub_group);
    for (ToolEntry const* entry = begin; entry != end; ++entry)
    {
        GeometryMaker::GeometryCreateMode const mode = entry->mode;
        auto* const button = new Button(
            DrawText(entry->label), String(entry->icon),
            [this, mode](Button* clicked)
            {
                // The click has already toggled the button, so a checked one was just chosen, and
                // pressing the active tool again ends the drawing.
                if (clicked->isChecked())
                    setControl(mode);
                else
                    removeControl(true);
            },
            nullptr);
        // Filed under its mode, so refreshUI can tell the active button by comparing the slot
        // number. The pointer is weak because a button may be deleted along with its ribbon before
        // this panel goes.
        m_tool_rows[row][mode] = QPointer<Button>(button);
        tools->addButton(button, 0xFFFFFFFF, false);
    }
}

void DrawCommandsWidget::setupRibbon2D(std::uint32_t row, RibbonGroup* group)
{
    // The order of the entries is the order in which the buttons are added.
    static ToolEntry const tools[] = {
        {"Point", "points", GeometryMaker::POINT},
        {"Lines", "line", GeometryMaker::LINES},
        {"Polyline", "polyline", GeometryMaker::POLYLINE},
        {"Spline", "polyline", GeometryMaker::SPLINE},
        {"Polygon", "polygon", GeometryMaker::POLYGON},
        {"Triangle", "triangle", GeometryMaker::TRIANGLE},
        {"Arc", "curve", GeometryMaker::ARC},
        {"Circle", "circle", GeometryMaker::CIRCLE},
        {"Oval", "oval", GeometryMaker::OVAL},
        {"Square", "square", GeometryMaker::SQUARE},
        {"Rectangle", "rectangle", GeometryMaker::RECTANGLE},
    };
    addTools(row, group, DrawText("2D"), std::begin(tools), std::end(tools));
}

void DrawCommandsWidget::setupRibbon3D(std::uint32_t row, RibbonGroup* group)
{
    static ToolEntry const tools[] = {
        {"Box", "cube", GeometryMaker::BOX},
        {"Sphere", "sphere", GeometryMaker::SPHERE},
        {"Cylinder", "cylinder", GeometryMaker::CYLINDER},
        {"Cone", "cone", GeometryMaker::CONE},
    };
    addTools(row, group, DrawText("3D"), std::begin(tools), std::end(tools));
}

void DrawCommandsWidget::setupRibbonStep(RibbonGroup* group)
{
    if (group == nullptr)
        return;
    RibbonSubGroup& step = (*group)[DrawText("Step")];
    auto* const finish = new Button(
        DrawText("Finish"), String("check"), [this](Button*) { removeControl(true); }, nullptr);
    auto* const clear = new Button(
        DrawText("Clear"), String("delete"),
        [this](Button*)
        {
            // The drawing is ended first, so the models are deleted with no tool at work.
            removeControl(true);
            m_maker.deleteAllCreatedModels();
        },
        nullptr);
    step.addButton(finish, 0xFFFFFFFF, false);
    step.addButton(clear, 0xFFFFFFFF, false);
    // Each ribbon adds its own pair, and refreshUI enables or disables all of them together.
    m_finish_buttons.add(QPointer<Button>(finish));
    m_clear_buttons.add(QPointer<Button>(clear));
}

void DrawCommandsWidget::showLocalRibbon(bool touch)
{
    // In touch mode onModeChanged chooses the page, as the tools and the steps take turns there.
    if (touch)
        return;
    if (auto* const dock = m_ribbon->groupDock(DrawText("Active")))
        dock->showDock(true);
}

// --- Tools ----------------------------------------------------------------------------------------------

GeometryMaker::GeometryCreateMode DrawCommandsWidget::mode() const
{
    return m_maker.mode();
}

void DrawCommandsWidget::setControl(GeometryMaker::GeometryCreateMode mode)
{
    // Setting the value is what triggers onModeChanged, so an unchanged mode is not set again.
    if (m_maker.create_mode.get() != mode)
        m_maker.create_mode.set(mode);
}

void DrawCommandsWidget::setControlEnabled(bool enabled)
{
    if (enabled == m_controls_enabled)
        return;
    // Remembered as well as applied, so that refreshUI can give the same state to buttons added
    // later.
    m_controls_enabled = enabled;
    for (Buffer<QPointer<Button>> const& row : m_tool_rows)
        for (Button* const button : row)
            if (button != nullptr)
                button->setEnabled(enabled);
}

// Ends the drawing from wherever it is called: a tool button, Finish, Clear, another panel's tool,
// hiding or destruction. With finish set the shape is completed, otherwise it is dropped.
void DrawCommandsWidget::removeControl(bool finish)
{
    for (Buffer<QPointer<Button>> const& row : m_tool_rows)
        for (Button* const button : row)
            if (button != nullptr)
                button->setChecked(false);
    // The shape is ended before the mode is reset. If the maker has already gone back to NO_TOOL
    // by itself, setControl below does nothing.
    if (finish)
        m_maker.finish();
    else
        m_maker.cancel();
    setControl(GeometryMaker::NO_TOOL);
}

// Gives a tool its own editor, which updateSpecificContainer shows instead of the general
// properties while that tool is active.
void DrawCommandsWidget::addCustomDrawWidget(GeometryMaker::GeometryCreateMode mode, Editor* widget)
{
    if (widget == nullptr)
        return;
    m_ui->specific_settings->addWidget(widget);
    // Held weakly, so an editor deleted elsewhere is noticed and the general properties are used
    // again.
    m_custom_widgets.add(mode, QPointer<Editor>(widget));
}

void DrawCommandsWidget::removeCustomDrawWidget(GeometryMaker::GeometryCreateMode mode)
{
    auto const found = m_custom_widgets.find(mode);
    if (found == m_custom_widgets.end())
        return;
    // An editor that is already gone needs no removal from the stack, but its entry is erased all
    // the same.
    if (!found->second.isNull())
        m_ui->specific_settings->removeWidget(found->second.data());
    m_custom_widgets.erase(found);
}

// Works on a copy of the maker's list and hands it back whole. A step beyond the end fills the gap
// with edge points: on an empty list, setting step 2 gives EDGE_POINT, EDGE_POINT and then the
// given mode.
void DrawCommandsWidget::setStep(std::uint32_t step, GeometryMaker::GeometrySpecMode mode)
{
    Buffer<GeometryMaker::GeometrySpecMode> modes = m_maker.specModes();
    while (modes.size() <= step)
        modes.add(GeometryMaker::EDGE_POINT);
    modes[step] = mode;
    m_maker.setSpecMode(modes);
}

TranslatedString DrawCommandsWidget::specText(GeometryMaker::GeometrySpecMode mode)
{
    switch (mode)
    {
    case GeometryMaker::CENTER_POINT:
        return DrawText("Select Center Point");
    case GeometryMaker::EDGE_POINT:
        return DrawText("Select Edge");
    case GeometryMaker::BOUNDS_CORNER:
        return DrawText("Select Bounds Corner");
    case GeometryMaker::ORIENTATION:
        return DrawText("Choose Orientation");
    case GeometryMaker::POINT_ON_NORMAL:
        return DrawText("Select Point on Normal");
    case GeometryMaker::POINT_ON_PLANE:
        return DrawText("Select Point on Plane");
    }
    // A value outside the cases gives an empty text; specIcon does the same with the icon name.
    return TranslatedString();
}

String DrawCommandsWidget::specIcon(GeometryMaker::GeometrySpecMode mode)
{
    switch (mode)
    {
    case GeometryMaker::CENTER_POINT:
        return String("center");
    case GeometryMaker::EDGE_POINT:
        return String("edge");
    case GeometryMaker::BOUNDS_CORNER:
        return String("corner");
    case GeometryMaker::ORIENTATION:
        return String("orient");
    case GeometryMaker::POINT_ON_NORMAL:
        return String("axis");
    case GeometryMaker::POINT_ON_PLANE:
        return String("plane");
    }
    return String();
}

// --- Refreshing -----------------------------------------------------------------------------------------

bool DrawCommandsWidget::controlsAllowed() const
{
    // A lock held by the maker itself does not count, or starting a drawing would disable the very
    // buttons that can end it.
    return !m_manager->isCommandLocked() || m_maker.hasCommandLock();
}

void DrawCommandsWidget::postRefresh()
{
    // exchange returns the previous value, so only the first of several updates posts a refresh:
    // ten updates before it runs lead to one call.
    if (m_refresh_posted.exchange(true))
        return;
    QTTools::postToThread(
        [this]()
        {
            // Cleared before the refresh, not after, so an update arriving meanwhile posts another
            // instead of being lost.
            m_refresh_posted.store(false);
            refreshUI(false);
        },
        this);
}

void DrawCommandsWidget::onCommandLockChanged()
{
    setControlEnabled(controlsAllowed());
}

// Brings the whole panel in line with the maker's mode. The signals come last, so that receivers
// find the panel already updated.
void DrawCommandsWidget::onModeChanged()
{
    bool const active = m_maker.mode() != GeometryMaker::NO_TOOL;
    // Announced before the lock is looked at, giving other panels the chance to end their tools
    // first.
    if (active && m_manager != nullptr)
        emit CommandToolTurn::Of(m_manager)->started(this);
    setControlEnabled(controlsAllowed());
    refreshUI(false);
    bool const touch = WidgetOptions::IsTouchOptimized();
    m_maker.setIsTouch(touch);
    // On the desktop this is "Active" in every case. In touch mode it is "Active" only while a
    // tool is at work and the ribbon is visible, otherwise "Shape", where the next tool can be
    // picked.
    TranslatedString const page = touch && !(active && m_ribbon->isVisible()) ? DrawText("Shape") : DrawText("Active");
    if (auto* const dock = m_ribbon->groupDock(page))
        dock->showDock(true);
    updateSpecificContainer();
    emit controlModeSet(m_maker.mode());
    // With no tool left this asks for the dock to be taken away, which is how finishing a shape
    // closes the panel.
    emit requestVisibleSignal(active);
}

// Does its work in two parts: the shown shape and the Clear buttons are updated on each call, the
// tool and Finish buttons only when the mode has changed or force is set.
void DrawCommandsWidget::refreshUI(bool force)
{
    GeometryMaker::GeometryCreateMode const current = m_maker.mode();
    bool const active = current != GeometryMaker::NO_TOOL;
    UUID const building = m_maker.modelUnderConstruction();
    Buffer<UUID> const created = m_maker.createdModels();
    if (active && building != UUID())
    {
        m_manager->setSelected(Buffer<UUID>{building});
        // Before the first point of the next shape, the shape just made is the one worth showing.
        UUID const shown = m_maker.pointCount() == 0 && !created.isEmpty() ? created[created.size() - 1] : building;
        bool same = false;
        {
            // volumePending guards the targets. It is held just for the comparison and the swap,
            // and let go before updateFromTargets is called.
            WLock const lock(&m_info->volumePending);
            same = m_info->targets.size() == 1 && m_info->targets[0] == shown;
            if (!same)
                m_info->targets = Buffer<UUID>{shown};
        }
        if (!same)
            m_info->updateFromTargets();
        auto const custom = m_custom_widgets.find(current);
        if (custom != m_custom_widgets.end() && !custom->second.isNull())
            custom->second->setTarget(m_manager->getQTObject(building));
    }
    // Needed even when the target is the same, since the shape's values change with each point.
    m_info->updateFromTargets();
    // Kept above the early return, because the number of created shapes changes without a change
    // of mode.
    for (Button* const clear : m_clear_buttons)
        if (clear != nullptr)
            clear->setEnabled(!created.isEmpty());
    if (!force && current == m_cached_mode)
        return;
    for (Button* const finish : m_finish_buttons)
        if (finish != nullptr)
            finish->setEnabled(active);
    // updateSnapIcon reads the cached mode, so it has to be stored before that call.
    m_cached_mode = current;
    updateSnapIcon();
    for (Buffer<QPointer<Button>> const& row : m_tool_rows)
        for (std::uint32_t slot = 0; slot < row.size(); ++slot)
            if (Button* const button = row[slot])
            {
                button->setEnabled(m_controls_enabled);
                // Every row is set from the one mode, so the same tool is shown as checked in each
                // ribbon. With NO_TOOL nothing matches, as no button is made for it.
                button->setChecked(slot == m_cached_mode);
            }
}

void DrawCommandsWidget::updateSnapIcon()
{
    CameraManager& cameras = m_manager->cameraManager();
    if (m_cached_mode == GeometryMaker::NO_TOOL)
    {
        // Without a tool the views get their ordinary cursor back.
        cameras.removeMouseCursor(m_controller_id);
        return;
    }
    // The cross hair remains for snap kinds other than 1 to 5; 4 and 5 share the midpoint image.
    char const* icon = "cross_hair";
    switch (m_maker.snapKind())
    {
    case 1:
        icon = "Images/point";
        break;
    case 2:
        icon = "Images/edge";
        break;
    case 3:
        icon = "Images/endpoint";
        break;
    case 4:
    case 5:
        icon = "Images/midpoint";
        break;
    default:
        break;
    }
    cameras.addMouseCursor(m_controller_id, String(icon));
}

void DrawCommandsWidget::updateSpecificContainer()
{
    GeometryMaker::GeometryCreateMode const current = m_maker.mode();
    if (current == GeometryMaker::NO_TOOL)
    {
        ShowAnimated(m_ui->options_box, false);
        ShowAnimated(m_ui->specific_settings, false);
        return;
    }
    // A tool with a living editor of its own shows that one, any other tool the general
    // properties, so the two boxes are not open together.
    auto const custom = m_custom_widgets.find(current);
    if (custom != m_custom_widgets.end() && !custom->second.isNull())
    {
        m_ui->specific_settings->slideInIdx(m_ui->specific_settings->indexOf(custom->second.data()), 0,
                                            static_cast<StackAnimationDirection>(4));
        ShowAnimated(m_ui->specific_settings, true);
        ShowAnimated(m_ui->options_box, false);
        return;
    }
    ShowAnimated(m_ui->options_box, true);
    ShowAnimated(m_ui->specific_settings, false);
}

// --- Model manager and hiding ---------------------------------------------------------------------------

void DrawCommandsWidget::onSelectedSlot(Buffer<UUID>, bool) {}

// Empties the properties panel when its shown model is deleted. refreshUI sets a single target, so
// the last one is the one on display.
void DrawCommandsWidget::onDeletedSlot(UUID id)
{
    bool shown_last = false;
    {
        WLock const lock(&m_info->volumePending);
        shown_last = !m_info->targets.isEmpty() && m_info->targets[m_info->targets.size() - 1] == id;
    }
    // Done after the lock above has been released.
    if (shown_last)
        m_info->clear();
}

void DrawCommandsWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hiding may itself follow from the mode going to NO_TOOL. setControl then finds the mode
    // unchanged, so the two do not call each other endlessly.
    removeControl(true);
}

// --- The window manager's draw dock and ribbon group ----------------------------------------------------

namespace
{
// Its constructor runs during static initialisation, before any window exists, so it only stores
// functions that build or reach the panel later.
struct DrawCommandsWidgetRegistrar
{
    DrawCommandsWidgetRegistrar()
    {
        WindowContent::DrawAndModel& hooks = WindowContent::Get().draw_and_model;
        WindowContent::Fill(hooks.drawEditor,
                            std::function<DockWidget<DrawCommandsWidget>*(QTWindowManager&)>(
                                [](QTWindowManager& manager) -> DockWidget<DrawCommandsWidget>*
                                {
                                    auto* const panel = new DrawCommandsWidget(manager.modelManager(), nullptr);
                                    auto* const dock = new DockWidget<DrawCommandsWidget>(panel, manager.container());
                                    QPointer<QTWindowManager> const owner(&manager);
                                    // With the dock as context the connection ends when the dock
                                    // is deleted, and the weak pointer covers a window manager
                                    // that has gone before it.
                                    QObject::connect(
                                        panel, &DrawCommandsWidget::requestVisibleSignal, dock,
                                        [owner, dock, panel](bool visible) -> bool
                                        {
                                            if (owner.isNull())
                                                return false;
                                            // The page is chosen before the dock appears, so it
                                            // opens on the right one.
                                            panel->showLocalRibbon(WidgetOptions::IsTouchOptimized());
                                            FollowPanelVisibility(*owner, dock, visible);
                                            return true;
                                        },
                                        Qt::DirectConnection);
                                    return dock;
                                }));
        WindowContent::Fill(hooks.showLocalRibbon,
                            std::function<void(QWidget*, bool)>(
                                [](QWidget* widget, bool touch)
                                {
                                    // The hooks carry a plain QWidget; null or another kind of
                                    // widget fails the cast and is ignored.
                                    if (auto* const panel = qobject_cast<DrawCommandsWidget*>(widget))
                                        panel->showLocalRibbon(touch);
                                }));
        WindowContent::Fill(hooks.setupDrawRibbon,
                            std::function<void(QWidget*, RibbonGroup*)>(
                                [](QWidget* widget, RibbonGroup* group)
                                {
                                    // Each ribbon passed in gets a row of its own with both the 2D
                                    // and the 3D tools.
                                    if (auto* const panel = qobject_cast<DrawCommandsWidget*>(widget))
                                        panel->setupRibbon(group, true, true);
                                }));
    }
};

DrawCommandsWidgetRegistrar const draw_commands_registrar;
} // namespace
} // namespace KALTO
