/*
 * Lists the TelephoneNumber children of one owner and adds new ones to it. Both constructors run
 * setup(), which adds the columns and a row filter that reads m_owner at each call. setTarget()
 * swaps the owner, gathers its numbers under the read lock and gives the same ids to the search
 * and the table. addNumber() creates and registers a child under the write lock without touching
 * the table itself, since the filter accepts such a child as a row.
 */
#include "KALTO/Tables/PhoneNumberTable.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "KALTO/Editors/TelephoneNumber.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Tables/DesignObjectSearchWidget.h"
#include "KALTO/Tables/DesignSortFilterProxyModel.h"
#include "KALTO/Tables/DesignTableModel.h"
#include "KALTO/Tables/ModelTableColumnSpec.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Outside/Design/Parameters/DesignParameter.h"
#include "Outside/Widgets/Buttons/Button.h"

#include <QHeaderView>

namespace KALTO
{
namespace
{
DesignParameter PhoneParameter(unsigned property)
{
    return DesignParameter(DesignObject::DesignProperty(property), DesignParameter::AllComponents);
}
} // namespace

PhoneNumberTable::PhoneNumberTable(QWidget* parent) : DesignPropertyTable(parent)
{
    setup();
}

// The base is built before m_owner, so the manager comes from the argument; a null owner gives a
// null manager.
PhoneNumberTable::PhoneNumberTable(DynamicPointer<QTDesignObject> const& owner, QWidget* parent)
    : DesignPropertyTable(owner.isNull() ? nullptr : owner->manager(), parent), m_owner(owner)
{
    setup();
    sortByKind();
}

PhoneNumberTable::~PhoneNumberTable() = default;

void PhoneNumberTable::setup()
{
    setMinimumHeight(0);
    tableModel()->addColumn(PhoneParameter(TelephoneNumber::kind_property), false);
    tableModel()->addColumn(PhoneParameter(TelephoneNumber::number_property), true);
    view()->horizontalHeader()->setHidden(true);
    view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    addNewButton([this](Button* button) { addNumber(button); }, _t("Add Number"), "plus");
    // Captures this, not the owner, so setTarget() need not install it again. Comparing the
    // parent's uuid keeps out the numbers of other owners.
    tableModel()->setAddedFilter(
        [this](Model const& model)
        {
            if (!model.isValid() || m_owner.isNull())
                return false;
            Model const parent = model.getParent();
            return parent.isValid() && parent.uuid() == m_owner->id() && model.isOfType(TelephoneNumber::TypeName());
        });
    showSearch(false);
}

void PhoneNumberTable::setTarget(DynamicPointer<QTDesignObject> const& owner)
{
    m_owner = owner;
    setModelManager(owner.isNull() ? nullptr : owner->manager());
    // Stays empty without an owner, a manager or a valid model, and is still handed on below in
    // place of the previous owner's ids.
    Buffer<UUID> ids;
    if (!owner.isNull() && owner->manager() != nullptr)
    {
        auto const lock = owner->manager()->readLock();
        Model const model = owner->manager()->model(owner->id());
        if (model.isValid())
        {
            for (Model const& child : model.getChildrenByType(TelephoneNumber::TypeName()))
                ids.add(TelephoneNumber(child).uuid());
        }
    }
    searchWidget()->setSearchIDs(ids);
    tableModel()->setList(ids);
    sortByKind();
}

QSize PhoneNumberTable::sizeHint() const
{
    return QWidget::sizeHint();
}

void PhoneNumberTable::sortByKind()
{
    proxy()->sortBy(ModelTableColumnSpec(PhoneParameter(TelephoneNumber::kind_property)), Qt::DescendingOrder);
}

void PhoneNumberTable::addNumber(Button* button)
{
    if (m_owner.isNull() || m_owner->manager() == nullptr)
        return;
    QTModelManager* const manager = m_owner->manager();
    auto const lock = manager->writeLock();
    Model const owner = manager->model(m_owner->id());
    // m_owner can still be held when the manager has no valid model for its id.
    if (!owner.isValid())
        return;
    TelephoneNumber const number(owner.createChild());
    // The settings below carry only the uuid, so the number is registered before ShowProperties()
    // has to find it.
    manager->addModel(number);
    ShowPropertiesSettings settings(number.uuid(), PopupInfo(button));
    settings.setupForStyle(DesignDialogStyle::create_cancel);
    manager->ShowProperties(settings);
}
} // namespace KALTO
