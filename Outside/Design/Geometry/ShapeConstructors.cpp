/*
 * Builds rectangles, circles and sphere patches as vertices plus outline rings and appends them to
 * a geometry. A shape function checks its arguments, creates a ShapeWriter that makes room for a
 * fixed number of vertices, fills in their properties, names its rings by vertex numbers local to
 * the shape, and calls finish() last to write the rings as line entries. Until then the rings
 * exist only in the writer, while vertex values go straight to the table's columns. Vertices and
 * entries already in the geometry are kept.
 */
#include "Outside/Design/Geometry/ShapeConstructors.h"

#include "Outside/Design/Geometry/GeometryData.h"
#include "Outside/Design/Objects/Geometry.h"

#include <cmath>
#include <numbers>

namespace KALTO
{
namespace
{
// Separates rings in the line entries. It marks a boundary and is not a vertex, so it must not be
// shifted by an offset.
constexpr std::uint32_t shape_ring_break = 0xFFFFFFFFu;

struct ShapePoint
{
    double x = 0, y = 0, z = 0;
};

ShapePoint ShapeUnit(ShapePoint v)
{
    double const length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The negated test also catches NaN. A vector without a usable length comes back unchanged
    // instead of being divided by it.
    if (!(length > 0) || !std::isfinite(length))
        return v;
    return {v.x / length, v.y / length, v.z / length};
}

ShapePoint ShapeCross(ShapePoint a, ShapePoint b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

/// Appends vertices to a geometry and collects its outline rings, written to primitive 0 in one go.
class ShapeWriter
{
  public:
    ShapeWriter(Geometry const& geometry, Matrix<double, 4, 4> const& matrix, std::uint32_t count)
        : m_view(geometry.data()), m_matrix(matrix)
    {
        // Taken before the resize: the count held so far is the number of the shape's first vertex
        // within the geometry.
        m_first = m_view.vertexCount();
        m_view.setVertexSize(m_first + count);
        // Sizing may have moved the geometry's rows: the offset is read afterwards.
        m_offset = m_view.vertexOffset() + m_first;
        m_position = m_view.find(VertexProperty::POSITION);
        m_normal = m_view.find(VertexProperty::NORMAL);
        m_texture = m_view.find(VertexProperty::TEXTURE);
        m_tangent = m_view.find(VertexProperty::TANGENT);
        m_bitangent = m_view.find(VertexProperty::BITANGENT);
        // The columns of the matrix's upper 3x3 part are the images of the x, y and z axes. They
        // carry directions, which a translation must not affect.
        for (unsigned c = 0; c < 3; ++c)
            m_axis[c] = {matrix(0, c), matrix(1, c), matrix(2, c)};
    }

    void position(std::uint32_t i, ShapePoint p)
    {
        Vertex<3, double> const moved = m_matrix * Vertex<3, double>(Vector<3, double>(p.x, p.y, p.z));
        write(m_position, i, {moved[0], moved[1], moved[2]}, 3);
    }
    void normal(std::uint32_t i, ShapePoint n)
    {
        // Cofactors: normals stay normal to the moved surface and turn with it under a mirror.
        ShapePoint const a = ShapeCross(m_axis[1], m_axis[2]);
        ShapePoint const b = ShapeCross(m_axis[2], m_axis[0]);
        ShapePoint const c = ShapeCross(m_axis[0], m_axis[1]);
        // With x stretched by 2 the cofactor columns are (1,0,0), (0,2,0), (0,0,2), so the normal
        // (1,1,0) becomes (1,2,0) before scaling to length 1. It stays perpendicular to the
        // surface direction (1,-1,0), which moves to (2,-1,0): 2 - 2 = 0.
        write(m_normal, i,
              ShapeUnit({a.x * n.x + b.x * n.y + c.x * n.z, a.y * n.x + b.y * n.y + c.y * n.z,
                         a.z * n.x + b.z * n.y + c.z * n.z}),
              3);
    }
    void texture(std::uint32_t i, double u, double v) { write(m_texture, i, {u, v, 0}, 2); }
    void tangent(std::uint32_t i, ShapePoint t) { write(m_tangent, i, direction(t), 3); }
    void bitangent(std::uint32_t i, ShapePoint t) { write(m_bitangent, i, direction(t), 3); }

    /// A ring over vertices of this shape (counted from its first); closed repeats the first at the end.
    void ring(std::initializer_list<std::uint32_t> vertices, bool closed)
    {
        beginRing();
        // Entries are counted from the geometry's first vertex for now; finish() adds the
        // geometry's place in the table, which may still change before then.
        for (std::uint32_t const v : vertices)
            m_entries.add(m_first + v);
        if (closed && vertices.size() > 0)
            m_entries.add(m_first + *vertices.begin());
    }
    // One ring through the shape's first count vertices in the order they were numbered.
    void ringOfRange(std::uint32_t count, bool closed)
    {
        beginRing();
        for (std::uint32_t v = 0; v < count; ++v)
            m_entries.add(m_first + v);
        if (closed && count > 0)
            m_entries.add(m_first);
    }

    /// Appends the collected rings to primitive 0.
    void finish()
    {
        if (m_entries.isEmpty())
            return;
        PrimitiveMode const mode = m_view.mode(PrimitiveProperty::LINES);
        if (mode == PrimitiveMode::NO_PRIMITIVES)
            m_view.setPrimitiveMode(PrimitiveProperty::LINES, PrimitiveMode::LINE_STRIP_RESTART);
        else if (mode != PrimitiveMode::LINE_STRIP && mode != PrimitiveMode::LINE_STRIP_RESTART)
            return; // entries of another mode cannot hold rings
        std::uint32_t const held = m_view.primitiveIndexCount(PrimitiveProperty::LINES);
        TableColumn& column = m_view.table()->indexColumn();
        // Rings collected here have breaks only between them, so a ring left by an earlier shape
        // usually ends without one, and the two would join into one strip. With 5 entries held and
        // 5 new ones, 6 rows are added, the first being the break.
        bool const need_break =
            held > 0 &&
            static_cast<std::uint32_t const*>(
                column.rawData())[m_view.indexOffset(PrimitiveProperty::LINES) + held - 1] != shape_ring_break;
        std::uint32_t const count = m_entries.size() + (need_break ? 1 : 0);
        std::uint32_t const row = m_view.addPrimitives(PrimitiveProperty::LINES, count);
        // Adding may have moved the block and the column's storage.
        auto* rows = static_cast<std::uint32_t*>(m_view.table()->indexColumn().rawData()) + row;
        // Read again after the rows were added, since the stored entries are vertex numbers of the
        // whole table and must match where the geometry lies now.
        std::uint32_t const offset = m_view.vertexOffset();
        std::uint32_t k = 0;
        if (need_break)
            rows[k++] = shape_ring_break;
        for (std::uint32_t const entry : m_entries)
            rows[k++] = entry == shape_ring_break ? shape_ring_break : entry + offset;
        // The values went in through the raw pointer, past the column's own set(), so the column
        // is told which rows changed.
        m_view.table()->indexColumn().updateRows(row, count);
    }

  private:
    GeometryData& m_view;
    Matrix<double, 4, 4> m_matrix;
    ShapePoint m_axis[3];
    std::uint32_t m_first = 0;
    std::uint32_t m_offset = 0;
    TableColumn* m_position = nullptr;
    TableColumn* m_normal = nullptr;
    TableColumn* m_texture = nullptr;
    TableColumn* m_tangent = nullptr;
    TableColumn* m_bitangent = nullptr;
    Buffer<std::uint32_t> m_entries;

    void beginRing()
    {
        // The break goes in front of each ring but the first, which leaves none at the end.
        if (!m_entries.isEmpty())
            m_entries.add(shape_ring_break);
    }
    ShapePoint direction(ShapePoint t) const
    {
        return ShapeUnit({m_axis[0].x * t.x + m_axis[1].x * t.y + m_axis[2].x * t.z,
                          m_axis[0].y * t.x + m_axis[1].y * t.y + m_axis[2].y * t.z,
                          m_axis[0].z * t.x + m_axis[1].z * t.y + m_axis[2].z * t.z});
    }
    void write(TableColumn* column, std::uint32_t i, ShapePoint value, std::uint32_t components)
    {
        // A property without a column is skipped, so the shape functions can set all of them
        // without asking which ones the geometry has.
        if (column == nullptr)
            return;
        double const values[3] = {value.x, value.y, value.z};
        std::uint32_t const have = column->type().componentCount;
        // Components that the column has no room for are dropped: a position column of two
        // components receives x and y.
        for (std::uint32_t c = 0; c < components && c < have; ++c)
            column->set(m_offset + i, c, values[c]);
    }
};
} // namespace

void ShapeConstructors::Rectangle(Geometry const& geometry, Matrix<double, 4, 4> const& matrix, double width,
                                  double height, double texture_width, double texture_height, double texture_offset_x,
                                  double texture_offset_y)
{
    if (!geometry.isValid())
        return;
    ShapeWriter shape(geometry, matrix, 4);
    // For positive sizes the corners run clockwise seen from +z: lower left, upper left, upper
    // right, lower right.
    double const x[4] = {-width / 2, -width / 2, width / 2, width / 2};
    double const y[4] = {-height / 2, height / 2, height / 2, -height / 2};
    for (std::uint32_t i = 0; i < 4; ++i)
    {
        shape.position(i, {x[i], y[i], 0});
        shape.normal(i, {0, 0, 1});
        // The texture size is the length covered by one repeat: a width of 4 with texture_width 2
        // runs from 0 to 2 plus the offset. A size of 0 gives the coordinate 0 without the offset,
        // avoiding the division.
        shape.texture(i, texture_width != 0 ? (x[i] + width / 2) / texture_width + texture_offset_x : 0,
                      texture_height != 0 ? (y[i] + height / 2) / texture_height + texture_offset_y : 0);
        shape.tangent(i, {1, 0, 0});
        shape.bitangent(i, {0, 1, 0});
    }
    shape.ring({0, 1, 2, 3}, true);
    shape.finish();
}

void ShapeConstructors::Circle(Geometry const& geometry, Matrix<double, 4, 4> const& matrix, std::uint32_t segments,
                               Angle<double> start, Angle<double> end, bool closed)
{
    double const first = start.radians();
    double const last = end.radians();
    if (!geometry.isValid() || segments == 0 || !std::isfinite(first) || !std::isfinite(last))
        return;
    // After exactly one turn the end point would fall on the first, so it is left out: 4 segments
    // give 4 vertices at 0, 90, 180 and 270 degrees. A half turn with 4 segments needs 5 vertices,
    // as both ends count.
    bool const full_turn = std::abs(last - first) >= 2 * std::numbers::pi;
    std::uint32_t const count = full_turn ? segments : segments + 1;
    ShapeWriter shape(geometry, matrix, count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // Computed afresh from i, so rounding does not build up along the arc. The product comes
        // first and is a double, which keeps i / segments from being an integer division.
        double const angle = first + (last - first) * i / segments;
        double const c = std::cos(angle);
        double const s = std::sin(angle);
        shape.position(i, {c, s, 0});
        shape.normal(i, {0, 0, 1});
        shape.texture(i, (c + 1) / 2, (s + 1) / 2);
        shape.tangent(i, {1, 0, 0});
        shape.bitangent(i, {0, 1, 0});
    }
    // On a partial arc, closing adds the chord from the last point back to the first.
    shape.ringOfRange(count, closed);
    shape.finish();
}

void ShapeConstructors::Sphere(Geometry const& geometry, std::uint32_t slices, std::uint32_t stacks,
                               Angle<double> longitude0, Angle<double> longitude1, Angle<double> latitude0,
                               Angle<double> latitude1)
{
    double const lon0 = longitude0.radians();
    double const lon1 = longitude1.radians();
    double const lat0 = latitude0.radians();
    double const lat1 = latitude1.radians();
    if (!geometry.isValid() || slices == 0 || stacks == 0 || !std::isfinite(lon0) || !std::isfinite(lon1) ||
        !std::isfinite(lat0) || !std::isfinite(lat1))
        return;
    // A row has one vertex more than it has slices: after a full turn the last column lies on the
    // first but carries the texture coordinate 1 instead of 0. With 8 slices and 4 stacks that
    // makes 9 * 5 = 45 vertices.
    std::uint32_t const columns = slices + 1;
    ShapeWriter shape(geometry, Matrix<double, 4, 4>::Identity(), columns * (stacks + 1));
    for (std::uint32_t j = 0; j <= stacks; ++j)
    {
        // The latitude is measured from the +z axis: 0 is the point (0,0,1), and a quarter turn is
        // the equator.
        double const theta = lat0 + (lat1 - lat0) * j / stacks;
        double const st = std::sin(theta);
        double const ct = std::cos(theta);
        for (std::uint32_t i = 0; i <= slices; ++i)
        {
            double const phi = lon0 + (lon1 - lon0) * i / slices;
            double const sp = std::sin(phi);
            double const cp = std::cos(phi);
            std::uint32_t const v = j * columns + i;
            ShapePoint const p{st * cp, st * sp, ct};
            shape.position(v, p);
            // On a unit sphere around the origin the position is its own outward normal.
            shape.normal(v, p);
            shape.texture(v, static_cast<double>(i) / slices, static_cast<double>(j) / stacks);
            // The directions of growing longitude and growing latitude, both of length 1. They
            // depend on the angles, not on the position, so they remain defined at a pole, where
            // the whole row shares one point.
            shape.tangent(v, {-sp, cp, 0});
            shape.bitangent(v, {ct * cp, ct * sp, -st});
        }
    }
    // Uses the same formula as the vertex rows. A tolerance is needed because the sine of pi in
    // double precision is about 1.2e-16, not 0.
    auto at_pole = [&](std::uint32_t j) { return std::abs(std::sin(lat0 + (lat1 - lat0) * j / stacks)) < 1e-12; };
    for (std::uint32_t j = 0; j < stacks; ++j)
    {
        bool const top = at_pole(j);
        bool const bottom = at_pole(j + 1);
        for (std::uint32_t i = 0; i < slices; ++i)
        {
            // The cell's corners in the row-by-row numbering: with 8 slices, j = 1 and i = 2 give
            // a = 11, b = 12, c = 21 and d = 20. At a top pole a and b coincide, so b is dropped;
            // at a bottom pole c and d do, so d is dropped.
            std::uint32_t const a = j * columns + i;
            std::uint32_t const b = a + 1;
            std::uint32_t const c = b + columns;
            std::uint32_t const d = a + columns;
            // Along growing longitude, then growing latitude: clockwise seen from outside. A row at a pole
            // is one point, so its cells are triangles.
            if (top && bottom)
                continue;
            if (top)
                shape.ring({a, c, d}, true);
            else if (bottom)
                shape.ring({a, b, c}, true);
            else
                shape.ring({a, b, c, d}, true);
        }
    }
    shape.finish();
}
} // namespace KALTO
