// The aerial image preview and its settings window, against a map image manager that paints white images of the
// requested size and two linear test projections. The fetch tests run once more at device pixel ratio 2 (a
// second ctest entry with QT_SCALE_FACTOR=2).
#include "Base/Text/Translator.h"
#include "KALTO/Properties/AerialImageSettings.h"
#include "KALTO/Properties/AerialImageView.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Design/Maps/MercatorImageManager.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Views/ImageView.h"
#include "Outside/Widgets/Views/ProgressWidget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{
/// Paints white images of the requested size times the pixel ratio (or of a size the test sets); composing can
/// be held until the test lets it go. Counts the requests made (each asks for a tile service first).
class WhiteImageManager : public MercatorImageManager
{
  public:
    // Stopping here rather than leaving it to the base class matters: once this destructor has
    // run, the overrides below and the mutex and condition variable they use are gone, so no
    // compose may still be waiting on them.
    ~WhiteImageManager() override { stopProcessing(); }

    DynamicPointer<MercatorTileService> tileService(AerialImageMode mode) const override
    {
        // The counter is mutable because this method is const, and atomic so it needs no lock. The
        // fetch tests read it straight after their action, so it must rise while the request is
        // being made and not when the image is composed.
        ++m_requested;
        return DynamicPointer<MercatorTileService>(new MercatorTileService(mode, String("white")));
    }

    [[nodiscard]] int requested() const { return m_requested.load(); }
    /// The requests composed so far.
    std::vector<MercatorImageRequest> composed() const
    {
        // Hands out a copy made under the lock, so a test can walk through it while a later
        // compose appends to the original.
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_composed;
    }
    /// Composing waits from now on until a permit is given.
    void hold()
    {
        // Permits given earlier are kept, so a compose that comes after may still pass on one of
        // them. A compose already past its wait is not stopped.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_holding = true;
    }
    // Each held compose uses up one permit, so permit(2) lets two pass, whether they are waiting
    // already or come later. All waiters are woken because waitBegun shares the condition
    // variable, and waking just one could reach the wrong thread.
    void permit(int count)
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_permits += count;
        }
        m_changed.notify_all();
    }
    /// Waits until that many composes have begun.
    bool waitBegun(int count)
    {
        // The count runs from the construction of the manager and is never reset: waitBegun(2)
        // after waitBegun(1) waits for one more compose. The condition is tested before sleeping,
        // so a compose that began earlier is not missed. After five seconds without success the
        // result is false.
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_begun >= count; });
    }
    /// The pixel size of the next images; empty: the requested size times the ratio.
    void setImageSize(QSize size)
    {
        // A compose reads this size after its wait, so a held one still picks up a size set in the
        // meantime.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_image_size = size;
    }

  protected:
    // Releases a compose that is held without a permit. Otherwise a test that ends while holding
    // would leave it in its wait, since nobody gives a permit any more.
    void processingStopping() override
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_holding = false;
        }
        m_changed.notify_all();
    }
    MercatorImage compose(MercatorImageRequest const& request) override
    {
        QSize size;
        {
            // The start is counted and announced before the wait, so waitBegun can see a compose
            // that is still held. The wait gives up the mutex, which lets permit() and
            // processingStopping() get in to change the condition.
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_begun;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_holding || m_permits > 0; });
            // A permit is spent only while holding. When processingStopping() ended the wait there
            // may be none, and the count would drop below zero.
            if (m_holding)
                --m_permits;
            // Recorded after the wait, so composed() lists the requests that were let through, in
            // that order, and leaves out a held one.
            m_composed.push_back(request);
            size = m_image_size;
        }
        // Painting happens outside the lock. A default QSize counts as empty and selects the
        // computed size: a request of 400 x 300 at ratio 2 gives 800 x 600 pixels.
        double const ratio = devicePixelRatio();
        if (size.isEmpty())
            size = QSize(static_cast<int>(std::lround(request.size()[0] * ratio)),
                         static_cast<int>(std::lround(request.size()[1] * ratio)));
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        // The region and logical size are the request's own even when the test has set another
        // pixel size, so a misfit shows in the pixels alone.
        return MercatorImage(StoreComposedImage(image), request.region(), request.size());
    }

  private:
    mutable std::atomic<int> m_requested{0};
    // Guards the members that follow; m_requested does without it.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<MercatorImageRequest> m_composed;
    bool m_holding = false;
    int m_permits = 0;
    int m_begun = 0;
    QSize m_image_size;
};

