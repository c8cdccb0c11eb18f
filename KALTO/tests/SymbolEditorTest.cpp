// The symbol pane: tiling copies of a library model along lines and on points, its controls and per-model
// defaults, its registration with the properties dialog, and the sweep of a profile along lines.
#include "Base/Application/FileResource.h"
#include "Base/Logging/Log.h"
#include "Base/Logging/LogManager.h"
#include "Base/Text/StringStream.h"
#include "Base/Threads/WLock.h"
#include "KALTO/Editors/GeometryToSymbol.h"
#include "KALTO/Library/DesignObjectChooser.h"
#include "KALTO/Library/DesignObjectGallery.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/tests/GalleryTestSupport.h"
#include "KALTO/tests/WidgetModeScope.h"
#include "Outside/Design/Iteration/BasicModelIterator.h"
#include "Outside/Design/Models/PointMeasureModel.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>
#include <vector>

namespace KALTO::Testing
{
namespace
{
using P3 = Vertex<3, double>;

/// The pane with its protected steps open to the tests.
class SymbolPaneProbe : public GeometryToSymbol
{
  public:
    using GeometryToSymbol::extrudeModel;
    using GeometryToSymbol::GeometryToSymbol;
    using GeometryToSymbol::options;
    using GeometryToSymbol::settingsTouched;
    using GeometryToSymbol::tileModel;
    using GeometryToSymbol::tilesModel;
    using GeometryToSymbol::updateTimer;
};

/// The pane's controls, found by their object names.
struct SymbolControls
{
    // findChild() searches the whole tree below the pane and gives null unless both the object
    // name and the class match, so a control renamed in the pane appears here as a null pointer.
    // The pane owns the widgets; this struct only borrows them and must not be used after the pane
    // is gone.
    explicit SymbolControls(QWidget& pane)
        : tile_model_chooser(pane.findChild<DesignObjectChooser*>("tile_model_chooser")),
          tile_spacing_edit(pane.findChild<QCustomLineEdit*>("tile_spacing_edit")),
          relative_to_length(pane.findChild<Toggle*>("relative_to_length")),
          placement_alignment_vertical(pane.findChild<QCustomComboBox*>("placement_alignment_vertical")),
          placement_alignment_horizontal(pane.findChild<QCustomComboBox*>("placement_alignment_horizontal")),
          vertical_offset(pane.findChild<QCustomLineEdit*>("vertical_offset")),
          horizontal_offset(pane.findChild<QCustomLineEdit*>("horizontal_offset")),
          heading_edit(pane.findChild<QCustomLineEdit*>("heading_edit")),
          inclination_edit(pane.findChild<QCustomLineEdit*>("inclination_edit")),
          fixed_heading_radio(pane.findChild<QRadioButton*>("fixed_heading_radio")),
          path_heading_radio(pane.findChild<QRadioButton*>("path_heading_radio")),
          fixed_inclination_radio(pane.findChild<QRadioButton*>("fixed_inclination_radio")),
          path_inclination_radio(pane.findChild<QRadioButton*>("path_inclination_radio")),
          save_as_defaults(pane.findChild<Button*>("save_as_defaults")),
          reset_to_defaults(pane.findChild<Button*>("reset_to_defaults")),
          size_box(pane.findChild<QWidget*>("size_box"))
    {
    }
    DesignObjectChooser* tile_model_chooser;
    // The distance between the origins of neighbouring copies, or the gap between their ends while
    // relative_to_length is on.
    QCustomLineEdit* tile_spacing_edit;
    Toggle* relative_to_length;
    // Index 2 is top alignment, which hangs the model below the line.
    QCustomComboBox* placement_alignment_vertical;
    // Index 1 is left alignment, which moves the model by half its width.
    QCustomComboBox* placement_alignment_horizontal;
    QCustomLineEdit* vertical_offset;
    QCustomLineEdit* horizontal_offset;
    QCustomLineEdit* heading_edit;
    QCustomLineEdit* inclination_edit;
    // With this one checked the heading comes from heading_edit; with path_heading_radio it
    // follows the direction of the line.
    QRadioButton* fixed_heading_radio;
    QRadioButton* path_heading_radio;
    QRadioButton* fixed_inclination_radio;
    QRadioButton* path_inclination_radio;
    // Disabled until a model is chosen, since the defaults are stored under the id of the chosen
    // library model.
    Button* save_as_defaults;
    Button* reset_to_defaults;
    QWidget* size_box;
};

/// A model under the parent with one geometry of that type holding the points (entries 0, 1, ... as a strip
/// for lines).
Model AddGeometryModel(Model const& parent, GeometryType type, std::vector<P3> const& points)
{
    // The new model is not added to the manager here; callers that need it to be found by its id
    // do that themselves.
    Model model = parent.createChild();
    Geometry geometry = model.createChildGeometry();
    geometry.setGeometryType(type);
    geometry.setupVertexTable(static_cast<std::uint32_t>(points.size()), 7, 0, 0, 0, 0, 0, 0);
    TableColumn& positions = geometry.column(VertexProperty::POSITION);
    // Rows are written from the geometry's vertexOffset() on, while the strip indices below count
    // from 0 within the geometry.
    for (std::uint32_t i = 0; i < points.size(); ++i)
        for (std::uint32_t c = 0; c < 3; ++c)
            positions.set(geometry.vertexOffset() + i, c, points[i][c]);
    // Only lines need indices: three points give the strip 0, 1, 2, which is two connected
    // segments. Points and triangles get their vertices alone.
    if (type == GeometryType::LINEWORK)
    {
        Buffer<std::uint32_t> strip;
        for (std::uint32_t i = 0; i < points.size(); ++i)
            strip.add(i);
        geometry.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::LINE_STRIP, strip);
    }
    return model;
}

// Gives the position relative to the parent, not the world. With a single index the matrix runs
// column by column, so the translation is at 12, 13 and 14, whereas m(row, column) is used where a
// test reads a rotation.
P3 Translation(Model const& model)
{
    Matrix<double, 4, 4> const m = model.getTransform();
    return P3(m[12], m[13], m[14]);
}

// Tests come in two kinds. Some pass a tile and options straight to tileModel(); others file a
// tile in the library with fileTile() and go through choose(), which also brings in the controls
// and the per-model defaults. Both end with copiesOf(), which looks the copies up by an id derived
// from the target, so it needs no pane.
class SymbolEditorTest : public LibraryFixture
{
  protected:
    // SetUp() runs for each test, but the static's initialiser runs once per process, so the
    // editor is registered a single time. The dialog test depends on this when it expects exactly
    // one symbol pane.
    void SetUp() override
    {
        LibraryFixture::SetUp();
        static bool const registered = []
        {
            GeometryToSymbol::RegisterEditor();
            return true;
        }();
        (void)registered;
    }

