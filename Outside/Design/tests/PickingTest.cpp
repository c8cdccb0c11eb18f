#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Controllers/ControllerCommands.h"
#include "Outside/Design/Input/MouseController.h"
#include "Outside/Design/Input/WindowInstance.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Models/PointMeasureModel.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
constexpr TypeInfo PickDouble3{24, 8, 3, true, false, true};

/// A unit square (two triangles) in the plane z = 0 centred at (10, 20, 0), a camera looking straight down
/// at its centre from 5 units, in a 200 × 100 window.
struct PickScene
{
    PickScene()
    {
        lookup.addScene(scene, false);
        square = makeSquare();
        camera.setWindowSize(Vector<2, std::uint32_t>(200u, 100u));
        camera.setOrientation(Vector<3, double>(0.0, -16384.0, 0.0));
        camera.setLookat(Vector<3, double>(10.0, 20.0, 0.0));
        camera.setPosition(Vector<3, double>(10.0, 20.0, 5.0));
    }
    Model makeSquare() { return makeSquare(scene); }
    Model makeSquare(Model const& parent)
    {
        Model const model = parent.createChild();
        Geometry geometry = model.createChildGeometry();
        geometry.setGeometryType(GeometryType::TRIANGLES);
        geometry.setVertexSize(4);
        TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION, PickDouble3);
        double const corners[4][2] = {{9.5, 19.5}, {10.5, 19.5}, {10.5, 20.5}, {9.5, 20.5}};
        for (std::uint32_t v = 0; v < 4; ++v)
        {
            positions.set(geometry.vertexOffset() + v, 0u, corners[v][0]);
            positions.set(geometry.vertexOffset() + v, 1u, corners[v][1]);
            positions.set(geometry.vertexOffset() + v, 2u, 0.0);
        }
        geometry.setPrimitiveIndices(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES, {0u, 1u, 2u, 0u, 2u, 3u});
        return model;
    }
    SelectionInfo pick(float x, float y)
    {
        MouseEvent event;
        event.position = Vector<2, float>(x, y);
        SelectionInfo info = camera.createSelectionInfo(event);
        lookup.processSelection(info);
        return info;
    }

    DesignObjectLookup lookup;
    Scene scene{TranslatedString("s")};
    Model square;
    Camera camera;
};
} // namespace

TEST(Picking, CentreHitsTheSquareAndBesideMisses)
{
    PickScene f;
    Vertex<3, double> const centre = f.camera.getLookatTransform() * Vertex<3, double>(f.camera.getLookat());
    EXPECT_NEAR(centre[0], 0.0, 1e-12);
    EXPECT_NEAR(centre[1], 0.0, 1e-12);

    SelectionInfo const hit = f.pick(100.0f, 50.0f);
    EXPECT_EQ(hit.nearestModel(), f.square.uuid());
    EXPECT_NEAR(hit.nearestWorldLocation()[0], 10.0, 1e-9);
    EXPECT_NEAR(hit.nearestWorldLocation()[1], 20.0, 1e-9);
    EXPECT_NEAR(hit.nearestWorldLocation()[2], 0.0, 1e-9);
    EXPECT_EQ(hit.screenClosestDistanceSqr(false), 0.0);

    SelectionInfo const miss = f.pick(5.0f, 5.0f);
    EXPECT_EQ(miss.nearestModel(), UUID());
    EXPECT_TRUE(std::isnan(miss.nearestWorldLocation()[0]));
    EXPECT_TRUE(std::isnan(miss.screenClosestDistanceSqr(false)));

    // A hidden model is not picked; neither is anything through a window without area.
    f.square.updateVisible(false);
    EXPECT_EQ(f.pick(100.0f, 50.0f).nearestModel(), UUID());
    f.square.updateVisible(true);
    f.camera.setWindowSize(Vector<2, std::uint32_t>(0u, 0u));
    EXPECT_EQ(f.pick(0.0f, 0.0f).nearestModel(), UUID());
}

