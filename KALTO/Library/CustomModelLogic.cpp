/*
 * Routes calls from the context menu, the scene tree, the properties dialog and the project reader
 * to the hooks of one model type. Small adapter objects receive ids or design objects, drop those
 * that are not live models of the logic's type name, and pass the rest to the CustomModelLogic
 * they point back to. registerAll hands the adapters and two lambdas to the registries, while
 * setSorter installs the tree order separately. Hooks reached from the user interface run inside
 * RunCustomModelHook, which turns an Exception into an error dialog.
 */
#include "KALTO/Library/CustomModelLogic.h"

#include "Base/Errors/Exception.h"
#include "FormatHub/Project/KTOFactory.h"
#include "FormatHub/Project/KTOSetupCallback.h"
#include "KALTO/Library/ContextMenuManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectDialogFactory.h"
#include "KALTO/SceneTree/SceneTree.h"
#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"

namespace KALTO
{
namespace
{
/// The model of the id when it is live and of the type; an empty handle otherwise.
Model CustomModelOfType(QTModelManager const* manager, UUID const& id, String const& type)
{
    if (manager == nullptr)
        return Model();
    Model const model = manager->model(id);
    return model.isValid() && model.isOfType(type) ? model : Model();
}

/// Runs a hook called from a Qt event handler: an exception escaping there would end the program.
template <class Hook> void RunCustomModelHook(Hook&& hook)
{
    // Only Exception and what derives from it is caught here, so a hook has to report its failures
    // with that type. The hook ends at the throw, but the caller's loop goes on with the next
    // selected model.
    try
    {
        hook();
    }
    catch (Exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(error);
    }
}
} // namespace

// --- CustomModelSorter -------------------------------------------------------------------------------

CustomModelSorter::CustomModelSorter(CustomModelLogic* logic, std::function<bool(Model const&, Model const&)> compare)
    : m_logic(logic), m_compare(std::move(compare))
{
}

CustomModelSorter::~CustomModelSorter() = default;

bool CustomModelSorter::canSort(DesignObject const& a, DesignObject const& b) const
{
    constexpr auto model_kind = DesignObject::DesignObjectType::MODEL;
    // The kind is checked first, so that Model(a) and Model(b) below are made only from objects
    // that are models.
    if (!a.isDesignType(model_kind) || !b.isDesignType(model_kind))
        return false;
    String const& type = m_logic->typeName();
    return Model(a).isOfType(type) && Model(b).isOfType(type);
}

bool CustomModelSorter::compare(DesignObject const& a, DesignObject const& b) const
{
    // Calling an empty std::function would throw std::bad_function_call. With no comparison set
    // the answer is false for both orders, which ranks the two models as equal.
    return m_compare ? m_compare(Model(a), Model(b)) : false;
}

UUID CustomModelSorter::id() const
{
    return m_logic->id();
}

// --- CustomModelContextMenu --------------------------------------------------------------------------

CustomModelContextMenu::~CustomModelContextMenu() = default;

void CustomModelContextMenu::buildMenu(QTModelManager* manager, QMenu* menu, Buffer<UUID> const& selection,
                                       SelectionInfo const& info)
{
    for (UUID const& id : selection)
    {
        Model const model = CustomModelOfType(manager, id, m_logic->typeName());
        if (model.isValid())
            RunCustomModelHook([&] { m_logic->buildMenuForModel(model, manager, menu, selection, info); });
    }
}

void CustomModelContextMenu::actionTriggered(QTModelManager* manager, QAction* action, Buffer<UUID> const& selection,
                                             SelectionInfo const& info, PopupInfo popup)
{
    // Each id is looked up in its turn, not all of them beforehand: the hook for one model may
    // remove another that is also selected, and that id then gives an empty handle and is skipped.
    for (UUID const& id : selection)
    {
        Model const model = CustomModelOfType(manager, id, m_logic->typeName());
        if (model.isValid())
            RunCustomModelHook([&]
                               { m_logic->actionTriggeredForModel(model, manager, action, selection, info, popup); });
    }
}

// --- CustomModelTreeWidgets --------------------------------------------------------------------------

void CustomModelTreeWidgets::setTreeWidgetsForSelection(UUID const& target, Buffer<QWidget*>& widgets, SceneTree* tree)
{
    if (tree == nullptr)
        return;
    Model const model = CustomModelOfType(tree->manager(), target, m_logic->typeName());
    if (model.isValid())
        RunCustomModelHook([&] { m_logic->setTreeWidgetsForSelection(model, widgets, tree); });
}

UUID CustomModelTreeWidgets::id() const
{
    return UUID::CreateUUID((String("CustomModelLogic") + m_logic->typeName()).c_str());
}

// --- CustomModelLogic --------------------------------------------------------------------------------

CustomModelLogic::CustomModelLogic(String const& type_name) : m_type_name(type_name) {}

void CustomModelLogic::buildMenuForModel(Model const&, QTModelManager*, QMenu*, Buffer<UUID> const&,
                                         SelectionInfo const&)
{
}

void CustomModelLogic::actionTriggeredForModel(Model const&, QTModelManager*, QAction*, Buffer<UUID> const&,
                                               SelectionInfo const&, PopupInfo)
{
}

void CustomModelLogic::setupDialog(DesignObjectDialog*, DynamicPointer<QTDesignObject> const&) {}

void CustomModelLogic::setupReadModel(Model&) {}

void CustomModelLogic::setTreeWidgetsForSelection(Model const&, Buffer<QWidget*>&, SceneTree*) {}

void CustomModelLogic::registerAll(QTModelManager* manager)
{
    // The menu is filed with each manager; the project-read and dialog hooks are the program's and are
    // filed once, or a second call would read each model twice and give every dialog its tabs twice.
    if (!m_registered)
    {
        // The project format keeps the callback until exit.
        KTOFactory::AddSetupCallback(new KTOSetupCallback(ktoFileReadLogic()));
    }
    // Filed under id(), so a repeated call with the same manager replaces the entry and the hooks
    // still run once per selected model.
    if (manager != nullptr && manager->contextMenuManager() != nullptr)
        manager->contextMenuManager()->addCallback(id(), contextMenuCallback());
    SceneTreeModelDelegate::AddWidgetCallback(treeWidgetCallback());
    if (!m_registered)
        DesignObjectDialogFactory::DefaultInstance().addSetupCallback(
            m_type_name, [this](DesignObjectDialog* dialog, DynamicPointer<QTDesignObject> const& object)
            { RunCustomModelHook([&] { setupDialog(dialog, object); }); });
    // Set last, because both checks above must see the same value within the first call.
    m_registered = true;
}

UUID CustomModelLogic::id() const
{
    // The id depends on the type name alone: two logics given the same name would share it, and
    // the later one would replace the other's menu callback in a manager.
    return UUID::CreateUUID((String("custom_model_logic") + m_type_name).c_str());
}

void CustomModelLogic::setSorter(std::function<bool(Model const&, Model const&)> const& compare)
{
    if (m_sorter != nullptr)
    {
        // The old sorter leaves the manager before it is deleted, so no dangling pointer stays
        // behind. It must also go before the new one is added, since both carry the same id.
        DesignObjectSorterManager::RemoveSorter(id());
        delete m_sorter;
        m_sorter = nullptr;
    }
    m_sorter = new CustomModelSorter(this, compare);
    DesignObjectSorterManager::AddSorter(m_sorter);
}

CustomTreeWidgets* CustomModelLogic::treeWidgetCallback()
{
    if (m_tree_widgets == nullptr)
        m_tree_widgets = new CustomModelTreeWidgets(this);
    return m_tree_widgets;
}

ContextMenuCallback* CustomModelLogic::contextMenuCallback()
{
    if (m_context_menu == nullptr)
        m_context_menu = new CustomModelContextMenu(this);
    return m_context_menu;
}

std::function<void(Model&)> CustomModelLogic::ktoFileReadLogic()
{
    // There is no RunCustomModelHook around this call, so an Exception from setupReadModel reaches
    // the project reader instead of a dialog.
    return [this](Model& model)
    {
        if (model.isOfType(m_type_name))
            setupReadModel(model);
    };
}
} // namespace KALTO
