#include "Outside/Design/Iteration/ModelIterator.h"

namespace KALTO
{
void ModelIterator::parseAll(Model const& model)
{
    if (!model.isValid() || model.isDeleted())
        return;
    if (parseModel(model) != parse_children)
        return;
    // The stack is kept between walks; a walk pruned at its roots never touches it.
    std::uint32_t const base = m_stack.size();
    auto push_children = [&](DesignObjectBase::Pointer const& record)
    {
        Buffer<DesignObjectBase::Pointer> children = record->children(false);
        for (std::uint32_t i = children.size(); i > 0; --i)
        {
            if (children[i - 1]->isKind(DesignObjectBase::model_kind))
                m_stack.add(std::move(children[i - 1]));
        }
    };
    push_children(model.record());
    while (m_stack.size() > base)
    {
        DesignObjectBase::Pointer record = std::move(m_stack.last());
        m_stack.removeLast();
        if (parseModel(Model(record)) == parse_children)
            push_children(record);
    }
}

void ModelIterator::parseAll(Buffer<Model> const& models)
{
    for (Model const& model : models)
        parseAll(model);
}
} // namespace KALTO
