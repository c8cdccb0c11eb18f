#include "Outside/Design/Geometry/GeometryData.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Objects/Scene.h"

#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
double const ModelQueryNaN = std::numeric_limits<double>::quiet_NaN();

/// The matrix to measure with: the given one, or the model's complete transform when every entry is NaN.
Matrix<double, 4, 4> MeasureTransform(Model const& model, Matrix<double, 4, 4> const& matrix)
{
    for (unsigned i = 0; i < 16; ++i)
        if (!std::isnan(matrix[i]))
            return matrix;
    return model.getCompleteTransform();
}

Vector<3, double> MeasurePoint(Matrix<double, 4, 4> const& m, TableColumn const& positions, std::uint32_t row)
{
    Vector<3, double> p = Vector<3, double>::Filled(ModelQueryNaN);
    for (unsigned c = 0; c < 3; ++c)
        positions.get(row, c, p[c]);
    Vector<3, double> out;
    for (unsigned r = 0; r < 3; ++r)
        out[r] = m(r, 0) * p[0] + m(r, 1) * p[1] + m(r, 2) * p[2] + m(r, 3);
    return out;
}

/// Calls segment(a, b) for each segment of the model's line geometry (consecutive indices), in world terms.
template <class F> void ForEachModelSegment(Model const& model, Matrix<double, 4, 4> const& matrix, F&& segment)
{
    Geometry const geometry = model.getGeometry();
    if (!geometry.isValid() || geometry.getGeometryType() != GeometryType::LINEWORK)
        return;
    GeometryData const& data = geometry.data();
    TableColumn const* positions = data.find(VertexProperty::POSITION);
    if (!positions)
        return;
    Buffer<std::uint32_t> const indices = data.checkedIndices();
    Matrix<double, 4, 4> const m = MeasureTransform(model, matrix);
    for (std::uint32_t k = 1; k < indices.size(); ++k)
    {
        Vector<3, double> const a = MeasurePoint(m, *positions, data.vertexOffset() + indices[k - 1]);
        Vector<3, double> const b = MeasurePoint(m, *positions, data.vertexOffset() + indices[k]);
        bool finite = true;
        for (unsigned c = 0; c < 3; ++c)
            finite = finite && std::isfinite(a[c]) && std::isfinite(b[c]);
        if (finite)
            segment(a, b);
    }
}
} // namespace

bool Model::hasChild(std::uint32_t index) const
{
    return index < childCount();
}

Buffer<UUID> Model::getChildrenIDs() const
{
    Buffer<UUID> ids;
    for (Model const& child : getChildren())
        ids.add(child.uuid());
    return ids;
}

ModelBuffer Model::createChildren(std::uint32_t count) const
{
    ModelBuffer made;
    if (!isValid())
        return made;
    for (std::uint32_t i = 0; i < count; ++i)
        made.add(createChild());
    return made;
}

Matrix<double, 4, 4> Model::getParentTransform() const
{
    Model const parent = getParent();
    return parent.isValid() ? parent.getCompleteTransform() : Matrix<double, 4, 4>::Identity();
}

bool Model::hasGeometryDescendent() const
{
    return !getGeometryDescendents(true, 4294967294u).isEmpty();
}

bool Model::hasMeshDescendent() const
{
    for (Geometry const& geometry : getGeometryDescendents(true, 4294967294u))
        if (geometry.getGeometryType() == GeometryType::TRIANGLES)
            return true;
    return false;
}

bool Model::hasSelectedDescendent() const
{
    for (Model const& model : getDescendents(false, false))
        if (model.isSelected())
            return true;
    return false;
}

std::uint32_t Model::inheritedFlags() const
{
    return inheritedPersonalFlagsNoCache();
}

std::uint64_t Model::visibleVertexCount() const
{
    std::uint64_t count = 0;
    for (Model const& model : getDescendents(true, false))
    {
        if (!model.isVisible() || (model.inheritedFlags() & 2u) != 0)
            continue;
        Geometry const geometry = model.getGeometry();
        if (geometry.isValid())
            count += geometry.vertexCount();
    }
    return count;
}

Bounds<3, double, Vertex<3, double>> Model::getBoundsOfVisible() const
{
    return globalSelectionBounds();
}

Bounds<3, double, Vertex<3, double>> Model::getSelectionBounds() const
{
    return globalSelectionBounds();
}

Vector<3, double> Model::globalCenterOfRotation() const
{
    Bounds<3, double, Vertex<3, double>> const bounds = globalBounds();
    Vector<3, double> centre;
    for (unsigned c = 0; c < 3; ++c)
        centre[c] = (bounds.minimum()[c] + bounds.maximum()[c]) / 2;
    return centre;
}

bool Model::hasDirectLayer() const
{
    return hasLayer();
}

Vector<3, double> Model::size() const
{
    Vector<3, double> stored = Vector<3, double>::Filled(ModelQueryNaN);
    bool set = m_record != nullptr;
    for (unsigned c = 0; c < 3 && set; ++c)
        set = m_record->readCell(size_cell + c, stored[c]) && !std::isnan(stored[c]);
    if (set)
        return stored;
    // Not set: the extent of the geometry in the model's own frame.
    Bounds<3, double> const bounds = getBounds();
    for (unsigned c = 0; c < 3; ++c)
        stored[c] = bounds.maximum()[c] - bounds.minimum()[c];
    return stored;
}

void Model::setSize(Vector<3, double> const& size) const
{
    if (!m_record)
        return;
    for (unsigned c = 0; c < 3; ++c)
        m_record->writeCell(size_cell + c, size[c]);
}

Material Model::createChildMaterial(PrimitiveProperty primitive, bool replace) const
{
    if (!isValid())
        return Material();
    if (replace)
    {
        Material const old = getMaterial(primitive);
        if (old.isValid() && old.record()->parent() == m_record)
        {
            removeMaterial(primitive);
            old.record()->markSubtree(true, false);
        }
    }
    Material const made = createChildMaterial(false);
    setMaterial(primitive, made);
    return made;
}

ModelBuffer Model::getSceneModels(bool with_layers, bool with_deleted) const
{
    Model top = *this;
    while (top.getParent().isValid())
        top = top.getParent();
    return Scene(top).getSceneModels(with_layers, with_deleted);
}

double Model::calculateLength(Matrix<double, 4, 4> const& matrix) const
{
    double length = 0.0;
    bool any = false;
    ForEachModelSegment(*this, matrix,
                        [&](Vector<3, double> const& a, Vector<3, double> const& b)
                        {
                            length += (b - a).length();
                            any = true;
                        });
    return any ? length : ModelQueryNaN;
}

Vector<3, double> Model::calculateAverageDirection(Matrix<double, 4, 4> const& matrix) const
{
    Vector<3, double> sum(0.0, 0.0, 0.0);
    ForEachModelSegment(*this, matrix, [&](Vector<3, double> const& a, Vector<3, double> const& b) { sum += b - a; });
    // Segments weigh by their length; the sum's direction is the average.
    return sum.normalized();
}

Vector<2, double> Model::calculateHVLength(Matrix<double, 4, 4> const& matrix) const
{
    double horizontal = 0.0, vertical = 0.0;
    bool any = false;
    ForEachModelSegment(*this, matrix,
                        [&](Vector<3, double> const& a, Vector<3, double> const& b)
                        {
                            Vector<3, double> const d = b - a;
                            horizontal += std::hypot(d[0], d[1]);
                            vertical += std::fabs(d[2]);
                            any = true;
                        });
    return any ? Vector<2, double>(horizontal, vertical) : Vector<2, double>::Filled(ModelQueryNaN);
}
} // namespace KALTO
