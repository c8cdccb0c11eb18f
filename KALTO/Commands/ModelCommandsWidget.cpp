/*
 * Runs the edit panel: it builds ribbon buttons that switch the shared ModelEditController between
 * edit modes, edit functions and grips, and shows the options page, hint, selection choices and
 * mask buttons that go with the current command. A click only changes the controller or the
 * selection controller; their listeners and update callbacks then bring the buttons and pages into
 * line, mostly through work posted to the panel's thread. refreshUI is the common meeting point,
 * and m_cached_mode tells it whether the page and buttons have to be redone. The controllers
 * outlive the panel, so what init attaches has to be detached in the destructor. A static object
 * at the end offers the panel and its ribbon setup to the window manager.
 */
#include "KALTO/Commands/ModelCommandsWidget.h"

#include "Base/Settings/KeyController.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "KALTO/Commands/CommandPanelDock.h"
#include "KALTO/Commands/CommandToolTurn.h"
#include "KALTO/Commands/ModelOffsetCommandWidget.h"
#include "KALTO/Editors/QtModelFunction.h"
#include "KALTO/Editors/ScaleCommandWidget.h"
#include "KALTO/Editors/VertexOffsetWidget.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/Windows/WindowContent.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Commands/DesignCommandManager.h"
#include "Outside/Design/Models/GripsModel.h"
#include "Outside/Design/Selection/SelectionController.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>

