// The live camera view: pages and connection through a painted stream, screenshots, toolbar, recording
// controls and the settings page.
#include "ScenePanels/Cameras/PhysicalCameraView.h"

#include "Base/Logging/Log.h"
#include "Base/Logging/LogManager.h"
#include "Base/tests/FileTestSupport.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "ScenePanels/Cameras/PhysicalCameraViewSettings.h"
#include "ScenePanels/Cameras/WindowContainer.h"
#include "ScenePanels/Rulers/Ruler.h"
#include "ScenePanels/tests/Support/PaintedCameraViewFactory.h"
#include "ScenePanels/tests/Support/RecordingViewportPane.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <fstream>
#include <gtest/gtest.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// Names the page now shown. A missing stack and a stack without a page both give an empty string,
// so a caller sees a page that does not match and not a crash.
QString CurrentPage(QWidget* view)
{
    auto* stack = view->findChild<QStackedWidget*>("stacked_widget");
    return stack == nullptr || stack->currentWidget() == nullptr ? QString() : stack->currentWidget()->objectName();
}

// Events keep running while waiting, so timers and arriving frames can change the page. The result
// is false if the page has not come up within the time.
bool WaitForPage(QWidget* view, QString const& page, int timeout_ms)
{
    return QTest::qWaitFor([&] { return CurrentPage(view) == page; }, timeout_ms);
}

// Writes what the widget shows to a picture file. The name is appended directly, so the folder
// macro has to end with a separator, and a failed save does not fail the test.
void SaveScreenshot(QWidget* widget, char const* name)
{
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    widget->grab().save(QString(KALTO_SCREENSHOT_DIR) + name);
}

// Each channel may be off by up to 39. That absorbs small shifts in the painted colours, while the
// colours compared here differ by 255 in at least one channel.
bool Near(QColor const& colour, QColor const& expected)
{
    return std::abs(colour.red() - expected.red()) < 40 && std::abs(colour.green() - expected.green()) < 40 &&
           std::abs(colour.blue() - expected.blue()) < 40;
}

/// The colours left and right of the picture's centre.
std::pair<QColor, QColor> PictureSides(QWidget* view)
{
    // The page is not checked for null, so callers first wait until the picture is up.
    QWidget* page = view->findChild<QWidget*>("view_panel_container");
    QImage const image = page->grab().toImage();
    // Samples at three quarters of the height, 20 pixels to either side of the middle column. A
    // picture 640 by 480 is read at (300, 360) and (340, 360).
    int const y = image.height() / 2 + image.height() / 4;
    int const x = image.width() / 2;
    return {image.pixelColor(x - 20, y), image.pixelColor(x + 20, y)};
}

File FolderFile(std::string const& path)
{
    return File(String(path.c_str()));
}

/// A live view with recording hooks that succeed, counting what they were asked.
class FakeRecordingView : public PhysicalCameraView
{
  public:
    explicit FakeRecordingView(DynamicPointer<Camera> const& camera) : PhysicalCameraView(camera, nullptr) {}
    // Sets no recording state. The view itself goes to recording once this returns true, as the
    // recording test checks.
    bool startRecord(File const& file) override
    {
        ++starts;
        recording_file = file;
        return true;
    }
    // Unlike the start hook, this one sets the state itself, and the same hook serves for pausing
    // and resuming.
    bool pauseRecord(bool pause, File const&) override
    {
        setRecordingState(pause ? paused : recording);
        return true;
    }
    // Writes a small real file, because the recording test counts the files in the video folder.
    bool finishRecord(File file) override
    {
        ++finishes;
        std::ofstream(file.getPath().c_str()) << "video";
        return true;
    }
    // Writes nothing. Reporting success is enough for the view to announce a saved screenshot.
    bool takeImage(File const&) override
    {
        ++images;
        return true;
    }
    using PhysicalCameraView::takeImage;
    using PhysicalCameraView::windowContainer;
    int starts = 0;
    int finishes = 0;
    int images = 0;
};

// Gives null if no Button has this object name.
Button* ButtonNamed(QWidget* view, char const* name)
{
    return view->findChild<Button*>(name);
}
} // namespace

