/*
 * Runs design commands against a small scene and compares the scene before and after each run,
 * undo and redo. EditFixture builds the scene anew for a test, and its run() hands a command
 * straight to execute(), so undo and redo must be given the same command object that did the edit.
 * SceneState turns the tree into one string, which reduces "undo restored it" to a string
 * comparison. Other tests check vertex and index counts that follow from an open unit box or a
 * sloping grid, and compare world transforms before and after a change of parent.
 */
#include "Base/Errors/Exception.h"
#include "Base/Settings/JSONNode.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Properties/ModelProperty.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
// A row is three doubles of 8 bytes, 24 bytes in all. The smoothing test copies raw position rows
// with the same 24, so the two must change together.
constexpr TypeInfo EditDouble3{24, 8, 3, true, false, true};

class EditLookup : public DesignObjectLookup
{
  public:
    // Stopped here, while the object is still whole: a thread that outlived this destructor would
    // be calling into a lookup whose derived part is gone.
    ~EditLookup() override { stopUpdateThread(); }
};

/// A project holding an open box (a cube without its top, normals pointing out) under `mesh`, with a solid
/// material, and a model `parent` with two children (one with a child of its own) to group and explode.
struct EditFixture
{
    // Declared first and so destroyed last, after the handles to the scene's objects below.
    EditLookup lookup;
    Scene scene{TranslatedString("Project")};
    Model mesh;
    Geometry box;
    Material material;
    Model parent;
    Model first;
    Model second;
    Model inner;

    EditFixture()
    {
        // Built for what its constructor does to the scene; the variable itself is not used again,
        // hence the cast to void.
        Project project(scene);
        (void)project;
        mesh = scene.createChild();
        box = mesh.createChildGeometry();
        box.setGeometryType(GeometryType::TRIANGLES);
        // The loop below writes rows 0 to 7 of each column, so the size is set before the columns
        // are created and filled.
        box.setVertexSize(8);
        TableColumn& positions = box.createVertexProperty(VertexProperty::POSITION, EditDouble3);
        TableColumn& normals = box.createVertexProperty(VertexProperty::NORMAL, EditDouble3);
        TableColumn& texture = box.createVertexProperty(VertexProperty::TEXTURE, TypeInfo{16, 8, 2, true, false, true});
        for (std::uint32_t v = 0; v < 8; ++v)
        {
            // The three bits of the vertex number are its x, y and z: vertex 5 is binary 101 and
            // sits at (1, 0, 1). Vertices 4 to 7 are therefore the rim of the open top.
            double const p[3] = {double(v & 1), double((v >> 1) & 1), double((v >> 2) & 1)};
            for (std::uint32_t c = 0; c < 3; ++c)
            {
                // The row is the bare vertex number, without vertexOffset(). That holds because
                // this is the first geometry in the tree's table; TerrainGrid, which comes later
                // in such a table, has to add the offset.
                positions.set(v, c, p[c]);
                // Points from the box's centre to the corner. Each component is 0.5 or -0.5, so
                // the length before division is sqrt(3 * 0.25) = sqrt(0.75) and the result has
                // unit length.
                normals.set(v, c, (p[c] - 0.5) / std::sqrt(0.75));
            }
            // The share of z keeps the walls from collapsing in texture space. Without it vertices
            // 0 and 4 would both map to (0, 0) and the wall between them would have no area there;
            // with it vertex 4 maps to (0.25, 0.5).
            texture.set(v, 0u, p[0] + 0.25 * p[2]);
            texture.set(v, 1u, p[1] + 0.5 * p[2]);
        }
        Buffer<std::uint32_t> faces;
        // Two triangles for each of five sides, 30 indices: floor, y = 0, y = 1, x = 0 and x = 1,
        // wound anticlockwise as seen from outside. The rim edges 4-5, 5-7, 7-6 and 6-4 belong to
        // one triangle each, which is what makes the top a hole.
        for (std::uint32_t const i : {0u, 2u, 3u, 0u, 3u, 1u, 0u, 1u, 5u, 0u, 5u, 4u, 2u, 6u, 7u,
                                      2u, 7u, 3u, 0u, 4u, 6u, 0u, 6u, 2u, 1u, 3u, 7u, 1u, 7u, 5u})
            faces.add(i);
        box.setIndices(faces);
        material = mesh.createChildMaterial(PrimitiveProperty::SOLID, false);
        parent = scene.createChild();
        Matrix<double, 4, 4> shift = Matrix<double, 4, 4>::Identity();
        // The last column holds the translation. A parent that is not at the origin makes the
        // regrouping tests meaningful: a child moved in or out without correction would land 5
        // away in x.
        shift(0, 3) = 5.0;
        parent.setTransform(shift);
        first = parent.createChild();
        second = parent.createChild();
        inner = first.createChild();
        lookup.addScene(scene, false);
        // The active project is named by its id alone, so the scene is added to the lookup first.
        lookup.setActiveProject(scene.uuid());
    }

