// The 3D view offscreen on the graphics window with a fake device: rulers and the ruler button, title, cursor,
// touch mode and camera links, the right-button menu, screenshots through a capture service that answers with
// a solid picture, and the PDF written through a recording writer and opened through a stub xdg-open.
#include "Modules/KALTOGraphics/Views/VirtualCameraView.h"

#include "Base/Application/FileResource.h"
#include "Base/Files/File.h"
#include "Base/Settings/BasicResourceListener.h"
#include "Base/Settings/GenericOptionGroup.h"
#include "Base/Text/StringStream.h"
#include "Base/Time/Time.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/tests/TestFactory.h"
#include "KALTO/Cameras/CameraToolbar.h"
#include "KALTO/Graphics/CaptureInfo.h"
#include "KALTO/Graphics/GraphicsManagerBase.h"
#include "KALTO/Library/ContextMenuCallback.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Modules/KALTOGraphics/Windows/QTGraphicsWidget.h"
#include "Modules/KALTOGraphics/Windows/QTGraphicsWindow.h"
#include "Modules/KALTOGraphics/core/tests/GraphicsFakes.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Cameras/ViewportFormat.h"
#include "Outside/Design/Input/MouseController.h"
#include "Outside/Design/Models/ImageModel.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Rulers/CameraRulerMenu.h"
#include "ScenePanels/Rulers/Ruler.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace KALTO;

namespace
{
/// The renderer module's part of the window: no surface.
class ViewTestWindow : public QTGraphicsWindow
{
  public:
    using QTGraphicsWindow::QTGraphicsWindow;
    // No renderer stands behind this window; the pictures the screenshot tests need come from
    // SolidCaptureGraphics.
    void* surface() const override { return nullptr; }
};

/// A model manager that notes the properties it is asked to show.
class ViewRecordingManager : public QTModelManager
{
  public:
    // Locked because a test may be polling the list while the request for a new screenshot object
    // comes in.
    void ShowProperties(ShowPropertiesSettings const& settings) override
    {
        std::lock_guard const guard(mutex);
        shown.push_back(settings);
    }
    // Takes any data with text and refuses a null pointer; this answer decides whether the view
    // accepts a drag.
    bool canProcessMimeData(QMimeData const* mime) const override { return mime && mime->hasText(); }
    void processMimeData(QMimeData const* mime, PopupInfo popup) override
    {
        dropped.push_back(mime->text());
        drop_rects.push_back(popup.rect());
    }
    // Guards shown, which the screenshot test polls while a capture is still being answered.
    std::mutex mutex;
    std::vector<ShowPropertiesSettings> shown;
    std::vector<QString> dropped;
    std::vector<QRect> drop_rects;
};

/// A graphics manager whose capture service answers every request on a thread of its own with a solid
/// picture of the request's size.
class SolidCaptureGraphics : public GraphicsManagerBase
{
  public:
    // A std::thread destroyed while still joinable ends the program. Joining also makes sure that
    // no capture callback is running once the destructor returns, which TearDown() relies on
    // before it frees the model manager.
    ~SolidCaptureGraphics() override
    {
        for (std::thread& thread : threads)
            thread.join();
    }
    bool hasSession(DynamicPointer<GraphicsDevice> const&) override { return false; }
    // The interface returns a reference, so the shared empty pointer stands in for the session
    // that does not exist.
    DynamicPointer<GraphicsSession> const& session(DynamicPointer<GraphicsDevice> const&) override
    {
        return EmptySession();
    }
    void addSession(DynamicPointer<GraphicsSession> const&, bool) override {}
    bool hasSessions() override { return false; }
    // The request is kept for the test to inspect, then answered from a new thread. The view's
    // callback thus runs outside the GUI thread and has to cope with that.
    void requestCapture(DynamicPointer<CaptureInfo> const& capture) override
    {
        requests.push_back(capture);
        // Copied on the calling thread, so the worker does not touch this object.
        QColor const fill = colour;
        threads.emplace_back(
            [capture, fill]()
            {
                // A QImage with a zero side is null and cannot be filled. Each side is therefore
                // at least 1: a request of 0 by 200 gives a picture of 1 by 200.
                QImage image(int(std::max(capture->size[0], 1u)), int(std::max(capture->size[1], 1u)),
                             QImage::Format_RGBA8888);
                image.fill(fill);
                capture->callback(image);
            });
    }
    // Answers at once on the caller's own thread, with a null picture.
    void captureNow(DynamicPointer<CaptureInfo> const& capture) override { capture->callback(QImage()); }
    void cancelCapture(DynamicPointer<CaptureInfo> const&) override {}
    void cleanupMemory() override {}
    bool canCapture() override { return true; }
    void clearAll() override {}
    bool deviceHasSurface() override { return surface; }

    bool surface = true;
    QColor colour{20, 140, 60, 255};
    std::vector<DynamicPointer<CaptureInfo>> requests;
    std::vector<std::thread> threads;
};

/// A writer that says it writes every file but offers no format for it.
class FormatlessPdfFactory : public FormatHubTest::TestFactory
{
  public:
    using TestFactory::canWrite;
    using TestFactory::TestFactory;
    // Overriding one canWrite hides the other overloads of that name; the using declaration above
    // brings them back.
    bool canWrite(File const&) override { return true; }
};

/// Entries of a shown menu: sections as "[text]", submenus as "text >".
QStringList ViewMenuEntries(QMenu const* menu)
{
    QStringList entries;
    for (QAction* action : menu->actions())
    {
        // Tested first because QMenu makes a section out of a separator that carries text. A plain
        // separator comes out as "[]".
        if (action->isSeparator())
            entries << "[" + action->text() + "]";
        else if (action->menu())
            entries << action->text() + " >";
        else
            entries << action->text();
    }
    return entries;
}

// Finds the first entry with exactly this text, or null. Separators are passed over, so a section
// title is not mistaken for an entry of the same name.
QAction* ViewMenuAction(QMenu const* menu, QString const& text)
{
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->text() == text)
            return action;
    return nullptr;
}

