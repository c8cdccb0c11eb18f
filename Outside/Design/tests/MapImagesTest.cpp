/*
 * Checks how map pictures are requested, composed and delivered, together with the projections,
 * datasets and ground surfaces around them. A manager that paints plain images takes the place of
 * real map tiles, and its first compose can be held, so a test decides what happens while a
 * picture is in progress. Requests go in through getImage, are composed away from the calling
 * thread, and come back through callbacks or as the material of a ground surface. The projection
 * and dataset tests need no manager. The surface tests take the scene's lock around every build.
 */
#include "Base/Application/FileResource.h"
#include "Base/Logging/Log.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Outside/Design/Datasets/Dataset.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Maps/MercatorImageManager.h"
#include "Outside/Design/Models/GroundSurface.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace KALTO;

namespace
{
// Passes the size along instead of relying on a terminator, and yields a type that the test
// library can compare and print.
std::string MapText(String const& text)
{
    return std::string(text.c_str(), text.size());
}

Bounds<2, double> MapBox(double x0, double y0, double x1, double y1)
{
    return Bounds<2, double>(Vertex<2, double>(x0, y0), Vertex<2, double>(x1, y1));
}

/// Paints each request's region into a small image; the first compose can be held until released.
class PaintingImageManager : public MercatorImageManager
{
  public:
    // Processing has to stop here, while the mutex, the condition variable and the compose
    // override still exist for the working thread.
    ~PaintingImageManager() override { stopProcessing(); }

    // Call this before the first getImage; a compose that has already passed the check is not
    // held. Since m_held is never reset, one manager holds one compose at most.
    void holdFirst()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_hold = true;
    }
    // Returns once a compose has stopped at the hold. It blocks without a time limit, so holdFirst
    // and a request must come before it.
    void waitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held; });
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_hold = false;
        }
        // Tests waiting for m_held and a compose waiting for m_hold to clear share one condition
        // variable, so all waiters are woken and each checks its own condition.
        m_changed.notify_all();
    }
    int composed() const { return m_composed.load(); }

  protected:
    // Lets a held compose go on when the manager is destroyed without a call to release; otherwise
    // the working thread would stay blocked.
    void processingStopping() override { release(); }
    MercatorImage compose(MercatorImageRequest const& request) override
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_hold && !m_held)
            {
                // Set under the mutex before waiting, so waitUntilHeld returns only when this
                // request is in progress and no longer pending.
                m_held = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return !m_hold; });
            }
        }
        ++m_composed;
        // The request gives its size in logical units: 8 x 4 at a pixel ratio of 2 becomes a
        // picture of 16 x 8 pixels.
        int const width = static_cast<int>(request.size()[0] * devicePixelRatio());
        int const height = static_cast<int>(request.size()[1] * devicePixelRatio());
        QImage image(width, height, QImage::Format_ARGB32);
        // The red value comes from the region's first coordinate, brought into 0 to 255: 999 gives
        // 231, and -100 gives 100.
        image.fill(QColor(static_cast<int>(std::fabs(request.region().minimum()[0])) % 256, 80, 120));
        return MercatorImage(
            StoreComposedImage(image), request.region(),
            Vector<2, std::uint32_t>(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)));
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_hold = false;
    bool m_held = false;
    std::atomic<int> m_composed{0};
};

/// Collects the results by the number each request carried in its region.
struct MapResults
{
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::pair<int, MercatorImage>> images;

    // The returned function keeps a pointer to this object, so the results must outlive the
    // manager that may still call it.
    MercatorImageManager::ResultFunction function(int number)
    {
        return [this, number](MercatorImage const& image)
        {
            {
                std::lock_guard<std::mutex> guard(mutex);
                images.emplace_back(number, image);
            }
            arrived.notify_all();
        };
    }
    // Returns true as soon as at least count results are in, and false after 20 seconds. Any extra
    // results have to be checked separately.
    bool waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(20), [&] { return images.size() >= count; });
    }
};

// The number becomes the left edge of a region one unit wide, which makes each request's region
// distinct. The id decides which requests compete: a newer one replaces a pending one with the
// same id.
MercatorImageRequest NumberedRequest(UUID const& id, int number)
{
    MercatorImageRequest request(DynamicPointer<MercatorTileService>(), MapBox(number, 0.0, number + 1.0, 1.0),
                                 Vector<2, std::uint32_t>(8u, 4u), WebMercatorTile::HIGHEST);
    request.setUUID(id);
    return request;
}
} // namespace