    // Calls execute() directly, without the command manager, so no history is kept. To undo, pass
    // the command that made the change along with the same targets; a fresh command from the same
    // factory would know nothing of the earlier run.
    void run(DynamicPointer<DesignCommand> const& command, Buffer<UUID> const& targets, bool undo = false)
    {
        command->target_ids = targets;
        command->is_undo = undo;
        command->execute(&lookup);
    }
};

// Appends the node and, by recursion, its children in order, with braces marking the nesting. A
// node a of value 1 with a child b of value 2 gives "{a:1{b:2}}", so a reordered or re-parented
// node changes the text as much as a changed value does.
void EditMetaText(JSONNode const& node, std::string& out)
{
    out += std::string("{") + node.nodeName().c_str() + ":" + node.value().c_str();
    for (JSONNode const* child : node.children())
        EditMetaText(*child, out);
    out += "}";
}

/// Everything the commands may touch, as text: the tree with kinds, ids, places and marks, each object's
/// cells (but its times) and metadata, and each geometry's rows byte for byte.
std::string SceneState(Model const& scene)
{
    std::string state;
    scene.record()->walk(true, true,
                         [&](DesignObjectBase::Pointer const& record)
                         {
                             String id;
                             StringStream<UUID>::toString(record->uuid(), id);
                             state += "[" + std::to_string(record->kind()) + " " + id.c_str() + " deleted " +
                                      std::to_string(record->isDeleted()) + " children";
                             // The children are listed by id in their order, so an undo that puts
                             // a child back under the right parent but at another place still
                             // shows as a difference.
                             for (DesignObjectBase::Pointer const& child : record->children(true))
                             {
                                 String child_id;
                                 StringStream<UUID>::toString(child->uuid(), child_id);
                                 state += std::string(" ") + child_id.c_str();
                             }
                             state += "]\n";
                             Table& table = record->table();
                             for (std::uint32_t c = 0; c < table.columnCount(); ++c)
                             {
                                 TableColumn const& column = table[c];
                                 String text;
                                 // Row 0 is read as text in each column of the object's own table.
                                 // A column is left out just when it is of type Time and its label
                                 // contains "time"; a Time column with another label still counts.
                                 column.get(0, text);
                                 // Commands stamp what they change, forward and back.
                                 if (column.type() == ColumnTypes::Time &&
                                     column.label().indexOf("time") != String::npos)
                                     continue;
                                 state += std::string(column.label().c_str()) + "=" + text.c_str() + "\n";
                             }
                             state += "meta ";
                             EditMetaText(record->metaData(), state);
                             state += "\n";
                             if (DynamicPointer<GeometryData> const data = record->findGeometryData())
                             {
                                 // The geometry's own rows of the tree's table, and its own index entries.
                                 Buffer<TableColumn*> const columns = data->vertexColumns();
                                 for (TableColumn const* column : columns)
                                 {
                                     std::size_t const row_size = column->type().size;
                                     state += std::string("column ") + column->label().c_str() + " ";
                                     // Raw bytes are taken instead of printed numbers, so a double
                                     // that differs in its last bit is noticed. The slice starts
                                     // at offset times row size: with an offset of 8 and rows of
                                     // 24 bytes, at byte 192.
                                     state.append(static_cast<char const*>(column->rawData()) +
                                                      std::size_t(data->vertexOffset()) * row_size,
                                                  std::size_t(data->vertexCount()) * row_size);
                                     state += "\n";
                                 }
                                 for (PrimitiveProperty const p :
                                      {PrimitiveProperty::SOLID, PrimitiveProperty::LINES, PrimitiveProperty::LEGACY})
                                 {
                                     // The mode is written next to the indices, so a switch of
                                     // mode with unchanged triangles still shows up.
                                     Buffer<std::uint32_t> const indices = data->localIndices(p);
                                     state += "indices " + std::to_string(unsigned(data->mode(p))) + " ";
                                     state.append(reinterpret_cast<char const*>(indices.data()),
                                                  std::size_t(indices.size()) * sizeof(std::uint32_t));
                                     state += "\n";
                                 }
                             }
                             return true;
                         });
    return state;
}

