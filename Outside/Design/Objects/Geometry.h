#pragma once
#include "Base/Math/Angle.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"
#include "Outside/Design/Geometry/GeometryData.h"
#include "Outside/Design/Objects/DesignObject.h"
#include "Outside/Design/Types/GeometryType.h"
#include "Outside/Design/Types/NormalMode.h"
#include "Outside/Design/Types/PrimitiveMode.h"
#include "Outside/Design/Types/WindingMode.h"

namespace KALTO
{
class Model;
class ProgressInfo;

/// A handle of the geometry of one model.
class Geometry : public DesignObject
{
  public:
    Geometry() noexcept = default;
    /// Empty unless the object is a geometry.
    Geometry(DesignObject const& object);

    /// The stored kind of primitives; a stored 7 or more reads back as stored.
    [[nodiscard]] GeometryType getGeometryType() const;
    void setGeometryType(GeometryType type) const;
    void updateModifiedTime(Time const& time) const { updateDesignModifiedTime(time); }
    /// The model the geometry belongs to.
    [[nodiscard]] Model getParent() const;
    /// Every model showing the geometry: its own model.
    [[nodiscard]] Buffer<Model, std::uint32_t, ObjectAllocator<0, std::uint32_t>> getParents() const;

    /// How lines are drawn thick.
    enum ThicknessMode : std::uint32_t
    {
        no_thickness = 0,
        polyline_thickness = 1,
        tube_thickness = 4
    };
    static constexpr unsigned thickness_mode_cell = 211;
    static constexpr unsigned thickness_cell = 212;
    [[nodiscard]] ThicknessMode thicknessMode() const;
    void setThicknessMode(ThicknessMode mode) const;
    /// The line width or tube radius; 0 when unset.
    [[nodiscard]] double thickness() const;
    void setThickness(double thickness) const;
    /// 1 when the transform mirrors (the determinant of its 3 × 3 part is negative), else 0; 0 for a
    /// transform with NaN entries. The mode is the primitive mode drawn.
    [[nodiscard]] static std::uint8_t parity(Matrix<double, 4, 4> const& matrix, PrimitiveMode mode);
    /// Takes a copy of the source's vertex and index columns (and, with cells, its cells but the id and its
    /// metadata).
    void copyFrom(Geometry const& source, bool cells) const;

    /// The cell of the geometry type.
    static constexpr unsigned geometry_type_cell = PropertyCells::geometry_type_cell;

    // --- Geometry data and mesh operations (Geometry/GeometryOperations.cpp, Geometry/MeshOperations.cpp) ---
    /// The cell of the stored winding mode.
    static constexpr unsigned winding_cell = 204;

    /// The geometry's vertex and index columns; only for a valid handle.
    [[nodiscard]] GeometryData& data() const;
    TableColumn& createVertexProperty(VertexProperty property, TypeInfo const& type) const;
    TableColumn& createVertexProperty(String const& name, TypeInfo const& type) const;
    [[nodiscard]] bool hasVertexProperty(VertexProperty property) const;
    [[nodiscard]] bool hasVertexProperty(String const& name) const;
    /// The column; throws the "Geometry Error" exception when there is none.
    [[nodiscard]] TableColumn& column(VertexProperty property) const;
    [[nodiscard]] TableColumn& column(String const& name) const;
    [[nodiscard]] std::uint32_t vertexCount() const;
    void setVertexSize(std::uint32_t count) const;
    [[nodiscard]] bool hasIndexColumn() const;
    /// The triangle index column (`std::uint32_t`, one row per index), made on first use.
    [[nodiscard]] TableColumn& indexColumn() const;
    /// Gives vertices without an index column the plain one (0, 1, 2, ...).
    void setupIndexFanColumn() const;
    /// Marks the geometry deleted.
    void deleteGeometry() const;
    /// The bounds of the positions (cached until invalidated); the NaN box without positions.
    [[nodiscard]] Bounds<3, double> getBounds() const;
    /// Drops the cached bounds of the geometry and of its model and the model's ancestors.
    void invalidateBounds() const;

