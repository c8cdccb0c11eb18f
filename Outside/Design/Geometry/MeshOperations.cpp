/*
 * Edits triangle meshes in place: merges equal vertices, turns triangles, and derives normals,
 * texture coordinates and tangent frames. The methods read columns into V3 vectors in double
 * precision, compute there and write back, either row by row or by gathering a new set of
 * vertices. After gathering, the old indices no longer fit, so the rewritten ones are stored in
 * the same call. Later steps read what earlier ones wrote: turning triangles needs normals, and
 * tangents need normals and texture coordinates. Other geometry types are left alone, apart from
 * the stored winding mode.
 */
#include "Base/Errors/Exception.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Objects/Geometry.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

namespace KALTO
{
namespace
{
constexpr GeometryType TriangleGeometry = GeometryType::TRIANGLES;
constexpr TypeInfo Double2{16, 8, 2, true, false, true};
constexpr TypeInfo Double3{24, 8, 3, true, false, true};

struct V3
{
    double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(V3 a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
double Dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(V3 a)
{
    return std::sqrt(Dot(a, a));
}
/// The unit vector; zero for a zero or not finite length.
V3 UnitVector(V3 a)
{
    double const length = Length(a);
    // The zero result doubles as a mark: callers test Dot(v, v) == 0 to find degenerate triangles
    // and missing directions.
    return length > 0 && std::isfinite(length) ? a * (1.0 / length) : V3{};
}

[[noreturn]] void ThrowGeometryError(char const* english)
{
    throw Exception(TranslatedString(Translator::DefaultLabel("Geometry Error"), "Geometry Error"),
                    TranslatedString(Translator::DefaultLabel(english), english), false);
}

/// The vectors of a numeric column, three components (missing ones 0); false when there is none.
bool ReadVectors(TableColumn const* column, std::uint32_t offset, std::uint32_t count, std::vector<V3>& out)
{
    // The offset is compared before it is subtracted, as the unsigned difference would wrap. A
    // column too short for the whole range counts as none, and out is then left untouched.
    if (column == nullptr || (column->type() == ColumnTypes::Text) || column->size() < offset ||
        column->size() - offset < count)
        return false;
    out.assign(count, V3{});
    // A component count of 0 is read as a single number.
    std::uint32_t const components = column->type().componentCount == 0 ? 1 : column->type().componentCount;
    for (std::uint32_t v = 0; v < count; ++v)
    {
        double* const values[3] = {&out[v].x, &out[v].y, &out[v].z};
        for (std::uint32_t c = 0; c < 3 && c < components; ++c)
            column->get(offset + v, c, *values[c]);
    }
    return true;
}

/// The column of that property when it holds at least `components` numbers, else a new double column.
TableColumn& VectorColumn(GeometryData& data, VertexProperty property, std::uint32_t components)
{
    TableColumn* existing = data.find(property);
    // A column that fits keeps its own type, so float normals stay float and the doubles are
    // narrowed on writing.
    if (existing != nullptr && !(existing->type() == ColumnTypes::Text) && existing->type().isNumber &&
        existing->type().componentCount >= components)
        return *existing;
    return data.createVertexProperty(property, components == 2 ? Double2 : Double3);
}

// Writes three components per row, so the column must have at least three and the rows from offset
// on must already exist.
void WriteVectors(TableColumn& column, std::uint32_t offset, std::vector<V3> const& values)
{
    for (std::uint32_t v = 0; v < values.size(); ++v)
    {
        column.set(offset + v, 0u, values[v].x);
        column.set(offset + v, 1u, values[v].y);
        column.set(offset + v, 2u, values[v].z);
    }
}

/// The faces as whole triangles, each checked against the vertex count.
Buffer<std::uint32_t> TriangleIndices(GeometryData const& data)
{
    Buffer<std::uint32_t> indices = data.triangleIndices();
    // A partial triangle throws, so callers can step through the list by three without looking for
    // a remainder.
    if (indices.size() % 3 != 0)
        ThrowGeometryError("The index count of a triangle geometry is not a multiple of three");
    return indices;
}

void AppendBytes(std::string& key, void const* bytes, std::size_t count)
{
    key.append(static_cast<char const*>(bytes), count);
}

/// The bytes of every vertex column but the skipped one, for exact comparison.
std::vector<std::string> VertexKeys(GeometryData const& data, TableColumn const* skipped)
{
    std::uint32_t const count = data.vertexCount();
    std::vector<std::string> keys(count);
    std::uint32_t const offset = data.vertexOffset();
    for (TableColumn const* column : data.vertexColumns())
    {
        if (column == skipped)
            continue;
        for (std::uint32_t v = 0; v < count; ++v)
        {
            if ((column->type() == ColumnTypes::Text))
            {
                String text;
                column->get(offset + v, text);
                std::uint32_t const length = text.size();
                // The length in front keeps neighbouring columns apart: without it the texts "ab"
                // and "c" would give the same key as "a" and "bc".
                AppendBytes(keys[v], &length, sizeof length);
                AppendBytes(keys[v], text.c_str(), length);
            }
            else
            {
                // Rows of fixed size need no length. Bytes are compared, not numbers, so 0.0 and
                // -0.0 count as different.
                std::size_t const row = column->type().size;
                AppendBytes(keys[v],
                            static_cast<std::uint8_t const*>(column->rawData()) + (std::size_t(offset) + v) * row, row);
            }
        }
    }
    return keys;
}

/// The angle of the triangle at its corner `at` (0, 1 or 2).
double CornerAngle(V3 const* corners, unsigned at)
{
    V3 const a = UnitVector(corners[(at + 1) % 3] - corners[at]);
    V3 const b = UnitVector(corners[(at + 2) % 3] - corners[at]);
    double const cosine = Dot(a, b);
    // Rounding can push the cosine just past 1, where acos gives NaN, hence the clamp. An edge of
    // zero length gives cosine 0 and so an angle of pi / 2.
    return std::acos(cosine < -1.0 ? -1.0 : cosine > 1.0 ? 1.0 : cosine);
}
} // namespace

// Merges vertices whose columns agree and drops those that no triangle uses. A positive, finite
// tolerance lets positions differ by that much on each axis; otherwise they must match byte for
// byte too. If vertex 3 equals vertex 1 and the only triangle is 0 3 2, representative is 0 1 2 1,
// the triangle becomes 0 1 2 and remap is 0 1 2 1. An old vertex with no place in the result gets
// 0xFFFFFFFF in remap.
void Geometry::removeDuplicateVertices(double tolerance, Buffer<std::uint32_t>* remap, ProgressInfo&) const
{
    if (!isValid() || getGeometryType() != TriangleGeometry)
        return;
    GeometryData& geometry = data();
    Buffer<std::uint32_t> const indices = geometry.triangleIndices();
    std::uint32_t const count = geometry.vertexCount();
    TableColumn const* const position_column = geometry.find(VertexProperty::POSITION);
    std::vector<V3> positions;
    bool const near = tolerance > 0 && std::isfinite(tolerance) &&
                      ReadVectors(position_column, geometry.vertexOffset(), count, positions);
    // With a tolerance the position stays out of the keys, as it is compared separately; the other
    // columns must still match exactly.
    std::vector<std::string> const keys = VertexKeys(geometry, near ? position_column : nullptr);

    std::vector<std::uint32_t> representative(count);
    if (!near)
    {
        std::unordered_map<std::string, std::uint32_t> first;
        for (std::uint32_t v = 0; v < count; ++v)
            representative[v] = first.emplace(keys[v], v).first->second;
    }
    else
    {
        // Positions within the tolerance lie in the same or a neighbouring cell of that size.
        std::unordered_map<std::string, std::vector<std::uint32_t>> cells;
        // The key joins the bytes of the other columns to the cell, so a bucket holds only
        // vertices that differ at most in position.
        auto cell_key = [&](std::uint32_t v, long long const* cell)
        {
            std::string key = keys[v];
            AppendBytes(key, cell, 3 * sizeof(long long));
            return key;
        };
        for (std::uint32_t v = 0; v < count; ++v)
        {
            V3 const p = positions[v];
            // Close positions can fall on either side of a cell border: with tolerance 0.1, x =
            // 0.19 is in cell 1 and x = 0.21 in cell 2. The search below therefore covers the cell
            // and its 26 neighbours.
            double const scaled[3] = {std::floor(p.x / tolerance), std::floor(p.y / tolerance),
                                      std::floor(p.z / tolerance)};
            long long cell[3];
            bool finite = true;
            for (int c = 0; c < 3; ++c)
            {
                // Casting a NaN or a value beyond long long is undefined, so such cells are not
                // cast. The vertex then stands for itself and does not enter the grid, so nothing
                // merges with it.
                finite = finite && std::isfinite(scaled[c]) && std::fabs(scaled[c]) < 1e15;
                cell[c] = finite ? static_cast<long long>(scaled[c]) : 0;
            }
            representative[v] = v;
            if (!finite)
                continue;
            bool found = false;
            for (int dx = -1; dx <= 1 && !found; ++dx)
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    for (int dz = -1; dz <= 1 && !found; ++dz)
                    {
                        long long const near_cell[3] = {cell[0] + dx, cell[1] + dy, cell[2] + dz};
                        auto const it = cells.find(cell_key(v, near_cell));
                        if (it == cells.end())
                            continue;
                        for (std::uint32_t const other : it->second)
                        {
                            V3 const d = positions[other] - p;
                            // Each axis is tested on its own, so the reach is a box and not a
                            // sphere. The first match wins, not the nearest.
                            if (std::fabs(d.x) <= tolerance && std::fabs(d.y) <= tolerance &&
                                std::fabs(d.z) <= tolerance)
                            {
                                representative[v] = other;
                                found = true;
                                break;
                            }
                        }
                    }
            // Only unmatched vertices enter the grid, so a representative always stands for itself
            // and merging does not creep along a chain: with tolerance 1, vertices at x = 0, 0.9
            // and 1.8 get the representatives 0, 0 and 2.
            if (!found)
                cells[cell_key(v, cell)].push_back(v);
        }
    }

    std::vector<std::uint8_t> used(count, 0);
    // Use is recorded on the representative, so a vertex is kept even if triangles name only its
    // duplicates.
    for (std::uint32_t const index : indices)
        used[representative[index]] = 1;
    std::vector<std::uint32_t> fresh(count, 0xFFFFFFFFu);
    Buffer<std::uint32_t> source;
    for (std::uint32_t v = 0; v < count; ++v)
    {
        if (representative[v] == v && used[v])
        {
            // source gives the old index of each new vertex and fresh the new index of an old one;
            // kept vertices stay in their old order.
            fresh[v] = source.size();
            source.add(v);
        }
    }
    Buffer<std::uint32_t> rewritten;
    rewritten.setCapacity(indices.size());
    for (std::uint32_t const index : indices)
        rewritten.add(fresh[representative[index]]);
    geometry.gatherVertices(source);
    geometry.setIndices(rewritten, TriangleGeometry);
    if (remap != nullptr)
    {
        remap->setSize(count);
        for (std::uint32_t v = 0; v < count; ++v)
            (*remap)[v] = fresh[representative[v]];
    }
}

void Geometry::setWindingMode(WindingMode mode) const
{
    if (!isValid())
        return;
    // Stored before the triangles are looked at, so the mode holds even where missing positions or
    // normals leave them unturned.
    m_record->writeCell(winding_cell, static_cast<std::uint32_t>(mode));
    if (getGeometryType() != TriangleGeometry ||
        (mode != WindingMode::CLOCKWISE && mode != WindingMode::COUNTER_CLOCKWISE))
        return;
    GeometryData& geometry = data();
    std::uint32_t const count = geometry.vertexCount();
    std::vector<V3> positions, normals;
    if (!ReadVectors(geometry.find(VertexProperty::POSITION), geometry.vertexOffset(), count, positions) ||
        !ReadVectors(geometry.find(VertexProperty::NORMAL), geometry.vertexOffset(), count, normals))
        return;
    Buffer<std::uint32_t> indices = TriangleIndices(geometry);
    bool changed = false;
    for (std::uint32_t t = 0; t + 2 < indices.size(); t += 3)
    {
        std::uint32_t const a = indices[t], b = indices[t + 1], c = indices[t + 2];
        // Positive when the corners run counter-clockwise seen from the side the normals point to.
        // Corners (0,0,0), (1,0,0), (0,1,0) with normals (0,0,1) give 3, so CLOCKWISE swaps the
        // last two. At 0, as for a triangle without area, the order is kept.
        double const facing =
            Dot(Cross(positions[b] - positions[a], positions[c] - positions[a]), normals[a] + normals[b] + normals[c]);
        if ((mode == WindingMode::COUNTER_CLOCKWISE && facing < 0) || (mode == WindingMode::CLOCKWISE && facing > 0))
        {
            indices[t + 1] = c;
            indices[t + 2] = b;
            changed = true;
        }
    }
    if (changed)
        geometry.setIndices(indices, TriangleGeometry);
}

// Finds a normal for each triangle corner, then makes the vertices to suit. FLAT takes the normal
// of the corner's own face; SMOOTH averages the faces that meet at its position within the angle.
// Vertices can be split and unused ones go, so vertex indices held from before the call no longer
// apply.
void Geometry::setNormalMode(NormalMode mode, Angle<double> angle, ProgressInfo&) const
{
    if (!isValid() || getGeometryType() != TriangleGeometry)
        return;
    GeometryData& geometry = data();
    if (mode == NormalMode::NO_NORMALS)
    {
        geometry.removeVertexProperty(GeometryData::Label(VertexProperty::NORMAL));
        return;
    }
    if (mode != NormalMode::SMOOTH && mode != NormalMode::FLAT)
        return;
    std::uint32_t const count = geometry.vertexCount();
    TableColumn const* const position_column = geometry.find(VertexProperty::POSITION);
    std::vector<V3> positions;
    if (!ReadVectors(position_column, geometry.vertexOffset(), count, positions))
        return;
    Buffer<std::uint32_t> const indices = TriangleIndices(geometry);
    std::uint32_t const corners = indices.size();
    std::uint32_t const triangles = corners / 3;
    std::vector<V3> faces(triangles);
    std::vector<double> corner_angles(corners);
    for (std::uint32_t t = 0; t < triangles; ++t)
    {
        V3 const p[3] = {positions[indices[3 * t]], positions[indices[3 * t + 1]], positions[indices[3 * t + 2]]};
        // Reduced to unit length, so a triangle's area has no weight in the smooth sum; only its
        // corner angle has.
        faces[t] = UnitVector(Cross(p[1] - p[0], p[2] - p[0]));
        for (unsigned k = 0; k < 3; ++k)
            corner_angles[3 * t + k] = CornerAngle(p, k);
    }

    std::vector<V3> corner_normals(corners);
    if (mode == NormalMode::FLAT)
    {
        // Corners 3t to 3t + 2 belong to triangle t, so k / 3 names the face.
        for (std::uint32_t k = 0; k < corners; ++k)
            corner_normals[k] = faces[k / 3];
    }
    else
    {
        double limit = angle.radians();
        // A limit that is not finite becomes pi, whose cosine of -1 lets faces join at any angle.
        if (!std::isfinite(limit))
            limit = std::numbers::pi;
        double const least = std::cos(limit);
        // Corners meet where their positions are equal, whether or not they share a vertex.
        std::unordered_map<std::string, std::vector<std::uint32_t>> meeting;
        std::vector<std::string> keys(corners);
        for (std::uint32_t k = 0; k < corners; ++k)
        {
            V3 const p = positions[indices[k]];
            // The key is the bytes of the three doubles, so positions that are only nearly equal
            // do not meet.
            keys[k].assign(reinterpret_cast<char const*>(&p), sizeof p);
            meeting[keys[k]].push_back(k);
        }
        for (std::uint32_t k = 0; k < corners; ++k)
        {
            V3 const own = faces[k / 3];
            // A triangle without area has no normal to compare, so its corners take all the usable
            // faces that meet there.
            bool const degenerate = Dot(own, own) == 0;
            V3 sum;
            for (std::uint32_t const other : meeting[keys[k]])
            {
                V3 const face = faces[other / 3];
                // The slack keeps faces that lie exactly at the limit: for 90 degrees the computed
                // cosine is about 6e-17, and faces with a dot product of 0 would otherwise drop
                // out.
                if (Dot(face, face) == 0 || (!degenerate && Dot(own, face) < least - 1e-12))
                    continue;
                // Weighting by angle makes the result independent of how a flat side is cut: two
                // triangles with 45 degrees each count as much as one with 90.
                sum = sum + face * corner_angles[other];
            }
            corner_normals[k] = UnitVector(sum);
        }
    }

    // One vertex per old vertex and normal: corners that end with different normals are split.
    std::unordered_map<std::string, std::uint32_t> made;
    Buffer<std::uint32_t> source;
    Buffer<std::uint32_t> rewritten;
    rewritten.setCapacity(corners);
    std::vector<V3> normals;
    for (std::uint32_t k = 0; k < corners; ++k)
    {
        std::string key(reinterpret_cast<char const*>(&indices[k]), sizeof(std::uint32_t));
        AppendBytes(key, &corner_normals[k], sizeof(V3));
        // source.size() is the index the new vertex will have, read before it is added. If old
        // vertex 5 ends with two normals, it is listed twice in source, once for each.
        auto const [it, added] = made.emplace(key, source.size());
        if (added)
        {
            source.add(indices[k]);
            normals.push_back(corner_normals[k]);
        }
        rewritten.add(it->second);
    }
    // normals has one entry per new vertex, so the vertices must be gathered before it is written.
    geometry.gatherVertices(source);
    WriteVectors(VectorColumn(geometry, VertexProperty::NORMAL, 3), geometry.vertexOffset(), normals);
    geometry.setIndices(rewritten, TriangleGeometry);
}

// Projects each vertex along the largest axis of its normal: after subtracting origin and dividing
// by scale, x gives (y, z), y gives (x, z) and z gives (x, y). With origin 0 and scale 4, the
// point (2, 6, 8) with normal (1, 0, 0) gets (1.5, 2). No vertex is split, so one shared by two
// sides has a single pair.
void Geometry::calculateSmoothTextures(Vector<3, double> origin, double scale) const
{
    if (!isValid() || getGeometryType() != TriangleGeometry || !(scale != 0) || !std::isfinite(scale))
        return;
    GeometryData& geometry = data();
    std::uint32_t const count = geometry.vertexCount();
    std::vector<V3> positions, normals;
    if (!ReadVectors(geometry.find(VertexProperty::POSITION), geometry.vertexOffset(), count, positions))
        return;
    bool const with_normals =
        ReadVectors(geometry.find(VertexProperty::NORMAL), geometry.vertexOffset(), count, normals);
    TableColumn& texture = VectorColumn(geometry, VertexProperty::TEXTURE, 2);
    V3 const o{origin[0], origin[1], origin[2]};
    for (std::uint32_t v = 0; v < count; ++v)
    {
        V3 const p = (positions[v] - o) * (1.0 / scale);
        double u = p.x, w = p.y;
        if (with_normals)
        {
            double const ax = std::fabs(normals[v].x), ay = std::fabs(normals[v].y), az = std::fabs(normals[v].z);
            // The strict comparisons settle ties: one between x and y goes to (x, z), one that
            // involves z to (x, y). Zero normals also use (x, y), as do geometries without
            // normals.
            if (ax > ay && ax > az)
            {
                u = p.y;
                w = p.z;
            }
            else if (ay > az)
            {
                u = p.x;
                w = p.z;
            }
        }
        texture.set(geometry.vertexOffset() + v, 0u, u);
        texture.set(geometry.vertexOffset() + v, 1u, w);
    }
}

// Needs positions, normals and texture coordinates; if one of them cannot be read, nothing is
// written. Tangents and bitangents are both computed in any case, and the flags only decide which
// are stored.
void Geometry::calculateTangentSpace(bool tangents, bool bitangents) const
{
    if (!isValid() || getGeometryType() != TriangleGeometry || (!tangents && !bitangents))
        return;
    GeometryData& geometry = data();
    std::uint32_t const count = geometry.vertexCount();
    std::vector<V3> positions, normals, uv;
    if (!ReadVectors(geometry.find(VertexProperty::POSITION), geometry.vertexOffset(), count, positions) ||
        !ReadVectors(geometry.find(VertexProperty::NORMAL), geometry.vertexOffset(), count, normals) ||
        !ReadVectors(geometry.find(VertexProperty::TEXTURE), geometry.vertexOffset(), count, uv))
        return;
    Buffer<std::uint32_t> const indices = TriangleIndices(geometry);
    std::vector<V3> tangent(count), bitangent(count);
    for (std::uint32_t t = 0; t + 2 < indices.size(); t += 3)
    {
        std::uint32_t const a = indices[t], b = indices[t + 1], c = indices[t + 2];
        V3 const e1 = positions[b] - positions[a], e2 = positions[c] - positions[a];
        double const du1 = uv[b].x - uv[a].x, dv1 = uv[b].y - uv[a].y;
        double const du2 = uv[c].x - uv[a].x, dv2 = uv[c].y - uv[a].y;
        // Twice the signed area of the triangle in texture space. At 0 the coordinates collapse to
        // a line or a point and give no direction, so the triangle adds nothing and the division
        // is avoided.
        double const determinant = du1 * dv2 - du2 * dv1;
        if (determinant == 0 || !std::isfinite(determinant))
            continue;
        double const r = 1.0 / determinant;
        // The change of position per unit of u, and below it per unit of v. With e1 = (2,0,0), e2
        // = (0,2,0) and texture steps (1,0) and (0,1), the determinant is 1, ft is (2,0,0) and fb
        // is (0,2,0).
        V3 const ft = (e1 * dv2 - e2 * dv1) * r;
        V3 const fb = (e2 * du1 - e1 * du2) * r;
        for (std::uint32_t const v : {a, b, c})
        {
            tangent[v] = tangent[v] + ft;
            bitangent[v] = bitangent[v] + fb;
        }
    }
    std::vector<V3> out_tangent(count), out_bitangent(count);
    for (std::uint32_t v = 0; v < count; ++v)
    {
        V3 const n = UnitVector(normals[v]);
        // Taking away the part along the normal leaves a tangent at right angles to it.
        V3 t = UnitVector(tangent[v] - n * Dot(n, tangent[v]));
        // Without a usable tangent, a perpendicular is built from the x axis, or from the y axis
        // where the normal lies close to x, since the cross product of nearly parallel vectors is
        // close to zero.
        if (Dot(t, t) == 0)
            t = UnitVector(std::fabs(n.x) < 0.9 ? Cross(n, V3{1, 0, 0}) : Cross(n, V3{0, 1, 0}));
        V3 const along = Cross(n, t);
        // The summed bitangent supplies only the sign, -1 where the texture is mirrored; the
        // direction comes from the cross product, which keeps the frame at right angles.
        double const handedness = Dot(along, bitangent[v]) < 0 ? -1.0 : 1.0;
        out_tangent[v] = t;
        out_bitangent[v] = along * handedness;
    }
    if (tangents)
        WriteVectors(VectorColumn(geometry, VertexProperty::TANGENT, 3), geometry.vertexOffset(), out_tangent);
    if (bitangents)
        WriteVectors(VectorColumn(geometry, VertexProperty::BITANGENT, 3), geometry.vertexOffset(), out_bitangent);
}
} // namespace KALTO