TEST(DesignMapImages, AerialImageModeTexts)
{
    char const* const names[] = {"satellite", "road", "terrain", "hybrid", "street_map"};
    char const* const labels[] = {"Satellite", "Road Map", "Terrain", "Hybrid", "Street Map"};
    for (std::uint32_t mode = 0; mode < 5; ++mode)
    {
        String text;
        StringStream<AerialImageMode>::toString(static_cast<AerialImageMode>(mode), text);
        EXPECT_EQ(MapText(text), names[mode]);
        TranslatedString display("x");
        StringStream<AerialImageMode>::toDisplayString(static_cast<AerialImageMode>(mode), display);
        EXPECT_EQ(MapText(display.translation()), labels[mode]);
        // Starts at a value no mode has, so a parse that leaves it untouched fails for every name,
        // including the one for mode 0.
        AerialImageMode read = static_cast<AerialImageMode>(99);
        StringStream<AerialImageMode>::fromString(String(names[mode]), read);
        EXPECT_EQ(static_cast<std::uint32_t>(read), mode);
    }
    String custom;
    // A value without a name is written as its number.
    StringStream<AerialImageMode>::toString(static_cast<AerialImageMode>(5), custom);
    EXPECT_EQ(MapText(custom), "5");
    static_assert(sizeof(AerialImageMode) == 4);
}

TEST(DesignMapImages, WGS84IsKnownWithoutRegistration)
{
    CoordinateProjectionManager projections;
    UUID const wgs84 = CoordinateProjectionManager::wgs84Projection();
    EXPECT_EQ(wgs84, UUID::CreateUUID("WGS84"));
    EXPECT_TRUE(projections.hasProjection(wgs84));
    Vector<3, double> point(45.5, -120.25, 7.0);
    EXPECT_TRUE(projections.convertToWGS84(wgs84, point));
    // The point must come back unchanged, height included, since source and target are the same
    // system.
    EXPECT_EQ(point, (Vector<3, double>(45.5, -120.25, 7.0)));
    Bounds<2, double> const area = projections.get(wgs84).wgs84Area();
    // Latitude is the first axis and longitude the second, hence 90 before 180.
    EXPECT_EQ(area, MapBox(-90.0, -180.0, 90.0, 180.0));
    EXPECT_FALSE(CoordinateProjectionManager::HasEngine());
    // An unknown projection has no area.
    Bounds<2, double> const unknown = projections.get(UUID::CreateUUID()).wgs84Area();
    EXPECT_TRUE(std::isnan(unknown.minimum()[0]) && std::isnan(unknown.maximum()[1]));
}

