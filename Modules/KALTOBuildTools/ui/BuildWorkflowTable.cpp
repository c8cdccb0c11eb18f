#include "Modules/KALTOBuildTools/ui/BuildWorkflowTable.h"

#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Parameters/DesignParameter.h"
#include "Outside/Design/Properties/ModelProperty.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"

#include <QHeaderView>
#include <cstring>

namespace KALTO
{
namespace
{
/// The rows the columns are fitted to: more than a screen shows.
constexpr int BuildWorkflowFittedRows = 64;
} // namespace

BuildWorkflowTable::BuildWorkflowTable(QWidget* parent) : DesignPropertyTable(parent)
{
    setupTable();
}

BuildWorkflowTable::~BuildWorkflowTable()
{
    // The rows' model may still ask for the workflow while the base goes; drop the share first.
    m_workflow = DynamicPointer<QTDesignObject>();
}

void BuildWorkflowTable::setupTable()
{
    setWindowTitle(StringStream<QString>::fromString(_t("Workflow").translation()));
    constexpr std::uint32_t all = DesignParameter::AllComponents;
    addColumn(TranslatedString(String(" ")), DesignParameter(DesignProperty::ICON, all), false);
    addColumn(DesignProperty::NAME, false);
    unsigned const build = addColumn(_t("Build"), DesignParameter(DesignProperty::BUILD, all), true);
    setColumnEditable(build, true);
    addColumn(_t("Status"), DesignParameter(ModelProperty::STATUS_COLOR, all), true);
    addColumn(_t("Category"), DesignParameter(DesignProperty::CATEGORY, all), true);
    addColumn(TranslatedString(), "up_arrow", [this](UUID id) { moveUp(id); });
    addColumn(TranslatedString(), "r:180+up_arrow", [this](UUID id) { moveDown(id); });
    // Columns fit the rows in view and a few around them (a bounded count, also while the table is hidden,
    // when the view would take every row): a long workflow then costs no pass over every row at each status
    // change.
    view()->horizontalHeader()->setResizeContentsPrecision(BuildWorkflowFittedRows);
    setAddedFilter([this](Model const& model) { return acceptsAdded(model); });
    m_add_button = addNewButton([this](Button* button) { addNew(button); }, _t("Add New"), "plus");
    // Rows stand in child order: with a descending sort this less-than puts the first child on top. Rows
    // are sorted when an action moves, not at every status change (each comparison walks the siblings).
    proxy()->setDynamicSortFilter(false);
    setSortCallback([](Model const& a, Model const& b)
                    { return b.getParent().getChildIndex(b) < a.getParent().getChildIndex(a); });
}

void BuildWorkflowTable::showEvent(QShowEvent* event)
{
    DesignPropertyTable::showEvent(event);
    view()->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void BuildWorkflowTable::hideEvent(QHideEvent* event)
{
    // A hidden table would fit its columns to every row, not to those in view, at each status change of a
    // run (the run's terminal page hides it): the columns keep their widths until it shows again.
    view()->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DesignPropertyTable::hideEvent(event);
}

bool BuildWorkflowTable::acceptsAdded(Model const& model) const
{
    if (!m_workflow.isNull())
    {
        Model const parent = model.getParent();
        if (!parent.isValid())
            return false;
        UUID const parent_id = parent.uuid();
        UUID const workflow_id = m_workflow->uuid();
        if (std::memcmp(&parent_id, &workflow_id, sizeof(UUID)) != 0)
            return false;
    }
    return model.isOfType(BuildActionDefinition::TypeName());
}

void BuildWorkflowTable::setModelManager(QTModelManager* manager)
{
    DesignPropertyTable::setModelManager(manager);
    Buffer<UUID> ids;
    if (manager != nullptr)
    {
        if (m_workflow.isNull())
        {
            ids = manager->getModelIDsByType(BuildActionDefinition::TypeName());
            showSearch(true);
        }
        else
        {
            Model const workflow = manager->model(m_workflow->uuid());
            if (workflow.isValid())
            {
                for (Model const& child : workflow.getChildrenByType(BuildActionDefinition::TypeName()))
                    ids.add(child.uuid());
            }
            showSearch(false);
        }
    }
    setList(ids);
}

void BuildWorkflowTable::setWorkflow(DynamicPointer<QTDesignObject> const& workflow)
{
    if (m_workflow.get() != workflow.get())
        m_workflow = workflow;
    setModelManager(m_workflow.isNull() ? nullptr : m_workflow->manager());
}

void BuildWorkflowTable::setInsertAction(BuildAction action)
{
    m_insert_action = action;
    if (action != BuildAction::invalid && m_add_button != nullptr)
    {
        TranslatedString title("insert_workflow_table", "Insert [add_action]");
        title.replace("[add_action]", BuildActionDefinition::ActionLabel(action));
        m_add_button->setTitle(title);
        m_add_button->setIconName(BuildActionDefinition::ActionIcon(action));
    }
    if (m_add_button != nullptr)
        ResizeVisibleAnimation::run(m_add_button, action != BuildAction::invalid, true, -1, 0);
}

void BuildWorkflowTable::clearInsertAction()
{
    m_insert_action = BuildAction::invalid;
    if (m_add_button != nullptr)
        ResizeVisibleAnimation::run(m_add_button, false, true, -1, 0);
}

bool BuildWorkflowTable::moveUp(UUID const& id)
{
    return move(id, true);
}

bool BuildWorkflowTable::moveDown(UUID const& id)
{
    return move(id, false);
}

bool BuildWorkflowTable::move(UUID const& id, bool up)
{
    if (m_model_manager == nullptr)
        return false;
    bool swapped = false;
    {
        WLock const lock = m_model_manager->writeLock();
        Model const model = m_model_manager->model(id, false);
        if (!model.isValid())
            return false;
        Model const parent = model.getParent();
        if (!parent.isValid())
            return false;
        std::uint32_t const index = parent.getChildIndex(model);
        // Child 0 of a workflow is not one of its actions: the first action does not move up.
        if (up && index >= 2u)
            swapped = parent.swapChildren(index, index - 1);
        else if (!up && index + 1u < parent.childCount())
            swapped = parent.swapChildren(index, index + 1);
        if (swapped)
        {
            Time const now = Time::SystemTime();
            parent.updateModifiedTime(now);
            model.updateModifiedTime(now);
        }
    }
    if (swapped)
        proxy()->sort(Qt::DescendingOrder);
    return swapped;
}

void BuildWorkflowTable::addNew(Button* anchor)
{
    if (m_model_manager == nullptr)
        return;
    UUID created;
    {
        WLock const lock = m_model_manager->writeLock();
        if (!m_workflow.isNull())
        {
            Model const workflow = m_model_manager->model(m_workflow->uuid(), false);
            if (!workflow.isValid())
                return;
            BuildActionDefinition const action(workflow.createChild());
            if (m_insert_action != BuildAction::invalid)
                action.setAction(m_insert_action);
            m_model_manager->addModel(action);
            m_workflow->update();
            created = action.uuid();
        }
        else
        {
            BuildActionDefinition const action(Scene(_t("Workflow")));
            if (m_insert_action != BuildAction::invalid)
                action.setAction(m_insert_action);
            m_model_manager->addModel(action);
            created = action.uuid();
        }
    }
    m_model_manager->ShowProperties(
        ShowPropertiesSettings(created, DesignDialogStyle::create_cancel, PopupInfo(anchor)));
}
} // namespace KALTO
