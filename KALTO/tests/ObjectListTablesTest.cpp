// The file, line-of-sight and image tables: what they list, what their buttons make and how they sort.
#include "Base/Application/FileResource.h"
#include "Base/Threads/WLock.h"
#include "Base/tests/FileTestSupport.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/Tables/DesignObjectSearchWidget.h"
#include "KALTO/Tables/FileModelTable.h"
#include "KALTO/Tables/ImageModelList.h"
#include "KALTO/Tables/LineOfSightTable.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/Windows/WindowManager.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/StartupTestSupport.h"
#include "KALTO/tests/support/PropertiesRecordingWindows.h"
#include "Outside/Design/Models/FileResourceModel.h"
#include "Outside/Design/Models/ImageModel.h"
#include "Outside/Design/Models/VideoModel.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Survey/LineOfSight.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/tests/FileChooserTestSupport.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"
#include "ScenePanels/Cameras/CameraView.h"
#include "ScenePanels/Viewports/ViewportFactory.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// A view of a camera stream that reports saved files when told.
class StreamView : public CameraView
{
  public:
    // The camera must not be null: id() dereferences it without a check.
    explicit StreamView(DynamicPointer<Camera> camera) : m_camera(std::move(camera)) {}
    void updateView() override {}
    void setTouchTheme(bool) override {}
    void setSwapMode(SwapMode) override {}
    // The view has no identity of its own, so two views of one camera answer with the same id.
    [[nodiscard]] UUID id() const override { return m_camera->uuid(); }
    DynamicPointer<Camera> camera() override { return m_camera; }
    [[nodiscard]] ConstPointer<Camera> camera() const override { return ConstPointer<Camera>(m_camera); }

  private:
    DynamicPointer<Camera> m_camera;
};

/// One live stream while switched on; it opens views while plugged in. The registry never shrinks, so it
/// stays registered, off between the tests of this file.
class StreamViewFactory : public ViewportFactory
{
  public:
    // Ignores the lookup, the flag and the parent widget, so the view is built without a Qt parent
    // and someone has to delete it. The pointer kept in last lets a test reach the view and emit
    // its signals.
    CameraView* createCameraView(DynamicPointer<Camera> const& camera, DesignObjectLookup*, bool, QWidget*) override
    {
        last = new StreamView(camera);
        return last;
    }
    [[nodiscard]] bool canCreateCameraView(DynamicPointer<Camera> const& camera, DesignObjectLookup*) override
    {
        // The camera is matched by address, not by id or name, so another Camera object that is
        // also called "Dock Camera" is refused.
        return on && plugged && camera.get() == stream.get();
    }
    [[nodiscard]] Buffer<DynamicPointer<Camera>> availableCameraStreams() override
    {
        // Does not look at plugged. With on true and plugged false the camera is still listed but
        // can no longer be opened, which is the state the unplugged case needs.
        return on ? Buffer<DynamicPointer<Camera>>{stream} : Buffer<DynamicPointer<Camera>>();
    }
    static StreamViewFactory& Instance()
    {
        // The static is initialised on the first call alone, so AddFactory runs once however many
        // tests ask for the instance. The camera is set and named before registration, so the
        // registry does not see a factory with a null stream.
        static StreamViewFactory* factory = []()
        {
            auto* made = new StreamViewFactory;
            made->stream = DynamicPointer<Camera>(new Camera());
            made->stream->setProperty(DesignProperty::NAME, String("Dock Camera"));
            ViewportFactory::AddFactory(made);
            return made;
        }();
        return *factory;
    }
    // Off by default, because Instance() registers the factory in whichever test first calls it,
    // and that may be a TearDown of a test without cameras.
    bool on = false;
    bool plugged = true;
    DynamicPointer<Camera> stream;
    // Null until a view is made, and null again once that view is deleted, as QPointer follows the
    // object's lifetime.
    QPointer<StreamView> last;
};

