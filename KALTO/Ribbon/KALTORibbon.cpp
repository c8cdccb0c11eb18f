/*
 * Builds the dock around a window's ribbon and keeps its controls and layout in step with the
 * options, the orientation, the scene and the running command. The constructor makes the buttons
 * and side widgets and hooks listeners to the current command and the widget mode. Changes of
 * options, orientation or widget mode go through updateButtonStates, which takes fresh values from
 * controlStates, applies them and ends in refreshWidget, where the grid is rebuilt from
 * m_left_widgets and m_right_widgets. After an undo, a redo or a signal from the model manager,
 * canUndo and canRedo are read again for the two buttons.
 */
#include "KALTO/Ribbon/KALTORibbon.h"

#include "Base/Errors/Exception.h"
#include "Base/Settings/KeyController.h"
#include "Base/Text/Translator.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Ribbon/RibbonControlStates.h"
#include "KALTO/Ribbon/SnapsEditorWidget.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/Windows/WindowContent.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Commands/DesignCommandManager.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Ribbon/Ribbon.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>
#include <exception>

namespace KALTO
{
// --- Content widget ------------------------------------------------------------------------------------

KALTORibbon::KALTORibbonWidget::KALTORibbonWidget(QWidget* parent) : QWidget(parent) {}

// Keeps the height QWidget suggests and, while vertical, replaces the width with half of the
// screen's, cut to a whole number: a screen 1365 wide gives 682. If no screen is found for the
// widget, the plain hint stands.
QSize KALTORibbon::KALTORibbonWidget::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    if (vertical)
    {
        if (QScreen const* const screen = QTTools::ScreenForWidget(this))
            hint.setWidth(int(screen->geometry().width() / 2.0));
    }
    return hint;
}

// --- Construction -----------------------------------------------------------------------------------------

KALTORibbon::KALTORibbon(MainWindow* window, WindowManager* window_manager, QTModelManager* model_manager,
                         RibbonArea area)
    : QCustomDockWidget(new KALTORibbonWidget(), area), BasicKeyController(_t("Main Actions")), m_ribbon(new Ribbon()),
      m_model_manager(model_manager), m_window_manager(window_manager), m_main_window(window)
{
    // Made before initializeRibbon, which registers it on the current command.
    m_command_listener = new QTResourceListener([this]() { commandLockChanged(); }, this);
    initializeRibbon();
}

// Delegates with a null main window; the rest of the set-up is the same.
KALTORibbon::KALTORibbon(WindowManager* window_manager, QTModelManager* model_manager, RibbonArea area)
    : KALTORibbon(nullptr, window_manager, model_manager, area)
{
}

KALTORibbon::~KALTORibbon()
{
    // The listeners call back into this object: they go before anything they use.
    delete m_command_listener;
    m_command_listener = nullptr;
    // Deleting a null pointer does nothing, so a listener that was never made needs no test.
    delete m_background_listener;
    m_background_listener = nullptr;
    delete m_widget_mode_listener;
    m_widget_mode_listener = nullptr;
    delete m_exit_listener;
    m_exit_listener = nullptr;
    unregisterKeyCommands();
    m_main_button_callback = nullptr;
    // The buffers hold plain pointers, so clearing them deletes no widget.
    m_left_widgets.clear();
    m_right_widgets.clear();
    m_pending_file_buttons.clear();
    m_pending_general_buttons.clear();
    m_layout_buttons.clear();
    m_color_theme_buttons.clear();
    m_touch_desktop_buttons.clear();
    m_scene_buttons.clear();
}

// Returns a callback that owns the action and runs it inside a try block. An Exception goes to the
// error dialog as it is, a std::exception is first turned into an Exception, and in both cases the
// click then ends normally.
std::function<void(Button*)> KALTORibbon::Guarded(std::function<void(Button*)> action)
{
    return [action = std::move(action)](Button* button)
    {
        try
        {
            action(button);
        }
        catch (Exception const& e)
        {
            QTErrorDialog::CreateErrorDialog(e, QTTools::log());
        }
        catch (std::exception const& e)
        {
            QTErrorDialog::CreateErrorDialog(Exception(e), QTTools::log());
        }
    };
}