    /// A line model of the project with these vertices, known to the manager.
    Model addLine(std::vector<P3> const& points, GeometryType type = GeometryType::LINEWORK)
    {
        Model model = AddGeometryModel(project, type, points);
        manager->addModel(model);
        settle();
        return model;
    }

    /// A tile of the project whose box runs from low to high.
    Model addTile(P3 const& low, P3 const& high)
    {
        // Two points at opposite corners are enough to span the box. Equal corners give a tile
        // without extent, so that alignment and length add nothing to the positions a test checks.
        Model tile = AddGeometryModel(project, GeometryType::POINTS, {low, high});
        manager->addModel(tile);
        return tile;
    }

    /// A library object with the box and library class; its library id.
    UUID fileTile(char const* name, char const* library_class, P3 const& low, P3 const& high)
    {
        Model model = AddGeometryModel(project, GeometryType::POINTS, {low, high});
        model.setProperty(DesignProperty::NAME, String(name));
        model.setProperty(DesignProperty::CATEGORY, String("Symbols"));
        // The class steers the pane's first defaults: "Timber Fence" turns relative_to_length on,
        // while "post" and "plant" leave it off with a spacing of 5.
        model.setProperty(60u, String(library_class));
        manager->addModel(model);
        // The library id is separate from the model's own id. It is the one the chooser selects by
        // and the settings file is named after.
        UUID const id = UUID::CreateUUID();
        library->addToLibrary(model.uuid(), id);
        return id;
    }

    // The library manager for tiles is set up before the pane is constructed. The pane gets no
    // parent widget, so the returned pointer is its only owner, and one target can have several
    // panes in a test.
    std::unique_ptr<SymbolPaneProbe> paneFor(Model const& target)
    {
        GeometryToSymbol::CreateTileLibraryManager(manager.get());
        return std::make_unique<SymbolPaneProbe>(manager->getQTObject(target.uuid()), nullptr);
    }

    /// The copies of the target's last tiling.
    ModelBuffer copiesOf(Model const& target)
    {
        // The model holding the copies has an id made from the target's id and "Tile Model", so
        // tiling again finds the same one. A target that was never tiled, or whose tiles were
        // dropped, gives an empty buffer.
        Model const tiles = manager->model(target.uuid().appendUUID("Tile Model"), false);
        return tiles.isValid() ? tiles.getChildren() : ModelBuffer();
    }

    // The selection is set first and the slot is then called directly, so the tiling is done when
    // this returns and the tests can read the copies without waiting. Saving defaults looks at the
    // chooser's selection, which is why calling the slot alone would not be enough.
    static void choose(SymbolPaneProbe& pane, Buffer<UUID> const& ids)
    {
        SymbolControls(pane).tile_model_chooser->setSelected(ids);
        pane.onModelChosen(ids);
    }

    // Builds the path TilingOptions/<library id>.ini inside the user library. It only names the
    // file; whether the file exists is for the test to ask.
    static File settingsFile(UUID const& id)
    {
        String text;
        StringStream<UUID>::toString(id, text);
        String path = FileResource::PathToUserLibrary().getPath();
        path.append(String("TilingOptions/"));
        path.append(text);
        path.append(String(".ini"));
        return File(path);
    }
};
} // namespace