/// Two linear projections: x, y, z in one unit per degree, shifted.
UUID AerialProjection(int which)
{
    // The ids are made once, so each call with the same index, 0 or 1, returns the same id and
    // tests can compare or reuse them.
    static UUID const ids[2] = {UUID::CreateUUID("aerial test projection A"),
                                UUID::CreateUUID("aerial test projection B")};
    // The initializer of a static local runs once per process, so both projections are registered
    // on the first call, whichever index it asks for, and are not added again by later tests.
    static bool const registered = []
    {
        double const shifts[2][2] = {{10.0, 20.0}, {-30.0, 40.0}};
        for (int i = 0; i < 2; ++i)
        {
            double const lat0 = shifts[i][0];
            double const lon0 = shifts[i][1];
            CoordinateProjection projection;
            projection.id = ids[i];
            projection.name = String(i == 0 ? "A" : "B");
            // The area is 4 degrees of latitude by 8 of longitude from the shift: A covers
            // latitudes 10 to 14 and longitudes 20 to 28. Its centre, (12, 24), differs from the
            // centres of the small boxes the tests use.
            projection.wgs84_bounds = Bounds<3, double>(Vertex<3, double>(lat0, lon0, -1000.0),
                                                        Vertex<3, double>(lat0 + 4.0, lon0 + 8.0, 1000.0));
            projection.to_wgs84 = [lat0, lon0](Vector<3, double>& p)
            {
                // Local x runs along longitude and y along latitude, while the converted vector
                // has latitude first, hence the swap. In A the local point (1, 0.5) becomes
                // latitude 10.5, longitude 21. The new vector is complete before it is assigned,
                // so p[0] is still the old value when it is read.
                p = Vector<3, double>(p[1] + lat0, p[0] + lon0, p[2]);
                return true;
            };
            projection.from_wgs84 = [lat0, lon0](Vector<3, double>& p)
            {
                // The exact inverse with the swap undone: latitude 10.5, longitude 21 in A gives
                // back x = 21 - 20 = 1 and y = 10.5 - 10 = 0.5.
                p = Vector<3, double>(p[1] - lon0, p[0] - lat0, p[2]);
                return true;
            };
            CoordinateProjectionManager::DefaultInstance().addProjection(projection);
        }
        return true;
    }();
    (void)registered;
    return ids[which];
}

/// A local box of x and y (z from 0 to 1).
Bounds<3, double> AerialLocalBox(double x0, double y0, double x1, double y1)
{
    return Bounds<3, double>(Vertex<3, double>(x0, y0, 0.0), Vertex<3, double>(x1, y1, 1.0));
}

// The tests take a default-constructed box as the one holding NaN. NaN is unequal even to itself,
// which is why setting this box twice in a row counts as two changes.
Bounds<3, double> AerialNaNBox()
{
    return Bounds<3, double>();
}

// Relies on the image page being the view's first page; the cast gives null for another kind of
// widget, and callers use the result unchecked.
ImageView* AerialImagePage(AerialImageView& view)
{
    return qobject_cast<ImageView*>(view.widget(0));
}

ProgressWidget* AerialProgressPage(AerialImageView& view)
{
    return view.findChild<ProgressWidget*>();
}

std::string AerialProgressText(AerialImageView& view)
{
    return AerialProgressPage(view)->message().toStdString();
}

