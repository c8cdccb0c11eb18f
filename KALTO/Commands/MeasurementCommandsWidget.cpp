/*
 * Drives a MeasurementManager from toolbox pages, ribbon buttons and combos, and shows its state
 * in tables and controls. A mode change goes through setControl to onModeChanged, which picks the
 * page, reloads the tables through setRootModel and updates the buttons. Changes to the
 * measurements come back as a posted refreshUI. Measuring ends through removeControl when the
 * panel hides, is destroyed or sees another tool start. Naming and marker edits hold the model
 * manager's write lock. The last block registers the panel's entry points with WindowContent,
 * which handles it as a plain QWidget.
 */
#include "KALTO/Commands/MeasurementCommandsWidget.h"

#include "Base/Settings/KeyController.h"
#include "Base/Text/BitFlag.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "FormatHub/Delimited/AsciiMeasurementFactory.h"
#include "KALTO/Commands/CommandPanelDock.h"
#include "KALTO/Commands/CommandToolTurn.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Tables/DesignObjectSearchWidget.h"
#include "KALTO/Tables/DesignPropertyTable.h"
#include "KALTO/Windows/ExportRequest.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/Windows/WindowContent.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Design/Models/DistanceMeasureModel.h"
#include "Outside/Design/Models/PointMeasureModel.h"
#include "Outside/Design/Models/Text.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Options/MeasurementOptions.h"
#include "Outside/Design/Parameters/DesignParameter.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_MeasurementToolsUI.h"

#include <QHideEvent>
#include <QShowEvent>
#include <atomic>
#include <mutex>