QTWindowManager* KALTORibbon::mainWindowManager() const
{
    // Tested by class name: the ribbon does not need the main window manager's type information to link.
    if (m_window_manager == nullptr || !m_window_manager->inherits("KALTO::QTWindowManager"))
        return nullptr;
    // The cast rests on the class name matched above, which has to be the full name with its
    // namespace. If the class were renamed without that string, this would return null and the
    // Edit, Draw and Measure groups would no longer be made.
    return static_cast<QTWindowManager*>(m_window_manager);
}

// Runs once, from the constructor. The order matters: the main button column and the side widgets
// must exist before refreshWidget places them, and the undo and redo buttons before their state is
// read from the command manager.
void KALTORibbon::initializeRibbon()
{
    QWidget* const main = mainWidget();
    main->setAutoFillBackground(true);
    m_ribbon->setLayoutMode(e_horizontal_ribbon);
    // The main window fits small screens: a group wider than the room left scrolls.
    m_ribbon->setScrollingGroups(true);
    setClosable(false);
    String const title = _t("Menu").translation();
    main->setWindowTitle(QString::fromUtf8(title.c_str(), qsizetype(title.size())));

    // The main button column: product button over undo and redo, centred by two expanding spacers.
    m_product_button = new Button();
    // The button is passed on because mainButtonPressed builds its PopupInfo from it.
    m_product_button->setup(TranslatedString(), String("kalto"), Guarded([this](Button* b) { mainButtonPressed(b); }));
    m_product_button->setButtonState(Button::e_icon_only_no_hover);
    m_product_button->setIconSizeMultiplier(1.5f);
    m_product_button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_product_button->setToolTip(TooltipType(4));
    m_undo_button = new Button();
    m_undo_button->setup(TranslatedString(), String("undo"), Guarded([this](Button*) { undoRedo(true); }));
    m_redo_button = new Button();
    m_redo_button->setup(TranslatedString(), String("redo"), Guarded([this](Button*) { undoRedo(false); }));
    for (Button* const button : {m_undo_button, m_redo_button})
    {
        button->setButtonState(Button::e_icon_only);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        button->setAutoRaise(true);
    }
    auto* const column = new QVBoxLayout();
    column->setContentsMargins(8, 8, 8, 8);
    column->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding));
    column->addWidget(m_product_button);
    auto* const undo_redo = new QHBoxLayout();
    undo_redo->addWidget(m_undo_button);
    undo_redo->addWidget(m_redo_button);
    column->addLayout(undo_redo);
    column->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding));
    // The indices follow the order of the calls above: 0 and 3 are the spacers, 1 is the product
    // button and 2 the undo and redo row. Only the spacers take up spare height.
    column->setStretch(0, 1);
    column->setStretch(1, 0);
    column->setStretch(2, 0);
    column->setStretch(3, 1);
    // Owned by the dock's widget even while the layout leaves it out.
    m_main_button_column = new QWidget(main);
    m_main_button_column->setLayout(column);

    // Only a placeholder: refreshWidget deletes it and installs the real grid.
    main->setLayout(new QGridLayout());

    // The layer chooser exists only when its content is part of the build.
    if (auto const& create = WindowContent::Get().layers.createRibbonLayerChooser)
        m_layer_chooser = create(m_model_manager, this);
    if (m_layer_chooser != nullptr)
    {
        // A chooser that arrives without a parent is put under the content widget, which then owns
        // it.
        if (m_layer_chooser->parentWidget() == nullptr)
            m_layer_chooser->setParent(main);
        // m_scene_visible starts as false, so the chooser and the snaps below begin disabled;
        // setSceneVisible(true) enables them.
        m_layer_chooser->setEnabled(m_scene_visible);
        // A chooser that is not shown stays out of m_right_widgets, so refreshWidget gives it no
        // cell. updateButtonStates can add it later.
        if (RibbonControlStates::Shown(m_options.show_layers, !WidgetOptions::IsTouchOptimized()))
            m_right_widgets.add(m_layer_chooser);
        else
            m_layer_chooser->setVisible(false);
    }

    auto* const snaps = new SnapsEditorWidget(m_model_manager->cameraManager().snapsManager(), main);
    snaps->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    snaps->setEnabled(m_scene_visible);
    m_snaps_widget = snaps;
    m_right_widgets.add(m_snaps_widget);

    m_model_manager->commandManager().currentCommand().addListener(m_command_listener);

    refreshWidget();

    connect(m_model_manager, &QTModelManager::onCommandExecutedSignal, this, &KALTORibbon::updateUndoRedoSlot);
    connect(m_model_manager, &QTModelManager::onClearAllSignal, this, &KALTORibbon::onClearAllSlot);

    // The signals connected above report only later changes, so the first state is read here.
    m_undo_button->setEnabled(m_model_manager->commandManager().canUndo());
    m_redo_button->setEnabled(m_model_manager->commandManager().canRedo());

    registerKeyCommands();

    // The widget mode decides both which controls are shown and the shape of the grid, so both are
    // worked out again when it changes.
    m_widget_mode_listener = new QTResourceListener(
        [this]()
        {
            updateButtonStates();
            refreshWidget();
        },
        this);
    WidgetOptions::widget_mode.value.addListener(m_widget_mode_listener, true);
}

