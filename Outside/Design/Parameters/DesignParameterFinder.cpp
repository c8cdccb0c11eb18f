/*
 * Gathers parameters from the vertex columns of the geometries placed directly under each model
 * the walk visits. A column label is first compared with the labels of the built-in vertex
 * properties; a match gives parameters by component, and any other label becomes a parameter of
 * that name. Both routes end in add, which drops repeats across the whole walk.
 */
#include "Outside/Design/Parameters/DesignParameterFinder.h"

#include "Outside/Design/Objects/Geometry.h"

namespace KALTO
{
namespace
{
// The search casts 0 to 5 to VertexProperty, so a property with a higher value would be taken for
// a named column.
constexpr unsigned built_in_count = 6;
} // namespace

ModelIterator::ParseResult DesignParameterFinder::parseModel(Model const& model)
{
    for (DesignObjectBase::Pointer const& child : model.record()->children(false))
    {
        if (child->kind() != DesignObjectBase::geometry_kind)
            continue;
        Geometry const geometry{DesignObject(child)};
        for (TableColumn const* column : geometry.data().vertexColumns())
        {
            if (!column)
                continue;
            String const& label = column->label();
            bool built_in = false;
            for (unsigned p = 0; p < built_in_count && !built_in; ++p)
            {
                VertexProperty const property = VertexProperty(p);
                if (label != GeometryData::Label(property))
                    continue;
                built_in = true;
                if (property == VertexProperty::COLOR)
                {
                    add(DesignParameter("color.X"));
                    continue;
                }
                // A type that states zero components counts as one, so its column still gives a
                // parameter.
                std::uint32_t const components = column->type().componentCount ? column->type().componentCount : 1u;
                for (std::uint32_t c = 0; c < components; ++c)
                    add(DesignParameter(property, c));
            }
            if (!built_in)
                add(DesignParameter(label));
        }
    }
    return parse_children;
}

void DesignParameterFinder::add(DesignParameter const& parameter)
{
    if (!m_parameters.contains(parameter))
        m_parameters.add(parameter);
}
} // namespace KALTO