TEST(DesignMapImages, BoxesConvertThroughALinearProjection)
{
    CoordinateProjectionManager projections;
    CoordinateProjection linear;
    linear.id = UUID::CreateUUID("linear test projection");
    // Metres east and north around (40 N, 100 W), rotated a little so the corners matter.
    linear.to_wgs84 = [](Vector<3, double>& p)
    {
        // Turns the axes by a 0.8 / 0.6 rotation, which keeps lengths because 0.64 + 0.36 = 1. The
        // inverse below is the same matrix transposed.
        double const east = p[0] * 0.8 - p[1] * 0.6, north = p[0] * 0.6 + p[1] * 0.8;
        p = Vector<3, double>(40.0 + north * 1e-5, -100.0 + east * 1e-5, p[2]);
        return true;
    };
    linear.from_wgs84 = [](Vector<3, double>& p)
    {
        double const north = (p[0] - 40.0) * 1e5, east = (p[1] + 100.0) * 1e5;
        p = Vector<3, double>(east * 0.8 + north * 0.6, -east * 0.6 + north * 0.8, p[2]);
        return true;
    };
    projections.addProjection(linear);

    Bounds<3, double> const box(Vertex<3, double>(100.0, 200.0, -5.0), Vertex<3, double>(400.0, 260.0, 5.0));
    Bounds<2, double> const region = projections.convertToWGS84(linear.id, box);
    // The rotated corners: (100,200) → north 220, (400,200) → north 400, (100,260) → north 268...
    EXPECT_NEAR(region.minimum()[0], 40.0 + 220.0 * 1e-5, 1e-12);
    // The northernmost corner is (400, 260): 400 * 0.6 + 260 * 0.8 = 448. Both extremes are right
    // only if the corners are converted before the box is formed.
    EXPECT_NEAR(region.maximum()[0], 40.0 + 448.0 * 1e-5, 1e-12);
    // Without rotation the round trip gives the box back.
    linear.to_wgs84 = [](Vector<3, double>& p)
    {
        p = Vector<3, double>(40.0 + p[1] * 1e-5, -100.0 + p[0] * 1e-5, p[2]);
        return true;
    };
    linear.from_wgs84 = [](Vector<3, double>& p)
    {
        p = Vector<3, double>((p[1] + 100.0) * 1e5, (p[0] - 40.0) * 1e5, p[2]);
        return true;
    };
    // Adding the same id again puts the new functions in place of the rotated ones.
    projections.addProjection(linear);
    // With the rotation this would fail: the region encloses the turned corners, and turning it
    // back would give a larger box than the first.
    Bounds<2, double> const back = projections.convertFromWGS84(linear.id, projections.convertToWGS84(linear.id, box));
    for (int axis = 0; axis < 2; ++axis)
    {
        EXPECT_NEAR(back.minimum()[axis], box.minimum()[axis], 1e-9);
        EXPECT_NEAR(back.maximum()[axis], box.maximum()[axis], 1e-9);
    }
    // The heights are far out of range and in reverse order, yet the flat result must not depend
    // on them.
    Bounds<3, double> const region3(Vertex<3, double>(40.0, -100.0, 1e6), Vertex<3, double>(40.001, -99.999, -1e6));
    Bounds<2, double> const flat = projections.convertFromWGS84(linear.id, region3);
    // The longitude -99.999 lies 0.001 degrees east of -100, and 0.001 * 1e5 = 100.
    EXPECT_NEAR(flat.maximum()[0], 100.0, 1e-6);

    // One failing corner gives the NaN box.
    linear.to_wgs84 = [](Vector<3, double>& p) { return p[0] < 300.0; };
    projections.addProjection(linear);
    // The corners at x = 100 convert and those at x = 400 are refused; the whole box becomes NaN
    // instead of shrinking to the corners that worked.
    Bounds<2, double> const failed = projections.convertToWGS84(linear.id, box);
    EXPECT_TRUE(std::isnan(failed.minimum()[0]) && std::isnan(failed.minimum()[1]) && std::isnan(failed.maximum()[0]) &&
                std::isnan(failed.maximum()[1]));
    // An id that was never added gives the same NaN answer as a failed conversion.
    EXPECT_TRUE(std::isnan(projections.convertToWGS84(UUID::CreateUUID(), box).minimum()[0]));
}