/// The ids of the table's rows in the order shown.
Buffer<UUID> ShownRows(DesignPropertyTable const& table)
{
    // Walks the view's own model, so sorting and filtering show in the result. Each index is
    // mapped back through the proxy first, because getUUID belongs to the source model and would
    // misread a proxy index. Position n in the buffer is row n of the view.
    Buffer<UUID> ids;
    QAbstractItemModel const* const shown = table.view()->model();
    for (int row = 0; row < shown->rowCount(); ++row)
        ids.add(table.tableModel()->getUUID(table.proxy()->mapToSource(shown->index(row, 0))));
    return ids;
}

/// The ids of the table model's rows, in its own order.
Buffer<UUID> SourceRows(DesignPropertyTable const& table)
{
    // Leaves out the proxy, so a sort in the view cannot hide the order in which the model itself
    // keeps its rows.
    Buffer<UUID> ids;
    for (int row = 0; row < table.tableModel()->rowCount(); ++row)
        ids.add(table.tableModel()->getUUID(table.tableModel()->index(row, 0)));
    return ids;
}

// Searches nested children too, and the text must match exactly. The widget keeps ownership of the
// buttons. The result is empty when nothing matches, so a caller that uses front() relies on the
// button being there.
std::vector<Button*> ButtonsTitled(QWidget const& widget, QString const& title)
{
    std::vector<Button*> found;
    for (Button* button : widget.findChildren<Button*>())
        if (button->text() == title)
            found.push_back(button);
    return found;
}

// The text is copied into a std::string, so it outlives the temporary String and prints readably
// when an expectation fails.
std::string NameOf(QTModelManager const& manager, UUID const& id)
{
    return manager.model(id).getProperty<String>(DesignProperty::NAME).c_str();
}
} // namespace