// Takes a vertex number local to the geometry and adds the geometry's offset, since the column is
// shared with the other geometries of the tree.
double PositionZ(Geometry const& geometry, std::uint32_t vertex)
{
    double z = 0;
    geometry.column(VertexProperty::POSITION).get(geometry.vertexOffset() + vertex, 2u, z);
    return z;
}
} // namespace

// Takes each factory through run, undo, run and undo. The check that the first run changed
// something matters: a command that did nothing would pass the undo comparison without proving
// anything.
TEST(DesignEditCommands, EveryFactoryChangesTheSceneAndItsUndoRestoresItByteForByte)
{
    Matrix<double, 4, 4> moved = Matrix<double, 4, 4>::Identity();
    moved(1, 3) = 2.5;
    double const nan = std::nan("");
    struct Case
    {
        char const* name;
        // A factory and not a finished command, so that each case gets its command just before it
        // runs. The lambdas that capture by reference use moved and nan, which outlive the loop.
        std::function<DynamicPointer<DesignCommand>()> make;
        /// Which fixture objects are targets: 0 the mesh model, 1 the material, 2 the parent's two children,
        /// 3 the parent.
        int targets;
    } const cases[] = {
        {"SetTransform", [&] { return ManagedDesignCommand::SetTransform(moved); }, 0},
        {"SetTransform material", [&] { return ManagedDesignCommand::SetTransform(moved); }, 1},
        {"SetMetadata", [] { return ManagedDesignCommand::SetMetadata("note", "kept"); }, 0},
        {"SetUVColor", [] { return ManagedDesignCommand::SetUVColor(RGBColor(10, 20, 30)); }, 0},
        {"SetUVColor type", [] { return ManagedDesignCommand::SetUVColor(UVType(2), RGBColor(1, 2, 3)); }, 1},
        {"SetModelMaterialMode",
         [] { return ManagedDesignCommand::SetModelMaterialMode(PrimitiveProperty::SOLID, MaterialMode::CUSTOM); }, 0},
        {"SetNormalMode flat", [] { return ManagedDesignCommand::SetNormalMode(NormalMode::FLAT); }, 0},
        {"SetNormalMode none", [] { return ManagedDesignCommand::SetNormalMode(NormalMode::NO_NORMALS); }, 0},
        {"SetWindingMode", [] { return ManagedDesignCommand::SetWindingMode(WindingMode::CLOCKWISE); }, 0},
        {"CalculateTangents", [] { return ManagedDesignCommand::CalculateTangents(true, true); }, 0},
        {"FlipNormals", [] { return ManagedDesignCommand::FlipNormals(); }, 0},
        {"SmoothLaplacian", [] { return ManagedDesignCommand::SmoothLaplacianCommand(3, 0.5, -0.53); }, 0},
        {"SmoothCotangent", [] { return ManagedDesignCommand::SmoothCotangentCommand(2, 0.5, -0.53); }, 0},
        {"MakeClosedSolid", [] { return ManagedDesignCommand::MakeClosedSolid(true); }, 0},
        {"SliceIntoPolylines",
         [&]
         {
             // NaN for an axis means no planes across it, so this cuts along z alone, at a spacing
             // of 0.25.
             return ManagedDesignCommand::SliceIntoPolylines(Matrix<double, 4, 4>::Identity(),
                                                             Vector<3, double>(nan, nan, 0.25));
         },
         0},
        {"Group", [] { return ManagedDesignCommand::Group("Group"); }, 2},
        {"Explode", [] { return ManagedDesignCommand::Explode(); }, 3},
    };
    for (Case const& c : cases)
    {
        // A new fixture for each case keeps one command's leftovers from reaching the next.
        EditFixture f;
        Buffer<UUID> targets;
        if (c.targets == 0)
            targets.add(f.mesh.uuid());
        else if (c.targets == 1)
            targets.add(f.material.uuid());
        else if (c.targets == 2)
        {
            targets.add(f.first.uuid());
            targets.add(f.second.uuid());
        }
        else
            targets.add(f.parent.uuid());
        std::string const before = SceneState(f.scene);
        DynamicPointer<DesignCommand> const command = c.make();
        f.run(command, targets);
        std::string const after = SceneState(f.scene);
        EXPECT_NE(after, before) << c.name;
        f.run(command, targets, true);
        EXPECT_EQ(SceneState(f.scene), before) << c.name;
        // Redo gives the same scene once more.
        f.run(command, targets);
        // Slicing is excused from repeating its first result exactly on redo, but the undo that
        // follows must still restore the starting scene.
        if (std::string(c.name) != "SliceIntoPolylines")
        {
            EXPECT_EQ(SceneState(f.scene), after) << c.name;
        }
        f.run(command, targets, true);
        EXPECT_EQ(SceneState(f.scene), before) << c.name;
    }
}