// The cases share one pane and one line, so each tiling also has to replace the copies left by the
// case before it, including going from four copies to none and back.
TEST_F(SymbolEditorTest, TilesAlongALineAtTheSpacing)
{
    Model const line = addLine({{0, 0, 0}, {10, 0, 0}});
    Model const tile = addTile({0, 0, 0}, {0, 0, 0});
    auto pane = paneFor(line);
    struct Case
    {
        char const* name;
        double spacing;
        std::vector<double> xs;
    };
    // Copies start at the beginning of the line and stop before its end: spacing 3 on a length of
    // 10 gives 0, 3, 6 and 9. A spacing longer than the line gives no copy at all, not even one at
    // the start.
    std::vector<Case> const cases = {
        {"spacing 3", 3.0, {0, 3, 6, 9}},
        {"spacing 12", 12.0, {}},
        {"negative spacing counts as its size", -3.0, {0, 3, 6, 9}},
        {"spacing 4", 4.0, {0, 4, 8}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ModelTileOptions options;
        options.spacing = c.spacing;
        pane->tileModel(tile, options);
        ModelBuffer const copies = copiesOf(line);
        std::vector<double> xs;
        for (Model const& copy : copies)
        {
            P3 const at = Translation(copy);
            xs.push_back(at[0]);
            EXPECT_NEAR(at[1], 0.0, 1e-12);
        }
        // The order of the children is not part of what is tested, so the positions are sorted
        // before they are compared.
        std::sort(xs.begin(), xs.end());
        ASSERT_EQ(xs.size(), c.xs.size());
        for (std::size_t i = 0; i < xs.size(); ++i)
            EXPECT_NEAR(xs[i], c.xs[i], 1e-9);
        // Every copy shows the tile, the ones linked to the first copy's rows too: the walk the views draw from
        // meets each copy with a geometry, and the copies' world box spans them all.
        std::size_t shown = 0;
        BasicModelIterator walk(
            [&](Model const&, Geometry const&)
            {
                ++shown;
                return ModelIterator::parse_children;
            });
        walk.parseAll(copiesOf(line));
        EXPECT_EQ(shown, copies.size());
        // Without copies there is no box to compare, and front() and back() must not be called on
        // an empty vector.
        if (xs.empty())
            continue;
        Bounds<3, double> const world = Model(pane->tilesModel()).globalBounds();
        ASSERT_TRUE(world.isValid());
        EXPECT_NEAR(world.minimum()[0], xs.front(), 1e-9);
        EXPECT_NEAR(world.maximum()[0], xs.back(), 1e-9);
    }

    // Spacing 0 is raised to 1 mm.
    ModelTileOptions options;
    options.spacing = 0.0;
    // At 1 mm the copies stand at 0 to 0.010, which makes 11. The extra half step in the length
    // keeps the count away from a rounding edge.
    Model const short_line = addLine({{0, 0, 0}, {0.0105, 0, 0}});
    auto short_pane = paneFor(short_line);
    short_pane->tileModel(tile, options);
    EXPECT_EQ(copiesOf(short_line).size(), 11u);

    // Relative to length without a gap: a model 2 long is laid end to end, each pushed half its length on.
    Model const panel = addTile({0, 0, 0}, {2, 0, 0});
    ModelTileOptions end_to_end;
    end_to_end.setDefaultRelativeToLength();
    // The step is the model's length of 2 plus a gap of 0, and the first origin is pushed on by 1,
    // so the origins stand at 1, 3, 5, 7 and 9.
    pane->tileModel(panel, end_to_end);
    std::vector<double> xs;
    for (Model const& copy : copiesOf(line))
        xs.push_back(Translation(copy)[0]);
    std::sort(xs.begin(), xs.end());
    ASSERT_EQ(xs.size(), 5u);
    for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR(xs[i], 1.0 + 2.0 * double(i), 1e-9);
}

// Copies keep their ids over repeated tilings, so whatever refers to a copy by id still finds it.
// Three runs show it: spacing 3 gives four copies, the same input again gives the same four, and
// spacing 5 keeps two of them and deletes the other two.
TEST_F(SymbolEditorTest, RetilingKeepsIdentitiesAndDeletesTheSurplus)
{
    Model const line = addLine({{0, 0, 0}, {10, 0, 0}});
    Model const tile = addTile({0, 0, 0}, {0, 0, 0});
    auto pane = paneFor(line);
    ModelTileOptions options;
    options.spacing = 3.0;
    pane->tileModel(tile, options);
    // The children are read only when there are copies; otherwise the empty buffer makes the size
    // check below fail.
    Buffer<UUID> const first = copiesOf(line).isEmpty() ? Buffer<UUID>() : pane->tilesModel().getChildrenIDs();
    ASSERT_EQ(first.size(), 4u);
    pane->tileModel(tile, options);
    Buffer<UUID> const again = pane->tilesModel().getChildrenIDs();
    EXPECT_EQ(again.size(), 4u);
    for (UUID const& id : again)
        EXPECT_TRUE(first.contains(id)) << "the same input leaves the same objects";

    options.spacing = 5.0;
    pane->tileModel(tile, options);
    Buffer<UUID> const fewer = pane->tilesModel().getChildrenIDs();
    ASSERT_EQ(fewer.size(), 2u);
    std::uint32_t deleted = 0;
    for (UUID const& id : first)
    {
        // With copies left at 0 and 5, two of the first four ids must be gone from the manager as
        // well as from the list of children.
        if (!fewer.contains(id))
        {
            ++deleted;
            EXPECT_FALSE(manager->model(id, false).isValid()) << "a surplus copy leaves the lookup";
        }
    }
    EXPECT_EQ(deleted, 2u);
    EXPECT_EQ(pane->tilesModel().uuid(), line.uuid().appendUUID("Tile Model"));
    // One copy holds the tile's rows and the other shows them; the holder must not be the one deleted.
    GeometryBuffer const geometries = Scene(pane->tilesModel()).getSceneGeometries();
    ASSERT_EQ(geometries.size(), 1u) << "the copy holding the tile's geometry is kept";
    EXPECT_EQ(geometries[0].vertexCount(), 2u);
    // The two parents of the single geometry are the remaining copies: the rows are stored once
    // and shared, not stored per copy.
    EXPECT_EQ(geometries[0].getParents().size(), 2u) << "both copies left show it";
}

TEST_F(SymbolEditorTest, PlacementFollowsAlignmentHeadingAndPoints)
{
    // The box is 1 wide and 3 high, centred on the origin in x and y and standing on z = 0, so the
    // shifts caused by alignment can be told apart by their size.
    Model const tile = addTile({-0.5, -0.5, 0}, {0.5, 0.5, 3});
    {
        SCOPED_TRACE("left and top");
        Model const line = addLine({{0, 0, 0}, {10, 0, 0}});
        auto pane = paneFor(line);
        ModelTileOptions options;
        options.spacing = 5.0;
        options.horizontal_alignment = 1;
        options.vertical_alignment = 2;
        pane->tileModel(tile, options);
        ModelBuffer const copies = copiesOf(line);
        ASSERT_EQ(copies.size(), 2u);
        for (Model const& copy : copies)
        {
            P3 const at = Translation(copy);
            EXPECT_NEAR(at[1], -0.5, 1e-12) << "a 1-wide model is moved half its width off the line";
            EXPECT_NEAR(at[2], -3.0, 1e-12) << "a 3-high model hangs below the line";
        }
    }
    {
        SCOPED_TRACE("heading along +y");
        // The line runs along +y and the options are left as they are, so the turn seen below
        // comes from the direction of the line alone.
        Model const line = addLine({{0, 0, 0}, {0, 10, 0}});
        auto pane = paneFor(line);
        ModelTileOptions options;
        pane->tileModel(tile, options);
        ModelBuffer const copies = copiesOf(line);
        ASSERT_EQ(copies.size(), 2u);
        Matrix<double, 4, 4> const m = copies[0].getTransform();
        // Turned by 16384 units about z: x goes to +y, exactly through the sine table.
        EXPECT_EQ(m(0, 0), 0.0);
        // m(1, 0) is the y part of the model's x axis. The value is compared exactly, so a sine
        // that is only nearly 1 would fail here.
        EXPECT_EQ(m(1, 0), 1.0);
    }
    {
        SCOPED_TRACE("points with a NaN vertex");
        // Point geometry gets one copy on each vertex, whatever the spacing. The vertex with a NaN
        // coordinate is left out and the other two keep their places, so three vertices give two
        // copies.
        Model const points = addLine({{std::nan(""), 0, 0}, {1, 2, 0}, {4, 5, 0}}, GeometryType::POINTS);
        Model const dot = addTile({0, 0, 0}, {0, 0, 0});
        auto pane = paneFor(points);
        pane->tileModel(dot, ModelTileOptions());
        ModelBuffer const copies = copiesOf(points);
        ASSERT_EQ(copies.size(), 2u);
        std::vector<double> xs{Translation(copies[0])[0], Translation(copies[1])[0]};
        std::sort(xs.begin(), xs.end());
        EXPECT_EQ(xs, (std::vector<double>{1.0, 4.0}));
    }
}

// A tiling that would make too many copies is refused as a whole: the existing copies stay as they
// were and one message is logged. 10000 at a spacing of 1000 gives the ten copies to keep, and at
// 0.001 it would give ten million.
TEST_F(SymbolEditorTest, TooManyCopiesChangeNothing)
{
    Model const line = addLine({{0, 0, 0}, {10000, 0, 0}});
    Model const tile = addTile({0, 0, 0}, {0, 0, 0});
    auto pane = paneFor(line);
    ModelTileOptions options;
    options.spacing = 1000.0;
    pane->tileModel(tile, options);
    Buffer<UUID> const before = pane->tilesModel().getChildrenIDs();
    ASSERT_EQ(before.size(), 10u);
    options.spacing = 0.001;
    auto* const log = dynamic_cast<Log*>(manager->logManager()->defaultLog());
    ASSERT_NE(log, nullptr);
    // The count is taken just before the refused tiling, so messages logged earlier do not matter.
    std::uint32_t const messages = log->size();
    pane->tileModel(tile, options);
    // The ids are compared as whole buffers, so a refusal that first deleted or rebuilt the copies
    // would fail even if it ended with ten again.
    EXPECT_EQ(pane->tilesModel().getChildrenIDs(), before) << "ten million copies are refused";
    ASSERT_EQ(log->size(), messages + 1);
    EXPECT_EQ(log->last().logRecordLevel(), 50);
}

TEST_F(SymbolEditorTest, CopiesOfALibraryModelHoldTheirOwnGeometry)
{
    Model const line = addLine({{0, 0, 0}, {10, 0, 0}});
    // A tile of another tree, as the library hands it out.
    Scene elsewhere(TranslatedString("Library"));
    // The tile is not added to the manager and belongs to another scene, so a copy that merely
    // pointed at its geometry would depend on a tree outside the project.
    Model const tile = AddGeometryModel(elsewhere, GeometryType::POINTS, {{0, 0, 0}, {1, 1, 1}, {2, 0, 0}});
    auto pane = paneFor(line);
    ModelTileOptions options;
    options.spacing = 4.0;
    pane->tileModel(tile, options);
    ModelBuffer const copies = copiesOf(line);
    ASSERT_EQ(copies.size(), 3u);
    // The first copy takes the tile's content into the project; the others show the first copy's.
    Geometry const geometry = copies[0].getGeometry();
    ASSERT_TRUE(geometry.isValid());
    EXPECT_EQ(geometry.vertexCount(), 3u);
    // The geometry's scene is the one that holds the copies, which shows that the vertices were
    // copied over and not referenced from the library tree.
    EXPECT_EQ(geometry.getScene().uuid(), pane->tilesModel().uuid()) << "the rows live in the project";
}

// Here the tile itself has no geometry, only its child does. Each copy therefore needs a child of
// its own that shows the points, both for the walk used in drawing and for code that reads
// vertices through a part.
TEST_F(SymbolEditorTest, EveryCopyOfATwoLevelLibraryModelIsDrawnAndReadWithTheOriginalsVertices)
{
    Model const line = addLine({{0, 0, 0}, {10, 0, 0}});
    // A library tile of another tree whose points sit in a child model.
    Scene elsewhere(TranslatedString("Library"));
    Model const tile = elsewhere.createChild();
    std::vector<P3> const points = {{0, 0, 0}, {1, 1, 1}, {2, 0, 0}};
    (void)AddGeometryModel(tile, GeometryType::POINTS, points);
    auto pane = paneFor(line);
    ModelTileOptions options;
    options.spacing = 4.0;
    pane->tileModel(tile, options);
    ModelBuffer const copies = copiesOf(line);
    ASSERT_EQ(copies.size(), 3u);

    // Drawn: the walk of the tiles meets one geometry of three vertices per copy.
    std::vector<std::uint32_t> drawn;
    // The callback is called for each model together with the geometry it shows, so a geometry
    // shared by three copies is counted three times. A copy that shows nothing would leave the
    // list shorter.
    BasicModelIterator walk(
        [&](Model const&, Geometry const& geometry)
        {
            drawn.push_back(geometry.vertexCount());
            return ModelIterator::parse_children;
        });
    walk.parseAll(pane->tilesModel());
    EXPECT_EQ(drawn, (std::vector<std::uint32_t>{3u, 3u, 3u}));

    // Read as picking and editing read them: each copy's part holds the tile's points about the copy's origin.
    for (std::uint32_t i = 0; i < copies.size(); ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_EQ(copies[i].childCount(), 1u);
        Model const part = copies[i].getChild(0);
        // shownGeometry() is asked because only one copy needs to hold the rows; the parts of the
        // others show the geometry without having one of their own.
        ASSERT_TRUE(part.shownGeometry().isValid());
        // Subtracting the copy's origin leaves only the shape of the tile. The line runs along +x,
        // so the copies are not turned and the differences equal the original points.
        Vertex<3, double> const origin = copies[i].getCompleteTransform() * Vertex<3, double>(P3(0, 0, 0));
        for (std::uint32_t v = 0; v < points.size(); ++v)
        {
            Vector<3, double> const world = MeasureGeometry::ReadWorldVertex(part, v);
            for (unsigned c = 0; c < 3; ++c)
                EXPECT_NEAR(world[c] - origin[c], points[v][c], 1e-9) << v << "," << c;
        }
    }

    // Tiling again with fewer copies reuses them and leaves every one showing the points.
    options.spacing = 8.0;
    pane->tileModel(tile, options);
    ModelBuffer const again = copiesOf(line);
    ASSERT_EQ(again.size(), 2u);
    for (Model const& copy : again)
        EXPECT_TRUE(copy.childCount() == 1u && copy.getChild(0).shownGeometry().isValid());
}

// The project is written to a file, the library folder is deleted and the file is read into an
// empty lookup. The copies can then only show vertices that were saved with them.
TEST_F(SymbolEditorTest, ASavedTilingReopensWithoutTheLibrary)
{
    UUID const post = fileTile("Post", "post", {0, 0, 0}, {1, 1, 1});
    Model const line = addLine({{0, 0, 0}, {10, 0, 0}});
    auto pane = paneFor(line);
    choose(*pane, {post});
    UUID const tiles = pane->tilesModel().uuid();
    std::uint32_t const copies = pane->tilesModel().childCount();
    ASSERT_EQ(copies, 2u) << "spacing 5 along 10";
    settle();

    // The process id in the name keeps test processes running at the same time from sharing one
    // file.
    std::string const file =
        (std::filesystem::temp_directory_path() / ("symbol_tiles_" + std::to_string(::getpid()) + ".kto")).string();
    FactoryParameters writing(File(file.c_str()), KTOFactory::KTOFormat(), "default");
    writing.lookup = manager.get();
    writing.options = KTOFactory::DefaultFactory().defaultWriteOptions(writing);
    // The copies live in a scene of their own beside the project, so both ids are listed for
    // writing.
    writing.ids = {project.uuid(), tiles};
    ASSERT_TRUE(KTOFactory::DefaultFactory().writeFile(writing));
    // The library folder goes before the reading starts, so the copies cannot be filled from it.
    std::filesystem::remove_all(path);

    // A new lookup knows none of the models in the manager, so what is found in it came from the
    // file.
    DesignObjectLookup reopened;
    FactoryParameters reading(File(file.c_str()), KTOFactory::KTOFormat(), "default");
    reading.lookup = &reopened;
    reading.options = KTOFactory::DefaultFactory().defaultReadOptions(reading);
    ASSERT_TRUE(KTOFactory::DefaultFactory().readFile(reading));
    std::filesystem::remove(file);
    Model const read = reopened.model(tiles, false);
    ASSERT_TRUE(read.isValid()) << "the copies are saved with the project";
    ModelBuffer const children = read.getChildren();
    ASSERT_EQ(children.size(), copies);
    Geometry const geometry = children[0].getGeometry();
    ASSERT_TRUE(geometry.isValid());
    EXPECT_EQ(geometry.vertexCount(), 2u) << "the tile's vertices";
    EXPECT_EQ(geometry.getParents().size(), copies) << "every copy shows the tile's geometry";
}

TEST_F(SymbolEditorTest, ChoosingAnotherModelReplacesEveryCopy)
{
    UUID const post = fileTile("Post", "post", {0, 0, 0}, {1, 1, 1});
    // Both tiles have the class "post" and therefore the same defaults, which leaves the model as
    // the only difference. The heights of 1 and 4 tell which one a copy shows.
    UUID const pole = fileTile("Pole", "post", {0, 0, 0}, {0.2, 0.2, 4});
    Model const line = addLine({{0, 0, 0}, {10, 0, 0}});
    auto pane = paneFor(line);
    // The height of the geometry each copy shows: the Tiles scene's geometries, once per model showing them.
    auto const heights = [&pane]()
    {
        std::vector<double> found;
        for (Geometry const& geometry : Scene(pane->tilesModel()).getSceneGeometries())
        {
            Bounds<3, double> const box = geometry.getBounds();
            double const height = box.isValid() ? box.maximum()[2] - box.minimum()[2] : -1.0;
            // A shared geometry adds its height once per parent, so one geometry shown by two
            // copies gives {1.0, 1.0}. A geometry without a valid box adds -1, which matches no
            // expected height.
            found.insert(found.end(), geometry.getParents().size(), height);
        }
        return found;
    };
    choose(*pane, {post});
    Buffer<UUID> const old_copies = pane->tilesModel().getChildrenIDs();
    ASSERT_EQ(old_copies.size(), 2u);
    EXPECT_EQ(heights(), (std::vector<double>{1.0, 1.0}));

    choose(*pane, {pole});
    Buffer<UUID> const new_copies = pane->tilesModel().getChildrenIDs();
    ASSERT_EQ(new_copies.size(), 2u);
    for (UUID const& id : old_copies)
    {
        // Both tilings have two copies in the same places, so positions and counts alone could not
        // show that the copies were replaced; the ids do.
        EXPECT_FALSE(new_copies.contains(id)) << "a copy of the old model is never reused for the new one";
        EXPECT_FALSE(manager->model(id, false).isValid());
    }
    EXPECT_EQ(heights(), (std::vector<double>{4.0, 4.0}));
}

// The controls are worked with real mouse and key events, and the copies are read straight after
// each one. This only passes if a control retiles before its event returns and not later through a
// timer.
TEST_F(SymbolEditorTest, TypedAndClickedControlsRetileAtOnce)
{
    UUID const post = fileTile("Post", "post", {0, 0, 0}, {1, 1, 1});
    Model const line = addLine({{0, 0, 0}, {0, 10, 0}});
    auto pane = paneFor(line);
    SymbolControls ui(*pane);
    choose(*pane, {post});
    // Choosing a model fills in the controls by itself, and that must not count as a change by the
    // user.
    ASSERT_FALSE(pane->settingsTouched());
    // Looks the copies up again on each call, because a retiling may have changed them. Two copies
    // are expected each time: spacing 5 on a length of 10.
    auto const first_copy = [this, &line]()
    {
        ModelBuffer const copies = copiesOf(line);
        EXPECT_EQ(copies.size(), 2u);
        return copies.isEmpty() ? Matrix<double, 4, 4>() : copies[0].getTransform();
    };
    Matrix<double, 4, 4> const along = first_copy();
    EXPECT_EQ(along(1, 0), 1.0) << "the heading follows the line along +y";

    QTest::mouseClick(ui.fixed_heading_radio, Qt::LeftButton);
    EXPECT_TRUE(pane->settingsTouched());
    Matrix<double, 4, 4> const fixed = first_copy();
    EXPECT_EQ(fixed(0, 0), 1.0) << "a fixed heading of 0 leaves the model unturned";

    // Selecting the old text first makes the typed text replace it, and Return commits the value.
    ui.horizontal_offset->selectAll();
    QTest::keyClicks(ui.horizontal_offset, "0.5");
    QTest::keyClick(ui.horizontal_offset, Qt::Key_Return);
    Matrix<double, 4, 4> const moved = first_copy();
    EXPECT_NEAR(moved[12] - fixed[12], 0.0, 1e-9);
    // The offset goes across the model's own x axis. With the heading held at 0 that is world y,
    // so 0.5 shows up in element 13 and element 12 stays put.
    EXPECT_NEAR(moved[13] - fixed[13], 0.5, 1e-9) << "along y of the unturned model";

    // One press of Down moves from the first entry to index 1, left alignment. The offset of 0.5
    // still applies, so only the difference from the previous transform is checked.
    QTest::keyClick(ui.placement_alignment_horizontal, Qt::Key_Down);
    ASSERT_EQ(ui.placement_alignment_horizontal->currentIndex(), 1);
    Matrix<double, 4, 4> const left = first_copy();
    EXPECT_NEAR(left[13] - moved[13], -0.5, 1e-9) << "left alignment moves a 1-wide model by half its width";
}

// Pins what the pane adds to Qt's meta-object, since connections made by name depend on these
// signatures. A new slot, signal or invokable method, or a change in the order of the slots, has
// to be matched here.
TEST_F(SymbolEditorTest, ThePaneHasTwoSlotsOfItsOwnAndNoSignals)
{
    QMetaObject const& meta = GeometryToSymbol::staticMetaObject;
    // methodOffset() is the number of inherited methods, so the difference counts only those
    // declared by the pane itself.
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), 2);
    EXPECT_EQ(meta.method(meta.methodOffset()).methodSignature(), QByteArray("updateFromUISlot()"));
    // Qt stores normalised signatures, in which a parameter passed by const reference appears as
    // the plain type.
    EXPECT_EQ(meta.method(meta.methodOffset() + 1).methodSignature(), QByteArray("onModelChosen(Buffer<UUID>)"));
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        EXPECT_EQ(meta.method(i).methodType(), QMetaMethod::Slot);
}

