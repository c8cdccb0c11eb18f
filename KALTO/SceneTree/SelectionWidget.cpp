/*
 * Feeds the manager's selection into a panel of command buttons next to an information panel.
 * onSelectedSlot turns a selection change into targets added and removed, updateSelected hands the
 * result to the information panel, the toggles and the smoothing dialog, and updateControls sets
 * the buttons from the properties collected there. Commands take the ids of the targets held at
 * the click. Two flags, m_in_intake and m_design_fresh, keep one change from refreshing the panel
 * several times, and a hidden panel updates just its title until it is shown. The end of the file
 * plugs the panel into the window's hooks at program start.
 */
#include "KALTO/SceneTree/SelectionWidget.h"

#include "Base/Settings/KeyController.h"
#include "Base/Settings/KeyEvent.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "KALTO/Commands/GeoReferenceDialog.h"
#include "KALTO/Editors/FilteringWidget.h"
#include "KALTO/Editors/GridlinesDialog.h"
#include "KALTO/Editors/SmoothDialog.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectVisibleButton.h"
#include "KALTO/Properties/DesignWidget.h"
#include "KALTO/SceneTree/GridButton.h"
#include "KALTO/SceneTree/SelectionButtonFactory.h"
#include "KALTO/Windows/ExportRequest.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/Windows/WindowContent.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Filters/GeometryFilter.h"
#include "Outside/Design/Filters/GeometryRegistration.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Docks/SectionWidget.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