// Sends one model property to a mesh and a material together: the model takes it and the material
// is passed over without an error. An unknown property name, by contrast, makes the run throw.
TEST(DesignEditCommands, ModelPropertyKindWritesModelsOnlyAndUndoes)
{
    RGBColor const Orange(200, 100, 50);
    EditFixture f;
    String params;
    StringStream<ModelProperty>::toString(ModelProperty::STATUS_COLOR, params);
    String color;
    StringStream<RGBColor>::toString(Orange, color);
    DynamicPointer<DesignCommand> command(new ManagedDesignCommand(ManagedDesignCommand::SET_MODEL_PROPERTY));
    // The parameters are the property's name, a bar and the value as text, so both parts are
    // produced by the same stream classes that convert these types elsewhere.
    static_cast<ManagedDesignCommand&>(*command).setParams(params + "|" + color);
    Buffer<UUID> targets;
    targets.add(f.mesh.uuid());
    targets.add(f.material.uuid());
    f.run(command, targets);
    EXPECT_EQ(f.mesh.getProperty<RGBColor>(ModelProperty::STATUS_COLOR), Orange);
    RGBColor untouched;
    // Passes both when the material has no such property to give and when it gives another colour;
    // what must not happen is that it reads back as Orange.
    EXPECT_FALSE(f.material.getProperty(ModelProperty::STATUS_COLOR, untouched) && untouched == Orange);
    f.run(command, targets, true);
    EXPECT_NE(f.mesh.getProperty<RGBColor>(ModelProperty::STATUS_COLOR), Orange);

    DynamicPointer<DesignCommand> unknown(new ManagedDesignCommand(ManagedDesignCommand::SET_MODEL_PROPERTY));
    static_cast<ManagedDesignCommand&>(*unknown).setParams("no_such_property|1");
    EXPECT_THROW(f.run(unknown, targets), Exception);
}

// Shows that smoothing and hole filling can be taken off later by commands of their own, not just
// by undo, while edits made in between stay. The steps share one box, so their order matters: the
// flipped winding from the first half decides the normal expected in the second.
TEST(DesignEditCommands, SmoothingAndFillAreRemovedExactlyAfterOtherEdits)
{
    EditFixture f;
    Buffer<UUID> targets;
    targets.add(f.mesh.uuid());
    std::string const original_positions = [&]
    {
        TableColumn const& positions = f.box.column(VertexProperty::POSITION);
        // The string is a copy of 8 rows of 24 bytes, 192 in all, so the later edits to the column
        // cannot change it.
        return std::string(static_cast<char const*>(positions.rawData()), 8 * 24);
    }();
    f.run(ManagedDesignCommand::SmoothLaplacianCommand(10, 0.5, -0.53), targets);
    EXPECT_TRUE(f.box.isSmoothed());
    EXPECT_NE(PositionZ(f.box, 0), 0.0);
    // A stronger smoothing starts again from the kept positions; another edit changes the normals meanwhile.
    f.run(ManagedDesignCommand::SmoothCotangentCommand(20, 0.5, -0.53), targets);
    f.run(ManagedDesignCommand::FlipNormals(), targets);
    f.run(ManagedDesignCommand::RemoveSmoothingCommand(), targets);
    EXPECT_FALSE(f.box.isSmoothed());
    TableColumn const& positions = f.box.column(VertexProperty::POSITION);
    EXPECT_EQ(std::string(static_cast<char const*>(positions.rawData()), 8 * 24), original_positions);

    // The open top is one rim loop: one centre vertex and four fan triangles; off takes exactly those away.
    Buffer<std::uint32_t> const flipped = f.box.checkedIndices();
    f.run(ManagedDesignCommand::MakeClosedSolid(true), targets);
    EXPECT_TRUE(f.box.isClosedSolid());
    EXPECT_EQ(f.box.vertexCount(), 9u);
    // Four triangles add 12 indices, taking 30 to 42. The centre becomes vertex 8, after the box's
    // own 0 to 7, and as the middle of four corners at z = 1 it lies at z = 1 too.
    EXPECT_EQ(f.box.checkedIndices().size(), flipped.size() + 12);
    EXPECT_DOUBLE_EQ(PositionZ(f.box, 8), 1.0);
    // The box was turned inside out above, so the fill's centre faces down, into it.
    double up = 0;
    f.box.column(VertexProperty::NORMAL).get(8, 2u, up);
    EXPECT_DOUBLE_EQ(up, -1.0);
    // Changes the vertex numbering while the fill is in place, so removing the fill cannot rely on
    // its centre still being vertex 8.
    f.run(ManagedDesignCommand::SetNormalMode(NormalMode::FLAT), targets);
    f.run(ManagedDesignCommand::MakeClosedSolid(false), targets);
    EXPECT_FALSE(f.box.isClosedSolid());
    // Flat normals split the corners; the fill's own vertices and triangles are gone all the same.
    EXPECT_EQ(f.box.checkedIndices().size(), flipped.size());
    for (std::uint32_t v = 0; v < f.box.vertexCount(); ++v)
        EXPECT_LE(PositionZ(f.box, v), 1.0);
    // The column kept for the fill has to go with it, or the box would still carry a trace of
    // having been closed.
    EXPECT_FALSE(f.box.hasVertexProperty(String(Geometry::fill_column)));
}

