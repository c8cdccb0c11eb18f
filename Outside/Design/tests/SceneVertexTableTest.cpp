/*
 * Exercises the vertex and index table shared by the geometries of a scene tree: each geometry
 * holds a range of rows in common columns, and its stored indices carry its vertex offset. The
 * tests build geometries, write vertices and primitives, then compare local indices (from
 * primitiveIndices) with stored ones read straight from the column. Growth, removal of another
 * geometry and joining a table all change offsets, so the Vt helpers ask for them on every call.
 * Geometries read from a body keep rows of their own until the scene is asked for a column, so the
 * order of checks matters there. Other tests cover models that show a geometry held by another
 * model, world bounds and single geometry cells.
 */
#include "Base/Errors/Exception.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Files/File.h"
#include "Base/Text/TranslatedString.h"
#include "Base/tests/FileTestSupport.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Geometry/GeometryData.h"
#include "Outside/Design/Iteration/BasicModelIterator.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/tests/DesignBodySupport.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

using namespace KALTO;

namespace
{
// Stands in three places for "nothing here": an index entry not yet written, the break between two
// strips in a restart mode, and the solid vertex offset of a geometry without a solid block.
constexpr std::uint32_t VtNoIndex = 0xFFFFFFFFu;

/// A copy of a column kept level by replaying its changes, as a graphics buffer follows it.
struct VtLevelCopy
{
    // Takes over the label and type but no rows, so the first follow has to bring the whole
    // content across and later ones the changes since.
    explicit VtLevelCopy(TableColumn const& source) : copy(source.label(), source.type()) {}
    /// Brings the copy level and tells whether it equals the source byte for byte.
    ::testing::AssertionResult follow(TableColumn const& source)
    {
        copy.updateFrom(source);
        // Compared first because the byte comparison below reads the same length from both columns
        // and would run past the shorter one.
        if (copy.size() != source.size())
            return ::testing::AssertionFailure() << copy.size() << " rows against " << source.size();
        // Widened before the multiplication, so that rows times row size is computed as a
        // std::size_t.
        std::size_t const bytes = std::size_t(source.size()) * source.type().size;
        // An empty column skips memcmp, whose pointers must be valid even for length 0. Comparing
        // bytes also lets the NaN positions of new vertices match, which a comparison of doubles
        // would reject.
        if (bytes > 0 && std::memcmp(copy.rawData(), source.rawData(), bytes) != 0)
            return ::testing::AssertionFailure() << "the rows differ";
        return ::testing::AssertionSuccess();
    }
    TableColumn copy;
};

// Takes a local vertex number and adds the geometry's current offset, so vertex 1 of a geometry at
// offset 3 is row 4. The offset is read inside the function, after the arguments are evaluated;
// that is why addVertex can be passed as the vertex even when it moves the rows. Cached bounds are
// left alone: a test that has already measured them calls invalidateBounds itself.
void VtSetPosition(Geometry const& geometry, std::uint32_t vertex, double x, double y, double z)
{
    TableColumn& column = geometry.column(VertexProperty::POSITION);
    std::uint32_t const row = geometry.vertexOffset() + vertex;
    column.set(row, 0u, x);
    column.set(row, 1u, y);
    column.set(row, 2u, z);
}

/// The scene written as a body and read back (every block read in).
Buffer<DesignObjectBase::Pointer> VtReadBack(Scene const& scene)
{
    // Declared before the file, so it is destroyed after it and the folder outlives the open file.
    Testing::ScratchFolder folder;
    Buffer<DesignObjectBase::Pointer> roots;
    roots.add(scene.record());
    std::string const bytes = Testing::WriteBodies(folder / "scratch.bin", roots, CompressionMode::NO_COMPRESSION);
    std::string const path = folder / "body.bin";
    // The stream is a temporary: it flushes and closes at the end of this statement, before the
    // file is opened for reading below. Binary mode keeps line-end translation from altering the
    // bytes.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    BinaryFile file{File(path.c_str())};
    file.cachedOpen(true);
    return Testing::ReadBodies(file);
}

// Reads component 0 alone, which is enough to recognise a vertex because the tests give theirs
// distinct x values. The result is NaN for a vertex that was added but never set.
double VtPositionX(Geometry const& geometry, std::uint32_t vertex)
{
    double x = 0.0;
    geometry.column(VertexProperty::POSITION).get(geometry.vertexOffset() + vertex, 0u, x);
    return x;
}

/// The index entries of p as stored (with the vertex offset).
std::vector<std::uint32_t> VtStored(Geometry const& geometry, PrimitiveProperty p)
{
    std::vector<std::uint32_t> list;
    TableColumn const& column = geometry.primitiveColumn();
    // indexOffset(p) is the row of the shared index column where the entries of p begin. For a
    // geometry at vertex offset 3 this yields 3, 4, 5 where primitiveIndices would yield 0, 1, 2.
    for (std::uint32_t i = 0; i < geometry.primitiveIndexCount(p); ++i)
    {
        std::uint32_t value = 0;
        column.get(geometry.indexOffset(p) + i, value);
        list.push_back(value);
    }
    return list;
}

/// Adds a triangle of local vertex indices to the solid primitives.
void VtAddTriangle(Geometry const& geometry, std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    // The mode must already be TRIANGLES, so that one primitive makes room for three entries; in a
    // strip mode it would make room for one and the writes below would run on. The returned row is
    // that of the first new entry, not of the block's start.
    std::uint32_t const row = geometry.addPrimitives(PrimitiveProperty::SOLID, 1);
    TableColumn& column = geometry.primitiveColumn();
    column.set(row, geometry.vertexOffset() + a);
    column.set(row + 1, geometry.vertexOffset() + b);
    column.set(row + 2, geometry.vertexOffset() + c);
}
} // namespace