// --- Options and state ---------------------------------------------------------------------------------

void KALTORibbon::setRibbonOptions(KALTORibbonOptions const& options)
{
    m_options = options;
    updateButtonStates();
    refreshWidget();
}

// Turns the ribbon and its content between horizontal and vertical. updateButtonStates follows
// because m_vertical is one of the inputs of controlStates, and it also rebuilds the grid. An
// unchanged value can return early: m_vertical starts as false, which matches the horizontal mode
// set in initializeRibbon.
void KALTORibbon::setIsVertical(bool vertical)
{
    if (vertical == m_vertical)
        return;
    m_vertical = vertical;
    m_ribbon->setLayoutMode(vertical ? e_vertical_ribbon : e_horizontal_ribbon);
    // The cast holds because the constructor hands the dock a KALTORibbonWidget as its content.
    // The flag changes that widget's size hint.
    static_cast<KALTORibbonWidget*>(mainWidget())->vertical = m_ribbon->isVertical();
    updateButtonStates();
}

void KALTORibbon::setup()
{
    showHome(true);
}

// A callback set here takes the place of the about dialog in mainButtonPressed; an empty one
// brings the dialog back.
void KALTORibbon::setMainButtonCallback(std::function<void(PopupInfo const&)> const& callback)
{
    m_main_button_callback = callback;
}

// The widget goes to the end of the list, so the newest left widget sits next to the ribbon. In
// touch mode it is kept in the list but gets no cell.
void KALTORibbon::addLeftWidget(QWidget* widget)
{
    m_left_widgets.add(widget);
    refreshWidget();
}

// On this side the newest widget ends up farthest from the ribbon, after the snaps.
void KALTORibbon::addRightWidget(QWidget* widget)
{
    m_right_widgets.add(widget);
    refreshWidget();
}

void KALTORibbon::createEditRibbonGroup()
{
    m_edit_group = new RibbonGroup();
}

void KALTORibbon::createDrawRibbonGroup() {}

void KALTORibbon::retranslate() {}

// Gathers the inputs at the moment of the call and stores nothing. Code that changes m_options,
// m_vertical or m_scene_visible therefore has to apply a new result itself, through
// updateButtonStates or showGroups.
RibbonControlStates KALTORibbon::controlStates() const
{
    RibbonControlStates::Inputs inputs;
    inputs.options = m_options;
    inputs.touch = WidgetOptions::IsTouchOptimized();
    inputs.vertical = m_vertical;
    inputs.scene_visible = m_scene_visible;
    inputs.allow_touch_desktop = WindowOptions::allow_touch_desktop_selection.value.get();
    inputs.show_exit_in_touch = WindowOptions::show_exit_in_touch.value.get();
    return RibbonControlStates::For(inputs);
}

// --- Layout ----------------------------------------------------------------------------------------------