// Owns the image manager that the global pointer refers to and one visible view of 400 x 300
// logical pixels, the size the expected regions and bands are worked out from. The two expect
// helpers wrap an action and compare the request count before and after it.
class AerialImageViewFetchTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        images = std::make_unique<WhiteImageManager>();
        MercatorImageManager::s_manager = images.get();
        view = std::make_unique<AerialImageView>();
        view->resize(400, 300);
        view->show();
        ASSERT_TRUE(QTest::qWaitFor([this] { return view->isVisible(); }, 2000));
        ratio = view->devicePixelRatioF();
        // Makes sure the second run really has ratio 2; if the scale factor had no effect, that
        // run would merely repeat the first one.
        if (qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2"))
        {
            EXPECT_EQ(ratio, 2.0);
        }
    }

    void TearDown() override
    {
        // The order matters: the view goes first, then the global pointer is cleared so nothing
        // can reach the manager while it is destroyed. The events processed last deliver results
        // still queued for this thread, so they do not spill into the next test.
        view.reset();
        MercatorImageManager::s_manager = nullptr;
        images.reset();
        QCoreApplication::processEvents();
    }

    /// The action makes exactly one request, and its image is shown.
    void expectFetch(std::function<void()> const& action, char const* what)
    {
        SCOPED_TRACE(what);
        // The count is compared directly after the action, without waiting, so the request has to
        // be made within the action itself. Just the image is awaited. All images are white, so a
        // new one is told by its cache key; the null test is needed because clearing the page
        // changes the key too.
        int const before = images->requested();
        qint64 const shown = AerialImagePage(*view)->image().cacheKey();
        action();
        EXPECT_EQ(images->requested(), before + 1);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return AerialImagePage(*view)->image().cacheKey() != shown && !AerialImagePage(*view)->image().isNull();
            },
            5000));
        EXPECT_TRUE(view->isLoaded());
    }

    void expectNoFetch(std::function<void()> const& action, char const* what)
    {
        SCOPED_TRACE(what);
        int const before = images->requested();
        // Events are processed before counting so that a fetch started from a queued event is
        // caught as well.
        action();
        QCoreApplication::processEvents();
        EXPECT_EQ(images->requested(), before);
    }

    std::unique_ptr<WhiteImageManager> images;
    std::unique_ptr<AerialImageView> view;
    double ratio = 1.0;
};
} // namespace

// --- Fetching (also run at device pixel ratio 2) ---------------------------------------------------------------

TEST_F(AerialImageViewFetchTest, TheRegionFillsTheViewAroundItsCentreAndOnlyItsOutsideIsDarkened)
{
    // Loaded here means that nothing is pending, not that there is an image: a new view reports
    // true with a null image.
    EXPECT_TRUE(view->isLoaded());
    EXPECT_TRUE(AerialImagePage(*view)->image().isNull()) << "a new view shows no image";
    view->setDrawBounds(AerialLocalBox(0.0, 0.0, 1.0, 1.0));
    EXPECT_EQ(images->requested(), 0) << "draw bounds are only stored";
    expectFetch([&] { view->setCoordinateSpace(AerialProjection(0)); }, "1 x 1 degree");

    // k = 300 pixels per degree: 1 degree of latitude and 4/3 of longitude around the centre (10.5, 20.5).
    std::vector<MercatorImageRequest> const requests = images->composed();
    ASSERT_EQ(requests.size(), 1u);
    MercatorImageRequest const& request = requests[0];
    // Index 0 of a region is latitude, the vertical direction, whereas index 0 of the size is the
    // width. The scale is the smaller of 400 / 1 and 300 / 1, so the height fits exactly and the
    // longitude is widened to 400 / 300 degrees, from about 19.83 to 21.17.
    EXPECT_NEAR(request.region().minimum()[0], 10.0, 1e-9);
    EXPECT_NEAR(request.region().maximum()[0], 11.0, 1e-9);
    EXPECT_NEAR(request.region().minimum()[1], 20.5 - 2.0 / 3.0, 1e-9);
    EXPECT_NEAR(request.region().maximum()[1], 20.5 + 2.0 / 3.0, 1e-9);
    // The requested size stays in logical pixels at either ratio; the ratio reaches the manager
    // separately, as checked below.
    EXPECT_EQ(request.size()[0], 400u);
    EXPECT_EQ(request.size()[1], 300u);
    EXPECT_EQ(request.dpi(), WebMercatorTile::HIGHEST);
    EXPECT_TRUE(request.wholeTiles());
    EXPECT_NE(request.getUUID(), UUID());
    EXPECT_EQ(request.service()->mode(), AerialImageMode::HYBRID);
    EXPECT_EQ(images->devicePixelRatio(), ratio);

    // Bands of 50 logical pixels at the left and right: white under black of alpha 150 is 105.
    QImage const shown = AerialImagePage(*view)->image().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.width(), static_cast<int>(400 * ratio));
    ASSERT_EQ(shown.height(), static_cast<int>(300 * ratio));
    // The 1 degree box takes 300 of the 400 pixels, leaving (400 - 300) / 2 = 50 on each side, or
    // 100 device pixels at ratio 2. The top and bottom rows are sampled too, to show there is no
    // band there. Blending may round by one, while the inside must stay pure white.
    int const band = static_cast<int>(50 * ratio);
    for (int y : {0, shown.height() / 2, shown.height() - 1})
        for (int x = 0; x < shown.width(); ++x)
        {
            bool const outside = x < band || x >= shown.width() - band;
            int const expected = outside ? 105 : 255;
            ASSERT_NEAR(qRed(shown.pixel(x, y)), expected, outside ? 1 : 0) << "x " << x << " y " << y;
        }
}

