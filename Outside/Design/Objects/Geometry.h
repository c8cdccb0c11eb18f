#pragma once
#include "Base/Math/Angle.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"
#include "Outside/Design/Geometry/GeometryData.h"
#include "Outside/Design/Objects/DesignObject.h"
#include "Outside/Design/Types/GeometryType.h"
#include "Outside/Design/Types/NormalMode.h"
#include "Outside/Design/Types/PrimitiveMode.h"
#include "Outside/Design/Types/PrimitiveProperty.h"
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
    /// The cell of the volume flag (bool, off by default): the enclosed volume of the surface is offered
    /// to the user.
    static constexpr unsigned volume_flag_cell = 214;

    // --- Geometry data and mesh operations (Geometry/GeometryOperations.cpp, Geometry/MeshOperations.cpp) ---
    /// The cell of the stored winding mode.
    static constexpr unsigned winding_cell = 204;

    /// The geometry's view of its tree's vertex table (its rows joined to that table first); only for a
    /// valid handle.
    [[nodiscard]] GeometryData& data() const { return data(false); }
    /// With join_tree also a geometry read from a file, which otherwise keeps its rows where they were read
    /// until the tree's table is asked for.
    [[nodiscard]] GeometryData& data(bool join_tree) const;
    TableColumn& createVertexProperty(VertexProperty property, TypeInfo const& type) const;
    TableColumn& createVertexProperty(String const& name, TypeInfo const& type) const;
    [[nodiscard]] bool hasVertexProperty(VertexProperty property) const;
    [[nodiscard]] bool hasVertexProperty(String const& name) const;
    /// The tree's column (this geometry's rows from vertexOffset()); throws the "Geometry Error" exception
    /// when the geometry has none.
    [[nodiscard]] TableColumn& column(VertexProperty property) const;
    [[nodiscard]] TableColumn& column(String const& name) const;
    /// The first row of the geometry's vertices in the tree's columns.
    [[nodiscard]] std::uint32_t vertexOffset() const;
    [[nodiscard]] std::uint32_t vertexCount() const;
    /// New vertices have NaN positions and zero elsewhere (status 0).
    void setVertexSize(std::uint32_t count) const;
    /// Adds one vertex at the end; answers its vertex index (its row is vertexOffset() plus it).
    std::uint32_t addVertex() const;
    /// Inserts count vertices before vertex start; entries naming later vertices follow them.
    void addVertices(std::uint32_t start, std::uint32_t count) const;
    /// count vertices and the vertex properties by slot: position, normal, colour, texture, tangent,
    /// bitangent, status. Mode 0 none, 4 two floats, 5 three floats, 7 three doubles; colour and status take
    /// any other mode as present (`RGBColor`, one byte). Another mode throws the "Geometry Error" exception
    /// and changes nothing.
    void setupVertexTable(std::uint32_t count, unsigned position, unsigned normal, unsigned color, unsigned texture,
                          unsigned tangent, unsigned bitangent, unsigned status) const;
    /// True when the geometry holds primitives of that property.
    [[nodiscard]] bool hasProperty(PrimitiveProperty p) const;

    // Index entries: one block per geometry in the tree's index column, values including vertexOffset().
    [[nodiscard]] bool hasIndexColumn() const;
    [[nodiscard]] std::uint32_t indexOffset() const;
    [[nodiscard]] std::uint32_t indexOffset(PrimitiveProperty p) const;
    [[nodiscard]] std::uint32_t primitiveIndexCount(PrimitiveProperty p) const;
    [[nodiscard]] std::uint32_t primitiveCount(PrimitiveProperty p) const;
    /// The row of p's first entry, as the geometry's storage holds it now.
    [[nodiscard]] std::uint32_t optimizedPrimitiveDef(PrimitiveProperty p) const;
    /// The tree's index column and fan column (made on first use).
    [[nodiscard]] TableColumn& primitiveColumn() const;
    [[nodiscard]] TableColumn& primitiveFanColumn() const;
    [[nodiscard]] std::uint32_t indexFanOffset() const;
    [[nodiscard]] PrimitiveMode mode(PrimitiveProperty p) const;
    void setPrimitiveMode(PrimitiveProperty p, PrimitiveMode mode) const;
    /// p's primitives from index row start (absolute) on, count of them; the storage grows to hold them.
    void setPrimitiveRange(PrimitiveProperty p, std::uint32_t start, std::uint32_t count) const;
    /// Adds n primitives to p (entries all bits set until written); answers the row of the first new entry.
    std::uint32_t addPrimitives(PrimitiveProperty p, std::uint32_t n) const;
    /// p's entries as vertex indices of the geometry (0xFFFFFFFF kept).
    [[nodiscard]] Buffer<std::uint32_t> primitiveIndices(PrimitiveProperty p) const;
    /// Replaces every primitive by these entries (vertex indices of the geometry) as p in that mode.
    void setPrimitiveIndices(PrimitiveProperty p, PrimitiveMode mode, Buffer<std::uint32_t> const& indices) const;
    /// p's segments as pairs of vertex indices: mode 2 as stored, modes 3 and 7 from consecutive entries of a
    /// strip (0xFFFFFFFF breaks a restart strip); other modes none.
    [[nodiscard]] Buffer<std::uint32_t> lineIndices(PrimitiveProperty p) const;
    /// Gives vertices without index entries the plain sequence (0, 1, 2, ...) in the mode the type implies.
    void setupIndexFanColumn() const;

    // --- Filling outlines (Geometry/GeometryTriangulation.cpp) ---------------------------------------------
    /// Rebuilds p's primitives as triangles (mode 4) from outlines: the given one (vertex indices of the
    /// geometry, 0xFFFFFFFF between rings), else the rings primitive 0 holds (its entries in a strip mode or
    /// no mode), else the vertices in order as one ring. Convex polygons, triangle and other geometries fan
    /// each ring from its first vertex (two triangles per quad of ShapeConstructors); concave polygons
    /// (type 4) clip ears from the positions through the matrix, rings turning against the largest being
    /// holes (see PolygonTriangulator). A triangle geometry whose primitive 0 holds triangles (or entries
    /// without a mode) gets a copy of them, and without outlines its vertices in threes. Points and linework
    /// get none (p is left as it is). An index at or past vertexCount() throws the "Geometry Error" exception
    /// and changes nothing. The log, when given, is told the progress.
    void autoCalculateIndices(PrimitiveProperty p, Buffer<std::uint32_t> const* outline, ProgressInfo* log,
                              Matrix<double, 4, 4> const& matrix) const;

    /// Record the geometry's rows as changed (one change per column) so that copies of the columns follow.
    void updateVertexColumn(VertexProperty p, std::uint32_t first, std::uint32_t count) const;
    void updateVertexColumns(bool positions, bool others) const;
    void updateSolidVertexColumns(bool positions, bool others) const;
    void updatePrimitiveColumns(bool fan) const;

    /// The solid block: vertices (from solidVertexOffset(), 0xFFFFFFFF while unset) a sweep rewrites.
    [[nodiscard]] std::uint32_t solidVertexOffset() const;
    [[nodiscard]] std::uint32_t solidVertexReservedCount() const;
    [[nodiscard]] std::uint32_t solidVertexCount() const;
    void setSolidVertexOffsetValue(std::uint32_t value) const;
    void setSolidVertexReservedValue(std::uint32_t value) const;
    void setSolidVertexCountValue(std::uint32_t value) const;

    // Cells of the geometry's own settings.
    static constexpr unsigned capture_cell = 183;
    static constexpr unsigned enabled_cell = 292;
    static constexpr unsigned normal_mode_value_cell = 293;
    static constexpr unsigned up_vector_cell = 294; // three cells: x, y, z
    static constexpr unsigned closed_loop_cell = 297;
    static constexpr unsigned path_cell = 298;
    /// True unless switched off.
    [[nodiscard]] bool isEnabled() const;
    void setEnabled(bool enabled) const;
    /// The stored normal mode value (0 while unset).
    [[nodiscard]] std::uint32_t normalModeValue() const;
    void setNormalModeValue(std::uint32_t value) const;
    /// The up vector of a sweep along the lines; NaN components while unset.
    [[nodiscard]] Vector<3, double> upVector() const;
    void setUpVector(Vector<3, double> const& up) const;
    [[nodiscard]] bool isClosedLoop() const;
    void setClosedLoop(bool closed) const;
    [[nodiscard]] bool isPath() const;
    void setPath(bool path) const;
    /// The `std::uint32_t` cell 183 (0 while unset).
    [[nodiscard]] std::uint32_t captureValue() const;
    void setCaptureValue(std::uint32_t value) const;

    /// Cells of the primitive ranges and the solid block, written with a body (see GeometryData::rangeCells).
    static constexpr unsigned range_cell = 280;
    /// Marks the geometry deleted.
    void deleteGeometry() const;
    /// The bounds of the positions (cached until invalidated); the NaN box without positions.
    [[nodiscard]] Bounds<3, double> getBounds() const;
    /// Drops the cached bounds of the geometry, of the models that show it (getParents) and of their
    /// ancestors.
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
    /// The faces of a mesh: its solid triangles when it has them, else checkedIndices(). A mesh read with a
    /// triangle outline keeps each face in both lists; the faces are counted once from here.
    [[nodiscard]] Buffer<std::uint32_t> triangleIndices() const;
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