TEST(DesignMapImages, NewerRequestsReplacePendingOnes)
{
    // Declared outside the block so that it outlives the manager, whose callbacks write into it.
    MapResults results;
    std::set<std::string> names;
    {
        PaintingImageManager manager;
        EXPECT_FALSE(manager.tileService(AerialImageMode::SATELLITE));
        UUID const id = UUID::CreateUUID();
        manager.holdFirst();
        ASSERT_TRUE(manager.getImage(NumberedRequest(id, 0), results.function(0)));
        // Request 0 is now being composed and can no longer be replaced, so every later request
        // with this id competes for the pending place.
        manager.waitUntilHeld();
        std::atomic<int> next{1};
        std::vector<std::thread> senders;
        for (int t = 0; t < 4; ++t)
            senders.emplace_back(
                [&]
                {
                    // The threads share one counter, so each number from 1 to 998 is sent once.
                    // Each thread leaves the loop on the first number it draws that is 999 or
                    // higher.
                    for (int number = next++; number < 999; number = next++)
                        manager.getImage(NumberedRequest(id, number), results.function(number));
                });
        for (std::thread& sender : senders)
            sender.join();
        // The 999th arrives after every sender has finished, so it is the last one.
        MercatorImageRequest const last = NumberedRequest(id, 999);
        manager.getImage(last, results.function(999));
        manager.release();
        // Two results are due: request 0, which was already in progress, and 999, the last one
        // pending. Waiting here also puts both ahead of the two requests that follow.
        ASSERT_TRUE(results.waitFor(2));

        // Requests under other UUIDs each get their own call.
        manager.getImage(NumberedRequest(UUID::CreateUUID(), 2001), results.function(2001));
        manager.getImage(NumberedRequest(UUID::CreateUUID(), 2002), results.function(2002));
        ASSERT_TRUE(results.waitFor(4));
        // Numbers 1 to 998 were replaced before they were composed, so only 0, 999, 2001 and 2002
        // count.
        EXPECT_EQ(manager.composed(), 4);
        // Declared after the manager, so it is released before the manager shuts down at the end
        // of the block.
        std::lock_guard<std::mutex> guard(results.mutex);
        ASSERT_EQ(results.images.size(), 4u);
        EXPECT_EQ(results.images[0].first, 0);
        EXPECT_EQ(results.images[1].first, 999);
        EXPECT_EQ(results.images[1].second.region(), last.region());
        for (auto const& [number, image] : results.images)
        {
            ASSERT_TRUE(image.hasImage());
            // Loaded while the manager is alive, because its files are deleted with it.
            QImage const loaded(QString::fromUtf8(image.imageName().c_str()));
            EXPECT_FALSE(loaded.isNull()) << MapText(image.imageName());
            names.insert(MapText(image.imageName()));
        }
        // Four distinct names show that no picture was written over another, even where two
        // requests shared an id.
        EXPECT_EQ(names.size(), 4u);
    }
    // The manager's files go with it.
    for (std::string const& name : names)
        EXPECT_FALSE(QFile::exists(QString::fromStdString(name)));
}

TEST(DesignMapImages, ADestroyedManagerCallsNothingPending)
{
    std::atomic<int> calls{0};
    {
        // This block never calls release: ending it with a compose on hold is the case under test.
        PaintingImageManager manager;
        manager.setDevicePixelRatio(2.0);
        manager.holdFirst();
        manager.getImage(NumberedRequest(UUID::CreateUUID(), 1), [&](MercatorImage const&) { ++calls; });
        manager.waitUntilHeld();
        // Each request has an id of its own, so none replaces another and four are still pending
        // when the manager goes.
        for (int number = 2; number < 6; ++number)
            manager.getImage(NumberedRequest(UUID::CreateUUID(), number), [&](MercatorImage const&) { ++calls; });
        // Destroyed while composing the first: the composed picture is stored, then deleted with the manager.
    }
    // Even the request being composed is not reported; its callback belongs to a caller that may
    // be gone by then.
    EXPECT_EQ(calls.load(), 0);
    // File names carry the process id between underscores, so pictures of other programs in the
    // same folder are left out of the check.
    QString const own = QStringLiteral("_%1_").arg(static_cast<qulonglong>(QCoreApplication::applicationPid()));
    QDir const folder(QString::fromUtf8(FileResource::ProgramTempPath().c_str()));
    for (QString const& name : folder.entryList({QStringLiteral("mercator_*.png")}, QDir::Files))
        EXPECT_FALSE(name.contains(own)) << name.toStdString();
}

TEST(DesignMapImages, DatasetsRegisterByName)
{
    // This manager is shared by the whole process, so what is added here stays registered after
    // the test.
    DatasetManager& datasets = DatasetManager::DefaultManager();
    EXPECT_FALSE(datasets.hasSource("US States"));
    EXPECT_FALSE(datasets.source("Zip Codes"));
    Bounds<3, double> const box(Vertex<3, double>(1.0, 2.0, 0.0), Vertex<3, double>(3.0, 4.0, 0.0));
    // The keys are in byte order, capitals before small letters: AA, Ab, aa. AA and aa differ only
    // in case and must remain two entries.
    datasets.addSource(DynamicPointer<Dataset>(
        new Dataset("Test Places", {{"AA", "Alpha", box}, {"Ab", "Beta", box}, {"aa", "Gamma", box}})));
    ASSERT_TRUE(datasets.hasSource("Test Places"));
    DynamicPointer<Dataset> const places = datasets.source("Test Places");
    ASSERT_EQ(places->entries().size(), 3u);
    EXPECT_EQ(MapText(places->entries()[1].key), "Ab");
    ASSERT_NE(places->entry("aa"), nullptr);
    EXPECT_EQ(MapText(places->entry("aa")->value), "Gamma");
    EXPECT_EQ(places->entry("aa")->bounds, box);
    // Keys match in full and by exact case: AB is not Ab, and A is not taken as the start of AA.
    EXPECT_EQ(places->entry("AB"), nullptr);
    EXPECT_EQ(places->entry("A"), nullptr);
    // A second dataset with the same name replaces the first as a whole; the entries are not
    // merged.
    datasets.addSource(DynamicPointer<Dataset>(new Dataset("Test Places", {{"ZZ", "Zeta", box}})));
    EXPECT_EQ(datasets.source("Test Places")->entries().size(), 1u);
    EXPECT_FALSE(datasets.hasSource("test places"));
}