    /// The mesh operations work on triangle geometries (type 2) and leave others as they are; an index beyond
    /// the vertex count throws the "Geometry Error" exception and changes nothing.
    /// Merges vertices equal in every vertex property (positions within the tolerance; 0: exactly equal),
    /// rewrites the indices and drops unused vertices; remap, when given, gets each old vertex's new index
    /// (all bits set for a dropped one).
    void removeDuplicateVertices(double tolerance, Buffer<std::uint32_t>* remap, ProgressInfo& progress) const;
    /// Stores the mode; 1 clockwise and 2 counter-clockwise, seen from the side the vertex normals point to,
    /// reverse the triangles that disagree (without normals only the stored mode changes).
    void setWindingMode(WindingMode mode) const;
    [[nodiscard]] WindingMode windingMode() const;
    /// 3 flat, 1 smooth within the angle, 0 removes the normals; corners ending with different normals
    /// become separate vertices.
    void setNormalMode(NormalMode mode, Angle<double> angle, ProgressInfo& progress) const;
    /// Box projection onto the axis plane each vertex normal faces most (XY without normals):
    /// (position - origin) / scale.
    void calculateSmoothTextures(Vector<3, double> origin, double scale) const;
    /// Per-vertex tangents and bitangents from positions, normals and texture coordinates.
    void calculateTangentSpace(bool tangents, bool bitangents) const;

    // --- Shape edits (Geometry/MeshShaping.cpp) ------------------------------------------------------
    /// The cell telling whether holes are filled (bool).
    static constexpr unsigned closed_solid_cell = 213;
    /// The vertex column keeping the positions from before smoothing, and the one marking fill centres.
    static constexpr char const* unsmoothed_column = "unsmoothed_position";
    static constexpr char const* fill_column = "closed_solid_fill";

    void removeVertexProperty(String const& name) const;
    /// The indices, each checked against the vertex count ("Geometry Error" otherwise); without an index
    /// column the plain sequence.
    [[nodiscard]] Buffer<std::uint32_t> checkedIndices() const;
    void setIndices(Buffer<std::uint32_t> const& indices) const;
    /// Rebuilds every vertex column so that new vertex i is old vertex source[i].
    void gatherVertices(Buffer<std::uint32_t> const& source) const;

    /// Triangle geometries: reverses every triangle and negates the normals.
    void flipNormals() const;
    /// Triangle geometries: moves each vertex towards the average of its neighbours (edge weight 1, or the
    /// cotangent weights), by the first weight then the second in every iteration. Vertices sharing a
    /// position move together. The positions from before the first smoothing are kept in a vertex column, and
    /// every smoothing starts from them, so removeSmoothing gets them back exactly. Non-finite weights throw
    /// "Geometry Error".
    void smoothPositions(bool cotangent, std::uint32_t iterations, double first_weight, double second_weight) const;
    [[nodiscard]] bool isSmoothed() const;
    /// Puts the kept positions back and forgets them; false when the geometry is not smoothed.
    bool removeSmoothing() const;
    /// On: each hole's rim loop gets a triangle fan from a new vertex at the loop's centroid (marked in a vertex
    /// column); off: the marked vertices and their triangles go. Only the fill is touched either way.
    void makeClosedSolid(bool on) const;
    /// Whether the fill is on.
    [[nodiscard]] bool isClosedSolid() const;
    /// The polylines where the triangles (through `world`) cross the planes of `frame`'s axis (0 to 2) at
    /// every multiple of spacing, in world terms. A spacing that is not positive and finite throws
    /// "Geometry Error".
    [[nodiscard]] std::vector<std::vector<Vector<3, double>>> slice(Matrix<double, 4, 4> const& world,
                                                                    Matrix<double, 4, 4> const& frame, unsigned axis,
                                                                    double spacing) const;
    /// Positions from three columns: distance × (cos p cos r, cos p sin r, sin p), the angles in the system's
    /// angle units. A missing column throws "Geometry Error".
    void convertPolarToCartesian(String const& roll, String const& pitch, String const& distance) const;
};
KALTO_RELOCATABLE(Geometry);
} // namespace KALTO
