/*
 * Builds the context menu for a set of objects and carries out the entry the user picks. buildMenu
 * gathers flags over the ids, adds the entries those flags allow and remembers each action by its
 * kind in m_actions, or in a pointer of its own. actionTriggered looks the action up there, so it
 * recognises the entries of the menu built last. runAction then turns the kind into a command, an
 * option change or a dialog. Registered callbacks add their entries after the built-in ones and
 * are told of the chosen action too.
 */
#include "KALTO/Library/ContextMenuManager.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "KALTO/Library/ContextMenuCallback.h"
#include "KALTO/Library/LibraryManager.h"
#include "KALTO/Library/VisibleCommand.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/ExportRequest.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Widgets/Icons/QTIconManager.h"

#include <QAction>
#include <QMenu>
#include <cmath>

namespace KALTO
{
namespace
{
QString ContextMenuText(TranslatedString const& text)
{
    return QString::fromUtf8(text.translation().c_str());
}

// One NaN coordinate is enough for the pick to count as having no location; infinities pass.
bool ContextMenuHasNaN(Vector<3, double> const& location)
{
    return std::isnan(location[0]) || std::isnan(location[1]) || std::isnan(location[2]);
}

/// One material kind over the selected models: the first material met, and whether another differs.
struct ContextMenuMaterialNote
{
    UUID first;
    bool found = false;
    bool mixed = false;