// Three sources of settings are covered: the class of the chosen model, the user's changes, which
// stay when another model without a settings file is chosen, and the reset button, which returns
// to the defaults of the model chosen at that moment.
TEST_F(SymbolEditorTest, DefaultsFollowTheChosenModelUntilTheUserChangesThem)
{
    UUID const fence = fileTile("Fence post", "Timber Fence", {0, 0, 0}, {2, 0.2, 1});
    UUID const tree = fileTile("Tree", "plant", {0, 0, 0}, {1, 1, 5});
    Model const line = addLine({{0, 0, 0}, {10, 0, 0}});
    auto pane = paneFor(line);
    SymbolControls ui(*pane);
    EXPECT_EQ(pane->windowTitle(), QStringLiteral("Symbol"));
    EXPECT_FALSE(ui.save_as_defaults->isEnabled());

    choose(*pane, {fence});
    EXPECT_TRUE(ui.relative_to_length->isChecked()) << "a fence is tiled end to end";
    // A set size keeps the screenshot the same from run to run.
    pane->resize(387, 654);
    EXPECT_TRUE(SaveScreenshot(*pane, "symbol_editor.png"));
    EXPECT_TRUE(ui.save_as_defaults->isEnabled());
    EXPECT_FALSE(copiesOf(line).isEmpty()) << "choosing tiles at once";

    ui.horizontal_offset->setUnitValue(0.25);
    // The value is set from code, so the slot is called by hand to make the pane read its controls
    // and mark them as touched.
    pane->updateFromUISlot();
    EXPECT_TRUE(pane->settingsTouched());
    choose(*pane, {tree});
    EXPECT_TRUE(ui.relative_to_length->isChecked()) << "touched controls stay for a model without a file";
    EXPECT_DOUBLE_EQ(ui.horizontal_offset->getUnitValue(true), 0.25);

    // The tree is now the chosen model, so the reset gives the defaults for "plant", with
    // relative_to_length off and spacing 5, and not those of the fence chosen first.
    ui.reset_to_defaults->click();
    EXPECT_FALSE(pane->settingsTouched());
    EXPECT_FALSE(ui.relative_to_length->isChecked());
    EXPECT_DOUBLE_EQ(ui.horizontal_offset->getUnitValue(true), 0.0);
    EXPECT_DOUBLE_EQ(ui.tile_spacing_edit->getUnitValue(true), 5.0);
}