namespace KALTO
{
namespace
{
// One entry of a combo: the label is what the user sees, the optional id is a fixed translation
// key, and the value is the text the combo returns when the entry is chosen.
struct Choice
{
    char const* label;
    char const* id;
    char const* value;
};

// The marker shapes: bits 2 (90 degree cross), 3 (45 degree cross), 4 (square), 5 (round), 6 (arrow).
constexpr Choice MarkerShapes[] = {
    {"Square", nullptr, "16"},          {"Round", nullptr, "32"},          {"Arrow", nullptr, "64"},
    {"45 Cross", nullptr, "8"},         {"90 Cross", nullptr, "4"},        {"45 Square Cross", nullptr, "24"},
    {"90 Square Cross", nullptr, "20"}, {"45 Round Cross", nullptr, "40"}, {"90 Round Cross", nullptr, "36"},
};

// The values go to setDistanceNamingFormat as they stand. The first two hold [#] or [A], so
// NamesEachMeasurement accepts them and the table shows its column 0; the eight distance formats
// hide it.
constexpr Choice LineNames[] = {
    {"Measurement Number", nullptr, "D[#]"},        {"Measurement Letter", nullptr, "[A]"},
    {"Distance (1 Decimal)", nullptr, "[d1]"},      {"Distance (2 Decimals)", nullptr, "[d2]"},
    {"Distance (3 Decimals)", nullptr, "[d3]"},     {"Distance (4 Decimals)", nullptr, "[d4]"},
    {"HV Distance (1 Decimal)", nullptr, "[hv1]"},  {"HV Distance (2 Decimals)", nullptr, "[hv2]"},
    {"HV Distance (3 Decimals)", nullptr, "[hv3]"}, {"HV Distance (4 Decimals)", nullptr, "[hv4]"},
};

// The first seven always; the latitude and longitude ones only with a coordinate projection.
constexpr Choice PointNames[] = {
    {"Point Number", nullptr, "P[#]"},
    {"Point Letter", nullptr, "[A]"},
    {"XY", "point_labeling_option_xy", "[xy]"},
    {"XYZ", "point_labeling_option_xyz", "[xyz]"},
    {"X", "point_labeling_option_x", "[x]"},
    {"Y", "point_labeling_option_y", "[y]"},
    {"Elevation", "point_labeling_option_elevation", "[z]"},
    {"Lat/Lon", "point_labeling_option_lat_lon", "[latlon0]"},
    {"Lat/Lon (1 decimal)", "point_labeling_option_lat_lon_1", "[latlon1]"},
    {"Lat/Lon (2 decimals)", "point_labeling_option_lat_lon_2", "[latlon2]"},
    {"Lat/Lon (3 decimals)", "point_labeling_option_lat_lon_3", "[latlon3]"},
};
// Must match the number of entries ahead of the first latitude one, because SetupCombo takes a
// prefix of the array. An entry added before "Elevation" without raising this would push
// "Elevation" out of the list when there is no projection.
constexpr std::size_t AlwaysOfferedPointNames = 7;

// Fills the combo from the first count choices. Ids and labels are parallel lists, so both get one
// entry per turn. The compiler deduces N from the array, and count must not exceed it.
template <std::size_t N>
void SetupCombo(QCustomComboBox* combo, TranslatedString const& title, Choice const (&choices)[N],
                std::size_t count = N)
{
    Buffer<String> ids;
    Buffer<TranslatedString> labels;
    for (std::size_t i = 0; i < count; ++i)
    {
        ids.add(choices[i].value);
        // An entry with an id is translated by that key, with the label as its text; the others
        // are looked up by the label itself.
        labels.add(choices[i].id != nullptr ? TranslatedString(choices[i].id, choices[i].label) : _t(choices[i].label));
    }
    combo->setup(title, ids, labels);
}

/// The combo's chosen value, or the text typed in it.
String ComboValue(QCustomComboBox const* combo)
{
    return combo->getValue();
}

// Tells whether a format gives each measurement a name of its own, by number or letter. "P[#]" and
// a typed "Wall [A]" do; "[xyz]" and "[d2]" do not, since they print measured values that the
// table already has in its other columns.
bool NamesEachMeasurement(String const& format)
{
    return format.hasSubString("[#]") || format.hasSubString("[A]");
}

// Opens the property dialog from a posted call, so a manager callback can return before the dialog
// appears. The id and style are copied into the call, as the caller's references may be gone by
// then. Does nothing without a manager.
void ShowPropertiesLater(QTModelManager* manager, UUID const& id, DesignDialogStyle style)
{
    if (manager == nullptr)
        return;
    QTTools::postToThread(
        [manager, id, style]()
        {
            ShowPropertiesSettings settings(id, PopupInfo());
            settings.setupForStyle(style);
            manager->ShowProperties(settings);
        },
        manager);
}
} // namespace

/// Shared with the manager's callbacks, which may outlive the panel by a call already under way: the
/// refresh they post finds the panel only while it exists (read and cleared on the user-interface thread).
struct MeasurementCommandsWidget::Refresh
{
    // True from the moment a refresh is posted until it starts to run; it keeps a burst of changes
    // down to one waiting refresh.
    std::atomic<bool> pending{false};
    MeasurementCommandsWidget* panel = nullptr;
};

MeasurementCommandsWidget::MeasurementCommandsWidget(QTModelManager* model_manager, QWidget* parent)
    : QWidget(parent), m_manager(model_manager), m_model_manager(model_manager), m_ui(new Ui_MeasurementToolsUI()),
      m_command_lock_listener(new QTResourceListener([this]() { applyCommandLock(); }, nullptr)),
      m_default_export_format(AsciiMeasurementFactory::MeasurmentCSVFormat()), m_controller_id(UUID::CreateUUID()),
      m_refresh(std::make_shared<Refresh>())
{
    // Set before the change callback is installed, so that a posted refresh can find the panel.
    m_refresh->panel = this;
    m_ui->setupUi(this);
    setAutoFillBackground(true);
    setWindowTitle(TranslatedString("measure", "Measure").translation().c_str());
    m_ui->main_toolbox->setCurrentIndex(0);

    // The null id means that no projection is chosen. It is read while the panel is built, so the
    // latitude and longitude columns follow the projection in force at that moment.
    bool const with_projection = CoordinateOptions::current_projection.value.get() != UUID();
    setupTables(with_projection);

    connect(m_ui->main_toolbox, &QCustomToolBox::currentTabChangedSignal, this,
            [this](int page)
            {
                // A hidden panel does not measure, so a page change made while it is hidden must
                // not start a mode.
                if (!isVisible())
                    return;
                // The index is the page. This is the counterpart of ModePages in onModeChanged,
                // and the two must be changed together: page 3 gives CROSS_SECTION here, and that
                // mode has to lead back to page 3 there.
                static constexpr MeasurementManager::MeasureMode PageModes[] = {
                    MeasurementManager::NO_MEASURE, MeasurementManager::POINT, MeasurementManager::DISTANCE,
                    MeasurementManager::CROSS_SECTION};
                if (page < 0 || page > 3)
                    return;
                setControl(PageModes[page]);
            });

    setupCombos();

    // Cross sections.
    m_ui->cross_section_spacing->setup(_t("Cross Section Spacing"), UnitCategory(3), 255);
    // The first component is enough for the field, because the handler below writes the same
    // spacing to all three.
    m_ui->cross_section_spacing->setUnitValue(m_manager.crossSectionSpacing()[0]);
    connect(m_ui->cross_section_spacing, &QCustomLineEdit::editingFinishedSignal, this,
            [this]()
            {
                double const v = m_ui->cross_section_spacing->getUnitValue(true);
                m_manager.setCrossSectionSpacing(Vector<3, double>(v, v, v));
            });
    m_ui->cross_section_centerline->setup(_t("Cross Sectional Centerline"), String(),
                                          [this](Button* button)
                                          { m_manager.setCrossSectionalCenterline(button->isChecked()); });
    m_ui->cross_section_centerline->setCheckable(true);
    m_ui->cross_section_centerline->setChecked(m_manager.crossSectionalCenterline());
    m_ui->cross_section_finish_button->setup(_t("Finish"), String(),
                                             [this](Button*) { m_manager.finishCrossSection(); });
    m_ui->cross_section_undo->setup(_t("Undo"), String(), [this](Button*) { m_manager.undo(); });

    // The callback holds only a weak pointer, so it does not keep the shared state alive; a posted
    // refresh holds a strong one until it has run.
    std::weak_ptr<Refresh> const refresh = m_refresh;
    m_manager.setChangeCallback(
        [refresh]()
        {
            std::shared_ptr<Refresh> const shared = refresh.lock();
            // The exchange returns the old value, so of several changes arriving together one
            // caller sees false and posts. Five changes before the user-interface thread gets its
            // turn lead to a single refreshUI.
            if (!shared || shared->pending.exchange(true))
                return;
            QTTools::postToThread(
                [shared]()
                {
                    // Cleared before the refresh, not after: a change that arrives while refreshUI
                    // is running then posts another refresh and is not lost.
                    shared->pending = false;
                    if (shared->panel != nullptr)
                        shared->panel->refreshUI(false);
                });
        });

    auto* const mode_listener = new QTResourceListener([this]() { onModeChanged(); }, this);
    m_manager.measure_mode.addListener(mode_listener, true);

    connect(m_ui->group_name, &QCustomLineEdit::editingFinishedSignal, this,
            [this]() { m_manager.setRootName(TranslatedString(m_ui->group_name->getValue())); });
    // The slider counts from zero and the scale from one: 0 gives a marker scale of 1.0 and 0.5
    // gives 1.5.
    connect(m_ui->thickness_slider, &QCustomSlider::edited, this,
            [this](double value) { m_manager.setMarkerScale(value + 1.0); });

    DesignObjectLookup* const lookup = m_model_manager;
    m_manager.setSelectionCallback(
        [this, lookup](bool made)
        {
            if (lookup == nullptr)
                return;
            // A dropped selection clears the scene's selection; one that was made opens the
            // properties of the manager's current object, if it has one.
            if (!made)
            {
                lookup->clearSelected();
                return;
            }
            UUID const current = m_manager.currentObject();
            if (current != UUID())
                ShowPropertiesLater(m_model_manager, current, DesignDialogStyle(0));
        });

    // Each leader toggle sets the manager's flag and the option new measurements start from.
    auto setupLeader = [this](Toggle* toggle, char const* title, void (MeasurementManager::*set)(bool),
                              ApplicationOption<bool>& option, bool checked)
    {
        // The inner handler outlives this helper. Its reference is bound to the option object
        // itself, which lives in MeasurementOptions, and not to the helper's parameter, so it
        // stays valid; the setter is copied.
        toggle->setup(_t(title), String(),
                      [this, set, &option](Button* button)
                      {
                          (m_manager.*set)(button->isChecked());
                          option.value.set(button->isChecked());
                      });
        toggle->setCheckable(true);
        toggle->setChecked(checked);
    };
    setupLeader(m_ui->use_point_leader, "Use Point Leaders", &MeasurementManager::setUsePointLeader,
                MeasurementOptions::use_point_leaders, m_manager.usePointLeader());
    setupLeader(m_ui->use_line_leaders, "Use Line Leaders", &MeasurementManager::setUseLineLeader,
                MeasurementOptions::use_line_leaders, m_manager.useLineLeader());

    m_ui->export_button->setup(_t("Export"), "export", [this](Button* button) { exportGroup(button, true); });
    m_ui->clear_button->setup(_t("Clear"), "delete",
                              [this](Button*)
                              {
                                  // The mode is ended first, so that the models are discarded
                                  // while no tool is adding to them.
                                  removeControl();
                                  m_manager.discardModels();
                              });
    m_ui->new_group->setup(_t("Finish"), "plus",
                           [this](Button*)
                           {
                               // Same order as in Clear: end the mode, then close the group. The
                               // name is read again afterwards, because finishing may leave the
                               // manager with another one.
                               removeControl();
                               m_manager.finishModels();
                               showGroupName();
                           });
    // The panel's own buttons join the lists that refreshUI walks, next to the ribbon buttons that
    // setupRibbonStep adds.
    m_export_buttons.push_back(m_ui->export_button);
    m_clear_buttons.push_back(m_ui->clear_button);
    m_finish_buttons.push_back(m_ui->new_group);

    m_ui->font_chooser->setFontID("Measurement");

    auto* const widget_mode_listener = new QTResourceListener(
        [this]()
        {
            bool const touch = WidgetOptions::IsTouchOptimized();
            // Touch layout puts the text beside a framed icon, the other layout under a large one.
            // The manager is told of the layout too, as it handles the clicks.
            Button::ButtonState const state =
                touch ? Button::e_text_beside_icon_framed : Button::e_text_under_large_icon;
            m_ui->new_group->setButtonState(state);
            m_ui->clear_button->setButtonState(state);
            m_ui->export_button->setButtonState(state);
            m_manager.setIsTouch(touch);
        },
        this);
    WidgetOptions::widget_mode.value.addListener(widget_mode_listener, false);

    if (lookup != nullptr)
    {
        // This listener calls applyCommandLock, so the ribbon buttons follow the lock when any
        // command takes or gives it back.
        lookup->commandManager().commandLockResource().addListener(m_command_lock_listener, true);
        // The manager is registered for mouse and for keys under one id made for this panel, which
        // the destructor uses to take it out again.
        lookup->cameraManager().addMouseController(m_controller_id, &m_manager);
        KeyController::DefaultKeyController().addController(m_controller_id,
                                                            static_cast<KeyControllerBase*>(&m_manager));
        // Another panel's tool taking the views' clicks ends measuring.
        connect(CommandToolTurn::Of(m_model_manager), &CommandToolTurn::started, this,
                [this](QObject* panel)
                {
                    // onModeChanged sends the same signal with this panel as the sender. Without
                    // the first test the panel would end its own mode as soon as it started it.
                    if (panel != this && mode() != MeasurementManager::NO_MEASURE)
                        removeControl();
                });
    }

    m_ui->ribbon_options->hide();
    m_ui->material_options->show();
    // Forced, because the mode may equal m_last_mode already and the buttons still need their
    // first state.
    refreshUI(true);
}

MeasurementCommandsWidget::~MeasurementCommandsWidget()
{
    // Comes first: a refresh that is already posted runs on this same thread later, finds null and
    // leaves the destroyed panel alone.
    m_refresh->panel = nullptr;
    removeControl();
    // No click or key reaches the manager after this (the camera manager waits for a click under way).
    if (m_model_manager != nullptr)
    {
        m_model_manager->cameraManager().removeMouseController(m_controller_id);
        m_model_manager->cameraManager().removeKeyController(m_controller_id);
    }
    // The callbacks are emptied while the manager still exists. The selection callback captures
    // this panel, so it must not be called once its members are being destroyed.
    m_manager.setChangeCallback({});
    m_manager.setSelectionCallback({});
    // Created with a null parent, so no parent deletes it.
    delete m_command_lock_listener;
}

// Adds the columns of both tables and sets the filters that decide which models they list. Columns
// are shown and hidden by index, so a column put in front of the first one would change what
// setColumnVisible(0, ...) acts on.
void MeasurementCommandsWidget::setupTables(bool with_projection)
{
    DesignPropertyTable* const points = m_ui->point_property_table;
    points->setModelManager(m_model_manager);
    points->setup();
    points->addColumn(DesignProperty(5), true);
    for (std::uint32_t axis = 0; axis < 3; ++axis)
        points->addColumn(DesignParameter(DesignParameter::SpecialParameter::POSITION, axis), true);
    if (with_projection)
    {
        // Latitude and longitude: the position taken through the projection to WGS84, shown as angles.
        ConstPointer<Unit> const wgs84 =
            CoordinateProjectionManager::DefaultInstance().wGS84Unit(CoordinateOptions::current_projection.value.get());
        // Only the first two axes get an angle column; the height is already there as the third
        // position column.
        for (std::uint32_t axis = 0; axis < 2; ++axis)
        {
            DesignParameter parameter(DesignParameter::SpecialParameter::POSITION, axis);
            parameter.setUnit(wgs84);
            points->addColumn(parameter, false);
        }
    }
    points->showSearch(false);
    // Lists the points directly under the manager's current group. The root is read at each call,
    // so the filter follows a change of group without being set again.
    points->setAddedFilter(
        [this](Model const& model)
        {
            Model const parent = model.getParent();
            return model.type() == PointMeasureModel::TypeName() && parent.isValid() &&
                   parent.uuid() == m_manager.rootModel();
        });

    DesignPropertyTable* const distances = m_ui->distance_property_table;
    distances->setModelManager(m_model_manager);
    distances->setup();
    distances->showSearch(false);
    distances->addColumn(DesignProperty(5), true);
    struct Column
    {
        char const* title;
        DesignParameter::SpecialParameter special;
        std::int64_t index;
    };
    static constexpr Column Columns[] = {
        {"DIST", DesignParameter::SpecialParameter::LENGTH, -1},
        {"H DIST", DesignParameter::SpecialParameter::HORIZONTAL_DISTANCE, -1},
        {"V DIST", DesignParameter::SpecialParameter::VERTICAL_DISTANCE, -1},
        {"Grade", DesignParameter::SpecialParameter::GRADE, -1},
        {"HDG", DesignParameter::SpecialParameter::HEADING, 2},
        {"INC", DesignParameter::SpecialParameter::HEADING, 1},
    };
    for (Column const& column : Columns)
    {
        // A negative index marks a parameter that is built from its title alone. "HDG" and "INC"
        // share HEADING and differ in the component they take, 2 and 1.
        DesignParameter parameter = column.index < 0 ? DesignParameter(column.special, _t(column.title))
                                                     : DesignParameter(column.special, std::uint32_t(column.index));
        parameter.setCustomDisplayName(_t(column.title));
        distances->addColumn(_t(column.title), parameter, true);
    }
    // Starts hidden; namingEdited shows it once a format with a number or letter is chosen.
    distances->setColumnVisible(0, false);
    distances->setAddedFilter(
        [this](Model const& model)
        {
            Model const parent = model.getParent();
            return model.type() == DistanceMeasureModel::TypeName() && parent.isValid() &&
                   parent.uuid() == m_manager.rootModel();
        });
    // The points' first column starts out as their current naming format asks, by the same test
    // that namingEdited applies later.
    points->setColumnVisible(0, NamesEachMeasurement(m_manager.pointNamingFormat().translation()));
}

// Fills the four combos, connects them to their edit handlers and shows the manager's current
// settings in them.
void MeasurementCommandsWidget::setupCombos()
{
    SetupCombo(m_ui->point_symbol_combo, _t("Point Symbol"), MarkerShapes);
    SetupCombo(m_ui->line_edge_symbol, _t("Line Symbol"), MarkerShapes);
    connect(m_ui->point_symbol_combo, &QCustomComboBox::edited, this, [this]() { markerEdited(true); });
    connect(m_ui->line_edge_symbol, &QCustomComboBox::edited, this, [this]() { markerEdited(false); });
    String text;
    // The flags are written as text because the combo's values are text: square markers, bit 4,
    // correspond to the entry with the value "16".
    StringStream<BitFlag>::toString(m_manager.pointType(), text);
    m_ui->point_symbol_combo->setValue(text);
    // The string is used a second time, so the point symbol's text is removed first.
    text = String();
    StringStream<BitFlag>::toString(m_manager.lineEdgeType(), text);
    m_ui->line_edge_symbol->setValue(text);

    bool const with_projection = CoordinateOptions::current_projection.value.get() != UUID();
    SetupCombo(m_ui->line_naming_convension, _t("Line Naming"), LineNames);
    SetupCombo(m_ui->point_naming_convention, _t("Point Naming"), PointNames,
               with_projection ? std::size(PointNames) : AlwaysOfferedPointNames);
    connect(m_ui->line_naming_convension, &QCustomComboBox::edited, this, [this]() { namingEdited(false); });
    connect(m_ui->point_naming_convention, &QCustomComboBox::edited, this, [this]() { namingEdited(true); });
    m_ui->line_naming_convension->setValue(m_manager.distanceNamingFormat().translation());
    m_ui->point_naming_convention->setValue(m_manager.pointNamingFormat().translation());
}

// Applies a chosen or typed format to the points or the distances. Choosing "[xy]" for points
// hides their column 0 and "P[#]" brings it back. Both the column and the manager's format change
// under one write lock; without a model manager the edit is ignored.
void MeasurementCommandsWidget::namingEdited(bool point)
{
    if (m_model_manager == nullptr)
        return;
    WLock const guard = m_model_manager->writeLock();
    QCustomComboBox* const combo = point ? m_ui->point_naming_convention : m_ui->line_naming_convension;
    DesignPropertyTable* const table = point ? m_ui->point_property_table : m_ui->distance_property_table;
    String const value = ComboValue(combo);
    table->setColumnVisible(0, NamesEachMeasurement(value));
    if (point)
        m_manager.setPointNamingFormat(TranslatedString(value));
    else
        m_manager.setDistanceNamingFormat(TranslatedString(value));
}

// Turns the combo's text back into marker flags for points or line ends. "45 Square Cross" arrives
// as "24", which is 8 + 16, so bits 3 and 4 are set: the 45 degree cross and the square together.
void MeasurementCommandsWidget::markerEdited(bool point)
{
    if (m_model_manager == nullptr)
        return;
    WLock const guard = m_model_manager->writeLock();
    BitFlag flags;
    StringStream<BitFlag>::fromString(ComboValue(point ? m_ui->point_symbol_combo : m_ui->line_edge_symbol), flags);
    if (point)
        m_manager.setPointType(flags);
    else
        m_manager.setLineEdgeType(flags);
}

MeasurementManager::MeasureMode MeasurementCommandsWidget::mode() const
{
    return m_manager.mode();
}

void MeasurementCommandsWidget::setControl(MeasurementManager::MeasureMode mode)
{
    // The manager tells the mode's listeners only on a change.
    m_manager.setMode(mode);
}

// Enables or disables the mode buttons in all ribbons. Slots are numbered by mode value, so the
// loop starts at 1: slot 0 would be NO_MEASURE, which has no button. A slot is tested before use
// because its QPointer turns null when the ribbon deletes the button.
void MeasurementCommandsWidget::setControlEnabled(bool enabled)
{
    if (enabled == m_control_enabled)
        return;
    m_control_enabled = enabled;
    for (RibbonSet const& set : m_ribbon_sets)
        for (std::size_t slot = 1; slot < set.size(); ++slot)
            if (set[slot])
                set[slot]->setEnabled(enabled);
}

// The buttons are disabled only when some other command holds the lock. While this manager holds
// it they stay enabled, so the user can switch modes or stop measuring.
void MeasurementCommandsWidget::applyCommandLock()
{
    bool const locked = m_model_manager != nullptr && m_model_manager->isCommandLocked();
    setControlEnabled(!locked || m_manager.hasCommandLock());
}

// Brings the panel in line with the manager's mode, whoever changed it: page, button, ribbon or
// the manager itself. Other tools are told first, so that they give up the views' clicks.
void MeasurementCommandsWidget::onModeChanged()
{
    MeasurementManager::MeasureMode const current = mode();
    if (current != MeasurementManager::NO_MEASURE && m_model_manager != nullptr)
        emit CommandToolTurn::Of(m_model_manager)->started(this);
    applyCommandLock();
    refreshUI(false);
    // Indexed by mode value. Mode 3 has no page of its own and shows page 0, while mode 4 shows
    // page 3; a value past the end also falls back to page 0.
    static constexpr int ModePages[] = {0, 1, 2, 0, 3};
    int const page = current < std::size(ModePages) ? ModePages[current] : 0;
    {
        // Showing the page of the mode is no user's page change.
        QSignalBlocker const quiet(m_ui->main_toolbox);
        m_ui->main_toolbox->setCurrentIndex(page);
    }
    // A group already under way is loaded again, so the tables and sliders show it in the new
    // mode.
    if (m_manager.rootModel() != UUID() && m_model_manager != nullptr)
        setRootModel(m_model_manager->model(m_manager.rootModel()));
    emit controlModeSet(current);
    // Starting a mode asks for the panel to be shown. Ending one asks for nothing, so the panel
    // stays as it is.
    if (current != MeasurementManager::NO_MEASURE)
        emit requestVisibleSignal(true);
}

void MeasurementCommandsWidget::showGroupName()
{
    // A refresh can arrive while the user is typing a name; writing to the field then would wipe
    // out the unfinished text.
    if (m_ui->group_name->hasUserFocus())
        return;
    String text;
    StringStream<TranslatedString>::toString(m_manager.rootName(), text);
    m_ui->group_name->setValue(text);
}

// Works in two parts. The selection, the Clear title and the group name are updated on each call;
// the enabled and checked states only when the mode has changed or force is set, which spares that
// work on the frequent refreshes after each change.
void MeasurementCommandsWidget::refreshUI(bool force)
{
    MeasurementManager::MeasureMode const current = mode();
    if (current != MeasurementManager::NO_MEASURE && m_manager.currentObject() != UUID() && m_model_manager != nullptr)
        m_model_manager->clearSelected();
    // With nothing measured yet there is nothing to clear, so the button reads "Cancel" and merely
    // ends the mode.
    bool const has_models = !m_manager.measurementModelIDs().isEmpty();
    TranslatedString const clear_title = has_models ? _t("Clear") : _t("Cancel");
    for (QPointer<Button> const& button : m_clear_buttons)
        if (button)
            button->setTitle(clear_title);
    showGroupName();
    if (!force && current == m_last_mode)
        return;
    // A running mode counts as active even before the first measurement, which keeps "Cancel"
    // usable.
    bool const active = has_models || current != MeasurementManager::NO_MEASURE;
    m_ui->clear_button->setEnabled(active);
    m_ui->export_button->setEnabled(active);
    for (ButtonList const* list : {&m_export_buttons, &m_clear_buttons, &m_finish_buttons})
        for (QPointer<Button> const& button : *list)
            if (button)
                button->setEnabled(active);
    // Stored before the loop below, which compares each slot with it. Mode value 2 checks slot 2
    // in every ribbon and unchecks the others.
    m_last_mode = current;
    for (RibbonSet const& set : m_ribbon_sets)
        for (std::size_t slot = 1; slot < set.size(); ++slot)
            if (set[slot])
            {
                set[slot]->setEnabled(m_control_enabled);
                set[slot]->setChecked(slot == m_last_mode);
            }
}

// Ends measuring: empties both tables, unchecks the ribbon buttons, sets NO_MEASURE and has the
// manager release what it holds. It keeps the measurements themselves; Clear and Finish decide
// about those in a separate call afterwards.
void MeasurementCommandsWidget::removeControl()
{
    for (DesignPropertyTable* table : {m_ui->point_property_table, m_ui->distance_property_table})
    {
        // Both the search and the list are emptied, as each holds ids of its own.
        if (table->searchWidget() != nullptr)
            table->searchWidget()->setSearchIDs(Buffer<UUID>());
        if (table->tableModel() != nullptr)
            table->tableModel()->setList(Buffer<UUID>());
    }
    for (RibbonSet const& set : m_ribbon_sets)
        for (std::size_t slot = 1; slot < set.size(); ++slot)
            if (set[slot])
                set[slot]->setChecked(false);
    // The mode goes first and the release second, so the manager gives up its hold when no mode is
    // active any more.
    setControl(MeasurementManager::NO_MEASURE);
    m_manager.release();
}

// Makes a group the one being measured and shown. It is called by onModeChanged for the manager's
// own group and through the window hook for a group that the user opens.
void MeasurementCommandsWidget::setRootModel(Model const& group)
{
    if (m_model_manager != nullptr)
    {
        // The material options and both sliders edit the group's object directly; without a model
        // manager they keep their former target.
        DynamicPointer<QTDesignObject> const object = m_model_manager->getQTObject(group.uuid());
        m_ui->material_options->setTarget(object);
        m_ui->thickness_slider->setTarget(object);
        m_ui->forward_bias_slider->setTarget(object);
    }
    // Must come before the tables are filled: their filters compare each child's parent with the
    // manager's root, so with the former root still set they would reject all the new group's
    // children.
    m_manager.setRootModel(group.uuid());
    showGroupName();
    Buffer<UUID> const children = group.getChildrenIDs();
    m_ui->distance_property_table->filterAndSetList(children);
    m_ui->point_property_table->filterAndSetList(children);
    // Forced, because the group can change while the mode stays the same.
    refreshUI(true);
}

// Accepts measurement groups only. An id that leads to no valid model, or a panel without a model
// manager, gives false.
bool MeasurementCommandsWidget::canHandle(UUID const& id) const
{
    if (m_model_manager == nullptr)
        return false;
    Model const model = m_model_manager->model(id);
    return model.isValid() && model.type() == "measurement_group";
}

UUID MeasurementCommandsWidget::rootModelID() const
{
    return m_manager.rootModel();
}

void MeasurementCommandsWidget::setupRibbon(RibbonGroup* group, bool with_step)
{
    // Taken before the new set is added, so it is the index of that set. Each ribbon gets a set of
    // its own, and refreshUI keeps them all alike.
    auto const index = unsigned(m_ribbon_sets.size());
    m_ribbon_sets.push_back(RibbonSet{});
    setupRibbon(index, group);
    if (with_step)
        setupRibbonStep(group);
    // Done after the buttons exist; slot 0 is null and is passed over.
    for (QPointer<Button> const& button : m_ribbon_sets[index])
        if (button)
            button->setCheckable(true);
    // Forced, so that a ribbon added in the middle of measuring shows the running mode at once.
    refreshUI(true);
}

void MeasurementCommandsWidget::setupRibbon(unsigned index, RibbonGroup* group)
{
    RibbonSubGroup* const measurements = group->addSubGroup(_t("Measurements"));
    for (std::uint8_t value = 1; value <= 4; ++value)
    {
        auto const measure = static_cast<MeasurementManager::MeasureMode>(value);
        TranslatedString title;
        StringStream<MeasurementManager::MeasureMode>::toDisplayString(measure, title);
        auto* const button = new Button(title, modeIcon(measure),
                                        [this, measure](Button* pressed)
                                        {
                                            // The button has already changed its state when this
                                            // runs. A first press leaves it checked and starts the
                                            // mode; a second press on the same button unchecks it
                                            // and ends measuring.
                                            if (pressed->isChecked())
                                                setControl(measure);
                                            else
                                                removeControl();
                                        });
        // The slot number is the mode's value, which is what refreshUI compares with the current
        // mode.
        m_ribbon_sets[index][value] = button;
        measurements->addButton(button, 0xFFFFFFFFu, false);
    }
    // Not kept in the set, so it is neither checkable nor disabled by a command lock;
    // addAnnotation tests the lock itself.
    measurements->addButton(new Button(_t("Annotation"), "text", [this](Button*) { addAnnotation(); }), 0xFFFFFFFFu,
                            false);
}

// Adds the ribbon's own Export and Clear. Both join the lists of the panel's buttons, so refreshUI
// enables them and switches "Clear" to "Cancel" in both places.
void MeasurementCommandsWidget::setupRibbonStep(RibbonGroup* group)
{
    RibbonSubGroup& step = (*group)[_t("Step")];
    auto* const export_button =
        new Button(_t("Export"), "export", [this](Button* button) { exportGroup(button, false); });
    step.addButton(export_button, 0xFFFFFFFFu, false);
    m_export_buttons.push_back(export_button);
    auto* const clear = new Button(_t("Clear"), "delete",
                                   [this](Button*)
                                   {
                                       removeControl();
                                       m_manager.discardModels();
                                   });
    step.addButton(clear, 0xFFFFFFFFu, false);
    m_clear_buttons.push_back(clear);
}

// Kept for the next export. The group flag matters only for the ribbon's button, as the panel's
// button exports the group in either case.
void MeasurementCommandsWidget::setDefaultExportFormat(FileFormat const& format, bool export_group_only)
{
    m_default_export_format = format;
    m_export_group_only = export_group_only;
}

// Opens the export with the default format. The panel's button ends the mode and names the current
// group; the ribbon's button names it only when the panel is visible, the group flag is set and
// there is a group, and otherwise sends an empty list of ids.
void MeasurementCommandsWidget::exportGroup(Button* origin, bool from_panel)
{
    if (m_model_manager == nullptr)
        return;
    Buffer<UUID> ids;
    // Read before the mode is ended, so the request names the group that was being measured when
    // the button was pressed.
    UUID const root = m_manager.rootModel();
    if (from_panel)
    {
        // Only the mode is ended. removeControl would also empty the tables and release the
        // manager, although the user may go on with this group.
        setControl(MeasurementManager::NO_MEASURE);
        ids.add(root);
    }
    else if (isVisible() && m_export_group_only && root != UUID())
        ids.add(root);
    ExportRequest request(ids, PopupInfo(origin));
    request.format = m_default_export_format;
    m_model_manager->exportModels(request);
}

// Creates a text, adds it to the project and hands it to the edit controller to be placed. Nothing
// is created while a command holds the lock.
void MeasurementCommandsWidget::addAnnotation()
{
    if (m_model_manager == nullptr || m_model_manager->isCommandLocked())
        return;
    // A text of the project, like every object a tool makes, drawn through a material of its own (its glyphs
    // are left to it): the outlines of the glyphs, which the views draw as they are.
    Model made;
    {
        // The lock covers only the building of the text; its scope ends before addModel is called.
        WLock const lock = m_model_manager->writeLock();
        made = m_model_manager->createModel();
        Text const text(made, Font());
        text.setProperty(DesignObjectBase::name_cell, TranslatedString("text", "Text").translation());
        Material const material = made.createChildMaterial(PrimitiveProperty::LINES, true);
        material.setupAsDefault();
        material.setShadingModel(Material::ShadingModel::CONSTANT);
        material.setUVColor(UVType::DIFFUSE, RGBColor(20, 20, 20));
        made.setMaterialMode(PrimitiveProperty::LINES, MaterialMode::CUSTOM);
        text.setText("Text", true);
        text.update();
    }
    // Added only when text and material are complete, and before the editor is given its id.
    m_model_manager->addModel(made);
    DynamicPointer<ModelEditController> const editor = m_model_manager->editManager();
    // Without an editor the text stays where it was created.
    if (!editor)
        return;
    editor->setMode(ModelEditController::PLACE);
    editor->setActiveModel(made.uuid());
    QTModelManager* const manager = m_model_manager;
    // Captures the manager and not this panel, because placing may end after the panel is gone. A
    // finished placement opens the text's properties, and an abandoned one opens nothing.
    editor->setFinishCallback(
        [manager](bool abandoned, UUID const& id)
        {
            if (!abandoned)
                ShowPropertiesLater(manager, id, DesignDialogStyle(1));
        });
}

String MeasurementCommandsWidget::modeIcon(MeasurementManager::MeasureMode mode)
{
    switch (mode)
    {
    case MeasurementManager::POINT:
        return "pin";
    case MeasurementManager::DISTANCE:
        return "ruler";
    case MeasurementManager::ANGLE:
        return "measure_angle";
    case MeasurementManager::CROSS_SECTION:
        return "cross_sections";
    // Covers NO_MEASURE and values without a tool.
    default:
        return "kalto";
    }
}

void MeasurementCommandsWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
}

void MeasurementCommandsWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The views must not go on measuring for a panel that nobody sees. Even a short hide, as when
    // a dock is moved, ends the mode.
    removeControl();
}

namespace
{
// Gives null for a null widget and for a widget of another class, so each hook below can be called
// with any panel and then does nothing or answers false.
MeasurementCommandsWidget* PanelOf(QWidget* widget)
{
    return qobject_cast<MeasurementCommandsWidget*>(widget);
}

// The lambda runs during static initialisation, which fills the hooks without a call from
// elsewhere; the bool exists only to give it something to initialise.
[[maybe_unused]] bool const c_measure_hooks_filled = []
{
    auto& measure_slots = WindowContent::Get().measure;
    WindowContent::Fill(measure_slots.measureEditor,
                        std::function<DockWidget<MeasurementCommandsWidget>*(QTWindowManager&)>(
                            [](QTWindowManager& windows) -> DockWidget<MeasurementCommandsWidget>*
                            {
                                // The panel is made without a parent and is then handed to the
                                // dock that wraps it.
                                auto* const panel = new MeasurementCommandsWidget(windows.modelManager(), nullptr);
                                auto* const dock =
                                    new DockWidget<MeasurementCommandsWidget>(panel, windows.container());
                                QPointer<DockWidget<MeasurementCommandsWidget>> const guarded(dock);
                                QTWindowManager* const hub = &windows;
                                // The direct connection runs the handler inside the emit, so the
                                // dock has been dealt with before the panel goes on.
                                QObject::connect(
                                    panel, &MeasurementCommandsWidget::requestVisibleSignal, dock,
                                    [hub, guarded](bool visible) -> bool
                                    {
                                        // The guard turns null once the dock is deleted, and the
                                        // request is then answered with false.
                                        if (guarded.isNull())
                                            return false;
                                        // A dock already shown stays where it is: placed anew it would hide
                                        // the panel for a moment, and a hidden panel stops measuring.
                                        if (visible || !WidgetOptions::IsTouchOptimized())
                                            FollowPanelVisibility(*hub, guarded.data(), visible);
                                        return true;
                                    },
                                    Qt::DirectConnection);
                                return dock;
                            }));
    WindowContent::Fill(measure_slots.setupMeasureRibbon,
                        std::function<void(QWidget*, RibbonGroup*)>(
                            [](QWidget* panel, RibbonGroup* group)
                            {
                                // Ribbons set up through this hook also get the "Step" group with
                                // Export and Clear.
                                if (MeasurementCommandsWidget* measure = PanelOf(panel))
                                    measure->setupRibbon(group, true);
                            }));
    WindowContent::Fill(measure_slots.canHandle, std::function<bool(QWidget*, UUID const&)>(
                                                     [](QWidget* panel, UUID const& id)
                                                     {
                                                         MeasurementCommandsWidget* const measure = PanelOf(panel);
                                                         return measure != nullptr && measure->canHandle(id);
                                                     }));
    WindowContent::Fill(measure_slots.setRootModel, std::function<void(QWidget*, Model const&)>(
                                                        [](QWidget* panel, Model const& group)
                                                        {
                                                            if (MeasurementCommandsWidget* measure = PanelOf(panel))
                                                                measure->setRootModel(group);
                                                        }));
    return true;
}();
} // namespace
} // namespace KALTO
