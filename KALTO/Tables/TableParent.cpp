/*
 * Answers questions about a bound parent by going through its manager to the model, so an empty
 * pointer or a parent without a manager ends as an invalid model and an empty id list.
 */
#include "KALTO/Tables/TableParent.h"

#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
Model TableParent::ModelOf(DynamicPointer<QTDesignObject> const& parent)
{
    if (!parent || parent->manager() == nullptr)
        return Model();
    return parent->manager()->model(parent->id(), false);
}

Buffer<UUID> TableParent::ChildIDs(DynamicPointer<QTDesignObject> const& parent, std::initializer_list<String> types)
{
    Buffer<UUID> ids;
    Model const model = ModelOf(parent);
    if (!model.isValid())
        return ids;
    for (String const& type : types)
        for (Model const& child : model.getChildrenByType(type))
            ids.add(child.uuid());
    return ids;
}

bool TableParent::Accepts(DynamicPointer<QTDesignObject> const& parent, Model const& model)
{
    if (!parent)
        return true;
    Model const above = model.getParent();
    // Only the direct parent is compared, so a grandchild or a model without a parent is refused.
    return above.isValid() && above.uuid() == parent->id();
}
} // namespace KALTO