TEST(LiveCameraView, PaintedStreamShowsErrorRetriesAndTakesScreenshots)
{
    // The factory is shared between tests and its paused flag outlives this one, so the flag is
    // set at the start and cleared again at the end.
    PaintedCameraViewFactory& factory = PaintedCameraViewFactory::Registered();
    factory.paused = false;
    ScratchFolder folder;
    PhysicalCameraView::default_screenshot_folder.set(FolderFile(folder.path() + "shots"));
    ViewportOptions::default_show_inclination_ruler_physical.value.set(true);
    ViewportOptions::default_show_heading_ruler_physical.value.set(true);

    DesignObjectLookup scene;
    // The camera has to be in the scene before the layout is applied, since the layout's format
    // refers to a camera that the pane looks up there.
    scene.addCamera(factory.streamCamera());
    RecordingViewportPane pane;
    ViewportLayout layout;
    layout.formats.add(factory.streamCamera()->format());
    layout.formats.add(ViewportFormat());
    Buffer<ViewportManager::DockPointer> removed;
    pane.layoutViews(layout, &scene, removed);
    ViewportManager::Dock* const dock = pane.viewport(factory.streamCamera()->uuid());
    ASSERT_NE(dock, nullptr);
    // The cast gives null for another class, so the next check proves that the dock holds a view
    // of the kind that paints a video stream.
    auto* const view = qobject_cast<VideoSinkCameraView*>(dock->widget());
    ASSERT_NE(view, nullptr);
    // The view must write to the scene's own camera log, because the timeout message is looked for
    // there further down.
    EXPECT_EQ(view->log(), scene.logManager()->getLog(String("Camera")));
    pane.resize(640, 480);
    dock->setGeometry(0, 0, 640, 480);
    dock->show();
    pane.show();
    // Taken before the test waits for the picture page, to catch the view while it is still
    // waiting.
    SaveScreenshot(view, "live_view_waiting.png");

    ASSERT_TRUE(WaitForPage(view, "view_panel_container", 5000));
    // The page can come up before its picture has been painted, so a few frames get time to arrive
    // before pixels are read.
    QTest::qWait(100);
    auto sides = PictureSides(view);
    EXPECT_TRUE(Near(sides.first, Qt::red)) << sides.first.name().toStdString();
    EXPECT_TRUE(Near(sides.second, Qt::blue)) << sides.second.name().toStdString();
    // Inverting turns red (255, 0, 0) into cyan (0, 255, 255) and blue (0, 0, 255) into yellow
    // (255, 255, 0).
    view->invertScreenColors(true);
    QTest::qWait(80);
    sides = PictureSides(view);
    EXPECT_TRUE(Near(sides.first, Qt::cyan)) << sides.first.name().toStdString();
    EXPECT_TRUE(Near(sides.second, Qt::yellow)) << sides.second.name().toStdString();
    // Inversion stays on, so this checks both effects together. The turn swaps the sides: yellow,
    // until now on the right, is expected on the left.
    view->setCameraRotation(Angle<double>(32768.0));
    QTest::qWait(80);
    sides = PictureSides(view);
    EXPECT_TRUE(Near(sides.first, Qt::yellow)) << sides.first.name().toStdString();
    EXPECT_TRUE(Near(sides.second, Qt::cyan)) << sides.second.name().toStdString();
    view->invertScreenColors(false);
    view->setCameraRotation(Angle<double>(0.0));
    view->setAutoRotateCamera(true);
    QTest::qWait(80);
    SaveScreenshot(view, "live_view_picture.png");
    // The rulers are made when first shown, with the size policies of their places in the picture grid.
    auto* const heading = view->findChild<Ruler*>("heading_ruler");
    auto* const inclination = view->findChild<Ruler*>("inclination_ruler");
    ASSERT_NE(heading, nullptr);
    ASSERT_NE(inclination, nullptr);
    // The two rulers mirror each other: heading takes spare height, inclination takes spare width.
    EXPECT_EQ(heading->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    EXPECT_EQ(heading->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(inclination->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(inclination->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    view->setAutoRotateCamera(false);

    // No frames: the error page after the timeout, with a line on the scene's camera log.
    view->setFrameTimeout(300);
    // Stops the frames. The page should change about 300 ms later, and the limit of 3000 ms leaves
    // room for a slow machine.
    factory.paused = true;
    ASSERT_TRUE(WaitForPage(view, "error_page", 3000));
    EXPECT_EQ(view->currentTab(), 1);
    // getLog returns a more general type; the cast is needed to reach the stored messages.
    auto* const camera_log = dynamic_cast<Log*>(scene.logManager()->getLog(String("Camera")));
    ASSERT_NE(camera_log, nullptr);
    // Other messages may stand in the log as well, so one of level 150 anywhere among them is
    // enough.
    bool logged = false;
    for (LogMessage const& message : camera_log->messages())
        logged = logged || message.logRecordLevel() == 150;
    EXPECT_TRUE(logged);
    SaveScreenshot(view, "live_view_error.png");

    // The picture comes back after the retry.
    QTest::qWait(5200);
    // Frames start again only after the wait. The test does not ask the view to reconnect, so the
    // picture must return through the view's own retries.
    factory.paused = false;
    ASSERT_TRUE(WaitForPage(view, "view_panel_container", 5000));
    EXPECT_FALSE(view->errorState());

    // A screenshot of the latest frame.
    view->setFrameTimeout(60000);
    // With the timeout now at 60 seconds, stopping the frames no longer leads to the error page.
    // It holds the picture still, so the grabbed frame and the saved file can show the same image.
    factory.paused = true;
    QTest::qWait(80);
    // Images in different formats do not compare as equal, so this frame and the file read back
    // are both brought to ARGB32.
    QImage const frame = view->grabFramebuffer().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(frame.isNull());
    QSignalSpy saved(view, &CameraView::onScreenshotSaved);
    Button* const take = ButtonNamed(view, "take_image_button");
    QTest::mouseClick(take, Qt::LeftButton);
    // Checked directly after the click with no events run in between, so the screenshot has to be
    // saved and announced within the click itself.
    ASSERT_EQ(saved.size(), 1);
    File const file = saved[0][0].value<File>();
    String const path = file.getPath();
    // Section -1 is the part after the last slash, which is the bare file name.
    QString const name = QString::fromUtf8(path.c_str()).section('/', -1);
    EXPECT_TRUE(name.startsWith("image_")) << name.toStdString();
    EXPECT_TRUE(name.endsWith(".png"));
    // The time in the name varies, so its length is compared: 6 for "image_", 17 for the date and
    // time, 4 for ".png", 27 in total.
    EXPECT_EQ(name.size(), QString("image_YY_MM_DD_HH_mm_ss.png").size());
    EXPECT_TRUE(QString::fromUtf8(path.c_str()).startsWith(QString::fromStdString(folder.path() + "shots")));
    QImage const written(QString::fromUtf8(path.c_str()));
    // PNG loses nothing, so the pixels must match exactly and need no tolerance.
    EXPECT_EQ(written.convertToFormat(QImage::Format_ARGB32), frame);
    EXPECT_EQ(CurrentPage(view), "last_screenshot");
    QTest::qWait(300);
    SaveScreenshot(view, "live_view_screenshot.png");
    // Nothing is pressed here: the view has to leave the screenshot page by itself once it has
    // been shown for a while.
    EXPECT_TRUE(WaitForPage(view, "view_panel_container", 5000));

    view->findChild<Button*>("settings_button")->click();
    QTest::qWait(300);
    SaveScreenshot(view, "live_view_settings.png");

    factory.paused = false;
    // The folder and ruler options are static, so they are set back for the tests that follow.
    PhysicalCameraView::default_screenshot_folder.set(File());
    ViewportOptions::default_show_inclination_ruler_physical.value.set(false);
    ViewportOptions::default_show_heading_ruler_physical.value.set(false);
}

TEST(LiveCameraView, DefaultButtonsAndToolbarBehaviour)
{
    // The list of buttons below holds with docking switched off, so this comes before the view is
    // made.
    WidgetOptions::global_allow_docking.value.set(false);
    DynamicPointer<Camera> const camera(new Camera());
    FakeRecordingView view(camera);
    view.resize(640, 480);
    view.show();
    QStringList shown;
    // isHidden() asks for the button's own flag, so a button counts as shown even if a widget
    // around it is not visible.
    for (Button* button : view.findChild<QWidget*>("camera_toolbar")->findChildren<Button*>())
        if (!button->isHidden())
            shown << button->objectName();
    shown.sort();
    QStringList expected{"take_image_button",    "record_button",  "pause_recording_button",
                         "orient_camera_button", "zoom_in_button", "zoom_out_button"};
    // The compass button sits in the custom area until a ruler shows.
    shown.removeAll("compass_button");
    // The lists are compared position by position, and findChildren does not give alphabetical
    // order, so both are sorted.
    expected.sort();
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(view.lightButton()->isCheckable());

    QWidget* const toolbar = view.cameraToolbar();
    WindowContainer* const container = view.windowContainer();
    QSignalSpy selected(&view, &CameraView::requestSelectedSignal);
    auto press = [container]
    {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // sendEvent delivers at once, so the toolbar can be checked right after the call without
        // waiting.
        QApplication::sendEvent(container, &event);
    };
    auto send = [container](QEvent::Type type)
    {
        // A bare event carries just its type, which is enough as long as the container does not
        // read a position from Enter or Leave.
        QEvent event(type);
        QApplication::sendEvent(container, &event);
    };
    // Starts from a hidden toolbar. With no Enter event before it, a press works as a switch: the
    // first shows the toolbar, the second hides it.
    view.showToolRibbon(false);
    EXPECT_TRUE(toolbar->isHidden());
    press();
    EXPECT_FALSE(toolbar->isHidden());
    press();
    EXPECT_TRUE(toolbar->isHidden());
    send(QEvent::Enter);
    EXPECT_FALSE(toolbar->isHidden());
    // Once the pointer has entered, a press no longer hides the toolbar, and the Leave that
    // follows does not hide it either.
    press();
    EXPECT_FALSE(toolbar->isHidden());
    send(QEvent::Leave);
    EXPECT_FALSE(toolbar->isHidden());
    // The three presses each ask for selection; Enter and Leave do not.
    EXPECT_EQ(selected.size(), 3);

    // In capture mode neither a press nor Enter changes the toolbar: shown it stays shown, and
    // hidden by showToolRibbon it stays hidden. A press still asks for selection, which makes the
    // fourth signal.
    view.setupForCaptureMode(true);
    EXPECT_FALSE(toolbar->isHidden());
    press();
    EXPECT_FALSE(toolbar->isHidden());
    view.showToolRibbon(false);
    send(QEvent::Enter);
    EXPECT_TRUE(toolbar->isHidden());
    EXPECT_EQ(selected.size(), 4);
    view.setupForCaptureMode(false);

    // The camera key takes a screenshot, but not while it repeats.
    ScratchFolder folder;
    view.setScreenshotPath(FolderFile(folder.path()));
    QSignalSpy shots(&view, &CameraView::onScreenshotSaved);
    // The camera key has no text, so the text-taking form of QTest's key events.
    QTest::sendKeyEvent(QTest::Press, &view, Qt::Key_Camera, QString(), Qt::NoModifier);
    // One press and release together give one image, so the release must not take a second.
    QTest::sendKeyEvent(QTest::Release, &view, Qt::Key_Camera, QString(), Qt::NoModifier);
    EXPECT_EQ(view.images, 1);
    // The last argument marks the event as an automatic repeat, which is what a key held down
    // sends.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Camera, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&view, &repeated);
    EXPECT_EQ(view.images, 1);
    EXPECT_EQ(shots.size(), 1);
}

TEST(LiveCameraView, RecordPauseAndStopSaveOneFile)
{
    ScratchFolder folder;
    // The view's own folder and the platform folder are set to different places, so finding the
    // file in "videos" shows which of the two was used.
    PhysicalCameraView::default_video_folder.set(FolderFile(folder.path() + "videos"));
    String const platform_videos = FileAndFolderOptions::default_video_path.value.get();
    FileAndFolderOptions::default_video_path.value.set(String((folder.path() + "platform").c_str()));
    // The pause button grows into place: without animation it can be clicked at once.
    double const animation = WidgetOptions::animation_scale.value.get();
    // Set before the view is made; the old scale is kept and restored at the end, since the option
    // is static.
    WidgetOptions::animation_scale.value.set(0.0);
    DynamicPointer<Camera> const camera(new Camera());
    FakeRecordingView view(camera);
    view.show();
    QSignalSpy saved(&view, &CameraView::onVideoSaved);
    QSignalSpy states(&view, &CameraView::recordingStateChangedSignal);

    QTest::mouseClick(ButtonNamed(&view, "record_button"), Qt::LeftButton);
    EXPECT_EQ(view.starts, 1);
    // The hook merely returned true, so this state was set by the view.
    EXPECT_EQ(view.recordingState(), CameraView::recording);
    QTest::mouseClick(ButtonNamed(&view, "pause_recording_button"), Qt::LeftButton);
    EXPECT_EQ(view.recordingState(), CameraView::paused);
    // While paused, the record button ends the recording and saves it; it does not resume.
    QTest::mouseClick(ButtonNamed(&view, "record_button"), Qt::LeftButton);
    // Runs events for a moment so that the saving can finish before its results are checked.
    QTest::qWait(50);
    EXPECT_EQ(view.finishes, 1);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(view.recordingState(), CameraView::stopped);
    // The changes are recording, paused and stopped, each announced once.
    EXPECT_EQ(states.size(), 3);
    QDir const videos(QString::fromStdString(folder.path() + "videos"));
    EXPECT_EQ(videos.entryList(QDir::Files).size(), 1);

    // Stopped: nothing more is saved.
    view.stopAndSaveRecording();
    // Gives a wrongly started second save time to announce itself before the count is compared.
    QTest::qWait(20);
    EXPECT_EQ(saved.size(), 1);
    PhysicalCameraView::default_video_folder.set(File());
    FileAndFolderOptions::default_video_path.value.set(platform_videos);
    WidgetOptions::animation_scale.value.set(animation);
}

TEST(LiveCameraView, FileNamesStayInTheirFolder)
{
    ScratchFolder folder;
    DynamicPointer<Camera> const camera(new Camera());
    FakeRecordingView view(camera);
    view.setVideoOutputPath(FolderFile(folder.path()));
    String const stored = PhysicalCameraView::default_output_extension.value.get();
    // Appended as it stands, this extension would lead out of the folder.
    PhysicalCameraView::default_output_extension.value.set(String("/../x"));
    File const escaped = view.recordPath(String("../up"), true);
    // The slash in "../up" becomes an underscore, giving ".._up", and the unsuitable extension is
    // replaced by ".mp4". The result is a plain name in the given folder.
    EXPECT_EQ(escaped.getPath(), String((folder.path() + ".._up.mp4").c_str()));
    PhysicalCameraView::default_output_extension.value.set(stored);
    // A name of just two dots would mean the parent folder, so it becomes "_". The expected ".mp4"
    // relies on the extension restored just above.
    EXPECT_EQ(view.recordPath(String(".."), true).getPath(), String((folder.path() + "_.mp4").c_str()));
}

TEST(LiveCameraView, SettingsPageBindsTheOptions)
{
    PaintedCameraViewFactory& factory = PaintedCameraViewFactory::Registered();
    // Set before the page is made, so the page has to pick up the present value when it is built.
    PhysicalCameraView::default_output_codec.value.set(String("vp9"));
    PhysicalCameraViewSettings page;
    page.show();
    // Keyboard focus goes to widgets of the active window, and the checks on typing below depend
    // on that focus.
    QApplication::setActiveWindow(&page);

    auto* const bit_rate = page.findChild<QCustomLineEdit*>("bit_rate");
    ASSERT_NE(bit_rate, nullptr);
    bit_rate->setFocus();
    // With the old text selected, the typed digits replace it and are not added to it.
    bit_rate->selectAll();
    QTest::keyClicks(bit_rate, "4000");
    QTest::keyClick(bit_rate, Qt::Key_Return);
    EXPECT_EQ(PhysicalCameraView::default_output_bitrate.value.get(), 4000u);
    // Typing: a change made elsewhere waits.
    bit_rate->setFocus();
    // Nothing is selected and Return is not pressed, so the text becomes "40001" while the option
    // still holds 4000.
    QTest::keyClicks(bit_rate, "1");
    // Whether the field really gets the focus depends on the platform, so the check is made only
    // when it has it.
    if (bit_rate->hasUserFocus())
    {
        PhysicalCameraView::default_output_bitrate.value.set(3000u);
        EXPECT_EQ(bit_rate->text(), QString("40001"));
    }
    // Ends the typing, so the field follows the option again and shows the 2500 set next at once.
    page.setFocus();
    bit_rate->clearFocus();
    PhysicalCameraView::default_output_bitrate.value.set(2500u);
    EXPECT_EQ(bit_rate->text(), QString("2500"));
    // Above the 32-bit range: refused, the option keeps its value.
    bit_rate->setFocus();
    bit_rate->selectAll();
    // The largest 32-bit value is 4294967295. Cutting this number down to 32 bits would store
    // 1215752191, so finding 2500 shows that it was refused and not shortened.
    QTest::keyClicks(bit_rate, "99999999999");
    QTest::keyClick(bit_rate, Qt::Key_Return);
    EXPECT_EQ(PhysicalCameraView::default_output_bitrate.value.get(), 2500u);

    auto* const codec = page.findChild<QCustomComboBox*>("codec");
    ASSERT_NE(codec, nullptr);
    ASSERT_EQ(codec->count(), 2);
    EXPECT_EQ(codec->getValue(), String("vp9"));
    int notified = 0;
    QTResourceListener counter([&notified] { ++notified; });
    // The listener is a local object, so it is removed from the static option before the test
    // ends.
    PhysicalCameraView::default_output_codec.value.addListener(&counter, true);
    // Choosing the entry that is already stored must not notify listeners.
    emit codec->activated(codec->currentIndex());
    EXPECT_EQ(notified, 0);
    codec->setCurrentIndex(codec->findText("H.264"));
    // setCurrentIndex does not emit activated, which stands for a choice made by the user, so the
    // test emits it by hand.
    emit codec->activated(codec->currentIndex());
    // The entry's text and its stored value differ: "H.264" is shown, "h264" is kept.
    EXPECT_EQ(PhysicalCameraView::default_output_codec.value.get(), String("h264"));
    EXPECT_EQ(notified, 1);
    PhysicalCameraView::default_output_codec.value.removeListener(&counter);

    auto* const extension = page.findChild<QCustomLineEdit*>("extension");
    // An extension may be empty or begin with a dot, and may have several parts; a bare "mp4" is
    // refused.
    for (char const* accepted : {"", ".mp4", ".tar.gz"})
        EXPECT_TRUE(extension->customValidator()->accepts(accepted)) << accepted;
    EXPECT_FALSE(extension->customValidator()->accepts("mp4"));
    EXPECT_EQ(page.findChild<QCustomLineEdit*>("default_password")->echoMode(), QLineEdit::Password);

    auto* const extra = new QWidget();
    // This position is far past the end of the column. The widget must still land before the
    // closing spacer: in a column of 3 items it is at index 1 and the spacer at 2.
    page.addSettingsWidget(extra, 0xFFFFFFFFu);
    auto* const column = page.findChild<QVBoxLayout*>("extra_widgets_layout");
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->indexOf(extra), column->count() - 2);
    EXPECT_NE(column->itemAt(column->count() - 1)->spacerItem(), nullptr);

    // The factory is shared, so earlier tests may have raised the count; the check compares with
    // the number before the call.
    int const resets = factory.reset_count;
    page.resetToDefaults();
    EXPECT_EQ(factory.reset_count, resets + 1);
    // These static options outlive the page, so they are given fixed values for the tests that
    // follow.
    PhysicalCameraView::default_output_bitrate.value.set(2000u);
    PhysicalCameraView::default_output_codec.value.set(String());
}