// The first argument of setupVertexTable is the vertex count, the other seven are modes whose
// meaning depends on the slot: 1 gives a four-byte row for the colour but a one-byte row for the
// status.
TEST(SceneVertexTable, SlotsTakeTheirModesInTheirOrder)
{
    Scene const scene(TranslatedString("slots"));
    Geometry const geometry = scene.createChild().createChildGeometry();
    // position, normal, colour, texture, tangent, bitangent, status
    geometry.setupVertexTable(2, 7, 5, 1, 4, 5, 5, 1);
    // size is that of a whole row in bytes: a position of 24 bytes with 3 components has 8 bytes
    // for each, a normal of 12 has 4.
    struct Expected
    {
        VertexProperty property;
        std::uint32_t size, components;
    };
    for (Expected const& e : {Expected{VertexProperty::POSITION, 24, 3}, Expected{VertexProperty::NORMAL, 12, 3},
                              Expected{VertexProperty::COLOR, 4, 4}, Expected{VertexProperty::TEXTURE, 8, 2},
                              Expected{VertexProperty::TANGENT, 12, 3}, Expected{VertexProperty::BITANGENT, 12, 3},
                              Expected{VertexProperty::STATUS, 1, 1}})
    {
        SCOPED_TRACE(static_cast<int>(e.property));
        ASSERT_TRUE(scene.hasVertexColumn(e.property));
        TypeInfo const& type = scene.vertexColumn(e.property).type();
        EXPECT_EQ(type.size, e.size);
        // A component count of 0 is taken as a plain single value and counted as 1.
        EXPECT_EQ(type.componentCount == 0 ? 1u : type.componentCount, e.components);
        // Addresses are compared, not contents: geometry and scene must hand out the very same
        // column object.
        EXPECT_EQ(&geometry.column(e.property), &scene.vertexColumn(e.property));
    }
    EXPECT_TRUE(scene.vertexColumn(VertexProperty::COLOR).type() == ColumnTypes::Color);
    // New vertices: NaN positions, status 0.
    std::uint32_t const added = geometry.addVertex();
    // addVertex returns the local number; two vertices were there from the setup, so the new one
    // is 2.
    EXPECT_EQ(added, 2u);
    EXPECT_TRUE(std::isnan(VtPositionX(geometry, added)));
    // Starts at a value other than the expected 0, so the check passes only if get really wrote to
    // it.
    std::uint8_t status = 9;
    scene.vertexColumn(VertexProperty::STATUS).get(geometry.vertexOffset() + added, status);
    EXPECT_EQ(status, 0u);

    // Mode 0 leaves a slot out; an unknown mode throws and changes nothing.
    Geometry const plain = scene.createChild().createChildGeometry();
    plain.setupVertexTable(0, 5, 0, 0, 0, 0, 0, 0);
    // The scene already has a normal column from the first geometry, yet this one must not report
    // it: which columns a geometry uses is kept per geometry.
    EXPECT_TRUE(plain.hasVertexProperty(VertexProperty::POSITION));
    EXPECT_FALSE(plain.hasVertexProperty(VertexProperty::NORMAL));
    EXPECT_THROW(plain.setupVertexTable(4, 5, 3, 0, 0, 0, 0, 0), Exception);
    // The rejected call asked for 4 vertices, so a count still at 0 shows that the mode was
    // refused before any rows were added.
    EXPECT_EQ(plain.vertexCount(), 0u);
    EXPECT_FALSE(plain.hasVertexProperty(VertexProperty::NORMAL));

    EXPECT_FALSE(scene.hasVertexColumn(String("readings")));
    // Asking whether a column exists answers false, while fetching a missing one throws; the index
    // column behaves alike below.
    EXPECT_THROW((void)scene.vertexColumn(String("readings")), Exception);
    EXPECT_FALSE(Scene(TranslatedString("empty")).hasIndexColumn());
    EXPECT_THROW((void)Scene(TranslatedString("empty")).indexColumn(), Exception);
}