TEST_F(AerialImageViewFetchTest, EqualInputsAHiddenViewAndASmallResizeStartNoFetch)
{
    // The view has no coordinate space yet, so showing it again has nothing to ask for.
    expectNoFetch([&] { view->hide(), view->show(); }, "a new view shown again");
    // Bounds with a NaN stand for the projection's own area, and always count as a change.
    expectFetch([&] { view->setCoordinateSpace(AerialProjection(0)); }, "a coordinate space");
    expectNoFetch([&] { view->setCoordinateSpace(AerialProjection(0)); }, "the same coordinate space");
    expectFetch([&] { view->setLocalBounds(AerialNaNBox()); }, "NaN bounds");
    expectFetch([&] { view->setLocalBounds(AerialNaNBox()); }, "NaN bounds again");
    expectFetch([&] { view->setLocalBounds(AerialLocalBox(0.0, 0.0, 2.0, 1.0)); }, "bounds");
    expectNoFetch([&] { view->setLocalBounds(AerialLocalBox(0.0, 0.0, 2.0, 1.0)); }, "the same bounds");
    expectNoFetch([&] { view->setAerialImageMode(AerialImageMode::HYBRID); }, "the same mode");
    expectFetch([&] { view->setAerialImageMode(AerialImageMode::ROAD_MAP); }, "a mode");
    EXPECT_EQ(images->composed().back().service()->mode(), AerialImageMode::ROAD_MAP);

    // Both sides are 4 pixels off the fetched 400 x 300. The next width, 410, is 10 away from the
    // fetched size and 6 from the current one, so it is beyond the limit measured from either.
    expectNoFetch([&] { view->resize(404, 296); }, "a resize within 5 pixels");
    expectFetch([&] { view->resize(410, 300); }, "a resize by 10 pixels");
    EXPECT_EQ(images->composed().back().size()[0], 410u);

    // Hidden, a change only waits on the progress page; showing the view fetches.
    view->hide();
    expectNoFetch([&] { view->setAerialImageMode(AerialImageMode::SATELLITE); }, "a mode while hidden");
    EXPECT_FALSE(view->isLoaded());
    expectNoFetch([&] { view->setLocalBounds(AerialLocalBox(1.0, 1.0, 2.0, 2.0)); }, "bounds while hidden");
    // Two changes were made while hidden, yet exactly one request is expected, carrying the latest
    // mode.
    expectFetch([&] { view->show(); }, "showing the waiting view");
    EXPECT_EQ(images->composed().back().service()->mode(), AerialImageMode::SATELLITE);
}

TEST_F(AerialImageViewFetchTest, AnImageThatDoesNotFitTheViewEndsInNoPreview)
{
    // Despite its name the signal is not expected after an image that fits: the count stays 0
    // there, and it arrives with e_no_preview when the image is refused.
    QSignalSpy no_preview(view.get(), &AerialImageView::onImageLoadedSignal);
    // 1 and 3 logical pixels off fit; 6 do not.
    images->setImageSize(QSize(static_cast<int>(401 * ratio), static_cast<int>(297 * ratio)));
    view->setDrawBounds(AerialLocalBox(0.0, 0.0, 1.0, 1.0));
    expectFetch([&] { view->setCoordinateSpace(AerialProjection(0)); }, "401 x 297");
    EXPECT_EQ(no_preview.count(), 0);

    // 6 logical pixels too wide at either ratio: 406 against 400, or 812 against 800 device
    // pixels. The new bounds below are what starts the fetch that receives it.
    images->setImageSize(QSize(static_cast<int>(406 * ratio), static_cast<int>(300 * ratio)));
    view->setLocalBounds(AerialLocalBox(0.0, 0.0, 2.0, 2.0));
    ASSERT_TRUE(no_preview.wait(5000));
    EXPECT_EQ(no_preview.at(0).at(0).value<AerialImageView::FetchReturn>(), AerialImageView::e_no_preview);
    EXPECT_EQ(AerialProgressText(*view), "No Preview");
    EXPECT_FALSE(view->isLoaded());
    // The earlier, fitting image is gone as well, so no outdated picture is left behind the
    // message.
    EXPECT_TRUE(AerialImagePage(*view)->image().isNull());
    EXPECT_EQ(AerialProgressPage(*view)->isIndeterminate(), false);

    // After "No Preview" any resize fetches again.
    images->setImageSize(QSize());
    // One pixel would normally be within the resize limit and start nothing. The empty image size
    // set before makes the manager paint fitting images again.
    expectFetch([&] { view->resize(401, 300); }, "a resize after no preview");
}