TEST(Picking, ARightClickPicksWhatIsUnderThePointerForTheMenu)
{
    PickScene f;
    Model const other = f.scene.createChild();
    // The fixture's view, as a window of the lookup shows it.
    DynamicPointer<Camera> const camera = f.lookup.createCamera(ViewportFormat());
    f.lookup.addCamera(camera);
    camera->setWindowSize(f.camera.getWindowSize());
    camera->setOrientation(f.camera.getOrientation());
    camera->setLookat(f.camera.getLookat());
    camera->setPosition(f.camera.getPosition());
    WindowInstance window(&f.lookup);
    window.setCamera(camera->uuid());
    DynamicPointer<MouseController> const controller = f.lookup.cameraManager().mouseController(camera->uuid());
    ASSERT_TRUE(controller);

    MouseEvent click;
    click.type = MouseEvent::CLICK;
    click.click_count = 1;
    click.button = MouseEvent::LEFT;
    click.position = Vector<2, float>(100.0f, 50.0f);
    window.createEvent(click);
    ASSERT_EQ(camera->selectionInfo().nearestModel(), f.square.uuid());
    // Another object is selected elsewhere (from the tree) before the right clicks.
    f.lookup.setSelected(Buffer<UUID>{other.uuid()});

    struct Case
    {
        float x, y;
        UUID picked;
    };
    Case const cases[] = {{5.0f, 5.0f, UUID()}, {100.0f, 50.0f, f.square.uuid()}, {195.0f, 95.0f, UUID()}};
    for (Case const& c : cases)
    {
        click.button = MouseEvent::RIGHT;
        click.position = Vector<2, float>(c.x, c.y);
        window.createEvent(click);
        Vector<2, double> where;
        EXPECT_TRUE(controller->takeContextMenuRequest(where));
        EXPECT_EQ(camera->selectionInfo().nearestModel(), c.picked) << c.x << " " << c.y;
    }
    // The right clicks change no selection.
    EXPECT_EQ(f.lookup.selectedIDs(), Buffer<UUID>{other.uuid()});
}

TEST(Picking, NearestOfTwoAndNaNOrBadIndicesSkipped)
{
    PickScene f;
    // A second square one unit nearer the camera, one of whose triangles has a NaN corner.
    Model const nearer = f.makeSquare();
    nearer.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(0.0, 0.0, 1.0)));
    EXPECT_EQ(f.pick(100.0f, 50.0f).nearestModel(), nearer.uuid());
    Geometry const near_geometry = nearer.getGeometry();
    near_geometry.column(VertexProperty::POSITION).set(near_geometry.vertexOffset() + 2u, 0u, std::nan(""));
    SelectionInfo const through = f.pick(100.0f, 50.0f);
    EXPECT_EQ(through.nearestModel(), f.square.uuid());

    // An index past the vertices: the geometry is skipped, not read out of range.
    near_geometry.primitiveColumn().set(near_geometry.indexOffset(PrimitiveProperty::SOLID),
                                        near_geometry.vertexOffset() + 99u);
    EXPECT_EQ(f.pick(100.0f, 50.0f).nearestModel(), f.square.uuid());
}