namespace KALTO
{
namespace
{
// The ribbon group's layout value at construction and after every size-mode change.
constexpr auto c_selection_initial_layout = RibbonLayoutMode(3);
constexpr auto c_selection_resized_layout = RibbonLayoutMode(2);

// Time between the last target going and onClearSignal. A deselection followed by a new selection
// within it stops the timer, so the window does not take the panel away just to bring it back.
constexpr int c_selection_clear_delay_ms = 300;
constexpr int c_selection_update_delay_ms = 100;

// Objects that have panels of their own.
constexpr char const* c_selection_excluded_types[] = {"project", "alignment", "calibration", "image_model", "video_model"};

// The automatic mode goes by the panel's shape at the time of the call: 400 by 300 is horizontal,
// while 300 by 300 is not, as the comparison is strict. Both vertical modes and values outside the
// enumeration end in the default.
bool SelectionHorizontal(SelectionWidget::SizeMode mode, QWidget const& panel)
{
    switch (mode)
    {
    case SelectionWidget::e_auto:
        return panel.width() > panel.height();
    case SelectionWidget::e_horizontal:
    case SelectionWidget::e_horizontal_untitled:
        return true;
    default:
        return false;
    }
}

/// The origin of a dialog shown from a panel button.
PopupInfo SelectionButtonOrigin(Button* origin)
{
    PopupInfo from(static_cast<QWidget*>(origin));
    from.setFlag(PopupInfo::e_first);
    from.setFlag(PopupInfo::e_second);
    return from;
}

void SetSelectionButtonVisible(Button* button, bool visible)
{
    if (button != nullptr)
        button->setVisible(visible);
}
} // namespace

// --- Construction -----------------------------------------------------------------------------------------

SelectionWidget::SelectionWidget(QTModelManager* manager, QWidget* parent)
    : QWidget(parent), BasicKeyController(_t("Selection")), m_manager(manager), m_ribbon_group(new RibbonSubGroup()),
      m_selection_type("none")
{
    m_factory_buttons.max_load_factor(0.5f);
    m_factories.max_load_factor(0.5f);
    setAutoFillBackground(true);
    m_ribbon_group->layout_mode = c_selection_initial_layout;
    m_layout = new QHBoxLayout(this);
    setWindowTitle(_t("Selection").translation().c_str());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Needs m_layout and m_ribbon_group, and makes the buttons that the slots use without a null
    // check, so it has to run before the manager's signal is connected.
    createGroup();
    if (m_manager != nullptr)
        connect(m_manager, &QTModelManager::onSelectedSignal, this, &SelectionWidget::onSelectedSlot);
    m_ribbon_group->setEnabled(false);
    for (SelectionButtonFactory* factory : SelectionButtonFactory::DefaultFactories())
        addFactory(factory);
    // The defaults come first because resetting clears the key options, which would discard what
    // readINIOptions had loaded. saveOnChange is off meanwhile, as none of this is a change made
    // by the user.
    saveOnChange = false;
    resetKeyControllerToDefaults();
    readINIOptions();
    saveOnChange = true;
    KeyController::DefaultKeyController().addController(UUID::CreateUUID("Selection Widget"), this);
}

SelectionWidget::~SelectionWidget()
{
    KeyController& keys = KeyController::DefaultKeyController();
    UUID const key_id = UUID::CreateUUID("Selection Widget");
    // A later panel may have taken the id over: only this panel's own entry goes.
    if (keys.controller(key_id) == static_cast<KeyControllerBase*>(this))
        keys.removeController(key_id);
    stopClearSignalTimer();
    stopUpdateSignalTimer();
    for (auto const& entry : m_factories)
        delete entry.second;
    m_factories.clear();
    // These three were made without a parent widget, so nothing else deletes them. The grid helper
    // goes while the button it was built on still exists, because Qt deletes child widgets after
    // this body, in the base class destructor.
    delete m_grid_button;
    delete m_smooth_dialog;
    delete m_filtering_dialog;
}

Button* SelectionWidget::addCommandButton(char const* text, char const* icon, std::function<void(Button*)> click)
{
    auto* const button = new Button(_t(text), icon, std::move(click));
    m_ribbon_group->addButton(button, 0xFFFFFFFFu, false);
    return button;
}

void SelectionWidget::createGroup()
{
    m_design_widget = new DesignWidget(m_manager, this);
    m_layout->addWidget(m_design_widget, 0);
    m_layout->addWidget(m_ribbon_group, 1);
    applyOrientation();

    m_visible_button = new DesignObjectVisibleButton(nullptr);
    m_ribbon_group->addButton(m_visible_button, 0xFFFFFFFFu, false);
    m_export = addCommandButton("Export", "export",
                                [this](Button* origin)
                                {
                                    if (m_manager != nullptr)
                                        m_manager->exportModels(
                                            ExportRequest(targetIDs(), PopupInfo(static_cast<QWidget*>(origin))));
                                });
    m_delete = addCommandButton("Delete", "delete", [this](Button*) { postToTargets(ManagedDesignCommand::Delete()); });
    m_explode = addCommandButton("Explode", "expand_2", [this](Button*) { explodeOrGroup(); });
    m_invert =
        addCommandButton("Invert", "invert_a", [this](Button*) { postToTargets(ManagedDesignCommand::FlipNormals()); });
    m_wireframe = addCommandButton("Wireframe", "filled",
                                   [this](Button* button)
                                   {
                                       if (!targets().empty())
                                           postMaterialCommand(Material::WIREFRAME, button->isChecked());
                                   });
    m_geo_reference = addCommandButton("Geo-Reference", "station",
                                       [this](Button* origin)
                                       {
                                           GeoReferenceDialog::UserGeoReference(
                                               m_manager, targetIDs(), PopupInfo(static_cast<QWidget*>(origin)));
                                       });
    m_two_sided = addCommandButton("Two-Sided", "invert_a", [this](Button* button)
                                   { postMaterialCommand(Material::TWO_SIDED, button->isChecked()); });
    // This button starts out bare and is handed to GridButton, whose setup() runs before the
    // button joins the ribbon group. The helper gets the targets later, in updateSelected.
    m_gridlines = new Button(nullptr);
    m_grid_button = new GridButton(m_gridlines);
    m_grid_button->setup();
    m_ribbon_group->addButton(m_gridlines, 0xFFFFFFFFu, false);
    m_smooth = addCommandButton("Smooth", "smooth_mesh", [this](Button* origin) { showSmoothing(origin); });
    // m_filter stays null when no filter is available at construction, and likewise m_register
    // below without an engine, so later code has to test both.
    if (!GeometryFilter::AvailableFilters().empty())
        m_filter = addCommandButton("Filter", "filter", [this](Button* origin) { showFiltering(origin); });
    if (!GeometryRegistration::AvailableRegistrationEngines().empty())
        m_register = addCommandButton("Register", "station",
                                      [this](Button*)
                                      {
                                          std::vector<RegistrationDescription> const descriptions =
                                              GeometryRegistration::GetAvailableDescriptions();
                                          if (!descriptions.empty())
                                              postToTargets(GeometryRegistration::RegistrationCommand(
                                                  UUID(), descriptions.front()));
                                      });
    m_fill_holes = addCommandButton("Fill Holes", "fill_holes_inactive", [this](Button* button)
                                    { postToTargets(ManagedDesignCommand::MakeClosedSolid(button->isChecked())); });

    m_wireframe->setCheckable(true);
    m_wireframe->setCheckedIconName("wireframe");
    m_two_sided->setCheckable(true);
    m_two_sided->setCheckedIconName("invert_c");
    m_fill_holes->setCheckable(true);
    m_fill_holes->setCheckedIconName("fill_holes_active");
    // Time zero is older than any real change, so until the first full updateControls a modified
    // target passes the time test in onTargetUpdatedSlot.
    m_last_update = Time(0);
}

// --- Commands ---------------------------------------------------------------------------------------------

void SelectionWidget::postToTargets(DynamicPointer<DesignCommand> const& command)
{
    if (m_manager == nullptr || !command)
        return;
    // The ids are written at posting, so callers build the command without them, and any it
    // already had are replaced. An empty list is not filtered out here; explodeOrGroup and the
    // wireframe button check for targets first.
    command->target_ids = targetIDs();
    m_manager->postCommand(command);
}

// Packs both values into one parameter string: the property, then a bar, then the state, each in
// the text form StringStream gives it.
void SelectionWidget::postMaterialCommand(std::uint32_t property, bool on)
{
    String params;
    StringStream<Material::MaterialProperties>::toString(static_cast<Material::MaterialProperties>(property), params);
    params.append("|");
    String state;
    StringStream<bool>::toString(on, state);
    params.append(state);
    auto* const command = new ManagedDesignCommand(ManagedDesignCommand::SET_MATERIAL_PROPERTY);
    command->setParams(params);
    postToTargets(DynamicPointer<DesignCommand>(command));
}

// Serves one button with two meanings, which updateControls labels by the same count: one target
// is exploded if its model allows it, two or more are grouped, and none does nothing. A change to
// the count rule here needs the same change there.
void SelectionWidget::explodeOrGroup()
{
    std::size_t const count = targets().size();
    if (count == 0)
        return;
    if (count == 1)
    {
        Buffer<Model> const targeted = models();
        if (!targeted.isEmpty() && targeted[0].canExplode())
            postToTargets(ManagedDesignCommand::Explode());
        return;
    }
    postToTargets(ManagedDesignCommand::Group(String()));
}

void SelectionWidget::showSmoothing(Button* origin)
{
    // Made at the first use and kept until the destructor, so the targets have to be set again at
    // each showing. updateSelected also keeps an existing smoothing dialog in step with later
    // selections.
    if (m_smooth_dialog == nullptr)
        m_smooth_dialog = new SmoothDialog();
    m_smooth_dialog->setTargets(targetList());
    QTTools::ShowDialog(m_smooth_dialog, PopupInfo(), SelectionButtonOrigin(origin));
}

void SelectionWidget::showFiltering(Button* origin)
{
    // Unlike the smoothing dialog, this one is switched on and off by updateControls, according to
    // shown points and locked targets, and hidden by clear().
    if (m_filtering_dialog == nullptr)
        m_filtering_dialog = new FilteringWidget(nullptr);
    m_filtering_dialog->setTargets(targetList());
    QTTools::ShowDialog(m_filtering_dialog, PopupInfo(), SelectionButtonOrigin(origin));
}

// --- Keys -------------------------------------------------------------------------------------------------

void SelectionWidget::resetKeyControllerToDefaults()
{
    clearKeyOptions();
    addKeyOption(KeyOption{String("SAVE_SELECTION"), _t("Save Selection"),
                           KeyEvent(83, KeyEvent::SHIFT | KeyEvent::CTRL, KeyEvent::ANY)});
    // The id, and with it every stored binding, stays; the label tells the two bindings apart.
    addKeyOption(KeyOption{String("DELETE_SELECTION"), TranslatedString("delete_selection", "Delete Selection"),
                           KeyEvent(46, 0, KeyEvent::ANY)});
}

// Plays a key binding through its button: the press and the release of the key become a mouse
// press and a mouse release, so the button's own click handling does the work and one keystroke
// needs both events. Other event types, unknown commands and disabled buttons answer false.
bool SelectionWidget::processKeyEvent(String const& command, KeyEvent const& event, DesignObjectLookup*, Camera*)
{
    if (event.eventType != KeyEvent::PRESSED && event.eventType != KeyEvent::RELEASED)
        return false;
    std::uint64_t const wanted = command.hashUpper();
    Button* button = nullptr;
    if (wanted == String("SAVE_SELECTION").hashUpper())
        button = m_export;
    else if (wanted == String("DELETE_SELECTION").hashUpper())
        button = m_delete;
    else
        return false;
    // Disabling the ribbon group also disables the buttons inside it, so the keys do nothing while
    // the panel has no targets.
    if (button == nullptr || !button->isEnabled())
        return false;
    button->virtualMouseEvent(event.eventType == KeyEvent::PRESSED ? QEvent::MouseButtonPress
                                                                   : QEvent::MouseButtonRelease);
    return true;
}

// --- Setup ------------------------------------------------------------------------------------------------

void SelectionWidget::addFactory(SelectionButtonFactory* factory)
{
    if (factory == nullptr)
        return;
    // The panel takes the factory over in either case: a second one under a known id is deleted at
    // once, so the caller must not touch its pointer afterwards. The buttons are not made here but
    // at the first updateControls with targets.
    UUID const id = factory->id();
    if (m_factories.find(id) != m_factories.end())
    {
        delete factory;
        return;
    }
    m_factories.insert({id, factory});
}

void SelectionWidget::applyOrientation()
{
    // The information panel follows the computed shape, while the outer layout goes by the mode
    // alone. In automatic mode a panel of 300 by 500 gives the information panel its vertical
    // layout, yet the buttons still stand beside it.
    bool const horizontal = SelectionHorizontal(m_size_mode, *this);
    if (m_design_widget != nullptr)
        m_design_widget->setHorizontalLayout(horizontal);
    bool const top_to_bottom = m_size_mode == e_vertical || m_size_mode == e_vertical_untitled;
    m_layout->setDirection(top_to_bottom ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void SelectionWidget::setSizeMode(SizeMode mode)
{
    if (mode == m_size_mode)
        return;
    m_size_mode = mode;
    m_ribbon_group->layout_mode = c_selection_resized_layout;
    // The window hook casts a raw byte to SizeMode, so a value past e_vertical_untitled can
    // arrive. It is remembered, but orientation and title stay as they were.
    if (std::uint32_t(mode) > e_vertical_untitled)
        return;
    applyOrientation();
    bool const titled = mode == e_auto || mode == e_horizontal;
    m_ribbon_group->setTitle(titled ? _t("Tools") : TranslatedString());
}

void SelectionWidget::setSelectionType(String const& type)
{
    m_selection_type = type;
    if (!isTied())
    {
        if (targets().empty())
            setWindowTitle(_t("Selection").translation().c_str());
        return;
    }
    if (targets().empty())
        setWindowTitle(noTargetTitle());
    if (m_manager == nullptr)
        return;
    Buffer<UUID> const current = m_manager->selected();
    if (current.isEmpty())
        return;
    // Only the last selected object is tried, and it has to be of the type itself; an ancestor of
    // the type does not qualify it here.
    UUID const last = current[current.size() - 1];
    Model const model = m_manager->model(last);
    if (model.isValid() && model.isOfType(type))
        onSelectedSlot(Buffer<UUID>{last}, true);
}

// --- Targets ----------------------------------------------------------------------------------------------

Buffer<DynamicPointer<QTDesignObject>> SelectionWidget::targetList() const
{
    // The list follows the order of targetIDs rather than that of the table. An id without an
    // entry is left out, so the list can be shorter than the ids.
    Buffer<DynamicPointer<QTDesignObject>> list;
    auto const& table = targets();
    for (UUID const& id : targetIDs())
    {
        auto const found = table.find(id);
        if (found != table.end())
            list.add(found->second);
    }
    return list;
}

void SelectionWidget::onSelectedSlot(Buffer<UUID> selected, bool is_selected)
{
    if (selected.isEmpty() || m_manager == nullptr)
        return;
    // Held to the end of the method, since the loop reads models and their parents. updateControls
    // takes a read lock of its own while this one is held, so the lock has to allow nested
    // readers.
    RLock const lock = m_manager->readLock();
    std::size_t const before = targets().size();
    bool changed = false;
    bool added = false;
    m_in_intake = true;
    for (UUID id : selected)
    {
        bool is_target = false;
        bool wanted = is_selected;
        if (m_manager->hasSelectionInfo(id))
        {
            is_target = false;
        }
        else
        {
            if (isTied())
            {
                Model model = m_manager->model(id);
                if (model.isValid())
                {
                    // Climbs to the nearest object of the tied type, so that picking a part brings
                    // up the whole it belongs to. If the object is of the type itself, the loop
                    // ends at once and the id stays; without a match it stops at the topmost valid
                    // model.
                    while (!model.isOfType(m_selection_type))
                    {
                        Model const parent = model.getParent();
                        if (!parent.isValid())
                            break;
                        model = parent;
                    }
                    id = model.uuid();
                    // An object with no ancestor of the type is not for this panel, nor is the model the walk
                    // stopped at.
                    wanted = is_selected && model.isOfType(m_selection_type);
                }
            }
            is_target = targets().find(id) != targets().end();
        }
        if (!wanted && is_target)
        {
            // Holds a handle of its own rather than a reference into the table, because
            // removeTarget takes away the entry it came from.
            DynamicPointer<QTDesignObject> const handle = targets().find(id)->second;
            removeTarget(handle);
            changed = true;
        }
        else if (wanted && !is_target)
        {
            DynamicPointer<QTDesignObject> const handle = m_manager->getQTObject(id);
            if (!handle)
                continue;
            addTarget(handle);
            changed = true;
            added = true;
        }
    }
    m_in_intake = false;
    if (changed)
        updateSelected();
    // A pending clear is called off as soon as there are targets. The timer starts only on the
    // step from some targets to none; a deselection that finds the panel already empty does not
    // start it again.
    if (!targets().empty())
        stopClearSignalTimer();
    else if (before != 0)
    {
        clear();
        startClearSignalTimer();
    }
    // Sent after the controls are up to date and only for additions, because the window answers it
    // by setting up its selection panel.
    if (added)
        emit onSelectedSignal();
}

void SelectionWidget::onAddedSlot(UUID id)
{
    onSelectedSlot(Buffer<UUID>{id}, true);
}

void SelectionWidget::updateSelected()
{
    if (targets().empty())
    {
        clear();
        return;
    }
    Buffer<UUID> const ids = targetIDs();
    // The order counts as well as the members: the same ids in another order also refresh the
    // information panel.
    bool differs = ids.size() != m_design_widget->targets.size();
    for (std::size_t i = 0; !differs && i < ids.size(); ++i)
        differs = ids[i] != m_design_widget->targets[i];
    if (differs)
    {
        {
            // The inner block ends the write lock right after the assignment, so it is not held
            // while updateFromTargets runs.
            WLock const guard(&m_design_widget->volumePending);
            m_design_widget->targets = ids;
        }
        m_design_widget->updateFromTargets();
        // Lets updateControls below skip a second updateFromTargets for the same ids.
        m_design_fresh = true;
    }
    Buffer<DynamicPointer<QTDesignObject>> const list = targetList();
    m_visible_button->setTargets(list);
    m_grid_button->setTargets(list);
    if (m_smooth_dialog != nullptr)
        m_smooth_dialog->setTargets(list);
    // Working out the controls is put off while the panel is hidden; the show event catches up on
    // it.
    if (isVisible())
        updateControls();
    else
        updateTitle();
    // A hidden panel has not used the flag up. Left set, it would make the next updateControls
    // skip the refresh although the targets may have changed since.
    m_design_fresh = false;
    m_ribbon_group->setEnabled(true);
}

// Derives the state of the buttons from the properties the information panel has collected, so
// that panel must be up to date first. Runs from the intake, the update timer, clear() and the
// show and polish events; without targets it sets the title and stops.
void SelectionWidget::updateControls()
{
    RLock const lock = m_manager != nullptr ? m_manager->readLock() : RLock(nullptr);
    updateTitle();
    if (targets().empty())
        return;
    bool unlocked = true;
    // One locked target is enough to block smoothing, hole filling and filtering for the whole
    // selection.
    for (auto const& entry : targets())
    {
        Model const model = m_manager != nullptr ? m_manager->modelOrLayer(entry.first) : Model();
        if (model.isValid() && model.isLocked())
        {
            unlocked = false;
            break;
        }
    }
    // The intake that got here has just refreshed the information panel for these very targets.
    if (!m_design_fresh)
        m_design_widget->updateFromTargets();
    m_design_fresh = false;
    m_visible_button->setVisible(true);
    SetSelectionButtonVisible(m_geo_reference, true);

    DesignWidget::PropertiesStruct const p = m_design_widget->collectedProperties();
    auto set = [](Button* button, bool visible, bool enabled)
    {
        if (button == nullptr)
            return;
        button->setVisible(visible);
        button->setEnabled(enabled);
    };
    set(m_invert, p.has_faces(), p.faces_shown());
    set(m_wireframe, p.has_faces(), p.faces_shown());
    if (m_wireframe != nullptr)
        m_wireframe->setChecked(p.wireframe);
    if (m_two_sided != nullptr)
    {
        m_two_sided->setVisible(p.two_sided_available);
        m_two_sided->setChecked(p.two_sided);
    }
    set(m_gridlines, p.has_faces(), p.faces_shown());
    if (m_gridlines != nullptr)
        m_gridlines->setChecked(p.gridlines);
    set(m_smooth, p.has_faces(), p.faces_shown() && unlocked);
    set(m_fill_holes, p.fill_holes_available(), p.fill_holes_enabled() && unlocked);
    if (m_fill_holes != nullptr)
        m_fill_holes->setChecked(p.closed_solid);
    set(m_register, p.has_points() && !GeometryRegistration::AvailableRegistrationEngines().empty(), p.points_shown);
    if (m_filter != nullptr)
        m_filter->setEnabled(p.points_shown && unlocked);
    if (m_filtering_dialog != nullptr)
        m_filtering_dialog->setEnabled(p.points_shown && unlocked);

    if (m_explode != nullptr)
    {
        // Must agree with explodeOrGroup: one target shows Explode, two or more show Group. Title
        // and icon are set in both cases because the button keeps whatever the last selection gave
        // it.
        if (targets().size() == 1)
        {
            Model const model = m_manager != nullptr ? m_manager->modelOrLayer(targets().begin()->first) : Model();
            if (model.isValid())
            {
                m_explode->setVisible(true);
                m_explode->setEnabled(model.canExplode());
                m_explode->setTitle(_t("Explode"));
                m_explode->setIconName("expand_2");
            }
            else
                m_explode->setVisible(false);
        }
        else
        {
            m_explode->setVisible(true);
            m_explode->setEnabled(true);
            m_explode->setTitle(_t("Group"));
            m_explode->setIconName("group_objects");
        }
    }

    m_visible_button->setShowPointsVisibleToggle(p.has_points(), p.points_shown);
    m_visible_button->setShowLineworkVisibleToggle(p.has_lines(), p.lines_shown());
    m_visible_button->setShowMeshVisibleToggle(p.has_faces(), p.faces_shown());
    m_visible_button->updateToggles();

    if (!m_factories.empty())
    {
        Buffer<DynamicPointer<QTDesignObject>> const list = targetList();
        for (auto const& entry : m_factories)
        {
            // The entry marks the factory as asked. It is stored even when no button was made, so
            // createButtons runs once per factory, and not before the first update with targets.
            if (m_factory_buttons.find(entry.first) == m_factory_buttons.end())
            {
                Buffer<Button*> made;
                entry.second->createButtons(made);
                m_factory_buttons.insert({entry.first, made});
                for (Button* button : made)
                    m_ribbon_group->addButton(button, 0xFFFFFFFFu, false);
            }
            entry.second->updateButtons(p, list);
        }
    }
    m_ribbon_group->updateRibbonLayout();
    // Stamps this refresh: a model change that is not later than it does not pass the time test in
    // onTargetUpdatedSlot.
    m_last_update = Time::SystemTime();
    ++m_controls_updates;
}

void SelectionWidget::onTargetUpdated(UUID id)
{
    // The intake updates once after all its additions; each addition reports its target here.
    if (m_in_intake)
        return;
    onTargetUpdatedSlot(id);
}

void SelectionWidget::onTargetUpdatedSlot(UUID id)
{
    // The show event runs updateControls anyway, so a hidden panel needs no timer.
    if (!isVisible())
    {
        updateTitle();
        return;
    }
    QTModelManager* const lookup = manager() != nullptr ? manager() : m_manager;
    if (lookup != nullptr)
    {
        RLock const lock = lookup->readLock();
        Model const model = lookup->model(id);
        if (model.isValid())
        {
            Material const solid = model.getRootMaterial(PrimitiveProperty::SOLID);
            Material const lines = model.getRootMaterial(PrimitiveProperty::LINES);
            // A refresh is due in two cases: the id is that of the model's root solid or line
            // material, or the model's description is newer than the last refresh. With a refresh
            // at 10:00:05, a change of 10:00:03 starts nothing by its time, and one of 10:00:06
            // starts the timer.
            if ((solid.isValid() && solid.uuid() == id) || (lines.isValid() && lines.uuid() == id) ||
                model.getDescModifiedTime(true) > m_last_update)
                startUpdateSignalTimer();
        }
    }
    updateTitle();
}

void SelectionWidget::clear()
{
    // Comes first so that updateControls below finds no targets and does nothing but set the
    // title, rather than showing the buttons again.
    clearTargets();
    m_design_widget->clear();
    m_visible_button->setVisible(false);
    SetSelectionButtonVisible(m_explode, false);
    SetSelectionButtonVisible(m_invert, false);
    SetSelectionButtonVisible(m_smooth, false);
    SetSelectionButtonVisible(m_fill_holes, false);
    SetSelectionButtonVisible(m_geo_reference, false);
    if (isVisible())
        updateControls();
    setWindowTitle(noTargetTitle());
    m_ribbon_group->setEnabled(false);
    SetSelectionButtonVisible(m_wireframe, false);
    SetSelectionButtonVisible(m_two_sided, false);
    SetSelectionButtonVisible(m_gridlines, false);
    if (m_filtering_dialog != nullptr)
        QTTools::HideDialog(m_filtering_dialog, PopupInfo());
}

// --- Queries ----------------------------------------------------------------------------------------------

bool SelectionWidget::canShow(UUID id) const
{
    if (m_manager == nullptr)
        return false;
    RLock const lock = m_manager->readLock();
    Model model = m_manager->model(id);
    if (!model.isValid())
        return false;
    // The model's own type is compared and its ancestors are not, so a child of an excluded object
    // can still be shown.
    std::uint64_t const type = model.type().hash();
    for (char const* excluded : c_selection_excluded_types)
        if (String(excluded).hash() == type)
            return false;
    if (!isTied())
        return true;
    for (; model.isValid(); model = model.getParent())
        if (model.isOfType(m_selection_type))
            return true;
    return false;
}

bool SelectionWidget::isShowing(UUID id) const
{
    if (targets().empty())
        return false;
    if (isTied() && m_manager != nullptr)
    {
        RLock const lock = m_manager->readLock();
        for (Model model = m_manager->model(id); model.isValid(); model = model.getParent())
        {
            if (model.isOfType(m_selection_type))
                return true;
            id = model.uuid();
        }
    }
    return targets().find(id) != targets().end();
}

bool SelectionWidget::isTied() const
{
    // "none", the type of a new panel, ties it to nothing: no model is of that type.
    return !m_selection_type.isEmpty() && m_selection_type != String("none");
}

// --- Title and timers -------------------------------------------------------------------------------------

QString SelectionWidget::noTargetTitle() const
{
    if (isTied())
    {
        // A copy, because formatAsTitleString changes the string in place and m_selection_type is
        // still needed to compare types. The returned QString holds its own characters, so the
        // local string may go.
        String title = m_selection_type;
        title.formatAsTitleString();
        return title.c_str();
    }
    return _t("Selection").translation().c_str();
}

void SelectionWidget::updateTitle()
{
    if (targets().size() == 1)
    {
        // A single target gives the panel its name. Without a valid model the name property of its
        // handle is used, and if the handle is null as well the title stays as it was.
        auto const& only = *targets().begin();
        Model const model = m_manager != nullptr ? m_manager->modelOrLayer(only.first) : Model();
        if (model.isValid())
            setWindowTitle(TranslatedString(model.displayName()).translation().c_str());
        else if (only.second)
            setWindowTitle(only.second->get().getProperty<TranslatedString>(DesignObjectBase::name_cell)
                               .translation()
                               .c_str());
        return;
    }
    setWindowTitle(noTargetTitle());
}

void SelectionWidget::startClearSignalTimer()
{
    if (m_clear_timer == nullptr)
    {
        m_clear_timer = new QTimer(this);
        m_clear_timer->setSingleShot(true);
        connect(m_clear_timer, &QTimer::timeout, this, &SelectionWidget::onClearSignal);
    }
    // Starting a running timer begins the wait anew, so the delay counts from the latest clearing.
    m_clear_timer->start(c_selection_clear_delay_ms);
}

void SelectionWidget::stopClearSignalTimer()
{
    if (m_clear_timer != nullptr)
        m_clear_timer->stop();
}

void SelectionWidget::startUpdateSignalTimer()
{
    if (m_update_timer == nullptr)
    {
        m_update_timer = new QTimer(this);
        m_update_timer->setSingleShot(true);
        connect(m_update_timer, &QTimer::timeout, this, &SelectionWidget::updateControls);
    }
    // Unlike the clear timer, a running one is left alone. With changes every 50 ms a restart
    // would put the refresh off for as long as they kept coming; this way it is due 100 ms after
    // the first.
    if (!m_update_timer->isActive())
        m_update_timer->start(c_selection_update_delay_ms);
}

void SelectionWidget::stopUpdateSignalTimer()
{
    if (m_update_timer != nullptr)
        m_update_timer->stop();
}

// --- Events -----------------------------------------------------------------------------------------------

bool SelectionWidget::event(QEvent* event)
{
    // Catches up on the refreshes skipped while the panel was hidden, before the base class
    // handles the event.
    if (event->type() == QEvent::Show || event->type() == QEvent::PolishRequest)
        updateControls();
    return QWidget::event(event);
}

void SelectionWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

// --- Window content ---------------------------------------------------------------------------------------

namespace
{
// qobject_cast gives null for a null pointer and for other widget classes, so the hooks below do
// nothing, or answer false, for a widget that is not a selection panel.
SelectionWidget* SelectionPanelOf(QWidget* widget)
{
    return qobject_cast<SelectionWidget*>(widget);
}

// The initialiser runs during static initialisation and fills the window's hooks; the bool exists
// just to make that happen. Nothing refers to it by name, hence the attribute.
[[maybe_unused]] bool const c_selection_hooks_filled = []
{
    auto& selection_slots = WindowContent::Get().selection;
    WindowContent::Fill(
        selection_slots.createSelectionWidget,
        std::function<DockWidget<SelectionWidget>*(QTWindowManager&)>(
            [](QTWindowManager& windows) -> DockWidget<SelectionWidget>*
            {
                auto* const panel = new SelectionWidget(windows.modelManager(), nullptr);
                auto* const dock = new DockWidget<SelectionWidget>(panel, windows.container());
                QPointer<DockWidget<SelectionWidget>> const guarded(dock);
                // The dock is the context object of both connections, so Qt drops them when it is
                // destroyed. The window manager is kept as a plain pointer and has to outlive the
                // dock.
                QTWindowManager* const hub = &windows;
                QObject::connect(panel, &SelectionWidget::onSelectedSignal, dock,
                                 [hub]()
                                 {
                                     hub->setupSelectionWidget();
                                     hub->hideCurrentSelectionEditorDialog();
                                 });
                QObject::connect(panel, &SelectionWidget::onClearSignal, dock,
                                 [hub, guarded]()
                                 {
                                     if (!guarded.isNull())
                                     {
                                         SectionWidget const* const section = guarded->section();
                                         // A dock that has no section, or whose section has area
                                         // 1, stays where it is. The editor dialog is hidden in
                                         // any case.
                                         if (section != nullptr && int(section->area) != 1)
                                             guarded->removeDock(false);
                                     }
                                     hub->hideCurrentSelectionEditorDialog();
                                 });
                return dock;
            }));
    WindowContent::Fill(selection_slots.setSizeMode,
                        std::function<void(QWidget*, std::uint8_t)>(
                            [](QWidget* widget, std::uint8_t mode)
                            {
                                if (SelectionWidget* panel = SelectionPanelOf(widget))
                                    panel->setSizeMode(SelectionWidget::SizeMode(mode));
                            }));
    WindowContent::Fill(selection_slots.isShowing, std::function<bool(QWidget*, UUID const&)>(
                                                       [](QWidget* widget, UUID const& id)
                                                       {
                                                           SelectionWidget const* const panel =
                                                               SelectionPanelOf(widget);
                                                           return panel != nullptr && panel->isShowing(id);
                                                       }));
    WindowContent::Fill(selection_slots.canShow, std::function<bool(QWidget*, UUID const&)>(
                                                     [](QWidget* widget, UUID const& id)
                                                     {
                                                         SelectionWidget const* const panel = SelectionPanelOf(widget);
                                                         return panel != nullptr && panel->canShow(id);
                                                     }));
    WindowContent::Fill(selection_slots.onSelectedSlot,
                        std::function<void(QWidget*, Buffer<UUID> const&, bool)>(
                            [](QWidget* widget, Buffer<UUID> const& ids, bool selected)
                            {
                                if (SelectionWidget* panel = SelectionPanelOf(widget))
                                    panel->onSelectedSlot(ids, selected);
                            }));
    return true;
}();
} // namespace
} // namespace KALTO