namespace KALTO
{
namespace
{
using EditMode = ModelEditController::ModelEditMode;

// Command tables are indexed directly by the edit mode value, so each mode listed in c_commands
// has to stay below this count.
constexpr std::uint32_t c_command_slots = 17;
// A grip slot is both a table index and a bit number in the 8-bit grip flags, so this count cannot
// go above 8 without widening the flags.
constexpr std::uint32_t c_grip_slots = 7;
// Value of m_hovered_mask while no mask button is under the pointer; the highlight timer then
// clears the highlight instead of setting one.
constexpr std::uint32_t c_no_mask = 0xFFFFFFFF;
constexpr std::uint32_t c_append = 0xFFFFFFFF;

// The translation id is derived from the English text alone, so equal labels share one
// translation: "Rotate" and "Scale" serve both a command and a grip.
TranslatedString EditText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

// Fills the table with null pointers up front so that buttons can be assigned by slot number in
// any order. A slot that stays null has no button, which is why the loops over these tables test
// each entry.
Buffer<QPointer<Button>> EmptyTable(std::uint32_t count)
{
    Buffer<QPointer<Button>> table;
    for (std::uint32_t slot = 0; slot < count; ++slot)
        table.add(QPointer<Button>());
    return table;
}

void ShowResized(QWidget* widget, bool visible)
{
    ResizeVisibleAnimation::run(widget, visible, false, -1, 0);
}

// Describes one command button; the mode is also the slot the button takes in its ribbon's table.
struct CommandEntry
{
    char const* id; // null: the default id of the label
    char const* label;
    char const* icon;
    EditMode mode;
};

// In the order the buttons are made.
CommandEntry const c_commands[] = {
    {"offset_model_translate", "Translate", "move", ModelEditController::TRANSLATE},
    {nullptr, "Rotate", "rotateXY", ModelEditController::ROTATE},
    {nullptr, "Scale", "constrained_resize", ModelEditController::SCALE},
    {nullptr, "Re-Size", "resize", ModelEditController::RESIZE},
    {nullptr, "Two-Length Scale", "merge_horizontal", ModelEditController::SCALE_TWO_LENGTHS},
    {nullptr, "Flip X", "flip_horizontal", ModelEditController::FLIP_X},
    {nullptr, "Flip Y", "flip_horizontal", ModelEditController::FLIP_Y},
    {nullptr, "Flip Z", "flip_vertical", ModelEditController::FLIP_Z},
    {nullptr, "Erase", "eraser", ModelEditController::ERASE},
    {nullptr, "Vertex Offset", "move", ModelEditController::VERTEX_OFFSET},
    {nullptr, "Masks", "add_mask", ModelEditController::SELECTION_MASK},
    {nullptr, "Place", "move", ModelEditController::PLACE},
    {nullptr, "Line Width", "line_options", ModelEditController::LINE_WIDTH},
    {nullptr, "Rubber Stamp", "copy", ModelEditController::RUBBER_STAMP},
};

// Describes one grip button; the slot serves as table index, as bit number in the grip flags and
// as the GripMode whose color the button gets.
struct GripEntry
{
    char const* label;
    char const* icon;
    std::uint8_t slot;
};

// In the order the buttons are made; they are shown in slot order.
GripEntry const c_grips[] = {
    {"Offset", "move", GripsModel::OFFSET},      {"Vertex", "points", GripsModel::VERTEX},
    {"Rotate", "orbit", GripsModel::ROTATE},     {"Scale", "resize", GripsModel::SCALE},
    {"Default", "refresh", GripsModel::DEFAULT},
};

/// The grip flag bits a grip button sets and clears.
std::uint8_t GripBits(std::uint8_t slot)
{
    // The Offset button stands for two flag bits, OFFSET and OFFSET_AXIS, so one click sets or
    // clears both together. Every other slot maps to its own single bit, for example slot 3 to 1
    // << 3 = 8.
    if (slot == GripsModel::OFFSET)
        return static_cast<std::uint8_t>((1u << GripsModel::OFFSET) | (1u << GripsModel::OFFSET_AXIS));
    return static_cast<std::uint8_t>(1u << slot);
}
} // namespace

// --- Construction ---------------------------------------------------------------------------------------

ModelCommandsWidget::ModelCommandsWidget(QTModelManager* model_manager, QWidget* parent)
    : QWidget(parent), m_manager(model_manager), m_controller(model_manager->editManager()),
      m_selection(model_manager->selectionController()),
      m_lock_listener(new QTResourceListener([this]() { onCommandLockChanged(); }, this)),
      m_controller_id(UUID::CreateUUID()), m_highlight_timer(new QTimer(this))
{
    init();
}

// Attaches the panel to the controllers first and builds the local widgets afterwards. The grip
// and lock handlers can cope with that order because they walk only the ribbon tables, which are
// still empty here.
void ModelCommandsWidget::init()
{
    m_highlight_timer->setSingleShot(true);
    // One single-shot timer serves both showing and clearing the highlight. It reads
    // m_hovered_mask when it fires, not when it is started, so the latest hover state decides.
    connect(m_highlight_timer, &QTimer::timeout, this,
            [this]()
            {
                if (m_hovered_mask != c_no_mask)
                    m_selection->highlightMask(m_hovered_mask);
                else
                    m_selection->clearMaskHighlight();
            });
    setWindowTitle(StringStream<QString>::fromString(EditText("Edit").translation()));

    // Has to be added before a command ribbon is set up, because setupCommandModeRibbon makes
    // buttons only for the functions the controller holds at that moment.
    m_controller->addEditFunction(DynamicPointer<ModelFunction>(new ScaleCommandWidget(m_manager)));
    KeyController::DefaultKeyController().addController(m_controller_id,
                                                        static_cast<KeyControllerBase*>(m_controller.get()));
    // refreshUI uses the same id for the mouse cursor, and the destructor needs it to take the
    // registrations out again.
    m_manager->cameraManager().addMouseController(m_controller_id, m_controller.get());

    // Both callbacks go through postRefresh, so a burst of changes from either controller ends in
    // a single refresh.
    m_controller->setUpdateCallback([this]() { postRefresh(); });
    m_selection->setUpdateCallback([this]() { postRefresh(); });

    // The listeners are kept in members because the destructor has to delete them before it
    // cancels the command and resets the mode.
    m_mode_listener = new QTResourceListener([this]() { onModeChanged(); }, this);
    m_controller->edit_mode.addListener(m_mode_listener, true);
    m_grip_listener = new QTResourceListener([this]() { onGripFlagsChanged(); }, this);
    m_controller->grip_flags.addListener(m_grip_listener, true);
    m_manager->commandManager().commandLockResource().addListener(m_lock_listener, true);

    connect(m_manager, &QTModelManager::onSelectedSignal, this, &ModelCommandsWidget::onSelectedSlot);
    // Another panel's tool taking the views' clicks ends the edit command and puts the handles away.
    connect(CommandToolTurn::Of(m_manager), &CommandToolTurn::started, this,
            [this](QObject* panel)
            {
                // The panel's own command and grip clicks emit this signal too. Without this test,
                // checking a grip would end the running edit command, and checking a command would
                // put the grips away.
                if (panel == this)
                    return;
                if (m_controller->mode() != ModelEditController::NO_EDIT)
                    removeControl(true);
                if (m_controller->gripFlags() != 0)
                    m_controller->setGripFlags(0);
            });

    // The local ribbon: selection mode, inclusion and masks.
    for (int i = 0; i < 5; ++i)
        m_selection_buttons.add(nullptr);
    auto const sub_mode = [this](SelectionController::SubSelectionMode mode)
    {
        return [this, mode](Button* button)
        {
            if (button->isChecked())
                m_selection->setSubSelectionMode(mode);
        };
    };
    // The positions matter: slots 0 to 2 equal the SubSelectionMode values that
    // updateSelectionMode compares them with, and slots 3 and 4 are Inside and Outside.
    m_selection_buttons[0] =
        new Button(EditText("By-Entity"), String("model"), sub_mode(SelectionController::SubSelectionMode(0)), nullptr);
    m_selection_buttons[1] = new Button(EditText("Rectangle"), String("rectangle"),
                                        sub_mode(SelectionController::SubSelectionMode(1)), nullptr);
    m_selection_buttons[2] =
        new Button(EditText("Polygon"), String("polygon"), sub_mode(SelectionController::SubSelectionMode(2)), nullptr);
    // Inside and Outside write the same flag from opposite sides: checking Inside or unchecking
    // Outside sets inverted to false, and the reverse clicks set it to true. updateSelectionMode
    // then brings the other button into line.
    m_selection_buttons[3] = new Button(
        EditText("Inside"), String("inside_polygon"),
        [this](Button* button) { m_selection->setInvertedSelection(!button->isChecked()); }, nullptr);
    m_selection_buttons[4] = new Button(
        EditText("Outside"), String("outside_polygon"),
        [this](Button* button) { m_selection->setInvertedSelection(button->isChecked()); }, nullptr);

    m_local_group = new RibbonGroup(nullptr);
    m_selection_group = m_local_group->addSubGroup(EditText("Selection"));
    for (int i = 0; i < 3; ++i)
        m_selection_group->addButton(m_selection_buttons[i], c_append, false);
    RibbonSubGroup* const inclusion = m_local_group->addSubGroup(EditText("Inclusion"));
    inclusion->addButton(m_selection_buttons[3], c_append, false);
    inclusion->addButton(m_selection_buttons[4], c_append, false);
    m_inclusion_groups.add(inclusion);
    for (Button* const button : m_selection_buttons)
        button->setCheckable(true);
    m_local_group->setFixedNumOfRows(9);
    m_local_group->setVertical(true);

    // The three fixed buttons go in first; refreshMaskWidgets appends one button per mask behind
    // them as masks appear.
    m_masks_group = m_local_group->addSubGroup(EditText("Masks"));
    auto* const clear = new Button(
        EditText("Clear"), String("delete"),
        [this](Button*)
        {
            WLock const lock = m_manager->writeLock();
            m_selection->clear(true, true);
        },
        nullptr);
    auto* const visible = new Button(
        EditText("Visible"), String("visible"),
        [this](Button* button)
        {
            bool const hide = button->isChecked();
            {
                // The inner block limits the write lock to the selection change, so it is released
                // before the button gets its new title and icon.
                WLock const lock = m_manager->writeLock();
                m_selection->setHideMaskExclusion(hide);
            }
            button->setTitle(hide ? EditText("Invisible") : EditText("Visible"));
            button->setIconName(String(hide ? "invisible" : "visible"));
        },
        nullptr);
    visible->setCheckable(true);
    auto* const highlight = new Button(
        EditText("Highlight"), String("highlight"),
        [this](Button* button)
        {
            WLock const lock = m_manager->writeLock();
            m_selection->darkenMaskExclusion(button->isChecked());
        },
        nullptr);
    highlight->setCheckable(true);
    highlight->setChecked(m_selection->darkensMaskExclusion());
    m_masks_group->addButton(clear, c_append, false);
    m_masks_group->addButton(visible, c_append, false);
    m_masks_group->addButton(highlight, c_append, false);

    m_hint = new QCustomLabel();
    m_hint->setWordWrap(true);
    m_hint->setFontMultiplier(1.0f);
    m_option_stack = new QCustomStackedWidget();
    // Page 0 has to be this empty widget: refreshUI calls showPage(0) whenever there is no command
    // or the command has no options.
    m_option_stack->addWidget(new QWidget());
    auto* const layout = new QVBoxLayout();
    layout->addWidget(m_hint, 0);
    layout->addWidget(m_local_group, 0);
    layout->addWidget(m_option_stack, 1);
    setLayout(layout);

    // Forced, so that the buttons and the page get their first state even where the cached values
    // already match the controllers.
    refreshUI(true);
}

ModelCommandsWidget::~ModelCommandsWidget()
{
    // The controllers outlive the panel: nothing of theirs may call into it any more.
    m_controller->setUpdateCallback({});
    // With the callbacks cleared and the listeners deleted first, the cancel and the mode reset
    // below cannot call back into the half-destroyed panel.
    m_selection->setUpdateCallback({});
    delete m_mode_listener;
    delete m_grip_listener;
    delete m_lock_listener;
    m_controller->cancel();
    if (m_controller->mode() != ModelEditController::NO_EDIT)
        m_controller->setMode(ModelEditController::NO_EDIT);
    m_manager->cameraManager().removeMouseController(m_controller_id);
    m_manager->cameraManager().removeKeyController(m_controller_id);
    m_manager->cameraManager().removeMouseCursor(m_controller_id);
    // The functions' option widgets belong to their functions, which the controller keeps.
    for (auto const& entry : m_controller->modelFunctions())
        if (auto* const function = dynamic_cast<QtModelFunction*>(entry.second.get()))
            if (QWidget* const page = function->optionWidget(); page != nullptr && m_option_stack->indexOf(page) >= 0)
            {
                // A page left in the stack would be deleted along with the panel as a child
                // widget, leaving its function with a dangling pointer. Removing it from the stack
                // does not clear its parent, hence the separate setParent.
                m_option_stack->removeWidget(page);
                page->setParent(nullptr);
            }
    // Deleted by hand because this widget may have no parent: setupForOffsetCommand creates it
    // even when there is no model, and only showPage puts it into the stack. Deleting null is
    // harmless if Translate was never used.
    delete m_offset_options;
    m_offset_options = nullptr;
    delete m_vertex_offset;
    m_vertex_offset = nullptr;
}

// --- Ribbons --------------------------------------------------------------------------------------------

void ModelCommandsWidget::setupCommandModeRibbon(RibbonGroup* group)
{
    if (group == nullptr)
        return;
    // Each call adds a table of its own, so several ribbons can show the same commands and are all
    // updated together. The entries are guarded pointers that turn null when a ribbon deletes its
    // buttons.
    m_command_tables.add(EmptyTable(c_command_slots));
    // The reference stays usable to the end of the method because no further table is added to
    // m_command_tables before its last use.
    Buffer<QPointer<Button>>& table = m_command_tables[m_command_tables.size() - 1];
    for (CommandEntry const& entry : c_commands)
    {
        TranslatedString const label =
            entry.id != nullptr ? TranslatedString(entry.id, entry.label) : EditText(entry.label);
        table[entry.mode] = QPointer<Button>(new Button(label, String(entry.icon), nullptr));
    }
    RibbonSubGroup* const transform = group->addSubGroup(EditText("Transform"));
    // This list, not c_commands, decides which transform buttons are shown and in what order.
    for (EditMode const mode :
         {ModelEditController::TRANSLATE, ModelEditController::ROTATE, ModelEditController::SCALE,
          ModelEditController::RESIZE, ModelEditController::SCALE_TWO_LENGTHS, ModelEditController::FLIP_X,
          ModelEditController::FLIP_Y, ModelEditController::FLIP_Z, ModelEditController::LINE_WIDTH})
        transform->addButton(table[mode], c_append, false);
    RibbonSubGroup* const selection = group->addSubGroup(EditText("Selection"));
    selection->addButton(table[ModelEditController::ERASE], c_append, false);
    selection->addButton(table[ModelEditController::SELECTION_MASK], c_append, false);

    m_function_tables.add(Dictionary<UUID, QPointer<Button>>());
    Dictionary<UUID, QPointer<Button>>& functions = m_function_tables[m_function_tables.size() - 1];
    for (auto const& entry : m_controller->modelFunctions())
    {
        ModelFunction const& function = *entry.second;
        UUID const id = function.id();
        // The callback keeps a copy of the id rather than the function, and setControl looks it up
        // again on each click, so a click for a function that is no longer registered does
        // nothing.
        auto* const button = new Button(
            function.title(), function.icon(),
            [this, id](Button* clicked)
            {
                if (clicked->isChecked())
                    setControl(id);
                else
                    finishCommand();
            },
            nullptr);
        button->setCheckable(true);
        (*group)[function.group()].addButton(button, c_append, false);
        functions.add(id, QPointer<Button>(button));
    }

    // The buttons were made without a callback; each gets one here, with its slot number turned
    // back into the mode. Slots that c_commands does not fill are null and are passed over.
    for (std::uint32_t slot = 1; slot < c_command_slots; ++slot)
        if (Button* const button = table[slot])
        {
            auto const mode = static_cast<EditMode>(slot);
            button->setCheckable(true);
            button->setFunction([this, mode](Button* clicked) { onCommandClicked(mode, clicked->isChecked()); });
        }
    // The new buttons know nothing of the current mode or command lock yet, and the mode may equal
    // the cached one, so the refresh has to be forced.
    refreshUI(true);
}

void ModelCommandsWidget::setupGripModeRibbon(RibbonGroup* group)
{
    if (group == nullptr)
        return;
    m_grip_tables.add(EmptyTable(c_grip_slots));
    Buffer<QPointer<Button>>& table = m_grip_tables[m_grip_tables.size() - 1];
    for (GripEntry const& entry : c_grips)
    {
        std::uint8_t const slot = entry.slot;
        table[slot] = QPointer<Button>(new Button(
            EditText(entry.label), String(entry.icon),
            [this, slot](Button* clicked) { onGripClicked(slot, clicked->isChecked()); }, nullptr));
    }
    RibbonSubGroup* const grips = group->addSubGroup(EditText("Grips"));
    // The check marks are set here directly, because refreshUI does not touch grip buttons and
    // onGripFlagsChanged runs only when the flags change.
    std::uint8_t const flags = m_controller->gripFlags();
    for (std::uint8_t slot = 0; slot < c_grip_slots; ++slot)
    {
        // Five of the seven slots have a button. OFFSET_AXIS is one of those without, since its
        // bit follows the Offset button.
        Button* const button = table[slot];
        if (button == nullptr)
            continue;
        RGBColor const color = GripsModel::GripColor(static_cast<GripsModel::GripMode>(slot));
        // Grips with a valid color use it as the button's highlight color; the others keep the
        // normal palette.
        if (!(color == GripsModel::InvalidGripColor()))
        {
            QPalette palette = this->palette();
            palette.setColor(QPalette::Highlight, QTTools::convert(color));
            button->setPalette(palette);
        }
        button->setCheckable(true);
        button->setChecked((flags & (1u << slot)) != 0);
        grips->addButton(button, c_append, false);
    }
}

// --- Commands -------------------------------------------------------------------------------------------

void ModelCommandsWidget::setControl(ModelEditController::ModelEditMode mode)
{
    // Setting the mode that is already active is skipped, so the controller is not made to start
    // the same command again.
    if (m_controller->mode() != mode)
        m_controller->setMode(mode);
}

void ModelCommandsWidget::setControl(UUID const& function)
{
    // The result is kept in a local so that find() and end() refer to the same container. An
    // unknown id is ignored and leaves the current command running.
    Dictionary<UUID, DynamicPointer<ModelFunction>> const functions = m_controller->modelFunctions();
    if (functions.find(function) != functions.end())
        m_controller->setActiveEditFunction(function);
}

void ModelCommandsWidget::setControlEnabled(bool enabled)
{
    if (enabled == m_controls_enabled)
        return;
    // The flag is stored as well as applied, so that ribbons set up later also start in the right
    // state through refreshButtonEnabled.
    m_controls_enabled = enabled;
    refreshButtonEnabled();
}

void ModelCommandsWidget::removeControl(bool finish)
{
    // The command is finished or cancelled while its mode is still set, and only then is the mode
    // cleared. If that step already left the controller in NO_EDIT, setControl does nothing more.
    if (finish)
        m_controller->finish();
    else
        m_controller->cancel();
    setControl(ModelEditController::NO_EDIT);
}

void ModelCommandsWidget::finishCommand()
{
    removeControl(true);
}

void ModelCommandsWidget::onCommandClicked(ModelEditController::ModelEditMode mode, bool checked)
{
    if (checked)
    {
        // Announced before the mode is set, so that listening panels hear of the change before
        // this command begins.
        emit CommandToolTurn::Of(m_manager)->started(this);
        setControl(mode);
    }
    else
        finishCommand();
}

void ModelCommandsWidget::onGripClicked(std::uint8_t slot, bool checked)
{
    // Works out the new flags from the old ones, with Default excluding all other grips. Starting
    // from Default alone, checking Vertex leaves only Vertex, checking Scale gives Vertex and
    // Scale, unchecking Vertex leaves Scale, and checking Default leaves Default alone.
    std::uint8_t const flags = m_controller->gripFlags();
    auto const default_bit = static_cast<std::uint8_t>(1u << GripsModel::DEFAULT);
    std::uint8_t next = 0;
    if (slot == GripsModel::DEFAULT)
        next = checked ? default_bit : static_cast<std::uint8_t>(flags & ~default_bit);
    else
    {
        next = static_cast<std::uint8_t>(flags & ~default_bit);
        next = checked ? static_cast<std::uint8_t>(next | GripBits(slot))
                       : static_cast<std::uint8_t>(next & ~GripBits(slot));
    }
    // Only checking a grip takes over the views' clicks; unchecking one must not end another
    // panel's tool.
    if (checked)
        emit CommandToolTurn::Of(m_manager)->started(this);
    // The other buttons are not touched here: onGripFlagsChanged sets them from the new flags, for
    // example unchecking Vertex and Scale when Default is checked.
    if (next != flags)
        m_controller->setGripFlags(next);
}

void ModelCommandsWidget::updateCheckedButtons()
{
    // Takes the check marks from the controller rather than from the last click, so every ribbon
    // agrees, including those that were not clicked. Buttons whose ribbon is gone are null and are
    // skipped.
    std::uint32_t const current = m_controller->mode();
    UUID const function = m_controller->activeModelFunction();
    for (Buffer<QPointer<Button>> const& table : m_command_tables)
        for (std::uint32_t slot = 1; slot < table.size(); ++slot)
            if (Button* const button = table[slot])
                button->setChecked(slot == current);
    for (Dictionary<UUID, QPointer<Button>> const& functions : m_function_tables)
        for (auto const& entry : functions)
            if (Button* const button = entry.second)
                button->setChecked(entry.first == function);
}

// --- Listeners ------------------------------------------------------------------------------------------

void ModelCommandsWidget::postRefresh()
{
    // exchange returns the previous value, so only the first caller posts. Three updates arriving
    // before the refresh runs lead to one refresh.
    if (m_refresh_posted.exchange(true))
        return;
    QTTools::postToThread(
        [this]()
        {
            // Cleared before the refresh, not after it: a change that arrives while refreshUI is
            // running then posts another refresh instead of being lost.
            m_refresh_posted.store(false);
            refreshUI(false);
        },
        this);
}

void ModelCommandsWidget::onModeChanged()
{
    // The posted work reads the mode when it runs, so after two quick changes both runs may report
    // the later mode.
    QTTools::postToThread(
        [this]()
        {
            // Called directly because refreshUI(false) leaves the check marks alone when the
            // cached mode already equals the controller's.
            updateCheckedButtons();
            refreshUI(false);
            emit controlModeSet(m_controller->mode());
            emit requestVisibleSignal(m_controller->shouldShowInterface());
        },
        this);
}

void ModelCommandsWidget::onGripFlagsChanged()
{
    // A button is checked when the bit of its slot is set: flags of 5, binary 101, check the
    // buttons of slots 0 and 2 and uncheck the rest.
    std::uint8_t const flags = m_controller->gripFlags();
    for (Buffer<QPointer<Button>> const& table : m_grip_tables)
        for (std::uint32_t slot = 0; slot < table.size(); ++slot)
            if (Button* const button = table[slot])
                button->setChecked((flags & (1u << slot)) != 0);
}

void ModelCommandsWidget::onCommandLockChanged()
{
    // The buttons are disabled only while the command lock is held by something other than this
    // panel's controller; its own lock leaves them enabled.
    bool const enabled = !(m_manager->isCommandLocked() && !m_controller->hasCommandLock());
    setControlEnabled(enabled);
}

// --- Refreshing -----------------------------------------------------------------------------------------

void ModelCommandsWidget::showPage(int index)
{
    if (index >= 0)
        m_option_stack->slideInIdx(index, 0, static_cast<StackAnimationDirection>(4));
}

void ModelCommandsWidget::showPage(QWidget* page)
{
    // A page joins the stack the first time it is shown and is reused after that. The stack then
    // becomes its parent, which is why the destructor takes the functions' pages out again.
    int index = m_option_stack->indexOf(page);
    if (index < 0)
        index = m_option_stack->addWidget(page);
    showPage(index);
}

void ModelCommandsWidget::refreshUI(bool force)
{
    std::uint32_t const current = m_controller->mode();
    CameraManager& cameras = m_manager->cameraManager();
    // Checked on every refresh and not just on a mode change, because the mouse actions can be
    // finished while the mode stays the same.
    if (current != ModelEditController::NO_EDIT && !m_controller->hasFinishedMouseActions())
        cameras.addMouseCursor(m_controller_id, String("cross_hair"));
    else
        cameras.removeMouseCursor(m_controller_id);

    if (force || m_cached_mode != current)
    {
        // When a command starts from no command, the empty page is put up first. It is what
        // remains visible if setupForOffsetCommand finds no model to show.
        if (m_cached_mode == ModelEditController::NO_EDIT)
            showPage(0);
        // Has to be updated before refreshButtonEnabled, which compares each slot with
        // m_cached_mode to keep the current command's button usable.
        m_cached_mode = current;
        updateCheckedButtons();
        refreshButtonEnabled();
        if (m_cached_mode == ModelEditController::TRANSLATE)
            setupForOffsetCommand();
        else if (m_cached_mode == ModelEditController::VERTEX_OFFSET)
            setupForVertexOffsetCommand();
        else if (m_cached_mode == ModelEditController::NO_EDIT)
            showPage(0);
        else
        {
            // Other modes may be run by an edit function with an options page of its own. A
            // function that is not a QtModelFunction, or has no page, falls back to the empty
            // page.
            QWidget* page = nullptr;
            Dictionary<UUID, DynamicPointer<ModelFunction>> const functions = m_controller->modelFunctions();
            auto const found = functions.find(m_controller->activeModelFunction());
            if (found != functions.end())
                if (auto* const function = dynamic_cast<QtModelFunction*>(found->second.get()))
                    page = function->optionWidget();
            if (page != nullptr)
                showPage(page);
            else
                showPage(0);
        }
    }
    else if (m_cached_mode == ModelEditController::TRANSLATE && m_controller->activeModel() != m_offset_model)
    {
        // Translate usually starts before its object is picked: the page follows the object chosen later.
        setupForOffsetCommand();
    }

    m_hint->setText(m_controller->expandedHint());
    // The point list is brought up to date only while it can be seen.
    if (m_vertex_offset != nullptr && m_vertex_offset->isVisible())
        m_vertex_offset->updatePoints();
    refreshMaskWidgets();
    updateSelectionMode(force);
}

void ModelCommandsWidget::updateSelectionMode(bool force)
{
    bool const inverted = m_selection->isInvertedSelection();
    if (force || inverted != m_cached_inversion)
    {
        m_cached_inversion = inverted;
        m_selection_buttons[3]->setChecked(!inverted);
        m_selection_buttons[4]->setChecked(inverted);
    }
    std::uint32_t const sub_mode = m_selection->subSelectionMode();
    if (force || sub_mode != m_cached_sub_selection)
    {
        m_cached_sub_selection = sub_mode;
        for (std::uint32_t i = 0; i < 3; ++i)
            m_selection_buttons[i]->setChecked(sub_mode == i);
    }
    if (m_selection_group != nullptr)
    {
        // The group is shown only when there is a real choice during a command: with By-Entity and
        // Rectangle allowed the count is 2 and it appears, with By-Entity alone it is 1 and it
        // stays hidden.
        int allowed = 0;
        for (std::uint32_t i = 0; i < 3; ++i)
        {
            bool const ok = m_controller->selectionModeAllowed(static_cast<SelectionController::SubSelectionMode>(i));
            allowed += ok ? 1 : 0;
            ShowResized(m_selection_buttons[i], ok);
        }
        ShowResized(m_selection_group, allowed > 1 && m_cached_mode != ModelEditController::NO_EDIT);
    }
    // Inside and Outside apply only to area selection, so they are shown for sub-modes 1
    // (Rectangle) and 2 (Polygon) and hidden for 0 (By-Entity).
    bool const inclusion = m_controller->mode() != ModelEditController::NO_EDIT &&
                           (m_cached_sub_selection == 1 || m_cached_sub_selection == 2);
    for (RibbonSubGroup* const group : m_inclusion_groups)
    {
        group->setVisible(inclusion);
        group->requestLayoutUpdate();
    }
}

void ModelCommandsWidget::refreshButtonEnabled()
{
    // The running command's button stays enabled even when controls are disabled, so the user can
    // still click it to finish the command.
    UUID const function = m_controller->activeModelFunction();
    for (Buffer<QPointer<Button>> const& table : m_command_tables)
        for (std::uint32_t slot = 1; slot < table.size(); ++slot)
            if (Button* const button = table[slot])
                button->setEnabled(m_controls_enabled || slot == m_cached_mode);
    for (Dictionary<UUID, QPointer<Button>> const& functions : m_function_tables)
        for (auto const& entry : functions)
            if (Button* const button = entry.second)
                button->setEnabled(m_controls_enabled || entry.first == function);
}

void ModelCommandsWidget::refreshMaskWidgets()
{
    if (m_masks_group == nullptr)
        return;
    // Button i always stands for mask i. Buttons are added when more masks appear and are hidden,
    // not deleted, when there are fewer: going from three masks to one keeps button 0 visible and
    // hides 1 and 2 for later use.
    Buffer<SelectionArea<3, double>> const masks = m_selection->masks();
    m_masks_group->setVisible(!masks.isEmpty());
    for (std::uint32_t i = 0; i < masks.size(); ++i)
    {
        if (i >= m_mask_buttons.size())
        {
            String title = EditText("Mask").translation();
            title.append(' ');
            // Titles count from 1, so the mask at index 0 is shown as "Mask 1".
            title.append(i + 1);
            auto* const button = new Button(
                TranslatedString(title), String("filter"),
                [this, i](Button* clicked)
                {
                    // The number of masks may have dropped since the button was last refreshed, so
                    // the index is checked again at the click.
                    if (i < m_selection->masks().size())
                        m_selection->setMaskEnabled(i, clicked->isChecked());
                },
                nullptr);
            button->setHoverFunction([this, i](Button*, bool hovered) { onMaskHovered(i, hovered); });
            button->setCheckable(true);
            m_masks_group->addButton(button, c_append, false);
            m_mask_buttons.add(button);
            m_masks_group->updateRibbonLayout();
        }
        m_mask_buttons[i]->setChecked(masks[i].enabled);
        m_mask_buttons[i]->setVisible(true);
    }
    for (std::uint32_t i = masks.size(); i < m_mask_buttons.size(); ++i)
        m_mask_buttons[i]->setVisible(false);
}

void ModelCommandsWidget::onMaskHovered(std::uint32_t index, bool hovered)
{
    if (index >= m_selection->masks().size())
        return;
    // Restarting the one timer replaces whatever was pending. A button must be hovered for 1000 ms
    // before its mask lights up, and leaving clears the highlight after 200 ms. Moving from one
    // button to the next within those 200 ms cancels the clearing, so the old highlight stays
    // until the new one replaces it.
    m_highlight_timer->stop();
    if (hovered)
    {
        m_hovered_mask = index;
        m_highlight_timer->start(1000);
    }
    else
    {
        m_hovered_mask = c_no_mask;
        m_highlight_timer->start(200);
    }
}

void ModelCommandsWidget::setupForOffsetCommand()
{
    if (m_offset_options == nullptr)
        m_offset_options = new ModelOffsetCommandWidget();
    UUID const active = m_controller->activeModel();
    // Stored even when the model turns out not to exist, so that refreshUI does not come back here
    // on every refresh but only once the active model changes.
    m_offset_model = active;
    if (!m_manager->hasModelID(active, false))
        return;
    m_offset_options->setTarget(m_manager->getQTObject(active));
    showPage(m_offset_options);
}

void ModelCommandsWidget::setupForVertexOffsetCommand()
{
    if (m_vertex_offset == nullptr)
    {
        // Built on first use and kept until the destructor. Later point updates come from
        // refreshUI while the widget is visible.
        m_vertex_offset = new VertexOffsetWidget();
        m_vertex_offset->init();
        m_vertex_offset->setController(m_controller.get());
        m_vertex_offset->updatePoints();
    }
    showPage(m_vertex_offset);
}

void ModelCommandsWidget::onSelectedSlot(Buffer<UUID> ids, bool selected)
{
    // The handles follow the selection at once (a click that selects is followed by no pointer move).
    if (m_controller->gripFlags() != 0)
        QTTools::postToThread([controller = m_controller]() { controller->updateGrips(); }, this);
    // A command started without an object takes the first single object selected afterwards.
    // Deselecting, selecting several at once, or selecting when a model is already active leaves
    // the target as it is.
    if (m_controller->mode() != ModelEditController::NO_EDIT && selected && ids.size() == 1 &&
        m_controller->activeModel() == UUID())
        m_controller->setActiveModel(ids[0]);
}

// --- The window manager's edit dock and ribbon group ----------------------------------------------------

namespace
{
// Its constructor fills two window hooks: one creates the panel inside its dock, the other adds
// the panel's buttons to a ribbon group.
struct ModelCommandsWidgetRegistrar
{
    ModelCommandsWidgetRegistrar()
    {
        WindowContent::DrawAndModel& hooks = WindowContent::Get().draw_and_model;
        WindowContent::Fill(hooks.modelEditor,
                            std::function<DockWidget<ModelCommandsWidget>*(QTWindowManager&)>(
                                [](QTWindowManager& manager) -> DockWidget<ModelCommandsWidget>*
                                {
                                    auto* const panel = new ModelCommandsWidget(manager.modelManager(), nullptr);
                                    auto* const dock = new DockWidget<ModelCommandsWidget>(panel, manager.container());
                                    // The window manager may be destroyed before the dock, so the
                                    // handler holds it guarded and does nothing once it is gone.
                                    // Using the dock as the connection's context ends the
                                    // connection when the dock is deleted.
                                    QPointer<QTWindowManager> const owner(&manager);
                                    QObject::connect(
                                        panel, &ModelCommandsWidget::requestVisibleSignal, dock,
                                        [owner, dock](bool visible)
                                        {
                                            if (!owner.isNull())
                                                FollowPanelVisibility(*owner, dock, visible);
                                        },
                                        Qt::DirectConnection);
                                    return dock;
                                }));
        WindowContent::Fill(hooks.setupModelRibbon,
                            std::function<void(QWidget*, RibbonGroup*)>(
                                [](QWidget* widget, RibbonGroup* group)
                                {
                                    // The hook receives a plain QWidget; anything that is not this
                                    // panel, null included, is ignored.
                                    if (auto* const panel = qobject_cast<ModelCommandsWidget*>(widget))
                                    {
                                        panel->setupGripModeRibbon(group);
                                        panel->setupCommandModeRibbon(group);
                                    }
                                }));
    }
};

// Constructing this object during static initialization is what fills the hooks. Nothing refers to
// it by name, so if this code is linked from a static library the linker must be made to keep it.
ModelCommandsWidgetRegistrar const model_commands_registrar;
} // namespace
} // namespace KALTO