// The row numbers in this test follow from the order of growth: first takes rows 0 to 2, second
// rows 3 to 6, and the fourth vertex of first then finds no room behind its own rows. The x
// values, from 1 for first and from 10 for second, show whether each geometry still reads its own
// rows.
TEST(SceneVertexTable, TwoGeometriesShareTheColumnsAndCopiesFollowByReplay)
{
    Scene const scene(TranslatedString("two"));
    Geometry const first = scene.createChild().createChildGeometry();
    Geometry const second = scene.createChild().createChildGeometry();
    first.setupVertexTable(0, 7, 0, 0, 0, 0, 0, 0);
    second.setupVertexTable(0, 7, 0, 0, 0, 0, 0, 0);
    first.setPrimitiveMode(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES);
    second.setPrimitiveMode(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES);
    for (std::uint32_t v = 0; v < 3; ++v)
        VtSetPosition(first, first.addVertex(), 1.0 + v, 0.0, 0.0);
    VtAddTriangle(first, 0, 1, 2);
    for (std::uint32_t v = 0; v < 4; ++v)
        VtSetPosition(second, second.addVertex(), 10.0 + v, 0.0, 0.0);
    VtAddTriangle(second, 0, 1, 2);
    // With the call before, this splits the four vertices into 0, 1, 2 and 0, 2, 3; at vertex
    // offset 3 they are stored as 3, 4, 5, 3, 5, 6.
    VtAddTriangle(second, 0, 2, 3);

    TableColumn const& positions = scene.vertexColumn(VertexProperty::POSITION);
    TableColumn const& indices = scene.indexColumn();
    // Made once and kept for the whole test, so the later calls of follow have to replay growth,
    // moves and single edits on top of rows already copied.
    VtLevelCopy position_copy(positions), index_copy(indices);
    EXPECT_TRUE(position_copy.follow(positions));
    EXPECT_TRUE(index_copy.follow(indices));

    // Ranges apart, indices with the offsets.
    EXPECT_EQ(first.vertexOffset(), 0u);
    EXPECT_EQ(second.vertexOffset(), 3u);
    EXPECT_EQ(VtStored(first, PrimitiveProperty::SOLID), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(VtStored(second, PrimitiveProperty::SOLID), (std::vector<std::uint32_t>{3, 4, 5, 3, 5, 6}));
    // A lower limit, not an exact row: the test leaves open whether there is a gap between the two
    // index blocks.
    EXPECT_GE(second.indexOffset(), first.indexOffset() + 3);

    // The first grows past its rows: only its rows move (to the end), its indices follow.
    std::uint32_t const second_offset = second.vertexOffset();
    std::uint32_t const second_index = second.indexOffset();
    VtSetPosition(first, first.addVertex(), 4.0, 0.0, 0.0);
    EXPECT_TRUE(position_copy.follow(positions));
    EXPECT_TRUE(index_copy.follow(indices));
    // Seven rows were in use (3 + 4), so the moved block starts at row 7 and the stored triangle
    // 0, 1, 2 becomes 7, 8, 9.
    EXPECT_EQ(first.vertexOffset(), 7u);
    EXPECT_EQ(second.vertexOffset(), second_offset);
    EXPECT_EQ(second.indexOffset(), second_index);
    for (std::uint32_t v = 0; v < 4; ++v)
    {
        EXPECT_EQ(VtPositionX(first, v), 1.0 + v);
        EXPECT_EQ(VtPositionX(second, v), 10.0 + v);
    }
    EXPECT_EQ(VtStored(first, PrimitiveProperty::SOLID), (std::vector<std::uint32_t>{7, 8, 9}));
    EXPECT_EQ(VtStored(second, PrimitiveProperty::SOLID), (std::vector<std::uint32_t>{3, 4, 5, 3, 5, 6}));

    // More triangles for the first: its block cannot grow in place, so it moves past the second's.
    VtAddTriangle(first, 0, 2, 3);
    EXPECT_TRUE(index_copy.follow(indices));
    // The second triangle 0, 2, 3 is stored as 7, 9, 10, and the earlier entries keep their values
    // although the block itself has moved.
    EXPECT_EQ(VtStored(first, PrimitiveProperty::SOLID), (std::vector<std::uint32_t>{7, 8, 9, 7, 9, 10}));
    EXPECT_EQ(second.indexOffset(), second_index);
    EXPECT_GT(first.indexOffset(), second_index);

    // Single edits replay as changed rows.
    VtSetPosition(second, 1, -1.0, -2.0, -3.0);
    second.updateVertexColumn(VertexProperty::POSITION, 1, 1);
    EXPECT_TRUE(position_copy.follow(positions));
    // No index was changed here, so the copy must come out equal after an update that brings
    // nothing new.
    first.updatePrimitiveColumns(true);
    EXPECT_TRUE(index_copy.follow(indices));
}

// How many entries a primitive takes depends on the mode. lineIndices turns the line modes into
// plain pairs, whatever form the entries are stored in.
TEST(SceneVertexTable, IndexCountsFollowTheModeAndLinesComeInPairs)
{
    Scene const scene(TranslatedString("modes"));
    struct Case
    {
        PrimitiveMode mode;
        // Points take one entry each, lines two (4 × 2 = 8) and triangles three (4 × 3 = 12). In
        // the strip and fan modes a primitive is counted as a single entry, hence 4.
        std::uint32_t entries_for_four;
    };
    for (Case const& c : {Case{PrimitiveMode::POINTS, 4}, Case{PrimitiveMode::LINES, 8},
                          Case{PrimitiveMode::LINE_STRIP, 4}, Case{PrimitiveMode::TRIANGLES, 12},
                          Case{PrimitiveMode::TRIANGLE_STRIP, 4}, Case{PrimitiveMode::TRIANGLE_FAN, 4},
                          Case{PrimitiveMode::LINE_STRIP_RESTART, 4}, Case{PrimitiveMode::TRIANGLE_STRIP_RESTART, 4}})
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Geometry const geometry = scene.createChild().createChildGeometry();
        geometry.setupVertexTable(6, 5, 0, 0, 0, 0, 0, 0);
        geometry.setPrimitiveMode(PrimitiveProperty::LINES, c.mode);
        std::uint32_t const row = geometry.addPrimitives(PrimitiveProperty::LINES, 4);
        // The geometry has no earlier entries, so the first new row is also the start of its
        // block.
        EXPECT_EQ(row, geometry.indexOffset(PrimitiveProperty::LINES));
        EXPECT_EQ(geometry.primitiveCount(PrimitiveProperty::LINES), 4u);
        EXPECT_EQ(geometry.primitiveIndexCount(PrimitiveProperty::LINES), c.entries_for_four);
        EXPECT_TRUE(geometry.hasProperty(PrimitiveProperty::LINES));
        EXPECT_FALSE(geometry.hasProperty(PrimitiveProperty::SOLID));
        // New entries are unset until written.
        for (std::uint32_t const index : geometry.primitiveIndices(PrimitiveProperty::LINES))
            EXPECT_EQ(index, VtNoIndex);
    }

    Geometry const lines = scene.createChild().createChildGeometry();
    lines.setupVertexTable(5, 5, 0, 0, 0, 0, 0, 0);
    lines.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::LINE_STRIP_RESTART, {0, 1, 2, VtNoIndex, 3, 4});
    // The strip 0, 1, 2 gives the pairs 0-1 and 1-2. The marker ends it, so no pair joins 2 to 3,
    // and 3, 4 gives the last one.
    EXPECT_EQ(lines.lineIndices(PrimitiveProperty::LINES), (Buffer<std::uint32_t>{0, 1, 1, 2, 3, 4}));
    lines.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::LINE_STRIP, {0, 1, 2});
    EXPECT_EQ(lines.lineIndices(PrimitiveProperty::LINES), (Buffer<std::uint32_t>{0, 1, 1, 2}));
    lines.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::LINES, {0, 1, 3, 4});
    EXPECT_EQ(lines.lineIndices(PrimitiveProperty::LINES), (Buffer<std::uint32_t>{0, 1, 3, 4}));
    // A property that was never given a mode or entries yields an empty list and does not throw.
    EXPECT_TRUE(lines.lineIndices(PrimitiveProperty::SOLID).isEmpty());
    // The stored form of local index 0 is the vertex offset itself.
    EXPECT_EQ(VtStored(lines, PrimitiveProperty::LINES).front(), lines.vertexOffset());
}