// Each test gets a fresh fixture: a settled scene to hang models on, a scratch folder for files,
// and a window manager that records requests for properties windows. Models are made with addChild
// and followed by settle() before a table's rows are checked.
class ObjectListTablesTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        // Runs first, since the lines below already use manager.
        ModelManagerTest::SetUp();
        site = addSettledScene("Site");
        windows = std::make_unique<PropertiesRecordingWindows>(manager.get());
        // The manager is handed a raw pointer while the fixture keeps ownership, so TearDown has
        // to detach it before the windows are destroyed.
        manager->setWindowManager(windows.get());
        // Boxes and error dialogs show offscreen, so the tests see them.
        QTErrorDialog::SetForceGuiForTesting(true);
    }
    void TearDown() override
    {
        // The factory outlives the test. Switching it off here rather than in a test body also
        // covers a test that a failed ASSERT ended early, as TearDown still runs then.
        StreamViewFactory::Instance().on = false;
        // A test may end with a box open, as the unplugged camera case does, and there may be more
        // than one. Events are pumped after each so that the closed box is gone before the next is
        // looked up.
        while (QMessageBox* box = OpenBox())
        {
            box->done(QMessageBox::Ok);
            PumpFor(5);
        }
        QTErrorDialog::SetForceGuiForTesting(false);
        // Detached before the reset, otherwise the manager would hold a dangling pointer while the
        // base tears down.
        manager->setWindowManager(nullptr);
        windows.reset();
        ModelManagerTest::TearDown();
    }

    /// A child of the parent of the type, named, announced.
    Model addChild(Model const& parent, char const* name, String const& type)
    {
        // The lock is held over the whole build, and type and name are set before addModel, so
        // whoever hears of the new model finds it complete. An empty type makes a plain model that
        // serves as a container or as something the tables must leave out.
        WLock const lock = manager->writeLock();
        Model child = parent.createChild();
        child.setType(type);
        child.setProperty(DesignProperty::NAME, String(name));
        manager->addModel(child);
        return child;
    }

    // The name is appended to the folder path with no separator added, so the path has to end in
    // one. The QFile closes when it goes out of scope, so the bytes are written out by the time
    // the caller has the path. EXPECT is used because gtest's ASSERT needs a function returning
    // void.
    std::string write(char const* name, QByteArray const& bytes)
    {
        std::string const path = folder.path() + name;
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Qt picks the file format from the suffix, so the name needs one that it can write. The fill
    // matters because a new QImage has uninitialised pixels.
    std::string picture(char const* name)
    {
        std::string const path = folder.path() + name;
        QImage image(8, 4, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }

    Scene site;
    ScratchFolder folder;
    // Its shown and requests lists grow with each properties window asked for, which is how the
    // image tests learn which objects were made and in what order.
    std::unique_ptr<PropertiesRecordingWindows> windows;
};

// --- File models --------------------------------------------------------------------------------------------

TEST_F(ObjectListTablesTest, AnUnboundFileTableListsEveryFileModelWithItsSearch)
{
    // A plain model one level down, so that "plan" is found only if the table looks deeper than
    // the direct children of the scene.
    Model const yard = addChild(site, "Yard", String());
    Model const a = addChild(site, "notes", FileResourceModel::TypeName());
    Model const b = addChild(yard, "plan", FileResourceModel::TypeName());
    (void)addChild(site, "not a file", String());
    settle();
    FileModelTable table(manager.get(), nullptr);
    // Checks the model's consistency now and again whenever it signals a change, so rows added
    // later are covered too. In Warning mode a breach is logged and does not fail the test.
    QAbstractItemModelTester tester(table.tableModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
    table.resize(300, 200);
    table.show();
    EXPECT_EQ(table.windowTitle(), "Files");
    EXPECT_EQ(table.tableModel()->columnCount(), 1);
    EXPECT_TRUE(table.view()->horizontalHeader()->isHidden());
    EXPECT_EQ(ShownRows(table).size(), 2u);
    // Checks membership alone, so the order of the file rows is left open here.
    EXPECT_TRUE(ShownRows(table).contains(a.uuid()) && ShownRows(table).contains(b.uuid()));
    EXPECT_TRUE(table.searchBar()->isVisible());
    EXPECT_EQ(ButtonsTitled(table, "Add New").size(), 1u);

    // A new file model anywhere is listed; another type is not.
    Model const c = addChild(yard, "photo log", FileResourceModel::TypeName());
    (void)addChild(yard, "other", String("text"));
    settle();
    EXPECT_EQ(ShownRows(table).size(), 3u);
    EXPECT_TRUE(ShownRows(table).contains(c.uuid()));
}

TEST_F(ObjectListTablesTest, ABoundFileTableListsAndMakesOnlyItsParentsFiles)
{
    Model const parent = addChild(site, "Borehole 7", String());
    Model const other = addChild(site, "Borehole 8", String());
    Model const own = addChild(parent, "log", FileResourceModel::TypeName());
    (void)addChild(other, "elsewhere", FileResourceModel::TypeName());
    settle();
    // Built without a manager, unlike the table in the test before, to cover the path where parent
    // and manager arrive later.
    FileModelTable table(nullptr);
    table.resize(320, 260);
    table.show();
    EXPECT_TRUE(ShownRows(table).isEmpty()) << "no rows until a model manager is set";
    // The parent is set before the manager, so the binding has to be remembered and applied once
    // the manager supplies the models.
    table.setFileModelParent(manager->getQTObject(parent.uuid()));
    table.setModelManager(manager.get());
    EXPECT_EQ(ShownRows(table), Buffer<UUID>{own.uuid()});
    EXPECT_FALSE(table.searchBar()->isVisible());
    EXPECT_EQ(ButtonsTitled(table, "Add New").size(), 1u) << "one button however often the manager is set";

    // One made elsewhere under another parent does not show.
    (void)addChild(other, "late", FileResourceModel::TypeName());
    settle();
    EXPECT_EQ(ShownRows(table).size(), 1u);

    // Three files chosen become three children in order, named without extension.
    std::string const one = write("first.txt", "1"), two = write("second.pdf", "2"), three = write("third", "3");
    // The same pointer is clicked again for the cancelled case, so the button must survive the
    // rows added in between.
    Button* const add = ButtonsTitled(table, "Add New").front();
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_NE(table.fileChooser(), nullptr);
    // The names chosen below are relative, so the chooser has to stand in the scratch folder
    // first.
    table.fileChooser()->setCurrentDirectory(File(folder.path().c_str()));
    ASSERT_TRUE(ChooseInChooser(table.fileChooser(), "\"first.txt\" \"second.pdf\" \"third\""));
    settle();
    EXPECT_FALSE(table.fileChooser()->isVisible());
    ModelBuffer const children = parent.getChildrenByType(FileResourceModel::TypeName());
    // Four is the existing "log" plus the three chosen files. A wrong count stops the test before
    // the loop reads the children by index.
    ASSERT_EQ(children.size(), 4u);
    std::vector<std::string> names, files;
    // Starts at 1 because child 0 is "log", which was there before the chooser opened.
    for (std::uint32_t i = 1; i < children.size(); ++i)
    {
        names.push_back(children[i].getProperty<String>(DesignProperty::NAME).c_str());
        files.push_back(FileResourceModel(children[i]).getFile().getPath().c_str());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "third"}));
    // The paths equal those written, so the models refer to the files where they lie. A saved
    // video, by contrast, is moved into a cache.
    EXPECT_EQ(files, (std::vector<std::string>{one, two, three}));
    EXPECT_EQ(ShownRows(table).size(), 4u);
    EXPECT_TRUE(SaveScreenshot(table, "file_table.png"));

    // Cancelled: nothing is added and the chooser hides.
    QTest::mouseClick(add, Qt::LeftButton);
    // Waits for the chooser to be up again, since rejecting a dialog that is still hidden would
    // make the checks below pass without testing anything.
    ASSERT_TRUE(PumpUntil([&]() { return table.fileChooser()->isVisible(); }, 3000));
    table.fileChooser()->reject();
    PumpFor(50);
    settle();
    EXPECT_FALSE(table.fileChooser()->isVisible());
    EXPECT_EQ(parent.getChildrenByType(FileResourceModel::TypeName()).size(), 4u);
    File state = FileResource::PathToUserSettings();
    state.append(String("past_files.ini"));
    EXPECT_TRUE(state.exists()) << "the chooser keeps its state in past_files.ini";

    // Unbound again: every file model, the search shown, the manager kept.
    table.setFileModelParent(DynamicPointer<QTDesignObject>());
    // Six are "log", "first", "second" and "third" under Borehole 7, and "elsewhere" and "late"
    // under Borehole 8.
    EXPECT_EQ(ShownRows(table).size(), 6u);
    EXPECT_TRUE(table.searchBar()->isVisible());
}