// Each control is set to a value that differs from its default, so a field left out of either the
// writing or the reading of the file shows up in the second pane.
TEST_F(SymbolEditorTest, SavedDefaultsComeBackForTheirModel)
{
    UUID const post = fileTile("Post", "post", {0, 0, 0}, {1, 1, 1});
    UUID const other = fileTile("Other", "post", {0, 0, 0}, {1, 1, 1});
    Model const line = addLine({{0, 0, 0}, {10, 0, 0}});
    auto pane = paneFor(line);
    SymbolControls ui(*pane);
    choose(*pane, {post});
    ui.tile_spacing_edit->setUnitValue(2.5);
    ui.horizontal_offset->setUnitValue(0.5);
    ui.vertical_offset->setUnitValue(-0.75);
    ui.heading_edit->setUnitValue(1024.0);
    ui.inclination_edit->setUnitValue(-512.0);
    ui.placement_alignment_vertical->setCurrentIndex(2);
    ui.placement_alignment_horizontal->setCurrentIndex(1);
    ui.fixed_heading_radio->setChecked(true);
    ui.path_inclination_radio->setChecked(true);
    ui.relative_to_length->setChecked(true);
    // One call reads all the controls set above, since setting them from code does not stand in
    // for the user's edits.
    pane->updateFromUISlot();
    // Two selections save nothing.
    ui.tile_model_chooser->gallery()->setSelectionMode(DesignObjectGallery::e_multiple_selection);
    ui.tile_model_chooser->setSelected({post, other});
    ui.save_as_defaults->click();
    EXPECT_FALSE(settingsFile(post).exists());
    EXPECT_FALSE(settingsFile(other).exists());
    ui.tile_model_chooser->setSelected({post});
    ui.save_as_defaults->click();
    ASSERT_TRUE(settingsFile(post).exists());

    // A fresh pane, untouched, restores every field for that model.
    auto fresh = paneFor(line);
    SymbolControls again(*fresh);
    choose(*fresh, {post});
    EXPECT_DOUBLE_EQ(again.tile_spacing_edit->getUnitValue(true), 2.5);
    EXPECT_DOUBLE_EQ(again.horizontal_offset->getUnitValue(true), 0.5);
    EXPECT_DOUBLE_EQ(again.vertical_offset->getUnitValue(true), -0.75);
    EXPECT_NEAR(again.heading_edit->getUnitValue(true), 1024.0, 1e-6);
    EXPECT_NEAR(again.inclination_edit->getUnitValue(true), -512.0, 1e-6);
    EXPECT_EQ(again.placement_alignment_vertical->currentIndex(), 2);
    EXPECT_EQ(again.placement_alignment_horizontal->currentIndex(), 1);
    EXPECT_TRUE(again.fixed_heading_radio->isChecked());
    EXPECT_TRUE(again.path_inclination_radio->isChecked());
    EXPECT_TRUE(again.relative_to_length->isChecked());
    // Restoring the toggle also has to restore its limit: with relative_to_length on, the spacing
    // has no lower bound, while an absolute spacing has one.
    EXPECT_EQ(again.tile_spacing_edit->customValidator()->minimum, -std::numeric_limits<double>::infinity());
}