/// Answers the next popup menu: notes its entries (and those of the submenu on the path) and chooses the entry
/// at the path with the keyboard, or closes the menu for an empty path.
class ViewMenuDriver : public QObject
{
  public:
    // The path holds the entry to choose in the menu and, for a submenu, the entry to choose
    // there. The timer starts before the menu opens, because the call that opens it may not return
    // until the menu is closed; the ticks then run in the menu's own event loop.
    explicit ViewMenuDriver(QStringList path) : m_path(std::move(path))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this]() { step(); });
        m_timer.start();
    }
    QStringList entries;
    QStringList sub_entries;
    QPoint position; // where the menu opened, in global coordinates
    bool done = false;

  private:
    // One tick of a small state machine. The first tick that sees a menu notes it and either
    // finishes or opens the submenu with the right arrow key. Later ticks wait for that submenu to
    // become the active popup, note its entries and make the choice there.
    void step()
    {
        // Null until a popup is up, and also when the popup is something other than a menu; the
        // next tick tries again.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || done)
            return;
        // m_top is still null, so this is the menu itself and not a submenu.
        if (m_top == nullptr)
        {
            m_top = menu;
            entries = ViewMenuEntries(menu);
            position = menu->pos();
            if (m_path.isEmpty())
            {
                // Called before the menu closes: closing it lets the waiting opener go on, and
                // done must be set by then.
                finish();
                menu->close();
                return;
            }
            QAction* action = ViewMenuAction(menu, m_path[0]);
            // The entry is missing. The menu is closed all the same, so the test fails on its
            // checks instead of hanging in an open menu.
            if (!action)
            {
                finish();
                menu->close();
                return;
            }
            // The key presses below act on the active entry, so it is selected first.
            menu->setActiveAction(action);
            if (action->menu() && m_path.size() > 1)
                QTest::keyClick(menu, Qt::Key_Right);
            else
            {
                // As with closing, done is set before the key is sent, since choosing an entry
                // ends the menu.
                finish();
                QTest::keyClick(menu, Qt::Key_Return);
            }
            return;
        }
        // The submenu has not opened yet; wait for another tick.
        if (menu == m_top)
            return;
        sub_entries = ViewMenuEntries(menu);
        finish();
        // Reading the second path element is valid here: a driver that has seen its menu and is
        // not done can only have come through the submenu branch, which checks the size. If the
        // entry is missing, closing the top menu ends the whole popup.
        if (QAction* action = ViewMenuAction(menu, m_path[1]))
        {
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
        }
        else
            m_top->close();
    }
    // Stops the ticks as well, so no later popup is answered by this driver.
    void finish()
    {
        done = true;
        m_timer.stop();
    }

    QStringList m_path;
    QTimer m_timer;
    // Null until the first menu is seen; afterwards it tells the menu from its submenu.
    QMenu* m_top = nullptr;
};

/// A callback with one entry of its own that notes the actions it is told of.
class ViewCustomMenu : public ContextMenuCallback
{
  public:
    explicit ViewCustomMenu(char const* text) : m_text(text) {}
    // Counts its calls, so a test can show that a replaced callback is not asked to build
    // anything.
    void buildMenu(QTModelManager*, QMenu* menu, Buffer<UUID> const&, SelectionInfo const&) override
    {
        ++builds;
        own = menu->addAction(m_text);
    }
    void actionTriggered(QTModelManager*, QAction* action, Buffer<UUID> const&, SelectionInfo const&,
                         PopupInfo) override
    {
        // A null action is noted as an empty string, so the number of notes still equals the
        // number of calls.
        chosen.push_back(action ? action->text() : QString());
    }
    int builds = 0;
    QAction* own = nullptr;
    std::vector<QString> chosen;

  private:
    QString m_text;
};

/// Waits for the error box whose title or text holds the words, and takes it out of the way; null when none
/// showed.
std::unique_ptr<QMessageBox> ViewTakeErrorBox(QString const& words)
{
    // The box may be raised a little later or from other work, so the top-level widgets are
    // searched again and again for up to five seconds while events are handled. If several boxes
    // match, the last one found is taken.
    QMessageBox* box = nullptr;
    bool const shown = QTest::qWaitFor(
        [&]()
        {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* candidate = qobject_cast<QMessageBox*>(top);
                    candidate && (candidate->windowTitle().contains(words) || candidate->text().contains(words)))
                    box = candidate;
            return box != nullptr;
        },
        5000);
    if (!shown)
        return nullptr;
    // Closed but not yet deleted, so the caller can still read its title and text; the returned
    // pointer deletes it.
    box->close();
    return std::unique_ptr<QMessageBox>(box);
}

// A file that cannot be opened reads as an empty string, so comparing it with the expected content
// fails without a check of its own.
std::string ViewReadFile(File const& file)
{
    std::ifstream in(file.getPath().c_str());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds a camera named "Perspective", a fake device and a recording model manager; the view
// itself is made by makeView() once a test has set its options and camera. Options are global, so
// the ones the tests change are saved before each test and restored after it.
class VirtualCameraViewTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_rulers[0] = ViewportOptions::default_show_y_spacing_ruler_virtual.value.get();
        m_rulers[1] = ViewportOptions::default_show_inclination_ruler_virtual.value.get();
        m_rulers[2] = ViewportOptions::default_show_x_spacing_ruler_virtual.value.get();
        m_rulers[3] = ViewportOptions::default_show_heading_ruler_virtual.value.get();
        m_mode = WidgetOptions::widget_mode.value.get();
        models = std::make_unique<ViewRecordingManager>();
        camera = models->createCamera(ViewportFormat(false));
        models->addCamera(camera);
        // The title falls back to this name when the camera is at no named side, and the PDF file
        // name is made from it.
        camera->setProperty(DesignProperty::NAME, String("Perspective"));
        device = DynamicPointer<GraphicsDevice>(new GraphicsTesting::FakeDevice());
    }
    void TearDown() override
    {
        // The view goes first because it uses the camera, the model manager and the graphics
        // manager.
        view.reset();
        if (graphics)
        {
            // Detached before it is deleted, so the model manager is not left with a dangling
            // pointer. The delete joins the capture threads, whose callbacks may still use the
            // model manager; that is why models is reset after it.
            models->setGraphicsManager(nullptr);
            delete graphics;
            graphics = nullptr;
        }
        models.reset();
        ViewportOptions::default_show_y_spacing_ruler_virtual.value.set(m_rulers[0]);
        ViewportOptions::default_show_inclination_ruler_virtual.value.set(m_rulers[1]);
        ViewportOptions::default_show_x_spacing_ruler_virtual.value.set(m_rulers[2]);
        ViewportOptions::default_show_heading_ruler_virtual.value.set(m_rulers[3]);
        WidgetOptions::widget_mode.value.set(m_mode);
    }
    // These are the options a new view starts from, so they have to be set before makeView().
    void setRulerOptions(bool y_spacing, bool inclination, bool x_spacing, bool heading)
    {
        ViewportOptions::default_show_y_spacing_ruler_virtual.value.set(y_spacing);
        ViewportOptions::default_show_inclination_ruler_virtual.value.set(inclination);
        ViewportOptions::default_show_x_spacing_ruler_virtual.value.set(x_spacing);
        ViewportOptions::default_show_heading_ruler_virtual.value.set(heading);
    }
    void useCaptureService()
    {
        // Owned by the fixture: the model manager does not free it, TearDown() does.
        graphics = new SolidCaptureGraphics();
        models->setGraphicsManager(graphics);
    }
    // Wraps a new window in a graphics widget and hands that to the view. The window's size is set
    // explicitly to 320 by 200, which differs from the view's 400 by 300, so a test can tell which
    // one a capture uses. A test that makes several views resets the old one first, or it would
    // live until the new one is built.
    VirtualCameraView* makeView()
    {
        window = new ViewTestWindow(device);
        window->setModelManager(models.get(), true);
        window->setCamera(camera->uuid());
        window->setSize(Vector<2, std::uint32_t>(320u, 200u));
        auto* widget = new QTGraphicsWidget(window);
        view = std::make_unique<VirtualCameraView>(widget, camera, models.get());
        view->resize(400, 300);
        return view.get();
    }
    /// Looks along a world axis.
    void snapTo(SnapLocation location)
    {
        // A cube with sides of 2 around the origin gives the zoom something to fit. The time span
        // of zero lets tests read the new orientation right after the call.
        Bounds<3, double> const box(Vertex<3, double>(-1.0, -1.0, -1.0), Vertex<3, double>(1.0, 1.0, 1.0));
        camera->addZoomToExtentsAnimation(location, box, TimeSpan(0.0), true, false, camera->getOrientation());
    }
    /// Row and column of the widget in the view's grid; (-1, -1) when it is not there.
    std::pair<int, int> gridPlace(QWidget* widget) const
    {
        // Without a grid layout the index stays at -1, just as for a widget the grid does not
        // contain, so both give (-1, -1).
        auto* grid = qobject_cast<QGridLayout*>(view->layout());
        int const index = grid ? grid->indexOf(widget) : -1;
        if (index < 0)
            return {-1, -1};
        // The spans have to be fetched along with the place but are not part of the answer.
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        return {row, column};
    }
    /// Opens the menu as the window asks for it after a right click, and answers it.
    std::unique_ptr<ViewMenuDriver> runMenu(QStringList const& path)
    {
        // The driver must exist before the signal is emitted, since it answers the menu from
        // inside that emit.
        auto driver = std::make_unique<ViewMenuDriver>(path);
        emit window->requestContextMenu(QPoint(20, 20));
        return driver;
    }

    std::unique_ptr<ViewRecordingManager> models;
    // Null unless the test calls useCaptureService().
    SolidCaptureGraphics* graphics = nullptr;
    DynamicPointer<Camera> camera;
    DynamicPointer<GraphicsDevice> device;
    // The window of the current view, renewed by each makeView() call.
    ViewTestWindow* window = nullptr;
    std::unique_ptr<VirtualCameraView> view;

  private:
    // Saved in the order y spacing, inclination, x spacing, heading, the same order
    // setRulerOptions() takes.
    bool m_rulers[4] = {};
    WidgetMode m_mode = e_desktop;
};
} // namespace