// --- Lines of sight -----------------------------------------------------------------------------------------

TEST_F(ObjectListTablesTest, TheLineOfSightTableTitlesSortsAndCalculatesOneRow)
{
    // The label is a static option shared beyond this test, so its value is kept here and put back
    // on the last line.
    TranslatedString const label = StationOptions::station_label.value.get();
    StationOptions::station_label.value.set(TranslatedString(String("Setup")));
    Model const alpha = addChild(site, "Alpha", String());
    Model const beta = addChild(site, "Beta", String());
    Model const a1 = addChild(alpha, "a1", LineOfSight::TypeName());
    Model const a2 = addChild(alpha, "a2", LineOfSight::TypeName());
    Model const b1 = addChild(beta, "b1", LineOfSight::TypeName());
    settle();
    // Each keeps arguments of its own, which Calculate must use.
    for (Model const& model : {a1, a2, b1})
    {
        // 42, 3 and 2 are marks to recognise later: if Calculate built fresh arguments instead of
        // reading the stored ones, the checks on currentArgs at the end would show it.
        LineOfSightArgs args;
        args.max_distance = 42.0;
        args.horizontal_count = 3;
        args.vertical_count = 2;
        args.lookup = manager.get();
        (void)LineOfSight(model).createLineOfSite(args);
    }

    LineOfSightTable table(manager.get(), nullptr);
    QAbstractItemModelTester tester(table.tableModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
    // Changed after the table is built but before it is shown, so the header text tells which of
    // the two moments it was read at.
    StationOptions::station_label.value.set(TranslatedString(String("Station")));
    table.resize(420, 240);
    table.show();
    PumpFor(20);
    QAbstractItemModel const* const shown = table.view()->model();
    EXPECT_EQ(table.windowTitle(), "Line of Sight");
    ASSERT_EQ(shown->columnCount(), 3);
    EXPECT_EQ(shown->headerData(0, Qt::Horizontal).toString(), " ");
    EXPECT_EQ(shown->headerData(1, Qt::Horizontal).toString(), "Setup") << "read when the table was built";
    EXPECT_TRUE(shown->headerData(2, Qt::Horizontal).toString().isEmpty());
    // Beta sorts before Alpha when descending, and a2 before a1 within Alpha, which gives b1, a2,
    // a1.
    EXPECT_EQ(ShownRows(table), (Buffer<UUID>{b1.uuid(), a2.uuid(), a1.uuid()})) << "owner, then name, descending";

    // A new line of sight is listed; a model of another type is not.
    Model const b2 = addChild(beta, "b2", LineOfSight::TypeName());
    (void)addChild(beta, "note", String("text"));
    settle();
    EXPECT_EQ(ShownRows(table).size(), 4u);
    EXPECT_TRUE(ShownRows(table).contains(b2.uuid()));

    // Calculate in the row of a2 recalculates a2 alone, with its own arguments.
    Buffer<UUID> const rows = ShownRows(table);
    // Looked up afresh because b2 has joined the rows since the order was last checked. ShownRows
    // follows the view, so the position found is also the view row to click.
    int const row = int(rows.indexOf(a2.uuid()));
    // An id that is missing must stop the test here, before the number is used as a row.
    ASSERT_GE(row, 0);
    Time const a1_before = a1.getModifiedTime(), a2_before = a2.getModifiedTime(), b1_before = b1.getModifiedTime();
    // Lets the clock move on, so that a recalculation gets a later time than the one just noted
    // and the strict comparison below can hold.
    QTest::qWait(5);
    // visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
    // view, whose origin may be offset by the headers.
    QRect const button = table.view()->visualRect(shown->index(row, 2));
    QTest::mouseClick(table.view()->viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_GT(a2.getModifiedTime().time(), a2_before.time());
    // Equal times for a1 and b1 show that the click did not touch a row with the same owner or one
    // with another owner.
    EXPECT_EQ(a1.getModifiedTime(), a1_before);
    EXPECT_EQ(b1.getModifiedTime(), b1_before);
    EXPECT_DOUBLE_EQ(LineOfSight(a2).currentArgs().max_distance, 42.0);
    EXPECT_EQ(LineOfSight(a2).currentArgs().horizontal_count, 3u);
    EXPECT_TRUE(SaveScreenshot(table, "line_of_sight_table.png"));
    StationOptions::station_label.value.set(label);
}

// Without rows the table must still have its three columns, and the header of the button column
// stays blank.
TEST_F(ObjectListTablesTest, AProjectWithoutLinesOfSightGivesAnEmptyTable)
{
    LineOfSightTable table(manager.get(), nullptr);
    EXPECT_EQ(table.view()->model()->rowCount(), 0);
    EXPECT_EQ(table.view()->model()->columnCount(), 3);
    EXPECT_TRUE(table.view()->model()->headerData(2, Qt::Horizontal).toString().isEmpty());
}

// --- Images and videos --------------------------------------------------------------------------------------

TEST_F(ObjectListTablesTest, TheImageListShowsImagesThenVideosAndBindsToAParent)
{
    Model const survey = addChild(site, "Survey", String());
    // Made before either image, so listing in order of creation would put it first and fail the
    // check below.
    Model const video = addChild(site, "walk", VideoModel::TypeName());
    Model const first = addChild(site, "north", ImageModel::TypeName());
    Model const second = addChild(survey, "south", ImageModel::TypeName());
    Model const own_video = addChild(survey, "drive", VideoModel::TypeName());
    settle();
    ImageModelList list(manager.get(), nullptr);
    QAbstractItemModelTester tester(list.tableModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(list.windowTitle(), "Images");
    // Read from the source model because the rule under test is the model's own order, which a
    // sort in the view could cover up.
    Buffer<UUID> const all = SourceRows(list);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_TRUE(all.indexOf(first.uuid()) < all.indexOf(video.uuid()) &&
                all.indexOf(second.uuid()) < all.indexOf(own_video.uuid()))
        << "images first";
    EXPECT_EQ(list.view()->model()->headerData(2, Qt::Horizontal).toString(), "Image");
    list.show();
    EXPECT_TRUE(list.searchBar()->isVisible());

    list.setImageParent(manager->getQTObject(survey.uuid()));
    // "north" and "walk" hang on the scene itself and drop out. The image "south" still comes
    // before the video "drive".
    EXPECT_EQ(SourceRows(list), (Buffer<UUID>{second.uuid(), own_video.uuid()}));
    EXPECT_TRUE(list.view()->isColumnHidden(2));
    EXPECT_FALSE(list.searchBar()->isVisible());

    // Without streams no camera button.
    list.addTakeImageButton();
    // The stream factory is off in this test, so "Dock Camera" is not on offer.
    EXPECT_TRUE(ButtonsTitled(list, "Dock Camera").empty());
}

// The steps build on each other: one view is opened, and its signals then drive the screenshot,
// the video, the hiding and the unreadable picture. The counts carry on from step to step, so a
// new step in the middle shifts those after it.
TEST_F(ObjectListTablesTest, CameraScreenshotsAndVideosBecomeObjectsAndAnUnpluggedCameraSaysSo)
{
    StreamViewFactory& factory = StreamViewFactory::Instance();
    // Switched on before addTakeImageButton is called, so that the camera is available when its
    // button is made.
    factory.on = true;
    factory.plugged = true;
    Model const survey = addChild(site, "Survey", String());
    settle();
    ImageModelList list(manager.get(), nullptr);
    list.setImageParent(manager->getQTObject(survey.uuid()));
    list.addTakeImageButton();
    list.addOpenFileButton();
    list.resize(360, 280);
    list.show();
    std::vector<Button*> const cameras = ButtonsTitled(list, "Dock Camera");
    ASSERT_EQ(cameras.size(), 1u);
    QTest::mouseClick(cameras.front(), Qt::LeftButton);
    ASSERT_FALSE(factory.last.isNull());
    // A plain pointer to this one view, used for the rest of the test, since factory.last would
    // move on if another view were made.
    StreamView* const view = factory.last.data();
    EXPECT_EQ(view->windowTitle(), "Camara");
    EXPECT_TRUE(view->isVisible());

    // A saved screenshot: an image child named after the file, its properties asked for in the creation style.
    std::string const shot = picture("shot 01.png");
    // Qt signals are public, so the test can emit them on the view as if a camera had just saved a
    // file.
    emit view->onScreenshotSaved(File(shot.c_str()));
    settle();
    ModelBuffer const images = survey.getChildrenByType(ImageModel::TypeName());
    ASSERT_EQ(images.size(), 1u);
    // The extension goes and the space stays: "shot 01.png" becomes "shot 01".
    EXPECT_EQ(NameOf(*manager, images[0].uuid()), "shot 01");
    EXPECT_FALSE(ImageModel(images[0]).getImage().isEmpty());
    // A fatal check, because requests[0] is read straight after it.
    ASSERT_EQ(windows->shown.size(), 1u);
    EXPECT_EQ(windows->requests[0].id, images[0].uuid());
    EXPECT_EQ(windows->requests[0].confirm_label.translation(), String("Create"));
    EXPECT_EQ(windows->requests[0].cancel_label.translation(), String("Cancel"));

    // A saved video moves into the object's cache.
    std::string const clip = write("clip.mp4", QByteArray(64, 'v'));
    // The clip is 64 equal bytes and no real video, so this step covers the handling of the file,
    // not its decoding.
    emit view->onVideoSaved(File(clip.c_str()));
    settle();
    ModelBuffer const videos = survey.getChildrenByType(VideoModel::TypeName());
    ASSERT_EQ(videos.size(), 1u);
    File const cache = VideoModel(videos[0]).videoCache();
    EXPECT_EQ(VideoModel(videos[0]).getVideoFile().getPath(), cache.getPath());
    EXPECT_TRUE(cache.exists());
    EXPECT_FALSE(std::filesystem::exists(clip)) << "the saved video was moved";
    EXPECT_EQ(NameOf(*manager, videos[0].uuid()), "clip");
    // One image from the screenshot and one video from the clip.
    EXPECT_EQ(SourceRows(list).size(), 2u);
    ASSERT_EQ(windows->shown.size(), 2u);
    EXPECT_TRUE(SaveScreenshot(list, "image_list.png"));

    // The view hides itself when it reports so.
    emit view->viewHiddenSignal();
    PumpFor(20);
    EXPECT_FALSE(view->isVisible());

    // A picture that cannot be read makes nothing.
    std::string const broken = write("broken.png", "no picture");
    // The file exists and has an image suffix but holds plain text, so reading it fails on its
    // content. The view is hidden by now, and its reports must still be handled.
    emit view->onScreenshotSaved(File(broken.c_str()));
    settle();
    EXPECT_EQ(survey.getChildrenByType(ImageModel::TypeName()).size(), 1u);
    // Still the two requests from the screenshot and the clip, so the failed picture did not ask
    // for a properties window.
    EXPECT_EQ(windows->shown.size(), 2u);
    ASSERT_TRUE(PumpUntil([]() { return OpenBox() != nullptr; }, 2000)) << "the error is shown";
    // Closed here so that the next wait finds the box about the missing camera and not this one.
    OpenBox()->done(QMessageBox::Ok);
    PumpFor(10);

    // Unplugged after its button was made.
    factory.plugged = false;
    // The button dates from when the camera was plugged in. The factory now refuses to create a
    // view, so the click has to end in a message.
    QTest::mouseClick(cameras.front(), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([]() { return OpenBox() != nullptr; }, 2000));
    EXPECT_EQ(OpenBox()->windowTitle(), "Camera not found");
    EXPECT_EQ(OpenBox()->text(), "Camera no longer detected on system");
    // The factory gave the view no parent, so the test deletes it.
    delete view;
}

// No parent is bound here, so the new images must find a place in the project without one.
TEST_F(ObjectListTablesTest, OpenImageMakesOneImagePerChosenFileInOrder)
{
    ImageModelList list(manager.get(), nullptr);
    list.addOpenFileButton();
    list.show();
    (void)picture("b.png");
    (void)picture("a.png");
    Button* const open = ButtonsTitled(list, "Open Image").front();
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_NE(list.imageChooser(), nullptr);
    list.imageChooser()->setCurrentDirectory(File(folder.path().c_str()));
    // b.png is named before a.png on purpose: a list sorted by name would come out as a, b and
    // fail the checks on the requests.
    ASSERT_TRUE(ChooseInChooser(list.imageChooser(), "\"b.png\" \"a.png\""));
    settle();
    // One properties request per chosen file, and a fatal check because both entries are read
    // next.
    ASSERT_EQ(windows->shown.size(), 2u);
    EXPECT_EQ(NameOf(*manager, windows->requests[0].id), "b");
    EXPECT_EQ(NameOf(*manager, windows->requests[1].id), "a");
    EXPECT_EQ(SourceRows(list).size(), 2u);
    EXPECT_FALSE(list.imageChooser()->isVisible());
    File state = FileResource::PathToUserSettings();
    state.append(String("image_files.ini"));
    EXPECT_TRUE(state.exists());
}