// A geometry may hold a second run of vertices for its solid part behind those of its lines.
// solidVertexOffset is local to the geometry, whereas the start given to setPrimitiveRange is a
// row of the shared index column.
TEST(SceneVertexTable, SolidBlockAndRangesPlacedByStart)
{
    Scene const scene(TranslatedString("solid"));
    // Occupies rows ahead of the geometry under test, whose vertex offset is then not 0; a mix-up
    // of local and stored indices would otherwise go unnoticed.
    scene.createChild().createChildGeometry().setupVertexTable(2, 5, 0, 0, 0, 0, 0, 0);
    Geometry const line = scene.createChild().createChildGeometry();
    line.setupVertexTable(3, 7, 0, 0, 0, 0, 0, 0);
    line.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::LINE_STRIP, {0, 1, 2});
    EXPECT_EQ(line.solidVertexOffset(), VtNoIndex);

    // A sweep's road: the solid vertices after the line's, the triangles after the lines' entries.
    line.setSolidVertexOffsetValue(line.vertexCount());
    // The offset has to be set before this call, which reads it back as the place to insert: three
    // vertices go in at local 3, making six.
    line.addVertices(line.solidVertexOffset(), 3);
    line.setSolidVertexReservedValue(3);
    line.setSolidVertexCountValue(3);
    EXPECT_EQ(line.vertexCount(), 6u);
    line.setPrimitiveMode(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES);
    // The first row behind the three line entries. It is found from the line block's own offset
    // because that block need not begin at row 0.
    std::uint32_t const start =
        line.indexOffset(PrimitiveProperty::LINES) + line.primitiveIndexCount(PrimitiveProperty::LINES);
    line.setPrimitiveRange(PrimitiveProperty::SOLID, start, 1);
    std::uint32_t const s = line.optimizedPrimitiveDef(PrimitiveProperty::SOLID);
    // Entries written straight into the column need the vertex offset added by hand;
    // primitiveIndices takes it off again and returns 3, 4, 5.
    for (std::uint32_t k = 0; k < 3; ++k)
        line.primitiveColumn().set(s + k, line.vertexOffset() + line.solidVertexOffset() + k);
    EXPECT_EQ(line.primitiveIndices(PrimitiveProperty::SOLID), (Buffer<std::uint32_t>{3, 4, 5}));
    EXPECT_EQ(line.primitiveIndices(PrimitiveProperty::LINES), (Buffer<std::uint32_t>{0, 1, 2}));

    // Vertices inserted before others: entries naming the later ones follow them.
    line.addVertices(1, 2);
    // Two vertices went in at local 1, so 0 stays while 1 and 2 become 3 and 4; the solid entries
    // 3, 4, 5 all lie behind that place and rise to 5, 6, 7.
    EXPECT_EQ(line.primitiveIndices(PrimitiveProperty::LINES), (Buffer<std::uint32_t>{0, 3, 4}));
    EXPECT_EQ(line.primitiveIndices(PrimitiveProperty::SOLID), (Buffer<std::uint32_t>{5, 6, 7}));
}

// Covers two ways into another table: copying the content with copyFrom, and moving the record
// itself with updateTreeFrom.
TEST(SceneVertexTable, RowsFollowAGeometryIntoAnotherTree)
{
    // Made outside any scene: the geometry keeps a table of its own.
    Model const loose = Model::Create();
    Geometry const geometry = loose.createChildGeometry();
    geometry.setupVertexTable(3, 7, 0, 0, 0, 0, 0, 0);
    geometry.setPrimitiveIndices(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES, {0, 1, 2});
    for (std::uint32_t v = 0; v < 3; ++v)
        VtSetPosition(geometry, v, 5.0 + v, 1.0, 2.0);

    // A scene that already holds rows takes a copy into its own table.
    Scene const held(TranslatedString("held"));
    Geometry const existing = held.createChild().createChildGeometry();
    // These two rows push the copy to offset 2, so its triangle 0, 1, 2 has to be stored as 2, 3,
    // 4.
    existing.setupVertexTable(2, 7, 0, 0, 0, 0, 0, 0);
    Geometry const copy = held.createChild().createChildGeometry();
    copy.copyFrom(geometry, true);
    EXPECT_EQ(copy.vertexOffset(), 2u);
    EXPECT_EQ(&copy.column(VertexProperty::POSITION), &held.vertexColumn(VertexProperty::POSITION));
    EXPECT_EQ(VtPositionX(copy, 2), 7.0);
    EXPECT_EQ(VtStored(copy, PrimitiveProperty::SOLID), (std::vector<std::uint32_t>{2, 3, 4}));
    // The copy is its own: the source's rows stay.
    VtSetPosition(copy, 0, -5.0, 0.0, 0.0);
    // The write above went to vertex 0 of the copy; the source still reads the 5.0 it was given.
    EXPECT_EQ(VtPositionX(geometry, 0), 5.0);

    // A tree taking the records of another (a read scene updating the held one): the moved geometry's rows
    // join the held table on first use.
    Scene const incoming(TranslatedString("held"));
    // Both scenes now carry the same id, so the update below is one of a scene by another state of
    // itself.
    incoming.setProperty(DesignObjectBase::id_cell, held.uuid());
    Model const moved = incoming.createChild();
    Geometry const moved_geometry = moved.createChildGeometry();
    moved_geometry.setupVertexTable(2, 7, 0, 0, 0, 0, 0, 0);
    VtSetPosition(moved_geometry, 1, 42.0, 0.0, 0.0);
    moved_geometry.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::LINES, {1, 0});
    held.record()->updateTreeFrom(*incoming.record(), true);
    Geometry const arrived = Scene(held).getSceneGeometries().last();
    // The checks below make sense only for the geometry that came across, so the test stops here
    // if the last one is another.
    ASSERT_EQ(arrived.uuid(), moved_geometry.uuid());
    // Asking for the column is the first use that brings the arrived rows into the held table.
    EXPECT_EQ(&arrived.column(VertexProperty::POSITION), &held.vertexColumn(VertexProperty::POSITION));
    EXPECT_EQ(VtPositionX(arrived, 1), 42.0);
    EXPECT_EQ(arrived.primitiveIndices(PrimitiveProperty::LINES), (Buffer<std::uint32_t>{1, 0}));
    EXPECT_EQ(VtStored(arrived, PrimitiveProperty::LINES).front(), arrived.vertexOffset() + 1);
}

