/*
 * Builds small scenes in memory, puts them through KTOFactoryTestPeer::TidyUp and checks what the
 * clean-up changed and what it left alone. The tests share one path: a Tidy holds the arguments of
 * the call, the test gives a scene the state a file could have left, run() passes it on with a
 * file version, and the expectations read the same scene again. The version decides whether
 * fix-ups meant for older files apply, so several tests run on both sides of a limit. State has to
 * be set before run(), and values needed for comparison have to be read before it too.
 */
#include "Base/Time/TimeSpan.h"
#include "KTOTestSupport.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Survey/LocationOperations.h"
#include "TestFolders.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace KALTO;
using namespace KALTO::FormatHubTest;

namespace
{
// Keeps the arguments of one clean-up call alive, so that a test can prepare them beforehand, as
// with lookup, and read the results afterwards, as with models. The parameters are built with the
// address of lookup, so lookup has to stay at the same place while they are in use; a copied Tidy
// would hand over the address of the original's member.
struct Tidy
{
    DesignObjectLookup lookup;
    FactoryParameters parameters;
    ModelBuffer models;
    MaterialBuffer materials;
    // Taken once at construction and passed to the clean-up as the current time, so a test can
    // compare against this exact value instead of a clock that moves on.
    Time now = Time::SystemTime();

    explicit Tidy(std::string const& path = Root() + "tidy/Site.kto") : parameters(KTORequest(path, &lookup)) {}