namespace
{
/// Installs a manager as the process's one for a test's length.
struct InstalledImageManager
{
    explicit InstalledImageManager(MercatorImageManager* manager) { MercatorImageManager::s_manager = manager; }
    ~InstalledImageManager() { MercatorImageManager::s_manager = nullptr; }
};

/// Keeps the messages a build writes.
class SurfaceLog : public Log
{
  public:
    std::vector<std::string> texts;
    void addMessage(char const* const message, unsigned char) override { texts.emplace_back(message); }
    void addMessage(String const& message, unsigned char) override { texts.push_back(MapText(message)); }
    void addMessage(TranslatedString const& message, unsigned char) override
    {
        texts.push_back(MapText(message.translation()));
    }
    void addMessage(LogMessage const&) override {}
};

// Adds up all geometry below the surface, so old geometry left behind by a rebuild would show up
// as extra vertices.
std::uint32_t SurfaceVertexCount(GroundSurface const& surface)
{
    std::uint32_t count = 0;
    for (Geometry const& geometry : surface.getGeometryDescendents(true, 0))
        count += geometry.vertexCount();
    return count;
}
} // namespace

TEST(DesignGroundSurface, ValuesStartUnsetAndBuildsRecordThem)
{
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("site")};
    lookup.addScene(scene, false);
    GroundSurface const surface(scene.createChild(), lookup.lockPtr());
    EXPECT_TRUE(surface.isOfType("ground_surface"));
    // The largest 32-bit value marks a resolution as not yet set; the grid spacing uses NaN for
    // the same purpose.
    EXPECT_EQ(surface.surfaceMaterialResolution(), 4294967295u);
    EXPECT_EQ(surface.lineworkResolution(), 4294967295u);
    EXPECT_TRUE(std::isnan(surface.gridSpacing()));
    EXPECT_FALSE(surface.hasSurfacedLinework());
    // No geometry: no WGS84 extent.
    EXPECT_TRUE(std::isnan(surface.wgs84Bounds().minimum()[0]));

    SurfaceLog log;
    {
        WLock guard(lookup.lockPtr());
        surface.setupMaterial(AerialImageMode::TERRAIN, 100000u, lookup.lockPtr(), &log);
        surface.createLinework(AerialImageMode::HYBRID, 640u, true, false, lookup.lockPtr(), &log);
    }
    EXPECT_EQ(surface.surfaceImageMode(), AerialImageMode::TERRAIN);
    // The 100000 asked for is recorded as the limit of 8192, while the 640 given for the linework
    // is below it and stays as it is.
    EXPECT_EQ(surface.surfaceMaterialResolution(), 8192u);
    EXPECT_EQ(surface.lineworkMode(), AerialImageMode::HYBRID);
    EXPECT_EQ(surface.lineworkResolution(), 640u);
    EXPECT_TRUE(surface.appliedLineworkElevation());
    EXPECT_FALSE(surface.hasSurfacedLinework());
    ASSERT_FALSE(log.texts.empty());
    // No manager is installed in this test, so the build reports missing imagery but still records
    // the settings it was given.
    EXPECT_EQ(log.texts.front(), "No map imagery is available");
    // A second view of the same model reads what was kept with it.
    EXPECT_EQ(GroundSurface(Model(surface)).surfaceMaterialResolution(), 8192u);
}