TEST_F(SymbolEditorTest, AnUnloadableChoiceTilesNothingAndAFailedSaveIsLogged)
{
    UUID const post = fileTile("Post", "post", {0, 0, 0}, {1, 1, 1});
    Model const line = addLine({{0, 0, 0}, {10, 0, 0}});
    auto pane = paneFor(line);
    SymbolControls ui(*pane);
    // The id is new and belongs to no library object. The model for the copies must not be created
    // at all, which is more than leaving it without children.
    choose(*pane, {UUID::CreateUUID()});
    EXPECT_FALSE(manager->model(line.uuid().appendUUID("Tile Model"), false).isValid());

    // A file stands where the settings folder belongs.
    std::ofstream(std::filesystem::path(path) / "TilingOptions") << "not a folder";
    // A model has to be chosen before the save button can be used, so this selection comes before
    // the click. It does not depend on the blocked folder being writable.
    choose(*pane, {post});
    auto* const log = dynamic_cast<Log*>(manager->logManager()->defaultLog());
    ASSERT_NE(log, nullptr);
    // Counted after the choice, so that only a message from the click can make the difference of
    // one.
    std::uint32_t const before = log->size();
    ui.save_as_defaults->click();
    ASSERT_EQ(log->size(), before + 1);
    EXPECT_EQ(log->last().logRecordLevel(), 50);
    EXPECT_TRUE(log->last().hasSubString(String("could not be saved"), false));
}