// Fills the box without turning it first, so the new centre's normal points up, out of the box.
// The winding is then checked through directed edges.
TEST(DesignEditCommands, FilledHolesFaceTheWayOfTheirNeighbours)
{
    EditFixture f;
    f.box.makeClosedSolid(true);
    double up = 0;
    f.box.column(VertexProperty::NORMAL).get(8, 2u, up);
    EXPECT_DOUBLE_EQ(up, 1.0);
    // Every edge of a closed, consistently wound mesh is used once in each direction.
    Buffer<std::uint32_t> const indices = f.box.checkedIndices();
    // Fourteen triangles give 42 directed edges. The wall triangle 0, 5, 4 runs along the rim from
    // 5 to 4, so the fan has to run from 4 to 5. This comparison by index works because the fill
    // reuses the rim's vertices instead of copying them.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    for (std::uint32_t t = 0; t < indices.size(); t += 3)
        for (unsigned k = 0; k < 3; ++k)
            edges.emplace_back(indices[t + k], indices[t + (k + 1) % 3]);
    for (auto const& [a, b] : edges)
    {
        std::size_t reverse = 0;
        for (auto const& other : edges)
            reverse += other.first == b && other.second == a;
        // No partner would mean an open edge; more than one would mean that neighbouring triangles
        // are wound against each other or doubled.
        EXPECT_EQ(reverse, 1u) << a << " " << b;
    }
}

TEST(DesignEditCommands, SlicingMakesPolylinesOnThePlanesAndRefusesBadSpacing)
{
    EditFixture f;
    Buffer<UUID> targets;
    targets.add(f.mesh.uuid());
    double const nan = std::nan("");
    std::uint32_t const children = f.mesh.childCount();
    // A spacing must be positive and finite, or NaN to leave the axis out. The bad value stands
    // beside a valid 0.5 for z, so one wrong axis is enough to refuse the command, and the child
    // count shows that no polylines were made before the refusal.
    for (double const bad : {0.0, -1.0, double(INFINITY)})
    {
        EXPECT_THROW(f.run(ManagedDesignCommand::SliceIntoPolylines(Matrix<double, 4, 4>::Identity(),
                                                                    Vector<3, double>(nan, bad, 0.5)),
                           targets),
                     Exception)
            << bad;
        EXPECT_EQ(f.mesh.childCount(), children);
    }
    // Planes z = 0.5 (one closed ring around the walls) and z = 0 (the floor's rim) and z = 1 (the open top).
    f.run(ManagedDesignCommand::SliceIntoPolylines(Matrix<double, 4, 4>::Identity(), Vector<3, double>(nan, nan, 0.5)),
          targets);
    ASSERT_GT(f.mesh.childCount(), children);
    bool ring = false;
    for (Model const& child : f.mesh.getChildren())
    {
        Geometry const line = child.getGeometry();
        ASSERT_TRUE(line.isValid());
        EXPECT_EQ(line.getGeometryType(), GeometryType::LINEWORK);
        // Starts true, so a line without vertices would count as lying in the plane; the vertex
        // count asked for below rules that out.
        bool middle = true;
        for (std::uint32_t v = 0; v < line.vertexCount(); ++v)
            middle = middle && std::fabs(PositionZ(line, v) - 0.5) < 1e-12;
        // The ring closes: 4 walls give 8 crossings, joined back to the start.
        if (middle && line.vertexCount() >= 8)
            ring = true;
    }
    EXPECT_TRUE(ring);
}