// --- Rulers, title, cursor ----------------------------------------------------------------------------------

TEST_F(VirtualCameraViewTest, RulersAndTheRulerButtonFollowTheProjectionAndTheFlags)
{
    // Each row gives the camera's state and the ruler options, then what the view must show: which
    // rulers, the button's icon, the title of the vertical toggle and the button's cell in the
    // grid.
    struct Case
    {
        char const* name;
        bool aligned;
        double weight;
        bool y_spacing, inclination, x_spacing, heading;
        bool left, top;
        char const* icon;
        char const* vertical_title;
        std::pair<int, int> button; // (-1, -1): in the toolbar
    };
    // The button's place follows from the rulers. With both shown it takes the corner (0, 0), with
    // the left one alone (1, 0), and without a left ruler it sits in the toolbar, even when the
    // top one is shown. The icon follows the weight: "ruler" at 1.0, "compass" at 0.5 and 0.0.
    Case const cases[] = {
        {"plan, both spacings", true, 1.0, true, false, true, false, true, true, "ruler", "Vertical Ruler", {0, 0}},
        {"plan, y spacing only", true, 1.0, true, false, false, false, true, false, "ruler", "Vertical Ruler", {1, 0}},
        {"half way, inclination",
         true,
         0.5,
         false,
         true,
         false,
         false,
         true,
         false,
         "compass",
         "Vertical Compass",
         {1, 0}},
        {"half way, x spacing",
         true,
         0.5,
         false,
         false,
         true,
         false,
         false,
         true,
         "compass",
         "Vertical Compass",
         {-1, -1}},
        {"perspective, spacings only",
         false,
         0.0,
         true,
         false,
         true,
         false,
         false,
         false,
         "compass",
         "Vertical Compass",
         {-1, -1}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        setRulerOptions(c.y_spacing, c.inclination, c.x_spacing, c.heading);
        // The old view goes before the camera changes, so what is checked below comes from the new
        // view alone.
        view.reset();
        camera->setOrthographicWeight(c.weight);
        if (c.aligned)
            snapTo(SnapLocation::TOP);
        else
            camera->setOrientation(Vector<3, double>(1000.0, -3000.0, 0.0));
        // A precondition of the row: if the snap or the skewed orientation did not take, the ruler
        // checks would mean nothing.
        ASSERT_EQ(camera->hasWorldGridAlignment(), c.aligned);
        makeView();
        view->updateView();
        bool const any = c.left || c.top;
        // Rulers are created when at least one of them is wanted. Otherwise the pointer stays
        // null, and the checks inside the branch are skipped.
        EXPECT_EQ(view->leftRuler() != nullptr, any);
        if (view->leftRuler())
        {
            // isHidden() is asked because the view itself is not shown here; isVisible() would be
            // false for every child of a window that is not on screen.
            EXPECT_EQ(!view->leftRuler()->isHidden(), c.left);
            EXPECT_EQ(!view->topRuler()->isHidden(), c.top);
            // The rulers leave row 1 and column 1 between the corner and themselves; the button
            // uses (1, 0) when the left ruler is alone.
            EXPECT_EQ(gridPlace(view->leftRuler()), std::make_pair(2, 0));
            EXPECT_EQ(gridPlace(view->topRuler()), std::make_pair(0, 2));
        }
        EXPECT_EQ(view->rulerButton()->iconName(), String(c.icon));
        EXPECT_EQ(view->rulerMenu()->verticalToggle()->title().translation(), String(c.vertical_title));
        EXPECT_EQ(gridPlace(view->rulerButton()), c.button);
        if (c.button.first < 0)
        {
            // Being outside the grid is not enough: the button must really have moved into the
            // toolbar.
            EXPECT_TRUE(view->cameraToolbar()->isAncestorOf(view->rulerButton()));
        }
    }
    // The toggles of the menu change the view's own flags only.
    view->rulerMenu()->requestShowRuler(true, true);
    // The last row set this option to false, so a true here could only come from the menu writing
    // through to the options.
    EXPECT_FALSE(ViewportOptions::default_show_heading_ruler_virtual.value.get());
}

TEST_F(VirtualCameraViewTest, RulerMenuTogglesTheSpacingRulersOfAPlanAndTheCompassOfAPerspective)
{
    // The menu sends two flags, vertical and horizontal. The projection decides what they mean:
    // spacing rulers for a plan, inclination and heading for a perspective.
    struct Case
    {
        char const* name;
        bool orthographic;
        bool first, second;
        bool left, top;
    };
    Case const cases[] = {
        {"plan: y spacing", true, true, false, true, false},
        {"plan: x spacing", true, false, true, false, true},
        {"perspective: inclination", false, true, false, true, false},
        {"perspective: heading", false, false, true, false, true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // All options are off, so the view starts without rulers and whatever shows up afterwards
        // is the menu's doing.
        setRulerOptions(false, false, false, false);
        view.reset();
        camera->setIsOrthographic(c.orthographic);
        if (c.orthographic)
            snapTo(SnapLocation::TOP);
        else
            camera->setOrientation(Vector<3, double>(1000.0, -3000.0, 0.0));
        camera->setLookat(Vector<3, double>(0.0, 0.0, 0.0));
        makeView();
        ASSERT_EQ(view->leftRuler(), nullptr);
        // The rulers do not exist yet, as asserted above, so the request has to create them and
        // not just show them.
        emit view->rulerMenu()->requestShowRuler(c.first, c.second);
        ASSERT_NE(view->leftRuler(), nullptr);
        EXPECT_EQ(!view->leftRuler()->isHidden(), c.left);
        EXPECT_EQ(!view->topRuler()->isHidden(), c.top);
        // The view's own flags change; the options new views start from do not.
        EXPECT_FALSE(ViewportOptions::default_show_y_spacing_ruler_virtual.value.get());
        EXPECT_FALSE(ViewportOptions::default_show_x_spacing_ruler_virtual.value.get());
        EXPECT_FALSE(ViewportOptions::default_show_inclination_ruler_virtual.value.get());
        EXPECT_FALSE(ViewportOptions::default_show_heading_ruler_virtual.value.get());
    }
}

TEST_F(VirtualCameraViewTest, TitleFollowsTheSnapLocationElseTheCameraName)
{
    makeView();
    std::pair<SnapLocation, char const*> const titles[] = {
        {SnapLocation::TOP, "Top"},           {SnapLocation::BOTTOM, "Bottom"}, {SnapLocation::FRONT, "Front"},
        {SnapLocation::BACK, "Back"},         {SnapLocation::LEFT, "Left"},     {SnapLocation::RIGHT, "Right"},
        {SnapLocation::NORTH, "Perspective"},
    };
    // NORTH stands last: it is a valid snap location without a title of its own, so the title
    // returns to the camera's name "Perspective".
    for (auto const& [location, title] : titles)
    {
        SCOPED_TRACE(title);
        snapTo(location);
        ASSERT_EQ(camera->currentSnapLocation(), location);
        // No updateView() in between: the title has to follow the camera by itself.
        EXPECT_EQ(view->windowTitle(), QString(title));
    }
}

TEST_F(VirtualCameraViewTest, CursorFollowsTheMouseControllerAndTouchModeSetsTheInputMode)
{
    makeView();
    DynamicPointer<MouseController> const controller = window->getMouseController();
    ASSERT_TRUE(controller);
    std::pair<char const*, Qt::CursorShape> const table[] = {
        {"", Qt::ArrowCursor},
        {"up_arrow", Qt::UpArrowCursor},
        {"cross", Qt::CrossCursor},
        {"wait", Qt::WaitCursor},
        {"i_beam", Qt::IBeamCursor},
        {"size_ver", Qt::SizeVerCursor},
        {"size_hor", Qt::SizeHorCursor},
        {"size_b_diag", Qt::SizeBDiagCursor},
        {"size_f_diag", Qt::SizeFDiagCursor},
        {"size_all", Qt::SizeAllCursor},
        {"black", Qt::BlankCursor},
        {"split_v", Qt::SplitVCursor},
        {"split_h", Qt::SplitHCursor},
        {"pointing_hand", Qt::PointingHandCursor},
        {"forbidden", Qt::ForbiddenCursor},
        {"whats_this", Qt::WhatsThisCursor},
        {"open_hand", Qt::OpenHandCursor},
        {"closed_hand", Qt::ClosedHandCursor},
        {"drag_copy", Qt::DragCopyCursor},
        {"drag_move", Qt::DragMoveCursor},
        {"drag_link", Qt::DragLinkCursor},
    };
    // Starts from another cursor, so that the first row, an empty name giving the arrow, is a real
    // change and not the state the window began with.
    controller->setCursorIdentifier("wait");
    for (auto const& [id, shape] : table)
    {
        SCOPED_TRACE(id);
        controller->setCursorIdentifier(String(id));
        EXPECT_EQ(window->cursor().shape(), shape);
    }
    // A name outside the table is an icon; none of that name gives the cross.
    controller->setCursorIdentifier("no_icon_of_this_name");
    // Waits, because an icon may be looked up after the call has returned. The last row left the
    // link cursor, so the cross cannot be a leftover.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return window->cursor().shape() == Qt::CrossCursor; }, 5000));

    // Swap modes 1 and 2 show the swap button, 0 hides it, any other value leaves it.
    auto* swap = view->cameraToolbar()->findChild<Button*>("swap_camera_button");
    ASSERT_NE(swap, nullptr);
    // The order carries the test. 7 comes after 0 and must leave the button hidden; 9 comes after
    // 2 and must leave it shown.
    for (auto const& [mode, hidden] : {std::make_pair(1u, false), std::make_pair(0u, true), std::make_pair(7u, true),
                                       std::make_pair(2u, false), std::make_pair(9u, false)})
    {
        view->setSwapMode(CameraView::SwapMode(mode));
        EXPECT_EQ(swap->isHidden(), hidden) << mode;
    }

    view->setTouchTheme(true);
    EXPECT_EQ(controller->inputMode(), 0);
    view->setTouchTheme(false);
    EXPECT_EQ(controller->inputMode(), 8);
}

TEST_F(VirtualCameraViewTest, CameraLinksNeverLinkTheViewToItselfButDelinkIt)
{
    // Only user cameras take part in links.
    camera = models->createCamera(ViewportFormat(true));
    models->addCamera(camera);
    DynamicPointer<Camera> const other = models->createCamera(ViewportFormat(true));
    models->addCamera(other);
    makeView();
    CameraManager& cameras = models->cameraManager();
    view->requestCameraLink(true);
    EXPECT_TRUE(cameras.areCameraOrientationsLinked(camera->uuid(), other->uuid()));
    // The view's own camera is a user camera too, so a request that simply went through all of
    // them would pair it with itself.
    EXPECT_FALSE(cameras.areCameraOrientationsLinked(camera->uuid(), camera->uuid()));
    view->requestCameraLink(false);
    EXPECT_FALSE(cameras.areCameraOrientationsLinked(camera->uuid(), other->uuid()));
}

TEST_F(VirtualCameraViewTest, WithoutAWindowTheViewHasNoCameraAndOpensNoMenu)
{
    // No widget, camera or manager: every question below has to be answered with an empty value or
    // the plain title "View" instead of following a null pointer.
    VirtualCameraView bare(nullptr);
    EXPECT_EQ(bare.id(), UUID());
    EXPECT_FALSE(bare.camera());
    EXPECT_EQ(bare.windowTitle(), QString("View"));
    EXPECT_TRUE(bare.getCursorID().isEmpty());
    bare.updateView();
    EXPECT_EQ(bare.leftRuler(), nullptr);
    // No manager and no camera: no menu.
    bare.showContextMenu(QPoint(5, 5));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // No manager: drags are refused.
    QMimeData mime;
    mime.setText("dropped");
    QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The event is put into the refused state first, so an accepted one afterwards could only be
    // the view's decision.
    enter.setDropAction(Qt::IgnoreAction);
    enter.ignore();
    QApplication::sendEvent(&bare, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(VirtualCameraViewTest, TooltipNamesTheObjectUnderThePointerAndDropsGoToTheManager)
{
    Scene project{TranslatedString(String("Project"))};
    models->addScene(project, false);
    Model pump = project.createChild();
    pump.setProperty(DesignProperty::NAME, String("Pump"));
    models->addModel(pump);
    makeView();
    // Naming a known object as the one under the pointer gives the widget that object's display
    // name as its tooltip.
    camera->setSelectionInfo(SelectionInfo(pump.uuid(), Vector<3, double>(0.0, 0.0, 0.0)));
    EXPECT_EQ(view->graphicsWidget()->toolTip(), QString::fromUtf8(pump.displayName().c_str()));
    // An id the model manager does not know must clear the tooltip, or the name of the previous
    // object would stay.
    camera->setSelectionInfo(SelectionInfo(UUID::CreateUUID(), Vector<3, double>(1.0, 0.0, 0.0)));
    EXPECT_EQ(view->graphicsWidget()->toolTip(), QString());

    QMimeData mime;
    mime.setText("dropped");
    QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &enter);
    // Accepted because the recording manager takes any data that has text.
    EXPECT_TRUE(enter.isAccepted());
    // The drop position is rounded, not cut off: (7.4, 9.6) becomes (7, 10), and the manager gets
    // it as a one-pixel rectangle in screen coordinates.
    QDropEvent drop(QPointF(7.4, 9.6), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &drop);
    ASSERT_EQ(models->dropped.size(), 1u);
    EXPECT_EQ(models->dropped[0], QString("dropped"));
    EXPECT_EQ(models->drop_rects[0], QRect(view->mapToGlobal(QPoint(7, 10)), QSize(1, 1)));
}

TEST(VirtualCameraViewNames, CameraNamesBecomeOneSafeFileNameComponent)
{
    // Slashes, backslashes and colons turn into underscores, control characters vanish, runs of
    // dots shrink to one and leading dots are dropped. So "../x/y" ends as "_x_y" and "a/../../b"
    // as "a_._._b". When nothing is left the name is "View", and 300 characters are cut to 100.
    std::pair<std::string, std::string> const cases[] = {
        {"Perspective", "Perspective"},
        {"../x/y", "_x_y"},
        {"a/../../b", "a_._._b"},
        {"..", "View"},
        {"", "View"},
        {".hidden", "hidden"},
        {"tab\tand\nline", "tabandline"},
        {"C:\\temp", "C__temp"},
        {"dots...here", "dots.here"},
        {std::string(300, 'w'), std::string(100, 'w')},
    };
    for (auto const& [name, expected] : cases)
    {
        SCOPED_TRACE(name);
        String const safe = VirtualCameraView::SafeFileName(String(name.c_str()));
        EXPECT_EQ(std::string(safe.c_str()), expected);
    }
}

TEST_F(VirtualCameraViewTest, ToolbarLayerButtonOpensTheCamerasOverrideMaterial)
{
    makeView();
    Material const material = camera->createChildMaterial(PrimitiveProperty::SOLID, true);
    ASSERT_TRUE(material.isValid());
    // Checks that the camera really uses the new material as its override before the button is
    // tried.
    ASSERT_EQ(camera->getMaterial(PrimitiveProperty::SOLID).uuid(), material.uuid());
    // Hidden beforehand, so the button has to make the material visible again as well as open its
    // properties.
    material.setDesignVisible(false);
    emit static_cast<CameraToolbar*>(view->cameraToolbar())->layerSelected();
    EXPECT_FALSE(material.getProperty<bool>(DesignProperty::HIDDEN));
    ASSERT_FALSE(models->shown.empty());
    EXPECT_EQ(models->shown.back().id, material.uuid());
    view->removeOverrideMaterial();
    // Removing the override hides the material; it is still there and can be asked for its
    // property.
    EXPECT_TRUE(material.getProperty<bool>(DesignProperty::HIDDEN));
}

// --- The menu -------------------------------------------------------------------------------------------------

namespace
{
/// Registers a recording ".pdf" writer (and nothing else) for one test, and puts the registry back afterwards.
class VirtualCameraViewPdfTest : public VirtualCameraViewTest
{
  protected:
    void SetUp() override
    {
        VirtualCameraViewTest::SetUp();
        // Taken before the registry is emptied, since TearDown() rebuilds it from this list.
        m_saved = ModelFactory::DefaultFactory().activeFactories();
        ModelFactory::DefaultFactory().clearFactories();
        // The writer is static and still carries what an earlier test set, so its formats and
        // result are set anew for each test.
        writer.write_formats.clear();
        writer.write_formats.add(FormatHubTest::Format("View PDF", ".pdf", false, true, "image"));
        writer.write_result = true;
        // Notes what the view hands to the writer. The lock is there because a write started from
        // the menu need not run on the test's thread.
        writer.on_write = [this](FactoryParameters& parameters)
        {
            std::lock_guard const guard(mutex);
            ++writes;
            written_ids = parameters.ids;
            written_roots = parameters.root_ids;
            written_lookup = parameters.lookup;
            paper = parameters.options.option_groups.at("pdf_paper");
        };
        ModelFactory::DefaultFactory().addFactory(&writer);
        // A stand-in for the desktop's opener, first on the path, that notes each file it is asked to open.
        ASSERT_TRUE(bin.isValid());
        record = bin.path() + "/opened.txt";
        {
            // The braces close the stream, so the script is completely on disk before it is made
            // executable and used.
            std::ofstream script((bin.path() + "/xdg-open").toStdString());
            script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.toStdString() << "'\n";
        }
        // Without the execute permission the search along the path would pass over the script and
        // could reach the desktop's own opener.
        QFile::setPermissions(bin.path() + "/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // getenv() may return null, which a std::string must not be built from.
        m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        // Put in front and not in place of the old path, so the stub is found first and other
        // programs remain reachable.
        setenv("PATH", (bin.path().toStdString() + ":" + m_path).c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", m_path.c_str(), 1);
        // The callback holds this fixture's address while the static writer lives on, so it must
        // be removed before the fixture goes.
        writer.on_write = nullptr;
        ModelFactory& registry = ModelFactory::DefaultFactory();
        registry.clearFactories();
        // Counts down with an unsigned index: i is compared before it is lowered, so three saved
        // factories are enabled as 2, 1, 0 and an empty list runs no round at all.
        for (std::uint32_t i = m_saved.size(); i-- > 0;)
            registry.enableFactory(m_saved[i]);
        VirtualCameraViewTest::TearDown();
    }
    // One entry for each file the stub was asked to open. A missing record means that nothing was
    // opened, and the empty piece after the last line break is dropped.
    QStringList opened() const
    {
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    File target(char const* name) const { return File(String((folder.path() + "/" + name).toUtf8().constData())); }
    // False until a write has happened, as there are no options to read before that. It takes the
    // mutex itself, so the caller must not hold it.
    bool paperValue(char const* key, String& value)
    {
        std::lock_guard const guard(mutex);
        if (writes == 0)
            return false;
        value = paper.getOption(key).value.get();
        return true;
    }

    /// The registry keeps the factories it has seen by name and extension: the writer lives as long as it.
    static inline FormatHubTest::TestFactory writer{"View PDF Writer"};
    std::mutex mutex;
    // Counts the writer's calls; while it is 0 the fields below hold nothing from a write.
    int writes = 0;
    Buffer<UUID> written_ids;
    Buffer<UUID> written_roots;
    DesignObjectLookup* written_lookup = nullptr;
    GenericOptionGroup paper;
    // Holds the stub opener and its record. They are kept apart from the folder below, where tests
    // count the files to find anything left over.
    QTemporaryDir bin;
    QTemporaryDir folder;
    QString record;

  private:
    Buffer<FormatHub*> m_saved;
    std::string m_path;
};
} // namespace

TEST_F(VirtualCameraViewPdfTest, MenuListsItsEntriesInOrderAndRunsTheChosenOne)
{
    Scene project{TranslatedString(String("Project"))};
    models->addScene(project, false);
    Model pump = project.createChild();
    pump.setProperty(DesignProperty::NAME, String("Pump"));
    models->addModel(pump);
    // Gets no name, for the check that its section falls back to "Model".
    Model unnamed = project.createChild();
    models->addModel(unnamed);
    makeView();

    // Without a graphics manager there is no screenshot submenu: "Open As PDF" stands in the menu itself.
    {
        // An empty path means the driver only notes the entries and closes the menu again.
        auto const driver = runMenu({});
        ASSERT_TRUE(driver->done);
        ASSERT_GE(driver->entries.size(), 3);
        // No subject: no object section; whatever the object entries are, the view's own come last.
        EXPECT_FALSE(driver->entries.first().endsWith(" Options]") && driver->entries.first() != "[View Options]");
        EXPECT_EQ(driver->entries.mid(driver->entries.size() - 3),
                  QStringList({"[View Options]", "Open As PDF", "View Settings"}));
    }

    // A selected model under the pointer is the subject: its section comes first; an empty name reads "Model".
    for (auto const& [model, section] :
         {std::make_pair(pump, QString("[Pump Options]")), std::make_pair(unnamed, QString("[Model Options]"))})
    {
        // The model is made both selected and the object under the pointer, as it takes the two
        // together to be the menu's subject here.
        models->setSelected({model.uuid()});
        camera->setSelectionInfo(SelectionInfo(model.uuid(), Vector<3, double>(0.0, 0.0, 0.0)));
        auto const driver = runMenu({});
        ASSERT_TRUE(driver->done);
        // value(0) gives an empty string for an empty list, so a missing menu fails the check
        // instead of stopping the program.
        EXPECT_EQ(driver->entries.value(0), section);
        EXPECT_TRUE(driver->entries.contains("[View Options]"));
        EXPECT_LT(driver->entries.indexOf("[View Options]"), driver->entries.indexOf("Open As PDF"));
    }

    // "View Settings" shows the camera's properties.
    {
        auto const driver = runMenu({"View Settings"});
        ASSERT_TRUE(driver->done);
        std::lock_guard const guard(models->mutex);
        // Exactly one request: the menus opened above were closed without a choice and must not
        // have shown any properties.
        ASSERT_EQ(models->shown.size(), 1u);
        EXPECT_EQ(models->shown[0].id, camera->uuid());
    }

    // The full-screen touch mode has no "View Settings".
    WidgetOptions::widget_mode.value.set(e_mobile);
    {
        // The mode was changed after the view was made, so the menu has to read it each time it
        // opens. TearDown() restores it.
        auto const driver = runMenu({});
        EXPECT_FALSE(driver->entries.contains("View Settings"));
        EXPECT_EQ(driver->entries.last(), QString("Open As PDF"));
    }
}

TEST_F(VirtualCameraViewPdfTest, ARightClickInTheWindowOpensTheMenuWhereThePointerIs)
{
    makeView();
    view->show();
    // The click below goes to (30, 40), which lies inside the window only after the layout has
    // given it more than 40 pixels each way.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return window->width() > 40 && window->height() > 40; }, 5000));
    ViewMenuDriver driver({});
    // The click goes the whole way: the window, the mouse manager's thread, the camera's mouse controller and
    // back to the window's request for a menu.
    QTest::mouseClick(window, Qt::RightButton, {}, QPoint(30, 40));
    // The click passes through another thread, so unlike runMenu() nothing is finished when
    // mouseClick() returns.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return driver.done; }, 5000));
    ASSERT_GE(driver.entries.size(), 3);
    EXPECT_EQ(driver.entries.mid(driver.entries.size() - 3),
              QStringList({"[View Options]", "Open As PDF", "View Settings"}));
    // The menu must open at the point of the click in screen coordinates, not at the window's
    // corner or wherever the real pointer is.
    EXPECT_EQ(driver.position, window->mapToGlobal(QPoint(30, 40)));
}

TEST_F(VirtualCameraViewPdfTest, CustomCallbacksReplaceEveryEntryAndReceiveTheChoice)
{
    makeView();
    ViewCustomMenu first("First");
    ViewCustomMenu second("Second");
    ViewCustomMenu replacement("Replacement");
    UUID const key = UUID::CreateUUID();
    // This callback is registered only to be replaced on the next line; its build count must stay
    // 0.
    view->addContextCustomMenu(key, &first);
    view->addContextCustomMenu(key, &replacement); // the same key replaces
    view->addContextCustomMenu(UUID::CreateUUID(), &second);

    auto const driver = runMenu({"Replacement"});
    ASSERT_TRUE(driver->done);
    // Sorted because the callbacks stand under random keys, so the order of their entries is not
    // part of what is checked.
    QStringList sorted = driver->entries;
    sorted.sort();
    EXPECT_EQ(sorted, QStringList({"Replacement", "Second"}));
    EXPECT_EQ(first.builds, 0);
    ASSERT_EQ(replacement.chosen.size(), 1u);
    EXPECT_EQ(replacement.chosen[0], QString("Replacement"));
    // The choice belongs to the other callback, yet this one is told as well: each registered
    // callback hears of every choice and must recognise its own entries.
    ASSERT_EQ(second.chosen.size(), 1u);
    EXPECT_EQ(second.chosen[0], QString("Replacement"));
}

// --- Screenshots ------------------------------------------------------------------------------------------

TEST_F(VirtualCameraViewPdfTest, ScreenshotsGoToTheClipboardAndIntoANewImageObject)
{
    // Called before the view is made, so the menu finds a graphics manager that can capture.
    useCaptureService();
    makeView();
    {
        auto const driver = runMenu({"Screenshot", "Copy to Clipboard"});
        EXPECT_TRUE(QTest::qWaitFor([&]() { return driver->done; }, 5000));
        // Anything before "[View Options]" is cut off, as it belongs to the object entries. With
        // the submenu present, "Open As PDF" has moved into it and no longer stands in the menu
        // itself.
        EXPECT_EQ(driver->entries.mid(driver->entries.indexOf("[View Options]")),
                  QStringList({"[View Options]", "Screenshot >", "View Settings"}));
        EXPECT_EQ(driver->sub_entries, QStringList({"Copy to Clipboard", "Create Object", "Open As PDF"}));
    }
    // The picture arrives from the capture service's thread, so the clipboard is polled until its
    // first pixel has the service's colour.
    EXPECT_TRUE(QTest::qWaitFor(
        [&]() { return QGuiApplication::clipboard()->image().pixelColor(0, 0) == graphics->colour; }, 5000));
    ASSERT_EQ(graphics->requests.size(), 1u);
    CaptureInfo const& request = *graphics->requests[0];
    // 320 by 200 is the window's size from makeView(), not the 400 by 300 of the view around it.
    EXPECT_EQ(request.size[0], 320u);
    EXPECT_EQ(request.size[1], 200u);
    EXPECT_EQ(request.snapLocation, SnapLocation(25));
    EXPECT_EQ(request.object, camera->uuid());
    EXPECT_EQ(request.background, 0x00FFFFFFu);
    // The id is derived from the camera's, so each screenshot of the same camera asks under the
    // same id; the last check of this test relies on that.
    EXPECT_EQ(request.id, camera->uuid().appendUUID("screenshot"));

    // The object is named by the local time of the picture (the process clock never runs backwards, so the
    // name's form is checked on a fixed time and the object's name against the clock around the capture).
    char const* const zone = std::getenv("TZ");
    // Whether the variable was set at all is remembered through zone, since an empty zone and none
    // are different things when it is restored.
    std::string const old_zone = zone ? zone : "";
    // A fixed zone makes the local time in the name the same on every machine; tzset() makes the C
    // library take up the change.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    EXPECT_EQ(VirtualCameraView::ScreenshotName(Time(2024, 5, 17, 14, 3, 22, true)).translation(),
              String("Screenshot 24-05-17 14:03:22"));
    // The name is precise to the second, and the clock may pass into the next one during the
    // capture. The names before and after are both taken, and the object may carry either.
    String const named_before = VirtualCameraView::ScreenshotName(Time::SystemTime()).translation();
    // Moves the camera off its initial place, so the transform compared below is one the object
    // must have been given.
    camera->setPosition(Vector<3, double>(3.0, 4.0, 5.0));
    view->screenshotToObject(false);
    // The result is only stored here. An assertion that failed at this point would leave the test
    // before the time zone is put back.
    bool const asked = QTest::qWaitFor(
        [&]()
        {
            std::lock_guard const guard(models->mutex);
            return !models->shown.empty();
        },
        5000);
    String const named_after = VirtualCameraView::ScreenshotName(Time::SystemTime()).translation();
    if (zone)
        setenv("TZ", old_zone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    ASSERT_TRUE(asked);
    // The properties shown belong to the new object; its id leads to the image model.
    ShowPropertiesSettings const settings = models->shown[0];
    EXPECT_TRUE(settings.is_new_object);
    EXPECT_TRUE(settings.delete_on_cancel);
    ImageModel const image(models->model(settings.id, false));
    ASSERT_TRUE(image.isValid());
    String const name = image.getProperty<TranslatedString>(DesignProperty::NAME).translation();
    EXPECT_TRUE(name == named_before || name == named_after) << name.c_str();
    // The picture is placed where the camera stood, with the same orientation.
    EXPECT_EQ(image.getCompleteTransform(), camera->getCompleteTransform());
    String expected_image;
    // The image is stored under an id derived from the object's own, written as text: the object's
    // id extended by "image".
    StringStream<UUID>::toString(image.uuid().appendUUID("image"), expected_image);
    EXPECT_EQ(image.getImage(), expected_image);
    // The clipboard request and the object request share one id, as both come from the same
    // camera.
    EXPECT_EQ(graphics->requests.back()->id, graphics->requests.front()->id);
}

// --- PDF ----------------------------------------------------------------------------------------------------

TEST_F(VirtualCameraViewPdfTest, PdfCarriesThePaperOptionsTheCamerasRootsAndItsId)
{
    makeView();
    // Both projections go through the same file name, so the second round also shows that an
    // existing PDF is replaced. The grid option follows the projection.
    for (bool const orthographic : {true, false})
    {
        SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
        camera->setIsOrthographic(orthographic);
        File const file = target("view.pdf");
        EXPECT_TRUE(view->toPDF(file));
        EXPECT_EQ(ViewReadFile(file), "written");
        String value;
        ASSERT_TRUE(paperValue("draw_grid", value));
        // The expected texts are made by the same conversion that writes options, so the test does
        // not depend on how a bool is spelled.
        String yes, no;
        StringStream<bool>::toString(true, yes);
        StringStream<bool>::toString(false, no);
        EXPECT_EQ(value, orthographic ? yes : no);
        ASSERT_TRUE(paperValue("draw_border", value));
        EXPECT_EQ(value, no);
        ASSERT_TRUE(paperValue("margins", value));
        EXPECT_EQ(value, String("20"));
        ASSERT_TRUE(paperValue("dpi", value));
        // The resolution is the screen's dpi times the view's pixel ratio; for example, 96 at a
        // ratio of 2 gives 192. It is compared as a number because its text form may be rounded.
        EXPECT_NEAR(std::atof(value.c_str()), view->devicePixelRatioF() * QTTools::DPI(), 1e-6);
        // Taken only now: paperValue() locks the same mutex, and a std::mutex must not be locked
        // twice by one thread.
        std::lock_guard const guard(mutex);
        EXPECT_EQ(written_ids, Buffer<UUID>{camera->uuid()});
        EXPECT_EQ(written_roots, models->getRootObjectIDs(camera->uuid(), false));
        EXPECT_EQ(written_lookup, static_cast<DesignObjectLookup*>(models.get()));
    }
    // Nothing is left beside the file.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(VirtualCameraViewPdfTest, OpenAsPdfWritesInsideItsFolderAndOpensTheFileOnce)
{
    // A name full of path parts, set before the view is made, to see that it cannot lead the file
    // out of its folder.
    camera->setProperty(DesignProperty::NAME, String("../x/y"));
    makeView();
    // Asking for the next file does not use the name up: the menu entry below must write to this
    // very path.
    File const expected = view->nextPDFFile();
    File pdf_folder = FileResource::ProgramTempPath();
    pdf_folder.appendPath("PDF_Screenshots/");
    EXPECT_EQ(expected.getParentDirectory().getPath(), pdf_folder.getPath());
    String const file_name = expected.getPath(File::NAME | File::EXTENSION);
    EXPECT_EQ(std::string(file_name.c_str()).find('/'), std::string::npos);

    auto const driver = runMenu({"Open As PDF"});
    ASSERT_TRUE(driver->done);
    // Writing and opening may still be going on after the menu has closed, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !opened().isEmpty(); }, 10000));
    QStringList const files = opened();
    // One entry: the file must not be handed to the desktop twice.
    ASSERT_EQ(files.size(), 1);
    // The desktop is handed the file's address, made of its absolute path.
    QString const absolute = QString::fromUtf8(expected.getPath().c_str());
    EXPECT_TRUE(QDir::isAbsolutePath(absolute)) << absolute.toStdString();
    EXPECT_EQ(files[0], QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded));
    EXPECT_EQ(ViewReadFile(expected), "written");
    // Canonical paths have links and ".." resolved, so this compares where the file really lies
    // and not how its path is written.
    EXPECT_TRUE(QFileInfo(QString::fromUtf8(expected.getPath().c_str()))
                    .canonicalFilePath()
                    .startsWith(QFileInfo(QString::fromUtf8(pdf_folder.getPath().c_str())).canonicalFilePath()));
}

TEST_F(VirtualCameraViewPdfTest, AFailingWriterLeavesTheFileAndOpensNothing)
{
    makeView();
    writer.write_result = false;
    File const file = target("kept.pdf");
    // The temporary stream is closed at the end of the statement, so the old content is on disk
    // before the writer runs.
    std::ofstream(file.getPath().c_str()) << "old pdf";
    // Called directly and not through the menu, so the checks can follow at once. The last two
    // arguments are the projection flag and the dpi.
    VirtualCameraView::RunPDFWriter(file, models.get(), camera->uuid(), false, 96.0);
    // The old content must survive a failed write, so the target may not be emptied or replaced
    // before the writer has succeeded.
    EXPECT_EQ(ViewReadFile(file), "old pdf");
    EXPECT_TRUE(opened().isEmpty());
    // The kept file alone: a failed write must clear away whatever it had begun.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(VirtualCameraViewPdfTest, APdfThatCannotBeOpenedIsCopiedToTheExportFolderAndTheErrorSaysWhere)
{
    // The desktop has no program for PDF files.
    {
        // Rewrites the fixture's stub; an existing file keeps its execute permission. It still
        // notes the file but ends with code 3, so the attempt is on record and the caller sees a
        // failure.
        std::ofstream script((bin.path() + "/xdg-open").toStdString());
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.toStdString() << "'\nexit 3\n";
    }
    QTemporaryDir exports;
    String const old_exports = FileAndFolderOptions::default_export_path.value.get();
    // Points the exports to a temporary folder, so the copy does not land in the user's own.
    FileAndFolderOptions::default_export_path.value.set(String((exports.path() + "/").toUtf8().constData()));
    makeView();
    // Makes the error appear as a real message box even in a test program, where
    // ViewTakeErrorBox() can find it.
    QTErrorDialog::SetForceGuiForTesting(true);
    File const file = target("Perspective_1.pdf");
    VirtualCameraView::RunPDFWriter(file, models.get(), camera->uuid(), false, 96.0);
    std::unique_ptr<QMessageBox> const box = ViewTakeErrorBox("PDF has been saved to:");
    QTErrorDialog::SetForceGuiForTesting(false);
    // The global settings are put back before the checks, as a failing assertion would leave the
    // test early.
    FileAndFolderOptions::default_export_path.value.set(old_exports);

    EXPECT_EQ(opened().size(), 1);
    File const copy(String((exports.path() + "/Perspective_1.pdf").toUtf8().constData()));
    EXPECT_EQ(ViewReadFile(copy), "written");
    // The file is copied, not moved: the original stays where it was written.
    EXPECT_EQ(ViewReadFile(file), "written");
    ASSERT_NE(box, nullptr);
    // The desktop's own words first, then where the copy lies.
    QString const text = box->text();
    // Starting with a line break would mean that the desktop's message was empty and only the
    // second part was there.
    EXPECT_FALSE(text.startsWith("\n")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\n\nPDF has been saved to:\n" + QString::fromUtf8(copy.getPath().c_str())))
        << text.toStdString();
}

TEST_F(VirtualCameraViewPdfTest, AWriterWithoutFormatsTellsTheUserThereIsNoPdfEngine)
{
    // Static for the same reason as the fixture's writer: the registry keeps the factories it has
    // seen, so this one must outlive the test.
    static FormatlessPdfFactory formatless{"View Formatless PDF"};
    // Takes the fixture's working writer out, leaving the one without formats as the sole choice.
    // TearDown() rebuilds the registry afterwards.
    ModelFactory::DefaultFactory().clearFactories();
    ModelFactory::DefaultFactory().enableFactory(&formatless);
    makeView();
    QTErrorDialog::SetForceGuiForTesting(true);
    File const file = target("none.pdf");
    EXPECT_FALSE(view->toPDF(file));
    std::unique_ptr<QMessageBox> const box = ViewTakeErrorBox("No PDF Engine Detected");
    QTErrorDialog::SetForceGuiForTesting(false);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->windowTitle().contains("No PDF Engine Detected"));
    EXPECT_EQ(box->text(), QString("No PDF Engine Detected."));
    // The attempt must not leave an empty file behind, nor hand one to the desktop.
    EXPECT_FALSE(file.exists());
    EXPECT_TRUE(opened().isEmpty());
}

TEST_F(VirtualCameraViewPdfTest, PictureOfTheView)
{
    // All four rulers are allowed; seen from the top at full orthographic weight, the spacing
    // rulers are the ones that apply.
    setRulerOptions(true, true, true, true);
    snapTo(SnapLocation::TOP);
    camera->setOrthographicWeight(1.0);
    makeView();
    // Shown for real, because the layout and the sliding of the rulers need a visible widget.
    view->show();
    view->updateView();
    // The rulers slide in; the picture is taken once they are thin strips along the edges, the 3D picture
    // filling the rest.
    EXPECT_TRUE(QTest::qWaitFor(
        [&]()
        {
            // Finished means that the limit along each ruler's length is back at Qt's maximum,
            // each covers more than half of its edge at its preferred thickness, and the 3D
            // picture starts right where they end. Testing left alone is enough, since the two
            // rulers are created together.
            Ruler const* left = view->leftRuler();
            Ruler const* top = view->topRuler();
            return left && left->maximumHeight() == QWIDGETSIZE_MAX && top->maximumWidth() == QWIDGETSIZE_MAX &&
                   left->height() > view->height() / 2 && top->width() > view->width() / 2 &&
                   left->width() == left->sizeHint().width() && top->height() == top->sizeHint().height() &&
                   view->graphicsWidget()->geometry().topLeft() == QPoint(left->width(), top->height());
        },
        3000));
    // QPixmap::save() does not create folders, so the target has to exist first.
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    // The file name is appended directly to the folder, so the macro has to end with a slash.
    EXPECT_TRUE(view->grab().save(QString(KALTO_SCREENSHOT_DIR) + "virtual_camera_view.png"));
}