// Checks the columns handed over for writing first, then the geometries read back, before and
// after they join the scene's table. The line's entries run backwards (2, 1, 0), so a wrong order
// or a wrong offset would show.
TEST(SceneVertexTable, BodiesKeepOneBlockPerGeometryAndTheRanges)
{
    Testing::ScratchFolder folder;
    Scene const scene(TranslatedString("saved"));
    Geometry const points = scene.createChild().createChildGeometry();
    points.setupVertexTable(2, 7, 0, 0, 0, 0, 0, 0);
    VtSetPosition(points, 0, 1.0, 2.0, 3.0);
    Geometry const line = scene.createChild().createChildGeometry();
    line.setGeometryType(GeometryType::LINEWORK);
    line.setupVertexTable(3, 7, 0, 0, 0, 0, 0, 0);
    VtSetPosition(line, 2, 9.0, 0.0, 0.0);
    line.setPrimitiveMode(PrimitiveProperty::LINES, PrimitiveMode::LINE_STRIP);
    std::uint32_t const row = line.addPrimitives(PrimitiveProperty::LINES, 3);
    // Gives local 2, 1, 0 for k = 0, 1, 2, with the vertex offset added as the column requires.
    for (std::uint32_t k = 0; k < 3; ++k)
        line.primitiveColumn().set(row + k, line.vertexOffset() + 2 - k);
    line.setPrimitiveMode(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES);
    // The solid entries start right behind the three line entries, which places both ranges in one
    // block.
    line.setPrimitiveRange(
        PrimitiveProperty::SOLID,
        line.indexOffset(PrimitiveProperty::LINES) + line.primitiveIndexCount(PrimitiveProperty::LINES), 1);
    for (std::uint32_t k = 0; k < 3; ++k)
        line.primitiveColumn().set(line.optimizedPrimitiveDef(PrimitiveProperty::SOLID) + k, line.vertexOffset() + k);
    line.setSolidVertexOffsetValue(1);
    line.setSolidVertexCountValue(2);

    // Written as a body: the line's block holds its own three rows and indices without its offset.
    Buffer<TableColumn*> vertex;
    TableColumn* index = nullptr;
    line.data().fileColumns(vertex, index);
    ASSERT_EQ(vertex.size(), 1u);
    // Three rows, not the five of the shared column: the two of the other geometry are left out.
    EXPECT_EQ(vertex[0]->size(), 3u);
    ASSERT_NE(index, nullptr);
    std::uint32_t value = 0;
    index->get(0, value);
    // The shared column holds 4 for this entry, local 2 plus the vertex offset 2; the file's
    // column has the offset taken off.
    EXPECT_EQ(value, 2u);

    Buffer<DesignObjectBase::Pointer> roots;
    roots.add(scene.record());
    std::string const bytes = Testing::WriteBodies(folder / "scratch.bin", roots, CompressionMode::DEFAULT_COMPRESSION);
    std::string const path = folder / "body.bin";
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    BinaryFile file{File(path.c_str())};
    file.cachedOpen(true);
    Buffer<DesignObjectBase::Pointer> const back = Testing::ReadBodies(file);
    ASSERT_EQ(back.size(), 1u);
    GeometryBuffer const geometries = Scene(Model(back[0])).getSceneGeometries();
    ASSERT_EQ(geometries.size(), 2u);
    // Read geometries keep the rows where they were read until the scene's table is asked for; then they join
    // it in tree order.
    EXPECT_EQ(geometries[1].vertexOffset(), 0u);
    EXPECT_EQ(VtPositionX(geometries[1], 2), 9.0);
    // This question makes the read geometries join the scene's table. The checks of the rows as
    // read therefore come before it and those of the shared offsets after it.
    ASSERT_TRUE(Scene(Model(back[0])).hasVertexColumn(VertexProperty::POSITION));
    EXPECT_EQ(&geometries[1].column(VertexProperty::POSITION),
              &Scene(Model(back[0])).vertexColumn(VertexProperty::POSITION));
    EXPECT_EQ(VtPositionX(geometries[0], 0), 1.0);
    EXPECT_EQ(geometries[0].vertexOffset(), 0u);
    Geometry const read_line = geometries[1];
    EXPECT_EQ(read_line.vertexCount(), 3u);
    // It was 0 as read; the two rows of the geometry ahead of it in the tree now come first.
    EXPECT_EQ(read_line.vertexOffset(), 2u);
    EXPECT_EQ(VtPositionX(read_line, 2), 9.0);
    EXPECT_EQ(read_line.mode(PrimitiveProperty::LINES), PrimitiveMode::LINE_STRIP);
    EXPECT_EQ(read_line.primitiveIndices(PrimitiveProperty::LINES), (Buffer<std::uint32_t>{2, 1, 0}));
    EXPECT_EQ(read_line.primitiveIndices(PrimitiveProperty::SOLID), (Buffer<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(VtStored(read_line, PrimitiveProperty::SOLID).front(), 2u);
    // The solid offset counts from the geometry's own first vertex, so joining the table leaves it
    // at 1.
    EXPECT_EQ(read_line.solidVertexOffset(), 1u);
    EXPECT_EQ(read_line.solidVertexCount(), 2u);
}

// The geometry to be removed lies in front of the kept one, so its release has to close a gap and
// correct the offset and the stored indices of the one behind.
TEST(SceneVertexTable, ReleasedGeometriesLeaveTheTable)
{
    DesignObjectLookup lookup;
    Scene const scene(TranslatedString("cleanup"));
    lookup.addScene(scene, false);
    Model const gone = scene.createChild();
    Geometry const first = gone.createChildGeometry();
    first.setupVertexTable(3, 7, 0, 0, 0, 0, 0, 0);
    first.setPrimitiveIndices(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES, {0, 1, 2});
    Geometry const kept = scene.createChild().createChildGeometry();
    kept.setupVertexTable(2, 7, 0, 0, 0, 0, 0, 0);
    VtSetPosition(kept, 1, 8.0, 0.0, 0.0);
    kept.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::LINES, {1, 0});
    // Fetched before the removal and used after it, so the scene must go on using the same column
    // object.
    TableColumn const& positions = scene.vertexColumn(VertexProperty::POSITION);
    VtLevelCopy copy(positions);
    EXPECT_TRUE(copy.follow(positions));

    lookup.deleteObject(gone.uuid());
    // The rows are expected to go after this step even though gone and first are still held as
    // handles by the test.
    lookup.cleanupMemory({gone.uuid()});
    EXPECT_EQ(positions.size(), 2u);
    EXPECT_EQ(kept.vertexOffset(), 0u);
    EXPECT_EQ(VtPositionX(kept, 1), 8.0);
    // Before the removal these entries were stored as 4 and 3 (offset 3); with the offset now 0
    // they must be 1 and 0.
    EXPECT_EQ(VtStored(kept, PrimitiveProperty::LINES), (std::vector<std::uint32_t>{1, 0}));
    // Three entries of the removed triangle are gone, leaving the two of the kept line.
    EXPECT_EQ(scene.indexColumn().size(), 2u);
    EXPECT_TRUE(copy.follow(positions));
}

// Within one tree the copied model gets no geometry of its own but becomes a further parent of the
// source's. In another tree it gets a full copy, since the rows there belong to a different table.
TEST(SceneVertexTable, CopiesWithoutContentShowTheGeometryWithinTheirTree)
{
    Scene const scene(TranslatedString("shown"));
    Model const source = scene.createChild();
    Geometry const geometry = source.createChildGeometry();
    geometry.setupVertexTable(2, 7, 0, 0, 0, 0, 0, 0);
    VtSetPosition(geometry, 1, 3.0, 0.0, 0.0);
    Model const shown = scene.createChild();
    shown.copyFrom(source, false, false, true);
    EXPECT_FALSE(shown.getGeometry().isValid());
    ModelBuffer const parents = geometry.getParents();
    ASSERT_EQ(parents.size(), 2u);
    EXPECT_EQ(parents[0].uuid(), source.uuid());
    EXPECT_EQ(parents[1].uuid(), shown.uuid());

    // The link is kept by a body.
    Buffer<DesignObjectBase::Pointer> const back = VtReadBack(scene);
    ASSERT_EQ(back.size(), 1u);
    // One geometry with two parents after reading, so the body holds the link and not a second
    // copy.
    EXPECT_EQ(Scene(Model(back[0])).getSceneGeometries()[0].getParents().size(), 2u);

    // Into another tree the copy gets rows of its own there.
    Scene const other(TranslatedString("other"));
    other.createChild().createChildGeometry().setupVertexTable(1, 7, 0, 0, 0, 0, 0, 0);
    Model const elsewhere = other.createChild();
    elsewhere.copyFrom(source, false, false, true);
    Geometry const copied = elsewhere.getGeometry();
    ASSERT_TRUE(copied.isValid());
    EXPECT_EQ(&copied.column(VertexProperty::POSITION), &other.vertexColumn(VertexProperty::POSITION));
    // The other scene already has one row in use, so the copied vertices start at row 1.
    EXPECT_EQ(copied.vertexOffset(), 1u);
    EXPECT_EQ(VtPositionX(copied, 1), 3.0);
    // Still the two from the first scene: the copy made elsewhere is not counted as a parent.
    EXPECT_EQ(geometry.getParents().size(), 2u);
}

namespace
{
/// The (model, geometry) pairs a walk of the tree calls back with, by model name.
std::vector<std::pair<String, UUID>> VtShownPairs(Model const& top)
{
    std::vector<std::pair<String, UUID>> pairs;
    // Returning parse_children each time lets the walk go on below every model it calls back with.
    // The pairs come out in walk order, and the comparison in the test relies on that order.
    BasicModelIterator walk(
        [&](Model const& model, Geometry const& geometry)
        {
            pairs.push_back({model.getProperty<String>(5), geometry.uuid()});
            return ModelIterator::parse_children;
        });
    walk.parseAll(top);
    return pairs;
}
} // namespace

// The same three states are measured with one set of checks: as made, after a change of the
// geometry, and after reading back. The copy is moved by 10 along x, so its world box can be told
// from that of the source.
TEST(SceneVertexTable, CopiesWithoutContentAreWalkedAndMeasuredWithTheGeometryTheyShow)
{
    Scene const scene(TranslatedString("shown"));
    Model const source = scene.createChild();
    source.setProperty(5, String("source"));
    Geometry const geometry = source.createChildGeometry();
    geometry.setupVertexTable(2, 7, 0, 0, 0, 0, 0, 0);
    VtSetPosition(geometry, 0, 0.0, 0.0, 0.0);
    VtSetPosition(geometry, 1, 3.0, 1.0, 0.0);
    Model const shown = scene.createChild();
    shown.copyFrom(source, false, false, true);
    shown.setProperty(5, String("shown"));
    shown.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(10.0, 0.0, 0.0)));
    ASSERT_FALSE(shown.getGeometry().isValid());
    // getGeometry answers for a model's own geometry and shownGeometry also for one it merely
    // shows; for the source both lead to the same object.
    EXPECT_EQ(shown.shownGeometry(), geometry);
    EXPECT_EQ(source.shownGeometry(), geometry);

    // last_x is the largest local x of the geometry. An ASSERT that fails in here leaves the
    // lambda but not the test, so the calls after it still run; the trace text tells which state
    // failed.
    auto check = [](Model const& top, Model const& copy, UUID const& shown_id, double last_x, char const* when)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(VtShownPairs(top), (std::vector<std::pair<String, UUID>>{{"source", shown_id}, {"shown", shown_id}}));
        Bounds<3, double> const local = copy.getBounds();
        ASSERT_TRUE(local.isValid());
        EXPECT_EQ(local.minimum()[0], 0.0);
        EXPECT_EQ(local.maximum()[0], last_x);
        EXPECT_EQ(local.maximum()[1], 1.0);
        // At the copy's own place in the world, and within its parent's bounds.
        Bounds<3, double> const world = copy.globalBounds();
        ASSERT_TRUE(world.isValid());
        EXPECT_EQ(world.minimum()[0], 10.0);
        EXPECT_EQ(world.maximum()[0], 10.0 + last_x);
        // Spans the source at its own place and the moved copy: with last_x = 3 it runs from 0 to
        // 13, while the copy alone runs from 10 to 13.
        Bounds<3, double> const all = top.globalBounds();
        EXPECT_EQ(all.minimum()[0], 0.0);
        EXPECT_EQ(all.maximum()[0], 10.0 + last_x);
    };
    check(Model(scene), shown, geometry.uuid(), 3.0, "made");

    // A change of the geometry reaches the bounds cached on the copy.
    VtSetPosition(geometry, 1, 5.0, 1.0, 0.0);
    // The bounds were cached by the first check, so the new x of 5 must be announced. Calling this
    // on the geometry has to reach the copy as well, although the copy does not hold the geometry
    // itself.
    geometry.invalidateBounds();
    check(Model(scene), shown, geometry.uuid(), 5.0, "changed");

    // Read back, the copy still shows the geometry at its own place.
    Buffer<DesignObjectBase::Pointer> const back = VtReadBack(scene);
    ASSERT_EQ(back.size(), 1u);
    Model const top(back[0]);
    ASSERT_EQ(top.childCount(), 2u);
    // Children come back in the order they were made: the source is 0, the copy 1.
    Model const read_copy = top.getChild(1);
    EXPECT_FALSE(read_copy.getGeometry().isValid());
    ASSERT_TRUE(read_copy.shownGeometry().isValid());
    EXPECT_EQ(read_copy.shownGeometry(), top.getChild(0).getGeometry());
    check(top, read_copy, geometry.uuid(), 5.0, "read back");
    // A model that was never copied from another shows nothing.
    EXPECT_FALSE(scene.createChild().shownGeometry().isValid());
}