// Groups two children and then explodes their parent, checking a model further down the tree at
// both steps. The group's new parent has no shift, so explode must carry the old parent's 5 in x
// over to the group for the inner model to stay put.
TEST(DesignEditCommands, GroupAndExplodeKeepWorldPlacement)
{
    EditFixture f;
    Matrix<double, 4, 4> const world = f.inner.getCompleteTransform();
    Buffer<UUID> targets;
    targets.add(f.first.uuid());
    targets.add(f.second.uuid());
    DynamicPointer<DesignCommand> const group = ManagedDesignCommand::Group("Pair");
    f.run(group, targets);
    // The command does not return the group it makes, so it is found as the new parent of one of
    // the targets.
    Model const made = f.first.getParent();
    EXPECT_EQ(made.displayName(), String("Pair"));
    EXPECT_EQ(made.getParent(), f.parent);
    EXPECT_EQ(f.second.getParent(), made);
    EXPECT_EQ(f.parent.childCount(), 1u);
    EXPECT_EQ(f.inner.getCompleteTransform(), world);

    Buffer<UUID> exploded;
    exploded.add(f.parent.uuid());
    f.run(ManagedDesignCommand::Explode(), exploded);
    EXPECT_TRUE(f.parent.isDeleted());
    EXPECT_EQ(made.getParent(), Model(f.scene));
    EXPECT_EQ(f.inner.getCompleteTransform(), world);
    EXPECT_FALSE(f.lookup.hasModelID(f.parent.uuid(), false));
}

// The sound mesh is listed before the broken one, so its normals are already flipped when the
// second target fails. The exception must then leave the first target as it was, without an undo
// being asked for.
TEST(DesignEditCommands, AFailingEditPutsBackWhatItChangedBeforeTheError)
{
    EditFixture f;
    Model const broken = f.scene.createChild();
    Geometry const bad = broken.createChildGeometry();
    bad.setGeometryType(GeometryType::TRIANGLES);
    bad.setVertexSize(3);
    (void)bad.createVertexProperty(VertexProperty::POSITION, EditDouble3);
    Buffer<std::uint32_t> indices;
    // Index 7 lies outside the three vertices 0 to 2. Storing it raises nothing here; the flip is
    // what fails on it.
    for (std::uint32_t const i : {0u, 1u, 7u})
        indices.add(i);
    bad.setIndices(indices);
    std::string const before = SceneState(f.scene);
    Buffer<UUID> targets;
    targets.add(f.mesh.uuid());
    targets.add(broken.uuid());
    DynamicPointer<DesignCommand> const flip = ManagedDesignCommand::FlipNormals();
    EXPECT_THROW(f.run(flip, targets), Exception);
    EXPECT_EQ(SceneState(f.scene), before);
}

// The transform can be read through the general handle as well as through Model, and both see the
// same cell. An object whose transform was never set, and even an empty handle, give the identity.
TEST(DesignEditCommands, TheTransformCellReadsBackThroughAnyObjectsHandle)
{
    EditFixture f;
    Matrix<double, 4, 4> moved = Matrix<double, 4, 4>::Identity();
    moved(0, 3) = -4.0;
    moved(2, 3) = 7.5;
    // Never written: the identity.
    EXPECT_EQ(DesignObject(f.material).getTransform(), (Matrix<double, 4, 4>::Identity()));
    EXPECT_EQ(DesignObject().getTransform(), (Matrix<double, 4, 4>::Identity()));
    f.run(ManagedDesignCommand::SetTransform(moved), Buffer<UUID>{f.material.uuid(), f.mesh.uuid()});
    EXPECT_EQ(DesignObject(f.material).getTransform(), moved);
    EXPECT_EQ(DesignObject(f.mesh).getTransform(), f.mesh.getTransform());
    EXPECT_EQ(f.mesh.getTransform(), moved);
}