void KALTORibbon::refreshWidget()
{
    QWidget* const main = mainWidget();
    bool const vertical = m_ribbon->isVertical();
    // A widget accepts a new layout only once the old one is gone. Deleting the items frees their
    // places in the layout but not the widgets in them, which stay children of the content widget
    // and are placed again below.
    if (QLayout* const old = main->layout())
    {
        while (QLayoutItem* const item = old->takeAt(0))
            delete item;
        delete old;
    }
    auto* const grid = new QGridLayout();
    QMargins const ribbon_margins = m_ribbon->contentsMargins();
    grid->setContentsMargins(m_ribbon->style()->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, m_ribbon),
                             ribbon_margins.top(),
                             m_ribbon->style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, m_ribbon), 0);
    int const left_count = int(m_left_widgets.size());
    bool const main_button = RibbonControlStates::Shown(m_options.show_main_button, true);
    // In touch mode the ribbon has the content to itself: the main button column and the side
    // widgets get no cell.
    if (WidgetOptions::IsTouchOptimized())
    {
        grid->addWidget(m_ribbon, 0, 0);
    }
    else if (!vertical)
    {
        if (main_button)
            grid->addWidget(m_main_button_column, 0, 0);
        // Column 0 stays reserved for the main button even when it is left out. With two left and
        // two right widgets, the left ones take columns 1 and 2, the ribbon column 3 with stretch
        // 5, and the right ones columns 4 and 5 with stretch 1 each.
        for (int i = 0; i < left_count; ++i)
        {
            grid->addWidget(m_left_widgets[std::uint32_t(i)], 0, i + 1);
            grid->setColumnStretch(i + 1, 1);
        }
        grid->addWidget(m_ribbon, 0, left_count + 1);
        grid->setColumnStretch(left_count + 1, 5);
        for (std::uint32_t j = 0; j < m_right_widgets.size(); ++j)
        {
            grid->addWidget(m_right_widgets[j], 0, left_count + 2 + int(j));
            grid->setColumnStretch(left_count + 2 + int(j), 1);
        }
    }
    else
    {
        if (main_button)
            grid->addWidget(m_main_button_column, 0, 0);
        // The same order downwards, but row 1 stays empty: two left widgets take rows 2 and 3, the
        // ribbon row 4, and two right widgets rows 5 and 6.
        for (int i = 0; i < left_count; ++i)
        {
            grid->addWidget(m_left_widgets[std::uint32_t(i)], i + 2, 0);
            grid->setRowStretch(i + 2, 1);
        }
        grid->addWidget(m_ribbon, left_count + 2, 0);
        grid->setRowStretch(left_count + 2, 5);
        for (std::uint32_t j = 0; j < m_right_widgets.size(); ++j)
        {
            grid->addWidget(m_right_widgets[j], left_count + 3 + int(j), 0);
            grid->setRowStretch(left_count + 3 + int(j), 1);
        }
    }
    m_ribbon->updateRibbonLayout();
    main->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Installing the grid makes the widgets placed in it children of the content widget, so a
    // widget given to addLeftWidget or addRightWidget without a parent gets one here.
    main->setLayout(grid);
}

// --- Button states ---------------------------------------------------------------------------------------

void KALTORibbon::updateButtonStates()
{
    RibbonControlStates const states = controlStates();
    m_ribbon->setFixedNumOfRows(states.fixed_rows);
    for (Button* const button : m_touch_desktop_buttons)
        button->setVisible(states.touch_desktop_shown);
    for (Button* const button : m_color_theme_buttons)
        button->setVisible(states.color_theme_shown);
    if (m_layer_chooser != nullptr)
    {
        if (states.layers_shown)
        {
            // Back at its own place, the first of the right-hand groups (before the snaps), where the
            // constructor put it.
            if (!m_right_widgets.contains(m_layer_chooser))
                m_right_widgets.insert(0, m_layer_chooser);
            m_layer_chooser->setVisible(true);
        }
        else
        {
            // Hiding alone is not enough: as long as the chooser is in m_right_widgets,
            // refreshWidget gives it a cell with its own stretch.
            m_layer_chooser->setVisible(false);
            // Counts down with an unsigned index: the test compares before it decrements, so a
            // size of 2 visits 1 and then 0, and a size of 0 visits nothing.
            for (std::uint32_t i = m_right_widgets.size(); i-- > 0;)
            {
                if (m_right_widgets[i] == m_layer_chooser)
                {
                    m_right_widgets.removeAt(i);
                    break;
                }
            }
        }
    }
    if (m_snaps_widget != nullptr)
        m_snaps_widget->setVisible(states.snaps_and_layout_shown);
    for (Button* const button : m_layout_buttons)
        button->setVisible(states.snaps_and_layout_shown);
    m_main_button_column->setVisible(states.main_button_shown);
    // Null is allowed because these members start as null and stay so until their button or
    // sub-group is made.
    auto const show = [](QWidget* widget, bool visible)
    {
        if (widget != nullptr)
            widget->setVisible(visible);
    };
    show(m_save_button, states.save_shown);
    show(m_save_as_button, states.save_as_shown);
    show(m_browse_button, states.browse_shown);
    show(m_about_button, states.about_shown);
    show(m_log_button, states.log_shown);
    show(m_wifi_button, states.wifi_shown);
    show(m_exit_button, states.exit_shown);
    showGroups(states);
    show(m_file_sub_group, states.file_shown);
    show(m_general_sub_group, states.general_shown);
    // Comes last because the chooser may have entered or left m_right_widgets above, and the grid
    // is built from that list.
    refreshWidget();
}