TEST(SceneVertexTable, GeometryCellsAndTransforms)
{
    Scene const scene(TranslatedString("cells"));
    Geometry const geometry = scene.createChild().createChildGeometry();
    EXPECT_TRUE(geometry.isEnabled());
    // An up vector that was never set reads as NaN, which tells it from a real direction.
    EXPECT_TRUE(std::isnan(geometry.upVector()[2]));
    EXPECT_FALSE(geometry.isClosedLoop());
    geometry.setEnabled(false);
    geometry.setUpVector(Vector<3, double>(0.0, 0.0, 1.0));
    geometry.setClosedLoop(true);
    geometry.setPath(true);
    geometry.setNormalModeValue(3);
    geometry.setCaptureValue(7);
    EXPECT_FALSE(geometry.isEnabled());
    EXPECT_EQ(geometry.upVector()[2], 1.0);
    EXPECT_TRUE(geometry.isClosedLoop());
    EXPECT_TRUE(geometry.isPath());
    EXPECT_EQ(geometry.normalModeValue(), 3u);
    // Read through the numbered cell, which ties setCaptureValue to property 183.
    EXPECT_EQ(geometry.getProperty<std::uint32_t>(183), 7u);

    Matrix<double, 4, 4> const moved = Matrix<double, 4, 4>::Translation(Vector<3, double>(1.0, 2.0, 3.0));
    EXPECT_EQ(geometry.getTransform(), (Matrix<double, 4, 4>::Identity()));
    Time const before = geometry.getModifiedTime();
    geometry.updateTransform(moved, nullptr);
    EXPECT_EQ(geometry.getTransform(), moved);
    // Not a strict comparison, because both times may fall on the same clock tick.
    EXPECT_GE(geometry.getModifiedTime(), before);
    Material const material = scene.createChildMaterial(false);
    material.setTransform(moved);
    EXPECT_EQ(material.getTransform(), moved);
}