// --- Failures and threads -----------------------------------------------------------------------------------------

TEST_F(AerialImageViewFetchTest, NothingToShowMakesNoRequest)
{
    QSignalSpy no_preview(view.get(), &AerialImageView::onImageLoadedSignal);
    struct Case
    {
        char const* what;
        bool installed;
        UUID space;
        Bounds<3, double> bounds;
    };
    // The last two boxes cannot be scaled to the view: one has no extent at all, the other is 2
    // degrees of longitude wide but has no height, since y is the latitude.
    Case const cases[] = {
        {"no image manager", false, AerialProjection(0), AerialLocalBox(0.0, 0.0, 1.0, 1.0)},
        {"an unknown projection", true, UUID::CreateUUID(), AerialLocalBox(0.0, 0.0, 1.0, 1.0)},
        {"a region of one point", true, AerialProjection(0), AerialLocalBox(1.0, 1.0, 1.0, 1.0)},
        {"a region of one latitude", true, AerialProjection(1), AerialLocalBox(0.0, 1.0, 2.0, 1.0)},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        MercatorImageManager::s_manager = c.installed ? images.get() : nullptr;
        int const before = images->requested();
        int const signals_before = static_cast<int>(no_preview.count());
        // Draw bounds are merely stored, so the coordinate space is what triggers the attempt. Its
        // failure is reported before the call returns, which is why the signal count can be
        // checked without waiting.
        view->setDrawBounds(c.bounds);
        view->setCoordinateSpace(c.space);
        EXPECT_EQ(images->requested(), before);
        EXPECT_EQ(no_preview.count(), signals_before + 1);
        EXPECT_EQ(AerialProgressText(*view), "No Preview");
        EXPECT_FALSE(view->isLoaded());
        // Going back to no space makes the next case's space a change even if it has the same id;
        // an equal one would be ignored.
        view->setCoordinateSpace(UUID());
    }
    // The file name is appended directly, so the directory setting has to end with a separator.
    QDir().mkpath(QString(KALTO_SCREENSHOT_DIR));
    EXPECT_TRUE(view->grab().save(QString(KALTO_SCREENSHOT_DIR) + "aerial_view_no_preview.png"));
}

TEST_F(AerialImageViewFetchTest, AResultForAnOlderCoordinateSpaceIsDropped)
{
    images->hold();
    view->setLocalBounds(AerialLocalBox(0.0, 0.0, 1.0, 1.0));
    view->setCoordinateSpace(AerialProjection(0));
    // The first compose must be under way before the space changes, so that its result is truly
    // outdated when it arrives.
    ASSERT_TRUE(images->waitBegun(1));
    view->setCoordinateSpace(AerialProjection(1));
    EXPECT_EQ(images->requested(), 2);

    // When the second compose begins, the first result has been handed to the user-interface thread.
    images->permit(1);
    ASSERT_TRUE(images->waitBegun(2));
    // Delivers the first result to the view. The second compose is still held, so whatever the
    // view shows now cannot come from it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isLoaded()) << "the first result is dropped";
    EXPECT_TRUE(AerialImagePage(*view)->image().isNull());
    EXPECT_EQ(AerialProgressText(*view), "Generating Preview");

    images->permit(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->isLoaded(); }, 5000));
    std::vector<MercatorImageRequest> const requests = images->composed();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NEAR(requests[1].region().minimum()[0], -30.0, 1e-9) << "the second space's region";
    EXPECT_EQ(requests[0].getUUID(), requests[1].getUUID()) << "one id per view";
}