// Applies only the group part of the states, so that setSceneVisible can use it without going
// through updateButtonStates. Home is requested whatever the states say.
void KALTORibbon::showGroups(RibbonControlStates const& states)
{
    showEdit(states.edit_shown);
    showView(states.view_shown);
    showDraw(states.draw_shown);
    showMeasure(states.measure_shown);
    showHome(true);
}

// Enables or disables the controls that work on a scene, skipping those not made. The groups are
// applied again afterwards because the scene is also an input of controlStates.
void KALTORibbon::setSceneVisible(bool visible)
{
    if (visible == m_scene_visible)
        return;
    m_scene_visible = visible;
    auto const enable = [visible](QWidget* widget)
    {
        if (widget != nullptr)
            widget->setEnabled(visible);
    };
    for (Button* const button : m_layout_buttons)
        enable(button);
    enable(m_save_button);
    enable(m_save_as_button);
    enable(m_export_button);
    enable(m_browse_button);
    enable(m_snaps_widget);
    enable(m_layer_chooser);
    enable(m_project_button);
    for (Button* const button : m_scene_buttons)
        enable(button);
    showGroups(controlStates());
}

// --- Model manager -------------------------------------------------------------------------------------

void KALTORibbon::commandLockChanged()
{
    // A command counts as running while its translated text is not empty. For that time the Home
    // group and the layer chooser are disabled and the tabs are locked.
    bool const locked = !m_model_manager->commandManager().currentCommand().get().translation().isEmpty();
    TranslatedString const home = _t("Home");
    // The listener is registered during construction, possibly before there is a Home group, so
    // the title is checked before group() is called.
    if (m_ribbon->hasGroup(home))
        m_ribbon->group(home)->setEnabled(!locked);
    if (m_layer_chooser != nullptr)
        m_layer_chooser->setEnabled(!locked);
    m_ribbon->setTabLock(locked);
}

void KALTORibbon::updateUndoRedoSlot(UUID)
{
    m_undo_button->setEnabled(m_model_manager->commandManager().canUndo());
    m_redo_button->setEnabled(m_model_manager->commandManager().canRedo());
}

void KALTORibbon::onClearAllSlot()
{
    // A default id is enough, since the slot ignores its argument and asks the command manager.
    updateUndoRedoSlot(UUID());
    m_ribbon->slideInIdx(0, e_automatic);
}

void KALTORibbon::undoRedo(bool undo)
{
    // Both buttons are off while the command manager works. Their state is then read again rather
    // than assumed, because a single undo or redo can change what both of them may do.
    m_undo_button->setEnabled(false);
    m_redo_button->setEnabled(false);
    DesignCommandManager& commands = m_model_manager->commandManager();
    if (undo)
        (void)commands.undo();
    else
        (void)commands.redo();
    m_undo_button->setEnabled(commands.canUndo());
    m_redo_button->setEnabled(commands.canRedo());
}

// Choosing the layer that is already active stops at the comparison, so listeners hear only of
// real changes. The value is written before the listeners are refreshed, so they read the new
// layer.
void KALTORibbon::setActiveLayerFromChooser(UUID const& layer)
{
    Resource<UUID>& active = m_model_manager->active_layer;
    if (active.get() == layer)
        return;
    active.value = layer;
    active.refreshListeners();
}

void KALTORibbon::mainButtonPressed(Button* button)
{
    PopupInfo popup(button);
    popup.setFlag(PopupInfo::e_first);
    popup.setFlag(PopupInfo::e_third);
    if (m_main_button_callback)
    {
        m_main_button_callback(popup);
        return;
    }
    // Reached only without a callback. A window manager that has no about dialog makes the press
    // do nothing.
    if (QCustomDockWidget* const about = m_window_manager->aboutDialog())
        about->showDock(true, popup, nullptr);
}
} // namespace KALTO