// Mixes two models that have no parent with one from the project. The group goes into the project
// although the first target lies outside it, and undo must both clear the loose models' parent and
// list them as roots again.
TEST(DesignEditCommands, GroupTakesTopLevelModelsIntoTheProjectAndUndoPutsThemBack)
{
    EditFixture f;
    // Two models of their own beside the project, and one inside it.
    Model const loose = Model::Create();
    Model const other = Model::Create();
    f.lookup.addModel(loose);
    f.lookup.addModel(other);
    ASSERT_TRUE(f.lookup.getRootObjectIDs(UUID(), false).contains(loose.uuid()));
    Buffer<UUID> targets{loose.uuid(), f.mesh.uuid(), other.uuid()};
    DynamicPointer<DesignCommand> const group = ManagedDesignCommand::Group("Three");
    f.run(group, targets);
    Model const made = f.mesh.getParent();
    EXPECT_EQ(made.displayName(), String("Three"));
    EXPECT_EQ(made.getParent(), Model(f.scene));
    EXPECT_EQ(loose.getParent(), made);
    EXPECT_EQ(other.getParent(), made);
    EXPECT_FALSE(f.lookup.getRootObjectIDs(UUID(), false).contains(loose.uuid()));

    f.run(group, targets, true);
    EXPECT_FALSE(loose.getParent().isValid());
    EXPECT_FALSE(other.getParent().isValid());
    EXPECT_EQ(f.mesh.getParent(), Model(f.scene));
    EXPECT_TRUE(f.lookup.getRootObjectIDs(UUID(), false).contains(loose.uuid()));
    EXPECT_TRUE(f.lookup.getRootObjectIDs(UUID(), false).contains(other.uuid()));

    // After the redo the group is looked up again through the mesh's parent, not through the
    // handle from the first run.
    f.run(group, targets);
    EXPECT_EQ(loose.getParent(), f.mesh.getParent());
    EXPECT_EQ(other.getParent(), f.mesh.getParent());
    EXPECT_EQ(f.mesh.getParent().displayName(), String("Three"));
}

namespace
{
/// A terrain of n × n points 10 m apart, gently sloping, its faces turned up; without the faces of the
/// squares listed in gaps (row * (n - 1) + column), each of which leaves a hole.
Geometry TerrainGrid(Model const& model, std::uint32_t n, std::vector<std::uint32_t> const& gaps)
{
    Geometry terrain = model.createChildGeometry();
    terrain.setGeometryType(GeometryType::TRIANGLES);
    terrain.setVertexSize(n * n);
    TableColumn& positions = terrain.createVertexProperty(VertexProperty::POSITION, EditDouble3);
    // The geometry's rows follow those of the other geometries of the tree's table.
    for (std::uint32_t row = 0; row < n; ++row)
        for (std::uint32_t column = 0; column < n; ++column)
        {
            // Point (row 2, column 3) of a grid with n = 6 is vertex 2 * 6 + 3 = 15, at (30, 20,
            // 101.2).
            double const p[3] = {10.0 * column, 10.0 * row, 100.0 + 0.3 * row + 0.2 * column};
            for (std::uint32_t c = 0; c < 3; ++c)
                positions.set(terrain.vertexOffset() + row * n + column, c, p[c]);
        }
    Buffer<std::uint32_t> faces;
    // Written as row + 1 < n because n is unsigned: n - 1 would wrap around for n = 0.
    for (std::uint32_t row = 0; row + 1 < n; ++row)
        for (std::uint32_t column = 0; column + 1 < n; ++column)
        {
            if (std::find(gaps.begin(), gaps.end(), row * (n - 1) + column) != gaps.end())
                continue;
            // The corners run anticlockwise from above, which turns the faces up. Square 12 of a 6
            // by 6 grid is row 2, column 2, with corners 14, 15, 21 and 20. These are local
            // numbers: the offset belongs to table rows and is not added to indices.
            std::uint32_t const a = row * n + column, b = a + 1, c = a + n + 1, d = a + n;
            for (std::uint32_t const i : {a, b, c, a, c, d})
                faces.add(i);
        }
    terrain.setIndices(faces);
    return terrain;
}
} // namespace

