/*
 * Lists deployments in a property table whose scope is fixed at construction: the whole project,
 * one layer or one parent object. Both constructors end in init, which picks the columns, collects
 * the first rows under the read lock and installs a filter with the same conditions for models
 * judged later. Only a parent object that is not a layer gets the row for adding a child, so the
 * chooser stays null in the other scopes. addChild checks the choice first and changes the tree
 * under the write lock.
 */
#include "KALTO/Tables/DeploymentTable.h"

#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "KALTO/Library/ModelChooserCombo.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectPaneTable.h"
#include "KALTO/Tables/DesignObjectSearchWidget.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Parameters/DesignParameter.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace KALTO
{
namespace
{
// The properties dialog shows the deployments of calibration and alignment objects on a page of their own.
struct DeploymentTablePaneRegistrar
{
    // Fills the dialog's page slot with a function that builds a table for the dialog's target.
    // The table is made without a parent widget, so whoever calls the function has to place it.
    DeploymentTablePaneRegistrar()
    {
        DesignObjectPaneTable::Fill(
            DesignObjectPaneTable::Get().deployment_table_page,
            DesignObjectPaneTable::PageSlot(
                [](DesignObjectDialog&, DynamicPointer<QTDesignObject> const& target) -> QWidget*
                { return new DeploymentTable(target, nullptr); }));
    }
};
// This object exists for its constructor, which registers the page during static initialisation.
// Nothing else refers to it, but removing it would leave the slot unfilled.
DeploymentTablePaneRegistrar const deployment_table_pane_registrar;

// The filter for the whole project. The type is tested first, so a Deployment is built only from a
// model of that type.
bool DeploymentTableIsListed(Model const& model)
{
    return model.isOfType(Deployment::TypeName()) && !Deployment(model).isPlanned();
}
} // namespace

DeploymentTable::DeploymentTable(QTModelManager* manager, QWidget* parent) : DesignPropertyTable(manager, parent)
{
    init();
}

// A null parent object gives a null manager as well, and init then builds an empty table.
DeploymentTable::DeploymentTable(DynamicPointer<QTDesignObject> const& parent_object, QWidget* parent)
    : DesignPropertyTable(parent_object.isNull() ? nullptr : parent_object->manager(), parent), m_parent(parent_object)
{
    init();
}

DeploymentTable::~DeploymentTable() = default;

// Decides between the layer and the parent object scope by asking the manager whether the id
// belongs to a layer. Without a parent or a manager the answer is false.
bool DeploymentTable::parentIsLayer() const
{
    if (m_parent.isNull() || m_model_manager == nullptr)
        return false;
    return m_model_manager->hasLayerID(m_parent->uuid(), false);
}

void DeploymentTable::init()
{
    setWindowTitle(StringStream<QString>::fromString(_t("Deployments").translation()));
    bool const with_parent = !m_parent.isNull();
    bool const layer_parent = parentIsLayer();
    UUID const parent_id = with_parent ? m_parent->uuid() : UUID();

    // The parent path column is added only where rows can have different parents, in the project
    // and layer scopes. Under a single parent object it would repeat the same text in each row.
    addColumn(TranslatedString(" "), DesignParameter(DesignProperty::ICON, DesignParameter::AllComponents), false);
    if (!with_parent || layer_parent)
        addParentPathColumn(StationOptions::station_label.value.get());
    m_model->addColumn(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents), true);
    // One column for each of the three components of the deployment's bottom point.
    for (std::uint32_t component = 0; component < 3; ++component)
        m_model->addColumn(DesignParameter(DesignParameter::SpecialParameter::DEPLOYMENT_BOTTOM, component), true);

    Buffer<UUID> rows;
    if (m_model_manager != nullptr)
    {
        // The lock covers the search for candidates and the test for planned ones, so both see the
        // same state. It is released before the rows are handed to the widgets.
        auto const lock = m_model_manager->readLock();
        ModelBuffer candidates;
        if (!with_parent)
            candidates = m_model_manager->getModelsByType(Deployment::TypeName());
        else if (layer_parent)
        {
            // Layer members are found by going through all deployments and comparing layer ids. A
            // model without a valid layer is skipped before its layer's id is read.
            for (Model const& model : m_model_manager->getModelsByType(Deployment::TypeName()))
                if (model.hasLayer() && model.getLayer().isValid() && model.getLayer().uuid() == parent_id)
                    candidates.add(model);
        }
        else
            candidates = m_parent->getModel().getChildrenByType(Deployment::TypeName());
        for (Model const& model : candidates)
            if (!Deployment(model).isPlanned())
                rows.add(model.uuid());
    }
    m_search->setSearchIDs(rows);
    m_model->setList(rows);

    if (!with_parent)
        m_model->setAddedFilter(&DeploymentTableIsListed);
    else
    {
        // The filter captures the manager pointer and copies of the id and scope rather than this,
        // so it does not depend on the table's own members.
        QTModelManager* const manager = m_model_manager;
        m_model->setAddedFilter(
            [manager, parent_id, layer_parent](Model const& model)
            {
                // Once the parent no longer exists in the manager, the filter refuses every model.
                if (!model.isOfType(Deployment::TypeName()) || manager == nullptr ||
                    !manager->modelOrLayer(parent_id).isValid())
                    return false;
                // The owner is the layer or the direct parent, depending on the scope. A
                // deployment moved to another owner no longer matches parent_id and is refused.
                Model const owner = layer_parent ? model.getLayer() : model.getParent();
                return owner.isValid() && owner.uuid() == parent_id && !Deployment(model).isPlanned();
            });
    }

    ModelTableColumnSpec const own_name(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents));
    if (!with_parent)
    {
        // Project rows are sorted by the parent's name and then by their own, which keeps the
        // deployments of one parent together. The other scopes sort by the deployment's name
        // alone.
        ModelTableRelativePathObject parent_step;
        parent_step.relation = 0;
        ModelTableColumnSpec const parent_name(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents),
                                               Buffer<ModelTableRelativePathObject>{parent_step});
        m_proxy->sortBy(Buffer<ModelTableColumnSpec>{parent_name, own_name}, Qt::DescendingOrder);
    }
    else
        m_proxy->sortBy(own_name, Qt::DescendingOrder);

    if (!with_parent || layer_parent)
        return;

    auto* const row = new QWidget(this);
    auto* const row_layout = new QHBoxLayout(row);
    m_chooser = new ModelChooserCombo(row);
    m_chooser->setManager(m_model_manager);
    m_chooser->setIncludeParentName(true, String());
    m_chooser->setModelType(Deployment::TypeName());
    row_layout->addWidget(m_chooser);
    auto* const add = new Button(
        _t("Add Child"), "plus", [this](Button*) { addChild(); }, row);
    add->setButtonState(Button::e_text_beside_icon_flat);
    row_layout->addWidget(add);
    m_layout->addWidget(row);

    if (m_model_manager == nullptr)
        return;
    for (auto const& [name, callback] : m_model_manager->requestDeploymentCallbacks())
    {
        // Each button keeps its own copy of the callback, so it does not rely on the manager's
        // list after this loop. An empty callback makes the button do nothing.
        std::function<void(UUID const&)> const request = callback;
        addNewButton(
            [request, parent_id](Button*)
            {
                if (request)
                    request(parent_id);
            },
            TranslatedString(name), "hole_station");
    }
}