// Switching the toggle changes what the number means but not where the copies stand. The panel is
// 2 long, so a distance of 5 between origins becomes a gap of 5 - 2 = 3, and switching back gives
// 3 + 2 = 5.
TEST_F(SymbolEditorTest, RelativeToLengthConvertsTheSpacing)
{
    UUID const panel = fileTile("Panel", "post", {0, 0, 0}, {2, 0.1, 1});
    Model const line = addLine({{0, 0, 0}, {10, 0, 0}});
    auto pane = paneFor(line);
    SymbolControls ui(*pane);
    choose(*pane, {panel});
    ASSERT_DOUBLE_EQ(pane->options().spacing, 5.0);
    ui.relative_to_length->click();
    ASSERT_TRUE(ui.relative_to_length->isChecked());
    EXPECT_NEAR(ui.tile_spacing_edit->getUnitValue(true), 3.0, 1e-9) << "the gap between models of length 2";
    // A gap may be negative, which lets neighbouring copies overlap, so there is no lower limit in
    // this mode.
    EXPECT_EQ(ui.tile_spacing_edit->customValidator()->minimum, -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(pane->settingsTouched());
    ui.relative_to_length->click();
    EXPECT_NEAR(ui.tile_spacing_edit->getUnitValue(true), 5.0, 1e-9)
        << "back to the distance between origins, however often it is switched";
    // Two more clicks end in the same mode with the same value, so the length is added and taken
    // away evenly and no error builds up.
    ui.relative_to_length->click();
    ui.relative_to_length->click();
    EXPECT_NEAR(ui.tile_spacing_edit->getUnitValue(true), 5.0, 1e-9);
    // As a distance between origins the spacing must stay above zero, so the lower limit is back.
    EXPECT_EQ(ui.tile_spacing_edit->customValidator()->minimum, 0.0001);
}

// A change of the target restarts or keeps one timer instead of tiling each time, so a thousand
// updates in a row cost one tiling. Without this, dragging a long line would rebuild its copies
// for each update.
TEST_F(SymbolEditorTest, ABurstOfTargetUpdatesTilesOnce)
{
    UUID const post = fileTile("Post", "post", {0, 0, 0}, {1, 1, 1});
    Model const line = addLine({{0, 0, 0}, {10, 0, 0}});
    auto pane = paneFor(line);
    choose(*pane, {post});
    // The spy is attached after the choice and records only timeouts from here on.
    QSignalSpy fired(pane->updateTimer(), &QTimer::timeout);
    DynamicPointer<QTDesignObject> const target = pane->target();
    for (int i = 0; i < 1000; ++i)
        emit target->updatedSignal(target->id());
    EXPECT_TRUE(fired.wait(2000));
    QCoreApplication::processEvents();
    // The first wait ends at the first timeout. This one has to run out, which shows that no
    // second timeout was queued behind it.
    EXPECT_FALSE(fired.wait(100));
    EXPECT_EQ(fired.count(), 1);
}

TEST_F(SymbolEditorTest, PropertiesDialogOffersThePaneForPointsAndLinesOnly)
{
    Model const line = addLine({{0, 0, 0}, {10, 0, 0}});
    // The mesh is a model with geometry like the line, so only the type of the geometry can keep
    // the pane away from it.
    Model const mesh = AddGeometryModel(project, GeometryType::TRIANGLES, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    manager->addModel(mesh);
    settle();
    GeometryToSymbol::CreateTileLibraryManager(manager.get());
    // Builds a dialog for the model and reduces its editors to "Symbol" or "other" in their order.
    // The dialog is local, so it is gone when the names are returned and the next call starts
    // afresh.
    auto const titles = [this](Model const& model)
    {
        DesignObjectDialog dialog(manager->getQTObject(model.uuid()),
                                  ShowPropertiesSettings(model.uuid(), PopupInfo()));
        std::vector<std::string> found;
        for (Editor* editor : dialog.editors())
            found.push_back(qobject_cast<GeometryToSymbol*>(editor) != nullptr ? "Symbol" : "other");
        return found;
    };
    std::vector<std::string> const with_line = titles(line);
    // Needed before the index below, which would wrap around if there were fewer than two editors.
    ASSERT_GE(with_line.size(), 2u);
    EXPECT_EQ(with_line[with_line.size() - 2], "Symbol") << "before the generic pane";
    EXPECT_EQ(std::count(with_line.begin(), with_line.end(), "Symbol"), 1);
    std::vector<std::string> const with_mesh = titles(mesh);
    EXPECT_EQ(std::count(with_mesh.begin(), with_mesh.end(), "Symbol"), 0);
    // The mode holds until the end of the test, so the same line is asked again and only the mode
    // differs from the first call.
    WidgetModeScope const touch(static_cast<WidgetMode>(1));
    std::vector<std::string> const touched = titles(line);
    EXPECT_EQ(std::count(touched.begin(), touched.end(), "Symbol"), 0);
}

// The marker and lines that draw a station are no points or lines of its own to lay symbols along.
TEST_F(SymbolEditorTest, AStationIsOfferedNoPaneForTheMarksThatDrawIt)
{
    // Declared outside the block so that it can still be used after the write lock is released;
    // adding it to the manager and settling happen without the lock.
    StationModel station;
    {
        WLock const guard = manager->writeLock();
        station = StationModel::CreateDefault(project);
        // Builds the marker and lines that draw the station, so the dialog meets the very geometry
        // that must not bring up the pane.
        station.update(nullptr);
    }
    ASSERT_TRUE(station.isValid());
    manager->addModel(station);
    settle();
    GeometryToSymbol::CreateTileLibraryManager(manager.get());
    DesignObjectDialog dialog(manager->getQTObject(station.uuid()),
                              ShowPropertiesSettings(station.uuid(), PopupInfo()));
    for (Editor* editor : dialog.editors())
        EXPECT_EQ(qobject_cast<GeometryToSymbol*>(editor), nullptr);
}

// Sweeping writes a surface into the line's own geometry and removes the model with the copies, so
// a target shows either copies or a swept profile. The tiling at the start is there to give the
// sweep something to remove.
TEST_F(SymbolEditorTest, ExtrudingSweepsEveryLineAndDropsTheTiles)
{
    Model const line = addLine({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
    Model const tile = addTile({0, 0, 0}, {0, 0, 0});
    auto pane = paneFor(line);
    pane->tileModel(tile, ModelTileOptions());
    // The id is kept because the model behind it is expected to be gone after the sweep.
    UUID const tiles = pane->tilesModel().uuid();
    ASSERT_TRUE(manager->model(tiles, false).isValid());
    Polyline<3, double> profile;
    profile.add({-1, 0, 0});
    profile.add({1, 0, 0});
    pane->extrudeModel(profile);
    EXPECT_FALSE(manager->model(tiles, false).isValid());
    Geometry const geometry = line.getGeometry();
    // The line has two segments and the profile two points. Each segment gets 2 x 2 = 4 vertices
    // of its own, so the corner is not shared and the total is 8; each is a quad of two triangles,
    // which makes 4.
    EXPECT_EQ(geometry.solidVertexCount(), 8u);
    EXPECT_EQ(geometry.primitiveCount(PrimitiveProperty::SOLID), 4u);
}
} // namespace KALTO::Testing