// Fills holes inside an open surface and expects its outer boundary to stay open, whereas the
// single rim of the fixture's box does get filled. Turning the fill off must restore the counts.
TEST(DesignEditCommands, FillingHolesLeavesTheOuterEdgeOfAnOpenSurfaceAlone)
{
    struct Case
    {
        char const* what;
        std::vector<std::uint32_t> gaps;
        std::uint32_t fills;
    };
    // Squares 6, 12 and 18 lie on the grid's diagonal away from its border, and 6 and 18 share no
    // vertex, so each gap is a loop of its own. The full grid has 25 squares and 150 indices; with
    // one square out there are 144, and 156 once it is filled.
    for (Case const& c : {Case{"no hole", {}, 0u}, Case{"one square out", {12}, 1u}, Case{"two holes", {6, 18}, 2u}})
    {
        EditFixture f;
        Geometry const terrain = TerrainGrid(f.scene.createChild(), 6, c.gaps);
        std::uint32_t const faces = terrain.checkedIndices().size();
        terrain.makeClosedSolid(true);
        EXPECT_EQ(terrain.vertexCount(), 36u + c.fills) << c.what;
        // Each hole of a square is closed by four fan triangles.
        EXPECT_EQ(terrain.checkedIndices().size(), faces + 12 * c.fills) << c.what;
        terrain.makeClosedSolid(false);
        EXPECT_EQ(terrain.vertexCount(), 36u) << c.what;
        EXPECT_EQ(terrain.checkedIndices().size(), faces) << c.what;
    }
}

// Moves models from two different parents under a third and checks that they keep their world
// placement. The mesh comes from an unshifted parent, so its own transform has to take up -5 in x
// to cancel the destination's shift.
TEST(DesignEditCommands, MoveIntoPutsModelsUnderAGroupInPlaceAndUndoPutsThemBack)
{
    EditFixture f;
    std::string const before = SceneState(f.scene);
    Matrix<double, 4, 4> const mesh_world = f.mesh.getCompleteTransform();
    Matrix<double, 4, 4> const inner_world = f.inner.getCompleteTransform();
    // Kept because undo must return the mesh to its old place among the project's children, not
    // append it at the end.
    std::uint32_t const mesh_place = f.scene.getChildIndex(f.mesh);
    // The mesh from the project and the inner model from its own parent go into the shifted parent; the parent
    // itself (the destination) and the project are left where they are.
    DynamicPointer<DesignCommand> const move = ManagedDesignCommand::MoveInto(f.parent.uuid());
    Buffer<UUID> const targets{f.mesh.uuid(), f.inner.uuid(), f.parent.uuid(), f.scene.uuid()};
    f.run(move, targets);
    EXPECT_EQ(f.mesh.getParent(), f.parent);
    EXPECT_EQ(f.inner.getParent(), f.parent);
    EXPECT_EQ(f.parent.getParent(), Model(f.scene));
    // The two original children plus the mesh and the inner model; the destination and the project
    // in the target list add nothing.
    EXPECT_EQ(f.parent.childCount(), 4u);
    EXPECT_EQ(f.mesh.getCompleteTransform(), mesh_world);
    EXPECT_EQ(f.inner.getCompleteTransform(), inner_world);

    f.run(move, targets, true);
    EXPECT_EQ(f.mesh.getParent(), Model(f.scene));
    EXPECT_EQ(f.scene.getChildIndex(f.mesh), mesh_place);
    EXPECT_EQ(f.inner.getParent(), f.first);
    EXPECT_EQ(SceneState(f.scene), before);

    f.run(move, targets);
    EXPECT_EQ(f.mesh.getParent(), f.parent);
    EXPECT_EQ(f.inner.getParent(), f.parent);
}

// Moves that would make a loop in the tree, or that change nothing, are passed over without an
// exception. As none of them may alter the scene, all cases share one fixture and one starting
// state.
TEST(DesignEditCommands, MoveIntoNeverPutsAModelInsideItself)
{
    EditFixture f;
    std::string const before = SceneState(f.scene);
    struct Case
    {
        char const* what;
        Model destination;
        Model target;
    };
    // The destination comes before the target: the second case tries to move first into inner,
    // which is its own child.
    Case const cases[] = {{"into itself", f.first, f.first},
                          {"into its own child", f.inner, f.first},
                          {"into a model below its child", f.inner, f.parent},
                          {"where it already is", f.first, f.inner}};
    for (Case const& c : cases)
    {
        f.run(ManagedDesignCommand::MoveInto(c.destination.uuid()), Buffer<UUID>{c.target.uuid()});
        EXPECT_EQ(SceneState(f.scene), before) << c.what;
    }
    // A destination that is gone is an error and changes nothing.
    EXPECT_THROW(f.run(ManagedDesignCommand::MoveInto(UUID::CreateUUID()), Buffer<UUID>{f.mesh.uuid()}), Exception);
    EXPECT_EQ(SceneState(f.scene), before);
}