// The three geometries use different column sets. After they share one table, which then has
// position, colour and normal, each must still report just its own.
TEST(SceneVertexTable, ReadGeometriesUseTheirOwnColumnsBeforeAndAfterJoiningTheTree)
{
    Testing::ScratchFolder folder;
    Scene const scene(TranslatedString("saved"));
    String const position = GeometryData::Label(VertexProperty::POSITION);
    String const normal = GeometryData::Label(VertexProperty::NORMAL);
    String const color = GeometryData::Label(VertexProperty::COLOR);
    // Three geometries of different columns: position and colour, position and normal (twice).
    Geometry made[3];
    for (std::uint32_t g = 0; g < 3; ++g)
    {
        made[g] = scene.createChild().createChildGeometry();
        made[g].setupVertexTable(2, 7, 0, 0, 0, 0, 0, 0);
        VtSetPosition(made[g], 1, 10.0 + g, 0.0, 0.0);
        // Held by value, so it does not depend on the column while createVertexProperty adds
        // another to the table.
        TypeInfo const type = made[g].column(VertexProperty::POSITION).type();
        if (g == 0)
            made[g].createVertexProperty(VertexProperty::COLOR, ColumnTypes::Color);
        else
            made[g].createVertexProperty(VertexProperty::NORMAL, type);
    }
    Buffer<DesignObjectBase::Pointer> roots;
    roots.add(scene.record());
    std::string const bytes = Testing::WriteBodies(folder / "scratch.bin", roots, CompressionMode::DEFAULT_COMPRESSION);
    std::string const path = folder / "body.bin";
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    BinaryFile file{File(path.c_str())};
    file.cachedOpen(true);
    Buffer<DesignObjectBase::Pointer> const back = Testing::ReadBodies(file);
    ASSERT_EQ(back.size(), 1u);
    // Braces are needed: with parentheses this would be parsed as the declaration of a function
    // named read.
    Scene const read{Model(back[0])};
    GeometryBuffer const geometries = read.getSceneGeometries();
    ASSERT_EQ(geometries.size(), 3u);

    // As read, each uses the columns it was written with; one drops its normals.
    EXPECT_EQ(geometries[0].data().vertexLabels(), (Buffer<String>{position, color}));
    EXPECT_EQ(geometries[1].data().vertexLabels(), (Buffer<String>{position, normal}));
    EXPECT_TRUE(geometries[2].hasVertexProperty(VertexProperty::NORMAL));
    // Done before the join, so the test can show that the dropped normals do not come back with
    // the shared table.
    geometries[2].removeVertexProperty(normal);
    EXPECT_FALSE(geometries[2].hasVertexProperty(VertexProperty::NORMAL));
    EXPECT_EQ(geometries[2].data().vertexColumns().size(), 1u);

    // Joining the tree: the first hands its table over and the others bring their columns into it; none
    // takes up another's columns.
    ASSERT_TRUE(read.hasVertexColumn(VertexProperty::NORMAL));
    EXPECT_TRUE(read.hasVertexColumn(VertexProperty::COLOR));
    // One entry per geometry in tree order; the third has neither column because its normals were
    // removed above.
    struct Expected
    {
        bool normal;
        bool color;
    } const expected[3] = {{false, true}, {true, false}, {false, false}};
    for (std::uint32_t g = 0; g < 3; ++g)
    {
        SCOPED_TRACE(g);
        Geometry const geometry = geometries[g];
        EXPECT_EQ(&geometry.column(VertexProperty::POSITION), &read.vertexColumn(VertexProperty::POSITION));
        EXPECT_EQ(geometry.hasVertexProperty(VertexProperty::NORMAL), expected[g].normal);
        EXPECT_EQ(geometry.hasVertexProperty(VertexProperty::COLOR), expected[g].color);
        EXPECT_EQ(VtPositionX(geometry, 1), 10.0 + g);
    }
    // The table this geometry handed over has since gained a normal column, but its own list of
    // labels is unchanged.
    EXPECT_EQ(geometries[0].data().vertexLabels(), (Buffer<String>{position, color}));
}

// Both transforms have to enter the world box, the geometry's own and that of the model above it.
TEST(SceneVertexTable, WorldBoundsPlaceAGeometryThroughItsOwnTransform)
{
    // A survey surface keeps its far-off coordinates small: vertices about their mean, the mean in the
    // geometry's transform. Its world box lies where the views draw it.
    Scene const scene(TranslatedString("site"));
    Model const ground = scene.createChild();
    ground.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(0.0, 0.0, 5.0)));
    Geometry const geometry = ground.createChildGeometry();
    geometry.setupVertexTable(2, 7, 0, 0, 0, 0, 0, 0);
    VtSetPosition(geometry, 0, -50.0, -20.0, -1.0);
    VtSetPosition(geometry, 1, 50.0, 20.0, 1.0);
    // Worked through for z: vertices at -1 and 1, plus 120 from here and 5 from the model, give
    // 124 and 126. For x, 6399050 with 50 either side gives 6399000 to 6399100.
    geometry.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(6399050.0, 512050.0, 120.0)));

    // Measured from the model and from the whole scene. The two must agree, as nothing else in the
    // scene has an extent. Whole numbers of this size are exact in a double, so plain equality can
    // be used.
    for (Model const& top : {ground, Model(scene)})
        for (Bounds<3, double> const& world : {top.globalBounds(), top.globalSelectionBounds()})
        {
            ASSERT_TRUE(world.isValid());
            EXPECT_EQ(world.minimum()[0], 6399000.0);
            EXPECT_EQ(world.maximum()[0], 6399100.0);
            EXPECT_EQ(world.minimum()[1], 512030.0);
            EXPECT_EQ(world.maximum()[1], 512070.0);
            EXPECT_EQ(world.minimum()[2], 124.0);
            EXPECT_EQ(world.maximum()[2], 126.0);
        }
}