TEST(Picking, ACopyWithoutContentOfATwoLevelModelIsPickedAndEditedWithTheOriginalsVertices)
{
    PickScene f;
    f.square.updateVisible(false);
    // The model keeps its square in a child, away from the camera; its copy under the camera, made without
    // content in the same tree, has a child that shows the original's square.
    Model const tile = f.scene.createChild();
    Model const original = f.makeSquare(tile);
    tile.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(100.0, 0.0, 0.0)));
    Model const copy = f.scene.createChild();
    copy.copyFrom(tile, true, false, true);
    copy.setTransform(Matrix<double, 4, 4>::Identity());
    ASSERT_EQ(copy.getChildren().size(), 1u);
    Model const shown = copy.getChildren()[0];
    ASSERT_FALSE(shown.getGeometry().isValid());
    ASSERT_EQ(shown.shownGeometry(), original.getGeometry());

    // Picked where it stands.
    SelectionInfo const hit = f.pick(100.0f, 50.0f);
    EXPECT_EQ(hit.nearestModel(), shown.uuid());
    EXPECT_NEAR(hit.nearestWorldLocation()[0], 10.0, 1e-9);
    EXPECT_NEAR(hit.nearestWorldLocation()[1], 20.0, 1e-9);

    // Its vertices are the original's at the copy's place, and an edit moves the vertex it shows.
    for (std::uint32_t v = 0; v < 4; ++v)
    {
        Vector<3, double> const at_copy = MeasureGeometry::ReadWorldVertex(shown, v);
        Vector<3, double> const at_original = MeasureGeometry::ReadWorldVertex(original, v);
        EXPECT_NEAR(at_copy[0], at_original[0] - 100.0, 1e-9) << v;
        EXPECT_EQ(at_copy[1], at_original[1]) << v;
        EXPECT_EQ(at_copy[2], at_original[2]) << v;
    }
    MovedVertexCommand move(shown.uuid(), 2, Vector<3, double>(0.0, 0.0, 1.0));
    move.execute(&f.lookup);
    EXPECT_FALSE(shown.getGeometry().isValid()) << "the edit made a geometry of its own";
    EXPECT_EQ(MeasureGeometry::ReadWorldVertex(shown, 2)[2], 1.0);
    EXPECT_EQ(MeasureGeometry::ReadWorldVertex(original, 2)[2], 1.0);
}

TEST(Picking, AViewWithoutAFarPlaneStillHitsWhatIsUnderThePointer)
{
    PickScene f;
    // Looking straight down from 5 units above the square's centre, near plane at 0.1, no far plane: depth 1 lies
    // at infinity, where the clip coordinates have no finite point.
    double const near = 0.1;
    Matrix<double, 4, 4> world_to_clip = Matrix<double, 4, 4>::Identity();
    world_to_clip(0, 3) = -10.0;
    world_to_clip(1, 3) = -20.0;
    world_to_clip(2, 2) = -1.0;
    world_to_clip(2, 3) = 5.0 - near;
    world_to_clip(3, 2) = -1.0;
    world_to_clip(3, 3) = 5.0;
    world_to_clip(3, 0) = world_to_clip(3, 1) = 0.0;
    SelectionInfo info(world_to_clip, Vector<2, double>(100.0, 50.0), Vector<2, std::uint32_t>(200u, 100u));
    f.lookup.processSelection(info);
    EXPECT_EQ(info.nearestModel(), f.square.uuid());
    EXPECT_NEAR(info.nearestWorldLocation()[0], 10.0, 1e-6);
    EXPECT_NEAR(info.nearestWorldLocation()[1], 20.0, 1e-6);
    EXPECT_NEAR(info.nearestWorldLocation()[2], 0.0, 1e-6);
}

TEST(Picking, AGeometryPlacedByItsOwnTransformIsHitWhereItIsDrawn)
{
    // As a surface reader keeps far-off coordinates small: the square's vertices lie about the origin and the
    // geometry's own transform moves them to (10, 20, 0), under the camera.
    PickScene f;
    Geometry const geometry = f.square.getGeometry();
    TableColumn& positions = geometry.column(VertexProperty::POSITION);
    for (std::uint32_t v = 0; v < 4; ++v)
    {
        double x = 0, y = 0;
        positions.get(geometry.vertexOffset() + v, 0u, x);
        positions.get(geometry.vertexOffset() + v, 1u, y);
        positions.set(geometry.vertexOffset() + v, 0u, x - 10.0);
        positions.set(geometry.vertexOffset() + v, 1u, y - 20.0);
    }
    geometry.invalidateBounds();
    geometry.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(10.0, 20.0, 0.0)));
    SelectionInfo const hit = f.pick(100.0f, 50.0f);
    EXPECT_EQ(hit.nearestModel(), f.square.uuid());
    EXPECT_NEAR(hit.nearestWorldLocation()[0], 10.0, 1e-9);
    EXPECT_NEAR(hit.nearestWorldLocation()[1], 20.0, 1e-9);
}