void DeploymentTable::addChild()
{
    if (m_chooser == nullptr || m_parent.isNull() || m_model_manager == nullptr)
        return;
    UUID const id = m_chooser->selectedID();
    auto const ignore = [](QTTools::StandardButton, PopupInfo) {};
    // A default UUID means that nothing is chosen. This and the next two checks run before the
    // write lock is taken, so their message boxes open without it.
    if (id == UUID())
    {
        QTTools::ShowMessageBox(_t("Please Select Model to Add"), _t("No Model Selected"), QMessageBox::Ok, ignore);
        return;
    }
    Model const parent = m_parent->getModel();
    if (parent.getChildrenIDs().contains(id))
    {
        QTTools::ShowMessageBox(_t("Already a child"), _t("This deployment is already a child"), QMessageBox::Ok,
                                ignore);
        return;
    }
    // The parent itself or one of its ancestors under the parent would make the tree a cycle.
    for (Model ancestor = parent; ancestor.isValid(); ancestor = ancestor.getParent())
    {
        if (ancestor.uuid() == id)
        {
            QTTools::ShowMessageBox(_t("Cannot Add Child"), _t("A deployment cannot be added under itself"),
                                    QMessageBox::Ok, ignore);
            return;
        }
    }

    auto const lock = m_model_manager->writeLock();
    // The model is looked up again under the lock, since the chooser's id may name a deployment
    // that has been deleted. In that case nothing changes.
    Model const selected = m_model_manager->model(id, false);
    if (!selected.isValid())
        return;
    // Within one scene the deployment itself is attached. Across scenes a new child is created in
    // the parent and filled from the selected one, which is then deleted.
    if (parent.getScene() != selected.getScene())
    {
        Model const child = parent.createChild();
        child.copyFrom(selected, true, false, true);
        child.updateModifiedTime(Time::SystemTime());
        // The copy is registered before the original goes, so a failure keeps the deployment.
        m_model_manager->addModel(child);
        m_model_manager->deleteObject(selected.uuid());
    }
    else
        parent.addChild(selected);
    // Reached on both paths with the lock still held, so the parent is marked as modified together
    // with the change.
    parent.updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO
