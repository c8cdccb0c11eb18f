/*
 * Answers questions about a model and the tree below it: kinds of geometry, size, length, volume,
 * colour and icon. Line measures share one helper that hands each finite segment to a callback, so
 * they differ only in what they add up; meshes are measured triangle by triangle. Line lengths
 * without a usable segment are NaN, while volume and area start from zero. The methods that change
 * the tree follow an order: addChild tests first, then moves the child, then drops the boxes and
 * refreshes the flags that depended on the old place.
 */
#include "Base/Errors/Exception.h"
#include "Base/Threads/RLock.h"
#include "Outside/Database/Tables/Table.h"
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
    // A single entry that is a number is enough to use the given matrix. A caller asks for the
    // model's own placement by filling all sixteen with NaN.
    for (unsigned i = 0; i < 16; ++i)
        if (!std::isnan(matrix[i]))
            return matrix;
    return model.getCompleteTransform();
}

Vector<3, double> MeasurePoint(Matrix<double, 4, 4> const& m, TableColumn const& positions, std::uint32_t row)
{
    // Starting from NaN means that a coordinate which get leaves unset spreads through the sums
    // below, and the callers' isfinite tests then drop the point.
    Vector<3, double> p = Vector<3, double>::Filled(ModelQueryNaN);
    for (unsigned c = 0; c < 3; ++c)
        positions.get(row, c, p[c]);
    Vector<3, double> out;
    // Only the upper three rows are used and nothing is divided by a fourth coordinate, so the
    // matrix is taken to be affine.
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
    // Each index is paired with the one before it: 4, 7, 9 give the segments 4-7 and 7-9, and a
    // list of one or none gives no segment. Adding vertexOffset turns an index within the geometry
    // into a row of the position column.
    for (std::uint32_t k = 1; k < indices.size(); ++k)
    {
        Vector<3, double> const a = MeasurePoint(m, *positions, data.vertexOffset() + indices[k - 1]);
        Vector<3, double> const b = MeasurePoint(m, *positions, data.vertexOffset() + indices[k]);
        // A vertex that is NaN or infinite drops the segments that touch it; the others still
        // count, and no new segment is made across the gap.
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
    // A root has no frame above it, so its parent transform is the identity.
    return parent.isValid() ? parent.getCompleteTransform() : Matrix<double, 4, 4>::Identity();
}

bool Model::hasGeometryDescendent() const
{
    // With so large a depth the walk is in practice not limited, and true counts the model's own
    // geometries as well.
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
        // Skipping a model does not skip those below it, since each model in the list is asked for
        // its own visibility.
        if (!model.isVisible())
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
    // With a NaN box the centre comes out as NaN on all axes, so a caller can tell that there was
    // nothing to centre on.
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
    // The stored size counts only if all three cells can be read and hold numbers; the loop ends
    // at the first that fails. The extent below then overwrites all three axes, so stored and
    // measured values are not mixed.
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
    // Writing NaN to one of the components makes size() go back to the measured extent.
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
        // Only a material that is a child of this model is deleted. One kept under another parent
        // may serve other models, so it just loses this link when the new material is set.
        if (old.isValid() && old.record()->parent() == m_record)
        {
            // The link goes before the material is marked, so the slot at no point leads to a
            // deleted record.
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
    // Climbs to the model without a parent, because the scene is built from the root; the call
    // thus gives the same list from anywhere in the tree.
    while (top.getParent().isValid())
        top = top.getParent();
    return Scene(top).getSceneModels(with_layers, with_deleted);
}

double Model::calculateLength(Matrix<double, 4, 4> const& matrix) const
{
    double length = 0.0;
    // Tells a line of no length from no line at all: two equal points give 0, a model without a
    // usable segment gives NaN.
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
    // For one unbroken line the steps add up to the last point minus the first: (0,0,0), (3,0,0),
    // (3,4,0) sum to (3,4,0), which is the direction (0.6, 0.8, 0).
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
                            // Both parts are added without sign, so going up and down again does
                            // not cancel out. A step of (3, 4, -2) adds 5 to the horizontal length
                            // and 2 to the vertical.
                            horizontal += std::hypot(d[0], d[1]);
                            vertical += std::fabs(d[2]);
                            any = true;
                        });
    return any ? Vector<2, double>(horizontal, vertical) : Vector<2, double>::Filled(ModelQueryNaN);
}

// --- Tree display, colours and measures --------------------------------------------------------------

namespace
{
// Means that there is no colour to show. Mode 2 of customModelColor compares with it to decide on
// its fallback, so a model whose own mark equals this value is treated as unmarked.
constexpr RGBColor NoModelColor = RGBColor::CreateRGBA32BitColor(0xFFFFFE00u);

RGBColor MarkColor(Model const& model)
{
    return model.isValid() ? model.getProperty<RGBColor>(ModelProperty::STATUS_COLOR) : NoModelColor;
}

/// The transform from the model's frame down to a descendant's: the own transforms below the model.
Matrix<double, 4, 4> TransformBelow(Model const& top, Model const& below)
{
    Matrix<double, 4, 4> relative = Matrix<double, 4, 4>::Identity();
    // The top's own transform is left out because the caller's base matrix already covers it. If
    // below is the top itself the loop does not run and the result is the identity.
    for (Model at = below; at.isValid() && at != top; at = at.getParent())
        relative = at.getTransform() * relative;
    return relative;
}

Vector<3, double> VolumeCorner(Matrix<double, 4, 4> const& m, TableColumn const& positions, std::uint32_t row)
{
    return MeasurePoint(m, positions, row);
}
} // namespace

bool Model::isTreeVisible() const
{
    return isValid() && !isDeleted() && getProperty<bool>(ModelProperty::LISTED_IN_TREES) &&
           !getProperty<bool>(ModelProperty::INTERNAL);
}

bool Model::isTreeExpanded() const
{
    return isValid() && getProperty<bool>(tree_expanded_cell);
}

void Model::setTreeExpanded(bool expanded) const
{
    if (isValid())
        setProperty(tree_expanded_cell, expanded);
}

RGBColor Model::customModelColor(std::uint32_t mode) const
{
    if (!isValid())
        return NoModelColor;
    switch (mode)
    {
    case 0:
        return MarkColor(*this);
    case 1:
    {
        Material const material = getRootMaterial(PrimitiveProperty::SOLID);
        // Only a diffuse slot in SOLID_COLOR mode has one colour that can stand for the whole
        // model.
        if (material.isValid() && material.uvMode(UVType::DIFFUSE) == Material::UVMode::SOLID_COLOR)
            return material.getUVColor(UVType::DIFFUSE);
        return NoModelColor;
    }
    case 2:
    {
        RGBColor const own = MarkColor(*this);
        return own != NoModelColor ? own : MarkColor(getRootMaterialModel(PrimitiveProperty::SOLID));
    }
    case 3:
        return MarkColor(isLayer() ? *this : getLayer());
    default:
        return NoModelColor;
    }
}

String Model::getModelIcon() const
{
    String icon = getProperty<String>(DesignProperty::ICON);
    // A stored icon wins over the names below, which depend only on the kind of the model.
    if (!icon.isEmpty() || !isValid())
        return icon;
    if (isLayer())
        return "layer";
    if (isDesignType(DesignObjectBase::camera_kind))
        return "camera";
    return "model";
}

void Model::hasDescendents(bool& points, bool& lines, bool& surfaces) const
{
    points = lines = surfaces = false;
    for (Geometry const& geometry : getGeometryDescendents(true, 4294967294u))
    {
        switch (geometry.getGeometryType())
        {
        case GeometryType::POINTS:
            points = true;
            break;
        case GeometryType::LINEWORK:
            lines = true;
            break;
        // TRIANGLES and any further type end up here, so a new geometry type is reported as a
        // surface until it gets a case of its own.
        default:
            surfaces = true;
            break;
        }
    }
}

bool Model::canExplode() const
{
    return isValid() && !isDeleted() && !isLayer() && getParent().isValid() && childCount() > 0;
}

bool Model::addChild(Model const& child) const
{
    if (!isValid() || !child.isValid() || isLayer() || child.isLayer() || child.isDeleted())
        return false;
    // Climbs from this model to the root and refuses if it meets the child. Otherwise the child
    // would become its own ancestor, and each loop over getParent would go round without end.
    for (Model above = *this; above.isValid(); above = above.getParent())
        if (above == child)
            return false;
    if (child.getScene() != getScene())
        return false;
    // Read before adoptChild, since afterwards getParent gives the new parent.
    Model const old_parent = child.getParent();
    if (!m_record->adoptChild(child.record()))
        return false;
    Time const now = Time::SystemTime();
    if (old_parent.isValid())
    {
        // The old parent's box still covers the child that has left, and the new parent's does not
        // cover it yet, so both chains are cleared.
        old_parent.invalidateBounds();
        old_parent.updateModifiedTime(now);
    }
    invalidateBounds();
    // Hidden flags depend on the models above, so the move can change them for the child and all
    // models below it. It must follow the adoption to find the new parents.
    child.updateInheritedFlagsCache(true, true);
    updateModifiedTime(now);
    return true;
}

Vector<2, double> Model::calculateVolumeAndSurfaceArea(Matrix<double, 4, 4> const& matrix, void const* lock) const
{
    RLock guard(lock);
    double volume = 0.0, area = 0.0;
    if (!isValid())
        return Vector<2, double>(volume, area);
    Matrix<double, 4, 4> const base = MeasureTransform(*this, matrix);
    for (Geometry const& geometry : getGeometryDescendents(true, 4294967294u))
    {
        if (geometry.getGeometryType() != GeometryType::TRIANGLES)
            continue;
        GeometryData const& data = geometry.data();
        TableColumn const* positions = data.find(VertexProperty::POSITION);
        if (positions == nullptr)
            continue;
        Buffer<std::uint32_t> indices;
        try
        {
            indices = data.triangleIndices();
        }
        catch (Exception const&)
        {
            continue; // damaged indices: the geometry is left out
        }
        // Joins this model's placement with the transforms of the models between it and the
        // geometry. For a geometry directly under this model the second factor is the identity.
        Matrix<double, 4, 4> const m = base * TransformBelow(*this, geometry.getParent());
        // Each triangle adds a sixth of the determinant of its corners: (1,0,0), (0,1,0), (0,0,1)
        // give 1/6, and the opposite winding gives -1/6.
        double signed_volume = 0.0;
        // Testing k + 2 leaves out an incomplete last triple, so 7 indices give two triangles, and
        // an empty list needs no subtraction that could wrap.
        for (std::uint32_t k = 0; k + 2 < indices.size(); k += 3)
        {
            Vector<3, double> const a = VolumeCorner(m, *positions, data.vertexOffset() + indices[k]);
            Vector<3, double> const b = VolumeCorner(m, *positions, data.vertexOffset() + indices[k + 1]);
            Vector<3, double> const c = VolumeCorner(m, *positions, data.vertexOffset() + indices[k + 2]);
            bool finite = true;
            for (unsigned i = 0; i < 3; ++i)
                finite = finite && std::isfinite(a[i]) && std::isfinite(b[i]) && std::isfinite(c[i]);
            if (!finite)
                continue;
            Vector<3, double> const u = b - a, v = c - a;
            // The cross product of two edges is twice as long as the triangle's area is large:
            // edges (3,0,0) and (0,4,0) give (0,0,12) and an area of 6.
            Vector<3, double> const n(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]);
            area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // Signed tetrahedra against the origin: a closed surface sums to its volume.
            signed_volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                              a[2] * (b[0] * c[1] - b[1] * c[0])) /
                             6.0;
        }
        // The sign is dropped per geometry, so a mesh wound inside out still adds its volume and
        // two meshes of opposite winding do not cancel each other.
        volume += std::fabs(signed_volume);
    }
    return Vector<2, double>(volume, area);
}

void Model::setColumnString(unsigned column, String const& text) const
{
    if (!isValid())
        return;
    Table& table = propertyTable();
    // A column number past the end of the table is ignored and nothing is written.
    if (column < table.columnCount())
        table.get(column).set(propertyRow(), text);
}
} // namespace KALTO
