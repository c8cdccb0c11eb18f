/*
 * Answers each model of a walk by running the filter, then the model, geometry and material
 * callbacks that are set, and combining their answers. A filtered model reaches no callback. After
 * that one skip_children settles the result, yet the later callbacks still run for the same model.
 */
#include "Outside/Design/Iteration/BasicModelIterator.h"

#include <utility>

namespace KALTO
{
BasicModelIterator::BasicModelIterator(GeometryCallback callback) : m_callback(std::move(callback)) {}

BasicModelIterator BasicModelIterator::ForMaterials(MaterialCallback callback)
{
    // An empty geometry callback makes parseModel pass over the geometry step, so shownGeometry is
    // not even asked for.
    BasicModelIterator iterator{GeometryCallback()};
    iterator.m_material_callback = std::move(callback);
    return iterator;
}

void BasicModelIterator::setMaterialCallback(MaterialCallback callback)
{
    m_material_callback = std::move(callback);
}

void BasicModelIterator::setModelFilter(std::function<bool(Model const&)> filter)
{
    m_filter = std::move(filter);
}

void BasicModelIterator::setModelCallback(std::function<ParseResult(Model const&)> callback)
{
    m_model_callback = std::move(callback);
}

ModelIterator::ParseResult BasicModelIterator::parseModel(Model const& model)
{
    if (m_filter && !m_filter(model))
        return skip_children;
    ParseResult result = parse_children;
    if (m_model_callback && m_model_callback(model) != parse_children)
        result = skip_children;
    if (m_callback)
    {
        Geometry const geometry = model.shownGeometry();
        if (geometry.isValid() && m_callback(model, geometry) != parse_children)
            result = skip_children;
    }
    if (m_material_callback)
    {
        // The loop goes on after a skip_children, so the remaining materials of the model are
        // still reported.
        for (DesignObjectBase::Pointer const& child : model.record()->children(false))
            if (child->isKind(DesignObjectBase::material_kind) &&
                m_material_callback(model, Material(DesignObject(child))) != parse_children)
                result = skip_children;
    }
    return result;
}
} // namespace KALTO