    // By default no ids are passed and no project counts as open. The same models and materials
    // buffers go into each call on one Tidy, so a test that reads them should keep repeated runs
    // in mind.
    void run(Scene& scene, std::uint64_t version, Buffer<UUID> const& ids = {}, bool has_project = false)
    {
        KTOFactoryTestPeer::TidyUp(parameters, scene, ids, version, models, materials, has_project, now);
    }
};

Vector<3, double> V(double x, double y, double z)
{
    return Vector<3, double>(x, y, z);
}

/// Equal bit for bit, so an unset (NaN) location equals itself.
bool Same(Vector<3, double> const& a, Vector<3, double> const& b)
{
    // The comparison also tells 0.0 from -0.0, so an expected zero must have the same sign as the
    // stored one.
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

Bounds<3, double> Box(double low, double high)
{
    return Bounds<3, double>(Vertex<3, double>(V(low, low, low)), Vertex<3, double>(V(high, high, high)));
}

/// A geometry of two vertices, at low and high on every axis.
Geometry Diagonal(Model const& model, double low, double high)
{
    Geometry const geometry = model.createChildGeometry();
    geometry.setVertexSize(2);
    constexpr TypeInfo double3{24, 8, 3, true, false, true};
    TableColumn& position = geometry.createVertexProperty(VertexProperty::POSITION, double3);
    for (std::uint32_t c = 0; c < 3; ++c)
    {
        // The first vertex takes low and the second high on each axis, so the data spans exactly
        // Box(low, high), which the bounds test compares with.
        position.set(geometry.vertexOffset(), c, low);
        position.set(geometry.vertexOffset() + 1, c, high);
    }
    return geometry;
}
} // namespace

// An active offset that belongs to a known pair brings in the whole pair, and the index then
// points at the place it has there. With a1 active the result is a0, a1 and index 1; with b0 it is
// b0, b1 and index 0. An offset of no pair stays alone, and from version 1579721003 even a1 is
// left as it is.
TEST(KTOFixUps, OlderStationsTakeThePrismPairOfTheirActiveOffset)
{
    struct Case
    {
        std::uint64_t version;
        Vector<3, double> active;
        Vector<3, double> location0, location1;
        std::int32_t index;
    };
    Vector<3, double> const a0 = V(0.1665, -0.0985, 0), a1 = V(0.31875, -0.0985, 0);
    Vector<3, double> const b0 = V(0.162, 0, -0.0798), b1 = V(0.4185, 0, -0.0617);
    Vector<3, double> const odd = V(0.2, 0, 0), zero = V(0, 0, 0);
    for (Case const& c : {Case{1579000000, a1, a0, a1, 1}, Case{1579000000, b0, b0, b1, 0},
                          Case{1579000000, odd, odd, zero, 0}, Case{1579721003, a1, a1, zero, 0}})
    {
        Tidy tidy;
        Scene scene(TranslatedString("Site"));
        Model station = scene.createChild();
        station.setType("station");
        LocationOperations const location(station);
        location.setPrismLocation(0, c.active, false);
        location.setActivePrismIndex(0);
        // Read before the clean-up, because the cases that change nothing must still find this
        // same value in slot 1 afterwards.
        Vector<3, double> const unset = location.prismLocation(1);
        // A zero location1 in the table marks a case without a fix-up, where the unset value is
        // expected instead of zero. The first case counts as changed by its index and its
        // location1, the second by b1 alone, and the last two not at all.
        bool const changes = c.index == 1 || !Same(c.location1, zero);
        tidy.run(scene, c.version);
        EXPECT_TRUE(Same(location.prismLocation(0), c.location0)) << c.version;
        EXPECT_TRUE(Same(location.prismLocation(1), changes ? c.location1 : unset)) << c.version;
        EXPECT_EQ(location.activePrismIndex(), c.index) << c.version;
    }
}

TEST(KTOFixUps, TimesInTheFutureAreBroughtBack)
{
    Tidy tidy;
    Scene scene(TranslatedString("Site"));
    Model model = scene.createChild();
    // One day ahead: 86400 seconds times 1000000000 nanoseconds. The product does not fit in 32
    // bits, hence the ull suffixes.
    Time const future(tidy.now.time() + 86400ull * 1000000000ull);
    model.updateModifiedTime(future);
    scene.updateModifiedTime(future);
    tidy.run(scene, KTOFactory::CurrentVersion());
    EXPECT_EQ(model.getModifiedTime(), tidy.now);
    // The scene is held to a range rather than to now itself, so a time stamped on it while the
    // clean-up runs still passes.
    EXPECT_LT(scene.getModifiedTime(), future);
    EXPECT_GE(scene.getModifiedTime(), tidy.now);
}

TEST(KTOFixUps, ScanAngleTextIsRenamedOnlyInOlderFiles)
{
    // The second version is the limit itself: the text is renamed below it and kept from it
    // onwards.
    for (std::uint64_t version : {1579000000ull, 1579806290ull})
    {
        Tidy tidy;
        Scene scene(TranslatedString("Site"));
        Model scan = scene.createChild();
        scan.setType("scan");
        // The spelling of this key is the input under test and has to stay as it is.
        scan.setProperty(30, String("{\"angle_of_seperation\": 2}"));
        tidy.run(scene, version);
        String const expected =
            version < 1579806290ull ? "{\"angle_of_separation\": 2}" : "{\"angle_of_seperation\": 2}";
        EXPECT_EQ(scan.getProperty<String>(30), expected) << version;
    }
}

TEST(KTOFixUps, ProjectTakesItsFolderAndFileName)
{
    struct Case
    {
        char const* path;
        char const* name;
        char const* folder;
        char const* expected_name;
    };
    std::string const root = Root() + "tidy/";
    // A file in Backup belongs to the folder above it, so Place/Backup/Recovered.kto gives Place/.
    // The name Other matches neither folder nor file and becomes the file name without its
    // extension, while Place survives because it equals the folder name.
    for (Case const& c :
         {Case{"Place/Backup/Recovered.kto", "Other", "Place/", "Recovered"},
          Case{"Place/Backup/Recovered.kto", "Place", "Place/", "Place"},
          Case{"Place/Site.kto", "Other", "Place/", "Site"}, Case{"Place/Site.kto", "Site", "Place/", "Site"}})
    {
        Tidy tidy(root + c.path);
        Scene scene(TranslatedString("Project"));
        scene.setType("project");
        scene.setProperty(DesignProperty::NAME, String(c.name));
        // Set to true first, so that the check after the run shows the flag being cleared.
        Project(scene).setIsTemp(true);
        tidy.run(scene, KTOFactory::CurrentVersion());
        EXPECT_EQ(Project(scene).currentProjectFile().getPath(), String((root + c.folder).c_str())) << c.path;
        EXPECT_EQ(scene.getProperty<String>(DesignProperty::NAME), c.expected_name) << c.path;
        EXPECT_FALSE(Project(scene).isTemp());
    }

    // With a project already open, the incoming one is dropped.
    Tidy tidy;
    Scene scene(TranslatedString("Project"));
    scene.setType("project");
    tidy.run(scene, KTOFactory::CurrentVersion(), {scene.uuid()}, true);
    EXPECT_TRUE(scene.isDeleted());
}

TEST(KTOFixUps, ClashingIdsAreRenewedAndNoLongerSelected)
{
    Tidy tidy;
    Scene held(TranslatedString("Held"));
    Model held_child = held.createChild();
    // Makes the ids of held and its child known to the lookup, which is what the ids of the copy
    // then clash with.
    tidy.lookup.addScene(held, false);

    // A second copy of the same objects, as a second read of one file gives.
    Scene copy(TranslatedString("Copy"));
    copy.setProperty(DesignProperty::ID, held.uuid());
    Model child = copy.createChild();
    child.setProperty(DesignProperty::ID, held_child.uuid());
    Model fresh = copy.createChild();
    // All three ids go in as selected. The first two are taken and get replaced, so only fresh,
    // whose id is its own, comes out in models.
    tidy.run(copy, KTOFactory::CurrentVersion(), {held.uuid(), held_child.uuid(), fresh.uuid()});
    EXPECT_NE(copy.uuid(), held.uuid());
    EXPECT_NE(child.uuid(), held_child.uuid());
    ASSERT_EQ(tidy.models.size(), 1u);
    EXPECT_EQ(tidy.models[0].uuid(), fresh.uuid());
}

TEST(KTOFixUps, SanityRulesForGeometriesAndOldScenes)
{
    Tidy tidy;
    Scene scene(TranslatedString("Site"));
    Model model = scene.createChild();
    Geometry const geometry = model.createChildGeometry();
    // A type the clean-up does not accept, expected to be reset to 0.
    geometry.setGeometryType(GeometryType(9));
    tidy.run(scene, 1552000000);
    EXPECT_EQ(unsigned(geometry.getGeometryType()), 0u);
    // Scenes of files that old get a child material, the one their models are drawn with.
    ASSERT_EQ(scene.getSceneMaterials().size(), 1u);
    EXPECT_EQ(scene.getMaterial(PrimitiveProperty::SOLID), scene.getSceneMaterials()[0]);
    EXPECT_EQ(model.getRootMaterial(PrimitiveProperty::SOLID), scene.getSceneMaterials()[0]);
    // Newer ones, and older ones with a solid material, are left as they are.
    Scene newer(TranslatedString("Newer"));
    // This version is the limit: a scene without materials gets none from here on.
    tidy.run(newer, 1552173489);
    EXPECT_TRUE(newer.getSceneMaterials().isEmpty());
    // A second run at the old version finds the solid material added by the first one and must not
    // add another.
    tidy.run(scene, 1552000000);
    EXPECT_EQ(scene.getSceneMaterials().size(), 1u);
}

TEST(KTOFixUps, CachedBoundsOfAbsurdExtentAreDroppedAndBoundsReadAsTheDataGives)
{
    Tidy tidy;
    Scene scene(TranslatedString("Site"));
    double const far = 5e9;
    // Cached from the file: an absurd box goes, a sane one stays even where the data no longer gives it.
    Model const absurd = scene.createChild();
    Diagonal(absurd, 0, 10);
    absurd.record()->setCachedBounds(Box(-far, far));
    Model const sane = scene.createChild();
    Diagonal(sane, 0, 10);
    // Differs from the data on purpose: Box(1, 2) against vertices at 0 and 10 shows whether the
    // cached box was kept or worked out anew.
    sane.record()->setCachedBounds(Box(1, 2));
    Geometry const absurd_geometry = Diagonal(scene.createChild(), 0, 20);
    absurd_geometry.record()->setCachedBounds(Box(-far, far));
    // Data of absurd extent below a model with a cached box: the box above is cleared.
    Model const group = scene.createChild();
    group.record()->setCachedBounds(Box(0, 1));
    Model const wide = group.createChild();
    Diagonal(wide, -far, far);
    // Data of absurd extent with nothing cached anywhere above.
    Model const loose = scene.createChild();
    Diagonal(loose, -far, far);
    tidy.run(scene, KTOFactory::CurrentVersion());

    // Asked for afterwards, the bounds are those of the data wherever a cached box was dropped.
    EXPECT_EQ(absurd.getBounds(), Box(0, 10));
    EXPECT_EQ(sane.getBounds(), Box(1, 2));
    EXPECT_EQ(absurd_geometry.getBounds(), Box(0, 20));
    // The cached Box(0, 1) would hide the wide child, so this value can only come from the data
    // below once that box is gone.
    EXPECT_EQ(group.getBounds(), Box(-far, far));
    EXPECT_EQ(loose.getBounds(), Box(-far, far));
    EXPECT_EQ(scene.getBounds(), Box(-far, far));
}

// Expects the cached flags to match a fresh calculation, whether a model is hidden through a
// parent or through the layer of a parent.
TEST(KTOFixUps, InheritedFlagsOfEveryModelAndTheGeometriesBelowHiddenOnes)
{
    Tidy tidy;
    Scene scene(TranslatedString("Site"));
    Model const layer = scene.createSceneLayer(TranslatedString("Hidden layer"));
    layer.updateVisible(false);
    Model const top = scene.createChild();
    Model const hidden = top.createChild();
    hidden.updateVisible(false);
    Model const below = hidden.createChild();
    Model const layered = top.createChild();
    layered.setLayer(layer);
    Model const under_layered = layered.createChild();
    Model const plain = top.createChild();
    // A cache read from the file that no longer holds is put right; a clear model gets no cell of its own.
    plain.setProperty(Model::inherited_flags_cache_cell, std::uint32_t(2));
    Model const fresh = top.createChild();
    Geometry const odd = below.createChildGeometry();
    odd.setGeometryType(GeometryType(9));
    tidy.run(scene, KTOFactory::CurrentVersion());

    for (Model const& model : scene.getSceneModels(true, false))
    {
        SCOPED_TRACE(model.displayName().c_str());
        EXPECT_EQ(model.getProperty<std::uint32_t>(Model::inherited_flags_cache_cell),
                  model.inheritedPersonalFlagsNoCache());
    }
    EXPECT_EQ(below.getProperty<std::uint32_t>(Model::inherited_flags_cache_cell), 2u);
    EXPECT_EQ(under_layered.getProperty<std::uint32_t>(Model::inherited_flags_cache_cell), 2u);
    EXPECT_EQ(plain.getProperty<std::uint32_t>(Model::inherited_flags_cache_cell), 0u);
    std::uint32_t cached = 0;
    // Reads the cell directly, since getProperty in the loop above cannot show whether a 0 was
    // stored or the cell is absent.
    EXPECT_FALSE(fresh.record()->readCell(Model::inherited_flags_cache_cell, cached));
    // The geometry below the hidden model is tidied too.
    EXPECT_EQ(unsigned(odd.getGeometryType()), 0u);
}