TEST_F(AerialImageViewFetchTest, AViewDestroyedBeforeItsResultIsNeverTouched)
{
    images->hold();
    view->setLocalBounds(AerialLocalBox(0.0, 0.0, 1.0, 1.0));
    view->setCoordinateSpace(AerialProjection(0));
    ASSERT_TRUE(images->waitBegun(1));
    // The compose is held at this point, so its result is bound to arrive after the view is gone.
    view.reset();

    // A second view's result comes after the first one's: once it is shown, the first has been handled.
    AerialImageView other;
    other.resize(200, 100);
    other.show();
    other.setLocalBounds(AerialLocalBox(0.0, 0.0, 1.0, 1.0));
    other.setCoordinateSpace(AerialProjection(0));
    images->permit(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !AerialImagePage(other)->image().isNull(); }, 5000));
    // The request of the destroyed view is still composed; just its result has nowhere to go.
    EXPECT_EQ(images->composed().size(), 2u);
}

TEST_F(AerialImageViewFetchTest, TheViewOptionsMenuChoosesTheKindAndAlwaysReportsTheChoice)
{
    view->setLocalBounds(AerialLocalBox(0.0, 0.0, 1.0, 1.0));
    expectFetch([&] { view->setCoordinateSpace(AerialProjection(0)); }, "first image");
    QSignalSpy modified(view.get(), &AerialImageView::onUserModifiedSignal);
    QStringList titles;
    // Opens the menu with a right click and picks the entry by its text (an empty text closes it).
    auto const choose = [&](QString const& text)
    {
        // The timer has to be set before the event is sent: sending it opens the menu and does not
        // return until the menu closes, so the click must come from inside the menu's own event
        // loop.
        QTimer::singleShot(0, view.get(),
                           [&, text]
                           {
                               auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                               ASSERT_NE(menu, nullptr);
                               titles.clear();
                               // The entries are noted before one is picked, with a star marking
                               // the checked one, so the test can examine them after the menu has
                               // closed.
                               for (QAction* action : menu->actions())
                                   titles.append(action->text() + (action->isChecked() ? "*" : ""));
                               for (QAction* action : menu->actions())
                                   if (!text.isEmpty() && action->text() == text)
                                   {
                                       QTest::mouseClick(menu, Qt::LeftButton, {},
                                                         menu->actionGeometry(action).center());
                                       // Leaves before the Escape below, which is meant for an
                                       // empty text or one that matches no entry and keeps the
                                       // menu from blocking the test.
                                       return;
                                   }
                               QTest::keyClick(menu, Qt::Key_Escape);
                           });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), view->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(view.get(), &event);
    };
    auto const label = [](AerialImageMode mode)
    {
        TranslatedString display;
        StringStream<AerialImageMode>::toDisplayString(mode, display);
        return QString::fromUtf8(display.translation().c_str());
    };

    expectNoFetch([&] { choose(QString()); }, "closed without a choice");
    EXPECT_EQ(modified.count(), 0);
    // A heading and five kinds. The heading shifts the kinds by one, so the entry at index 4 is
    // the fourth kind.
    ASSERT_EQ(titles.size(), 6);
    EXPECT_EQ(titles[0], "View Options");
    EXPECT_EQ(titles[4], label(AerialImageMode::HYBRID) + "*");

    expectFetch([&] { choose(label(AerialImageMode::TERRAIN)); }, "another kind");
    EXPECT_EQ(view->aerialImageMode(), AerialImageMode::TERRAIN);
    EXPECT_EQ(modified.count(), 1);
    // Choosing the checked kind again changes nothing to fetch but is still reported as a user's
    // choice, so the count goes from 1 to 2.
    expectNoFetch([&] { choose(label(AerialImageMode::TERRAIN)); }, "the current kind");
    EXPECT_EQ(modified.count(), 2);
}

// --- Settings window ----------------------------------------------------------------------------------------------

namespace
{
class AerialImageSettingsTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        images = std::make_unique<WhiteImageManager>();
        MercatorImageManager::s_manager = images.get();
        // The current projection is a global option that tests here overwrite; it is kept so
        // TearDown can put it back for later tests.
        m_projection = CoordinateOptions::current_projection.value.get();
    }
    void TearDown() override
    {
        CoordinateOptions::current_projection.value.set(m_projection);
        // The window goes before the image manager its preview uses and before the base class
        // tears down, because it was built with that class's model manager.
        settings.reset();
        MercatorImageManager::s_manager = nullptr;
        images.reset();
        ModelManagerTest::TearDown();
    }

    /// Builds and shows the window.
    void open()
    {
        settings = std::make_unique<AerialImageSettings>(manager.get(), nullptr);
        settings->resize(649, 381);
        settings->show();
        QApplication::setActiveWindow(settings.get());
        ASSERT_TRUE(QTest::qWaitFor([this] { return settings->isVisible(); }, 2000));
    }
    // Finds a widget by object name and type, so it needs open() first and gives null when either
    // does not match.
    template <class T> T* part(char const* name) { return settings->findChild<T*>(name); }
    AerialImageView* preview() { return part<AerialImageView>("preview_widget"); }

    std::unique_ptr<WhiteImageManager> images;
    std::unique_ptr<AerialImageSettings> settings;

  private:
    UUID m_projection;
};
} // namespace