    // Invalid materials are skipped, so a model without one does not make the selection mixed.
    // Materials A, none, A give found and not mixed; A then B gives mixed, which is never cleared
    // again. The member first means something only once found is set.
    void note(Material const& material)
    {
        if (!material.isValid())
            return;
        UUID const id = material.uuid();
        if (!found)
        {
            first = id;
            found = true;
        }
        else if (id != first)
            mixed = true;
    }
};
} // namespace

ContextMenuManager::ContextMenuManager(QTModelManager* owner) : m_owner(owner) {}

ContextMenuManager::~ContextMenuManager() = default;

// Works in two passes, because an entry such as Delete depends on the whole selection: the loop
// sets flags, then the entries are added in a fixed order. The remembered actions are cleared
// before the early return, so those of an earlier menu are no longer recognised even when nothing
// is built.
void ContextMenuManager::buildMenu(QMenu* menu, Buffer<UUID> const& ids, SelectionInfo const& pick)
{
    for (QPointer<QAction>& action : m_actions)
        action = nullptr;
    m_show_everything_else = nullptr;
    m_show_all_children = nullptr;
    if (menu == nullptr || m_owner == nullptr)
        return;

    // The menu is the action's parent and deletes it, upon which the QPointer in m_actions turns
    // null by itself. The table holds one action for each kind, so entries added as e_other have
    // to be told apart by the returned pointer.
    auto add = [this, menu](TranslatedString const& text, char const* icon, std::uint32_t kind) -> QAction*
    {
        QAction* action = new QAction(ContextMenuText(text), menu);
        if (icon != nullptr)
            action->setIcon(QTIconManager::GetIconResourceBlocking(String(icon)));
        menu->addAction(action);
        if (kind < m_actions.size())
            m_actions[kind] = action;
        return action;
    };

    bool has_model = false;
    bool may_delete = true;
    bool selected_model = false;
    bool visible_object = false;
    bool invisible_object = false;
    bool explodable = false;
    bool has_children = false;
    bool station = false;
    bool deployment = false;
    bool title_visible = false;
    bool distance_visible = false;
    bool axes_visible = false;
    ContextMenuMaterialNote fill;
    ContextMenuMaterialNote outline;
    std::uint64_t const station_hash = StationModel::TypeName().hash();
    std::uint64_t const deployment_hash = Deployment::TypeName().hash();

    for (UUID const& id : ids)
    {
        DesignObject const object = m_owner->object(id);
        if (!object.isValid())
        {
            // An id without an object may still be in the library. It is offered for a single id,
            // as the import loads just one.
            if (ids.size() == 1)
            {
                DynamicPointer<LibraryManager> const library = m_owner->libraryManager();
                if (!library.isNull() && library->hasID(id))
                {
                    add(_t("Import From Library"), "import_to_window", e_import_from_library);
                    add(_t("Remove From Library"), "delete", e_remove_from_library);
                }
            }
            continue;
        }
        if (!object.getProperty<bool>(DesignProperty::MAY_BE_DELETED))
            may_delete = false;
        if (object.isDesignType(DesignObject::DesignObjectType::MODEL))
        {
            has_model = true;
            Model const model(object);
            // A model that is not selected has counted for Properties and Delete by now, but adds
            // nothing to the flags below, not even to Hide or Make Visible.
            if (!model.isSelected())
                continue;
            selected_model = true;
            fill.note(model.getMaterial(PrimitiveProperty::SOLID));
            outline.note(model.getMaterial(PrimitiveProperty::LINES));
            if (model.canExplode())
                explodable = true;
            if (model.hasChild(0))
                has_children = true;
            std::uint64_t const type_hash = model.type().hash();
            if (type_hash == station_hash)
            {
                station = true;
                StationModel const view(model, nullptr);
                if (VisibleCommand::IsOwnVisible(view.stationTitle()))
                    title_visible = true;
                if (view.isDistanceLineworkVisible())
                    distance_visible = true;
                if (VisibleCommand::IsOwnVisible(view.axis()))
                    axes_visible = true;
            }
            else if (type_hash == deployment_hash)
                deployment = true;
        }
        if (VisibleCommand::IsOwnVisible(object))
            visible_object = true;
        else
            invisible_object = true;
    }

    bool const can_deploy = ids.size() == 1 && !m_owner->requestDeploymentCallbacks().empty();
    if (has_model)
        add(_t("Properties"), "dock_menu", e_properties);
    if (visible_object)
        add(_t("Hide"), "invisible", e_hide);
    if (invisible_object)
        add(_t("Make Visible"), "visible", e_make_visible);
    // may_delete starts out true, so an empty selection has to be ruled out separately.
    if (!ids.isEmpty() && may_delete)
        add(_t("Delete"), "delete", e_delete);
    if (selected_model)
        add(_t("Export"), "export", e_export);
    // Differing materials give no entry, one shared material gives the edit entry and none at all
    // gives the create entry.
    if (!fill.mixed)
        add(fill.found ? _t("Fill Properties") : _t("Create Fill Properties"), "fill", e_fill_properties);
    if (!outline.mixed)
        add(outline.found ? _t("Outline Properties") : _t("Create Outline Properties"), "line_options",
            e_outline_properties);
    if (!ids.isEmpty())
    {
        add(_t("Hide Everything Else"), "invisible", e_hide_everything_else);
        m_show_everything_else = add(_t("Show Everything Else"), "visible", e_other);
    }
    if (has_children)
        m_show_all_children = add(_t("Show All Children"), "tree_structure", e_other);
    if (explodable)
        add(_t("Explode"), "ungroup", e_explode);
    if (ids.size() >= 2)
        add(_t("Group"), "group_objects", e_group);
    // can_deploy requires exactly one id, so this entry and the one for a deployment below never
    // appear together.
    if (station && can_deploy)
        add(_t("Deploy Here"), "hole_station", e_deploy_station);
    if (station)
    {
        auto toggle = [&add](char const* text, std::uint32_t kind, bool checked)
        {
            QAction* action = add(TranslatedString(String(), String(text)), nullptr, kind);
            action->setCheckable(true);
            action->setChecked(checked);
        };
        toggle("Text", e_station_text, title_visible);
        toggle("Distance Lines", e_station_distance_lines, distance_visible);
        toggle("Axes", e_station_axes, axes_visible);
    }
    if (deployment && can_deploy)
        add(_t("Deploy Here"), "hole_station", e_deploy_deployment);
    if (!ContextMenuHasNaN(pick.nearestWorldLocation()))
    {
        TranslatedString text = _t("Add [station_label]");
        text.replace("[station_label]", StationOptions::station_label.value.get());
        add(text, "station", e_add_station);
    }

    // This walks m_callbacks itself, not a copy as actionTriggered does, so a callback must not
    // register or unregister from within buildMenu.
    for (auto const& [key, callback] : m_callbacks)
    {
        (void)key;
        callback->buildMenu(m_owner, menu, ids, pick);
    }
}

void ContextMenuManager::actionTriggered(QAction* action, Buffer<UUID> const& ids, SelectionInfo const& pick,
                                         PopupInfo popup)
{
    // Without this test a null action would match the cleared pointer of an entry that was not
    // added.
    if (action == nullptr)
        return;
    if (m_owner != nullptr)
    {
        std::uint32_t const kind = actionType(action);
        if (kind != e_other)
            runAction(kind, action, ids, pick, popup);
        else if (action == m_show_everything_else)
            postVisible(m_owner->getInverseOf(ids), true);
        else if (action == m_show_all_children)
        {
            Buffer<UUID> children;
            for (Model const& model : m_owner->getDescendentsOf(ids, false))
                children.add(model.uuid());
            postVisible(children, true);
        }
    }
    // A copy, so that a callback that unregisters itself does not disturb the walk.
    Dictionary<UUID, ContextMenuCallback*> const callbacks = m_callbacks;
    // The copy still holds a callback that another one has just removed, so a removed callback
    // must stay alive until the walk ends. The owner passed on may be null.
    for (auto const& [key, callback] : callbacks)
    {
        (void)key;
        callback->actionTriggered(m_owner, action, ids, pick, popup);
    }
}

// Keeps the bare pointer and takes no ownership. A null callback removes the key, as
// removeCallback does.
void ContextMenuManager::addCallback(UUID const& key, ContextMenuCallback* callback)
{
    if (callback == nullptr)
        m_callbacks.erase(key);
    else
        m_callbacks.add(key, callback);
}

void ContextMenuManager::removeCallback(UUID const& key)
{
    m_callbacks.erase(key);
}

bool ContextMenuManager::hasCallback(UUID const& key) const
{
    return m_callbacks.find(key) != m_callbacks.end();
}

// Null is answered first because the slots of entries not in the menu are null and would match it.
std::uint32_t ContextMenuManager::actionType(QAction* action) const
{
    if (action == nullptr)
        return e_other;
    for (std::uint32_t kind = 0; kind < m_actions.size(); ++kind)
    {
        if (m_actions[kind] == action)
            return kind;
    }
    return e_other;
}

void ContextMenuManager::postVisible(Buffer<UUID> const& targets, bool visible)
{
    m_owner->postCommand(DynamicPointer<DesignCommand>(new VisibleCommand(visible, targets)));
}

// Needs a non-null m_owner, which actionTriggered has checked. A kind without a case does nothing.
void ContextMenuManager::runAction(std::uint32_t kind, QAction* action, Buffer<UUID> const& ids,
                                   SelectionInfo const& pick, PopupInfo const& popup)
{
    (void)action;
    auto post = [this, &ids](DynamicPointer<DesignCommand> command)
    {
        command->target_ids = ids;
        m_owner->postCommand(command);
    };
    auto set_option = [](ApplicationOption<bool>& option, bool value) { option.value.set(value, true); };
    switch (kind)
    {
    case e_properties:
        if (ids.size() == 1)
            m_owner->ShowProperties(ShowPropertiesSettings(ids[0], popup));
        break;
    case e_make_visible:
        postVisible(ids, true);
        break;
    case e_hide:
        postVisible(ids, false);
        break;
    case e_hide_everything_else:
        postVisible(m_owner->getInverseOf(ids), false);
        break;
    case e_delete:
        // Without a window manager there is nothing to hand the deletion to, so the delete command
        // is posted directly even when the warning is switched on.
        if (WindowOptions::warn_on_delete.value.get() && m_owner->windowManager() != nullptr)
            m_owner->windowManager()->userDeleteObjects(ids);
        else
            post(ManagedDesignCommand::Delete());
        break;
    case e_explode:
        post(ManagedDesignCommand::Explode());
        break;
    case e_group:
        post(ManagedDesignCommand::Group(String()));
        break;
    case e_fill_properties:
        runMaterialAction(unsigned(PrimitiveProperty::SOLID), ids, popup);
        break;
    case e_outline_properties:
        runMaterialAction(unsigned(PrimitiveProperty::LINES), ids, popup);
        break;
    case e_export:
        m_owner->exportModels(ExportRequest(ids, PopupInfo()));
        break;
    case e_import_from_library:
        if (!ids.isEmpty())
        {
            DynamicPointer<LibraryManager> const library = m_owner->libraryManager();
            if (!library.isNull())
                (void)library->loadObject(ids.last(), false);
        }
        break;
    case e_remove_from_library:
    {
        DynamicPointer<LibraryManager> const library = m_owner->libraryManager();
        if (!library.isNull())
            library->removeFromLibrary(ids);
        break;
    }
    case e_deploy_station:
    case e_deploy_deployment:
        if (!ids.isEmpty())
        {
            // A copy: a callback may register or drop callbacks.
            auto const callbacks = m_owner->requestDeploymentCallbacks();
            for (auto const& [name, callback] : callbacks)
            {
                (void)name;
                if (callback)
                    callback(ids.last());
            }
        }
        break;
    case e_station_text:
    {
        // The title option alone decides the new value for all three, so they end up equal: title
        // off and axes text on gives all on. The action's check mark is not consulted.
        bool const shown = !StationOptions::station_show_title.value.get();
        set_option(StationOptions::station_show_title, shown);
        set_option(StationOptions::station_show_axes_text, shown);
        set_option(StationOptions::station_show_distance_text, shown);
        break;
    }
    case e_station_distance_lines:
        set_option(StationOptions::station_show_distance_lines,
                   !StationOptions::station_show_distance_lines.value.get());
        break;
    case e_station_axes:
        set_option(StationOptions::station_show_axes, !StationOptions::station_show_axes.value.get());
        break;
    case e_add_station:
        runAddStation(pick, popup);
        break;
    default:
        break;
    }
}

// Works on the last id alone, which stands for the selection. A missing material is created first,
// so the properties then open on a new or an existing one in the same way.
void ContextMenuManager::runMaterialAction(unsigned primitive_value, Buffer<UUID> const& ids, PopupInfo const& popup)
{
    if (ids.isEmpty())
        return;
    PrimitiveProperty const primitive = PrimitiveProperty(primitive_value);
    Model const model = m_owner->model(ids.last());
    if (!model.isValid())
        return;
    if (!model.hasMaterial(primitive))
    {
        // Into the slot itself and without replacing: the model's other materials stay.
        Material const material = model.createChildMaterial(primitive, false);
        // The properties are opened by uuid, so the manager is given the new material first.
        m_owner->addMaterial(material);
    }
    m_owner->ShowProperties(ShowPropertiesSettings(model.getMaterial(primitive).uuid(), popup));
}

// Creates a station at the picked location and opens its properties. NaN is not tested here;
// buildMenu leaves the entry out for such a pick.
void ContextMenuManager::runAddStation(SelectionInfo const& pick, PopupInfo const& popup)
{
    StationModel const station = StationModel::CreateDefault(*m_owner);
    if (!station.isValid())
        return;
    Vector<3, double> const location = pick.nearestWorldLocation();
    Vector<3, double> const first = pick.pickLineFirst();
    Vector<3, double> const second = pick.pickLineSecond();
    Vector<3, double> const direction = second - first;
    double x = location[0];
    double y = location[1];
    // Take a line from (10, 20, 100) to (10, 20, 0) with a hit at (10.02, 19.99, 5): the direction
    // is (0, 0, -100), so the station goes to (10, 20, 5). The height still comes from the hit. A
    // slanted line keeps the hit's x and y.
    if (direction[0] == 0.0 && direction[1] == 0.0)
    {
        // Straight down the z axis: the line's own x and y are exact where the hit may be off by a pixel.
        x = second[0];
        y = second[1];
    }
    Matrix<double, 4, 4> transform = Matrix<double, 4, 4>::Identity();
    transform(0, 3) = x;
    transform(1, 3) = y;
    transform(2, 3) = location[2];
    // The transform is set before the station is added, so it enters the manager already in its
    // place.
    station.updateTransform(transform, nullptr);
    // The lock covers the test and the addition together, so no other writer can add the same
    // station in between. It is held until the function returns, the opening of the properties
    // included.
    WLock const lock = m_owner->writeLock();
    if (!m_owner->hasModelID(station.uuid()))
        m_owner->addModel(station);
    m_owner->ShowProperties(ShowPropertiesSettings(station.uuid(), DesignDialogStyle::create_cancel, popup));
}
} // namespace KALTO