TEST(DesignGroundSurface, ElevationGridFollowsTheSpacing)
{
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("site")};
    lookup.addScene(scene, false);
    GroundSurface const surface(scene.createChild(), lookup.lockPtr());
    SurfaceLog log;
    WLock guard(lookup.lockPtr());
    surface.createFlatGeometry();
    EXPECT_EQ(SurfaceVertexCount(surface), 4u);
    surface.setupSurface(MapBox(100.0, 200.0, 3100.0, 1700.0), 12.0);
    surface.setupPositionCoordinates(60.0, lookup.lockPtr(), &log);
    // The area is 3000 by 1500, so a spacing of 60 gives 50 x 25 cells and one more line of points
    // each way: 51 x 26. The four flat corners are replaced, not added to.
    EXPECT_EQ(SurfaceVertexCount(surface), 51u * 26u);
    EXPECT_EQ(surface.gridSpacing(), 60.0);
    Bounds<3, double> const box = surface.getBounds();
    EXPECT_EQ(box.minimum()[0], 100.0);
    EXPECT_EQ(box.maximum()[1], 1700.0);
    EXPECT_EQ(box.minimum()[2], 12.0);
    EXPECT_EQ(box.maximum()[2], 12.0);
    Geometry const grid = surface.getGeometryDescendents(true, 0)[0];
    // Each cell is two triangles of three indices.
    EXPECT_EQ(grid.primitiveIndexCount(PrimitiveProperty::SOLID), 50u * 25u * 6u);

    // Spacings that give no usable grid change nothing and say so.
    for (double const bad : {std::nan(""), 0.0, -5.0, 0.5})
    {
        log.texts.clear();
        surface.setupPositionCoordinates(bad, lookup.lockPtr(), &log);
        EXPECT_EQ(SurfaceVertexCount(surface), 51u * 26u) << bad;
        EXPECT_EQ(surface.gridSpacing(), 60.0);
        EXPECT_EQ(log.texts.size(), 1u);
    }
}

TEST(DesignGroundSurface, ImageryArrivesWithoutHoldingTheScene)
{
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("site")};
    lookup.addScene(scene, false);
    // The projection option is shared by the whole process, so its value is kept here and put back
    // before the first check that can leave the test.
    UUID const before = CoordinateOptions::current_projection.value.get();
    CoordinateOptions::current_projection.value.set(CoordinateProjectionManager::wgs84Projection());
    PaintingImageManager manager;
    InstalledImageManager installed(&manager);
    GroundSurface const surface(scene.createChild(), lookup.lockPtr());
    SurfaceLog log;
    manager.holdFirst();
    {
        // The write lock ends with this block. Were it still held, neither the reader below nor
        // the delivery of the picture could get to the scene.
        WLock guard(lookup.lockPtr());
        surface.setupSurface(MapBox(40.0, -100.0, 40.5, -99.0), 0.0);
        surface.setupMaterial(AerialImageMode::SATELLITE, 64u, lookup.lockPtr(), &log);
    }
    manager.waitUntilHeld();
    // The picture is being composed: the scene stays readable from other threads.
    bool read = false;
    std::thread reader([&] { read = RLock(lookup.lockPtr(), std::uint64_t(5'000'000'000)).isLocked(); });
    // The join also makes the plain bool fit to read, since the thread's write is complete before
    // it returns.
    reader.join();
    EXPECT_TRUE(read);
    manager.release();

    String image;
    // The picture is composed on another thread: wait for it by the clock, not by a count of turns, which a
    // loaded machine runs through before the picture is in.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (image.isEmpty() && std::chrono::steady_clock::now() < deadline)
    {
        {
            // Taken for one look at a time and dropped before yielding, so the thread that brings
            // the picture can get its write lock.
            RLock guard(lookup.lockPtr());
            Material const material = surface.getMaterial(PrimitiveProperty::SOLID);
            if (material.isValid() && material.getUVMode(UVType::DIFFUSE) == Material::UVMode::IMAGE)
                image = material.getUVImage(UVType::DIFFUSE);
        }
        if (image.isEmpty())
            std::this_thread::yield();
    }
    // Put back before the ASSERT below, which returns from the test when it fails and would leave
    // the option changed for later tests.
    CoordinateOptions::current_projection.value.set(before);
    ASSERT_FALSE(image.isEmpty());
    // The factory must be able to read the picture's size, so the material names a real image and
    // not just some text.
    EXPECT_NE(ImageFactory::DefaultFactory().getSize(image)[0], 0xFFFFFFFFu);
    EXPECT_TRUE(log.texts.empty());
}