TEST_F(AerialImageSettingsTest, TheWindowIsBuiltFromItsFormWithTheGivenTitles)
{
    open();
    EXPECT_EQ(settings->windowTitle(), "Aerial Settings");
    EXPECT_EQ(settings->parent(), nullptr);
    EXPECT_EQ(part<Button>("accept_button")->text(), "Accept");
    EXPECT_EQ(part<Button>("cancel_button")->text(), "Cancel");
    EXPECT_EQ(part<Button>("pre_caching_toggle")->text(), "Pre-Cacheing");
    EXPECT_TRUE(part<QWidget>("pre_caching_box")->isHidden());
    EXPECT_TRUE(part<QWidget>("custom_image_chooser")->isHidden());
    QCustomComboBox* const type = part<QCustomComboBox>("image_type");
    ASSERT_EQ(type->count(), 6);
    EXPECT_EQ(type->itemText(5), "Custom");
    // The combo's index is the numeric value of the mode, with Custom as the extra value 5.
    EXPECT_EQ(type->currentIndex(), static_cast<int>(preview()->aerialImageMode()));

    QScreen const* const screen = QGuiApplication::primaryScreen();
    // The height is the full screen's and the width is cut to whole pixels: a screen 1920 wide
    // gives 1920 / 1.3 = 1476.9, so 1476.
    EXPECT_EQ(settings->sizeHint(),
              QSize(static_cast<int>(screen->geometry().width() / 1.3), screen->geometry().height()));

    // Accept and cancel only report.
    QSignalSpy accepted(settings.get(), &AerialImageSettings::accepted);
    QSignalSpy canceled(settings.get(), &AerialImageSettings::canceled);
    QTest::mouseClick(part<Button>("accept_button"), Qt::LeftButton);
    QTest::mouseClick(part<Button>("cancel_button"), Qt::LeftButton);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(canceled.count(), 1);
    // Neither button closes the window; that is left to whoever receives the signals.
    EXPECT_TRUE(settings->isVisible());

    // The toggle shows the pre-caching points.
    QTest::mouseClick(part<Button>("pre_caching_toggle"), Qt::LeftButton);
    EXPECT_FALSE(part<QWidget>("pre_caching_box")->isHidden());
}

TEST_F(AerialImageSettingsTest, TheTypeComboAndThePreviewMenuFollowEachOther)
{
    open();
    QCustomComboBox* const type = part<QCustomComboBox>("image_type");
    type->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([type] { return type->hasFocus(); }, 2000));
    // The preview starts with HYBRID at index 3, so two steps down reach 5, the custom image,
    // whose chooser then appears. One step up gives 4, STREET_MAP, and hides it again.
    QTest::keyClick(type, Qt::Key_Down);
    QTest::keyClick(type, Qt::Key_Down);
    ASSERT_EQ(type->currentIndex(), 5);
    EXPECT_FALSE(part<QWidget>("custom_image_chooser")->isHidden());
    EXPECT_EQ(static_cast<int>(preview()->aerialImageMode()), 5);
    QTest::keyClick(type, Qt::Key_Up);
    EXPECT_TRUE(part<QWidget>("custom_image_chooser")->isHidden());
    EXPECT_EQ(preview()->aerialImageMode(), AerialImageMode::STREET_MAP);

    // A kind chosen in the preview's own menu moves the combo.
    QTimer::singleShot(0, settings.get(),
                       []
                       {
                           auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                           ASSERT_NE(menu, nullptr);
                           // Entry 0 is the heading, so entry 1 is the first kind, SATELLITE,
                           // which is index 0 in the combo.
                           QAction* const first = menu->actions().at(1);
                           QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(first).center());
                       });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), preview()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(preview(), &event);
    EXPECT_EQ(preview()->aerialImageMode(), AerialImageMode::SATELLITE);
    EXPECT_EQ(type->currentIndex(), 0);
}

