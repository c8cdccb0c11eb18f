/*
 * Drives parseModel over one tree or several, with an explicit stack in place of recursion. Both
 * parseAll forms clear what was collected before the outermost walk and finish it afterwards. A
 * parseAll made from within parseModel shares the stack and the collected values, and leaves both
 * of those steps to the outer call.
 */
#include "Outside/Design/Iteration/ModelIterator.h"

namespace KALTO
{
namespace
{
/// Counts a nested parseAll call for as long as it runs.
struct WalkDepth
{
    std::uint32_t& depth;
    explicit WalkDepth(std::uint32_t& d) : depth(d) { ++depth; }
    ~WalkDepth() { --depth; }
};
} // namespace

void ModelIterator::parseAll(Model const& model)
{
    bool const outermost = m_depth == 0;
    if (outermost && !option(keep_values_option))
        clearCollected();
    {
        WalkDepth const nested(m_depth);
        walk(model);
    }
    if (outermost)
        finishCollected();
}

void ModelIterator::walk(Model const& model)
{
    if (!model.isValid() || model.isDeleted())
        return;
    if (parseModel(model) != parse_children || !option(descend_option))
        return;
    // The stack is kept between walks; a walk pruned at its roots never touches it.
    std::uint32_t const base = m_stack.size();
    auto push_children = [&](DesignObjectBase::Pointer const& record)
    {
        Buffer<DesignObjectBase::Pointer> children = record->children(false);
        // Pushed last to first because the stack is taken from its end: children A, B, C go in as
        // C, B, A and are visited as A, B, C.
        for (std::uint32_t i = children.size(); i > 0; --i)
        {
            if (children[i - 1]->isKind(DesignObjectBase::model_kind))
                m_stack.add(std::move(children[i - 1]));
        }
    };
    push_children(model.record());
    // Entries below base belong to an outer walk and must stay for it.
    while (m_stack.size() > base)
    {
        // Taken off before parseModel, which may start a nested walk that adds to this stack.
        DesignObjectBase::Pointer record = std::move(m_stack.last());
        m_stack.removeLast();
        if (parseModel(Model(record)) == parse_children)
            push_children(record);
    }
}

void ModelIterator::parseAll(Buffer<Model> const& models)
{
    bool const outermost = m_depth == 0;
    if (outermost && !option(keep_values_option))
        clearCollected();
    {
        WalkDepth const nested(m_depth);
        for (Model const& model : models)
            walk(model);
    }
    if (outermost)
        finishCollected();
}
} // namespace KALTO