TEST_F(AerialImageSettingsTest, ThePreviewShowsTheVisibleSceneInTheCurrentProjectionOrWGS84)
{
    // Without a current projection the region is WGS84's own area (nothing is visible), centred on 0, 0.
    CoordinateOptions::current_projection.value.set(UUID());
    open();
    EXPECT_EQ(images->requested(), 0) << "the preview starts empty";
    QTest::mouseClick(part<Button>("refresh_button"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return images->composed().size() == 1; }, 5000));
    Bounds<2, double> const world = images->composed()[0].region();
    EXPECT_NEAR((world.minimum()[0] + world.maximum()[0]) / 2.0, 0.0, 1e-9);
    EXPECT_NEAR((world.minimum()[1] + world.maximum()[1]) / 2.0, 0.0, 1e-9);
    // The region may reach past the pole, because it is widened around its centre to the shape of
    // the view.
    EXPECT_LE(world.minimum()[0], -90.0);
    // Closes the first window before the projection option changes, so the requests checked below
    // come from the second one.
    settings.reset();

    // In the current projection: the visible models' box, converted.
    CoordinateOptions::current_projection.value.set(AerialProjection(0));
    Scene scene{TranslatedString("Site")};
    manager->addScene(scene, false);
    Model model = scene.createChild();
    Geometry geometry = model.createChildGeometry();
    constexpr TypeInfo double3{24, 8, 3, true, false, true};
    geometry.setVertexSize(2);
    TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION, double3);
    // Two opposite corners are enough to span the box: x from 0 to 2 and y from 0 to 1.
    double const corners[2][3] = {{0.0, 0.0, 0.0}, {2.0, 1.0, 1.0}};
    // Rows are counted from the geometry's own vertex offset, not from the start of the column.
    for (std::uint32_t i = 0; i < 2; ++i)
        for (std::uint32_t c = 0; c < 3; ++c)
            positions.set(geometry.vertexOffset() + i, c, corners[i][c]);
    manager->addModel(model);
    settle();
    open();
    QTest::mouseClick(part<Button>("refresh_button"), Qt::LeftButton);
    // The space alone asks for the projection's area first; the visible box's request comes last.
    auto const centre = [](MercatorImageRequest const& request)
    {
        Bounds<2, double> const region = request.region();
        return std::pair((region.minimum()[0] + region.maximum()[0]) / 2.0,
                         (region.minimum()[1] + region.maximum()[1]) / 2.0);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !images->composed().empty(); }, 5000));
    // The visible box has its centre at the local point (1, 0.5), which is latitude 10.5 and
    // longitude 21 in projection A. Widening the region to the view's shape keeps that centre,
    // while the projection's own area is centred on (12, 24), so the two requests cannot be
    // confused.
    EXPECT_TRUE(QTest::qWaitFor(
        [&]
        {
            auto const [latitude, longitude] = centre(images->composed().back());
            return std::abs(latitude - 10.5) < 1e-9 && std::abs(longitude - 21.0) < 1e-9;
        },
        5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return preview()->isLoaded() && !AerialImagePage(*preview())->image().isNull(); }, 5000));
    // The image page slides in; once in place the preview draws the image, darkened above and below the
    // region (2 degrees wide, 1 high, fitted to the width of a view less than twice as wide as high).
    ASSERT_TRUE(QTest::qWaitFor([this] { return !preview()->isSliding(); }, 5000));
    // Guarantees bands tall enough to sample. Fitted to the width w, the region is w / 2 high;
    // with w below 2h - 20 more than 10 logical pixels remain, over 5 for each band. Row 2 and the
    // third row from the bottom therefore lie inside them.
    ASSERT_LT(preview()->width(), 2 * preview()->height() - 20);
    QImage const drawn = preview()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QPoint const middle(drawn.width() / 2, drawn.height() / 2);
    EXPECT_EQ(qRed(drawn.pixel(middle)), 255);
    EXPECT_NEAR(qRed(drawn.pixel(middle.x(), 2)), 105, 1);
    EXPECT_NEAR(qRed(drawn.pixel(middle.x(), drawn.height() - 3)), 105, 1);
    QDir().mkpath(QString(KALTO_SCREENSHOT_DIR));
    EXPECT_TRUE(settings->grab().save(QString(KALTO_SCREENSHOT_DIR) + "aerial_settings.png"));
}
