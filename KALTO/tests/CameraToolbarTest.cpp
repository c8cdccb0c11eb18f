// The camera toolbar with a recording manager and a camera of its own.
#include "KALTO/Cameras/CameraToolbar.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitManager.h"
#include "Base/tests/FileTestSupport.h"
#include "KALTO/Cameras/CameraActionCombo.h"
#include "KALTO/tests/RecordingManagerTestSupport.h"
#include "KALTO/tests/WidgetModeScope.h"
#include "KALTO/tests/support/TestWindowManager.h"
#include "Outside/Design/Input/MouseController.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Docks/ContainerWidget.h"
#include "Outside/Widgets/Docks/QCustomDockWidget.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "ScenePanels/Editors/MouseEditorWidget.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <cmath>

using namespace KALTO;
using KALTO::Testing::ColorWidgetsTest;
using KALTO::Testing::Str;

namespace
{
// Each test gets its own camera on top of the manager the base fixture provides. The toolbars are
// locals of the tests, so they are gone before TearDown releases the camera and the manager.
class CameraToolbarTest : public ColorWidgetsTest
{
  protected:
    // The base step comes first because it provides the manager used here. The camera has to be in
    // the camera manager before a test runs, since controller() finds the mouse controller there
    // by the camera's id.
    void SetUp() override
    {
        ColorWidgetsTest::SetUp();
        camera = manager->createCamera(ViewportFormat());
        manager->cameraManager().addCamera(camera);
        manager->addMaterial(camera->getMaterial(PrimitiveProperty::SOLID));
        settle();
    }
    // The fixture's handle is dropped before the base class tears down, so this member no longer
    // refers to the camera while the rest of the fixture goes away.
    void TearDown() override
    {
        camera = DynamicPointer<Camera>();
        ColorWidgetsTest::TearDown();
    }
    // Searches the whole widget tree by type and object name. The strings are part of the contract
    // with the toolbar: renaming a widget or changing its class there makes the lookup return null
    // here.
    template <class T> T* child(QWidget& toolbar, char const* name) { return toolbar.findChild<T*>(name); }
    // Looks the controller up anew on each call instead of keeping it, so a test sees the one that
    // belongs to the camera at that moment.
    DynamicPointer<MouseController> controller() { return manager->cameraManager().mouseController(camera->uuid()); }

    DynamicPointer<Camera> camera;
};

// Reads the opacity of the text colour from the label's palette, 0 for clear and 1 for opaque. The
// checks allow 0.01 because an 8-bit alpha cannot hold one half exactly: 128 of 255 is about
// 0.502.
double Alpha(QLabel* label)
{
    return label->palette().color(label->foregroundRole()).alphaF();
}
} // namespace

TEST_F(CameraToolbarTest, SelectionShowsTextAndCoordinatesOrDashes)
{
    CameraToolbar toolbar(nullptr);
    toolbar.setManager(manager.get());
    toolbar.setCamera(camera);
    // Stops the test here, because the steps below call through the controller.
    ASSERT_TRUE(controller());
    auto* label = child<QLabel>(toolbar, "mouse_selection_label");
    QLabel* values[] = {child<QLabel>(toolbar, "x_position"), child<QLabel>(toolbar, "y_position"),
                        child<QLabel>(toolbar, "z_position")};

    // A metric coordinate unit, as a fresh installation has.
    UnitManager& units = UnitManager::DefaultManager();
    if (!units.unit(UnitCategory::COORDINATE))
        units.setToDefaultMetric(false);
    // This is a reference to the unit manager's own resource, and that manager is shared by the
    // whole process. The old value is therefore kept and put back at the end, or later tests would
    // run with this unit.
    auto& unit = units.unitResource(UnitCategory::COORDINATE);
    ConstPointer<Unit> const kept = unit.get();
    unit.set(units.unit(UnitCategory::COORDINATE));
    ASSERT_TRUE(unit.get());
    controller()->setSelectionText("");
    // Only y is not a number, yet all three labels must fall back to a dash at half opacity: one
    // bad coordinate makes the whole position unusable. The selection text is held by the
    // controller, not by SelectionInfo, so it is set before each update.
    toolbar.updateSelection(SelectionInfo(UUID(), Vector<3, double>(1.0, std::nan(""), 3.0)));
    for (QLabel* value : values)
    {
        EXPECT_EQ(value->text(), QStringLiteral("-"));
        EXPECT_NEAR(Alpha(value), 0.5, 0.01);
    }
    // isHidden() reads the label's own state. The toolbar is not shown in this test, so
    // isVisible() would be false whatever the toolbar had decided.
    EXPECT_TRUE(label->isHidden());

    controller()->setSelectionText("Pole 7");
    toolbar.updateSelection(SelectionInfo(UUID(), Vector<3, double>(1.0, 2.0, 3.0)));
    EXPECT_EQ(label->text(), QStringLiteral("Pole 7"));
    EXPECT_FALSE(label->isHidden());
    for (QLabel* value : values)
    {
        EXPECT_NE(value->text(), QStringLiteral("-"));
        EXPECT_NEAR(Alpha(value), 1.0, 0.01);
    }
    EXPECT_TRUE(child<QLabel>(toolbar, "x_label")->text().endsWith(QStringLiteral(": ")))
        << child<QLabel>(toolbar, "x_label")->text().toStdString();
    unit.set(kept);
}

TEST_F(CameraToolbarTest, TouchThemeHidesTheDesktopPartsAndEnlargesIcons)
{
    CameraToolbar toolbar(nullptr);
    toolbar.setManager(manager.get());
    toolbar.setCamera(camera);
    // The lock button's icon serves as the desktop size for the whole test. The perspective box is
    // measured against it too, so both must share one size in the desktop theme.
    auto* lock = child<Button>(toolbar, "lock_camera_button");
    QSize const desktop_icon = lock->iconSize();
    EXPECT_FALSE(child<Button>(toolbar, "settings_button")->isHidden());
    toolbar.setTouchTheme(true);
    for (char const* name : {"lock_camera_button", "mouse_selection_info", "location_widget", "settings_button"})
        EXPECT_TRUE(child<QWidget>(toolbar, name)->isHidden()) << name;
    // Touch icons are half as large again: a desktop width of 16 gives 24, and an odd 17 gives
    // 25.5, rounded to 26.
    EXPECT_EQ(child<Button>(toolbar, "perspective_box")->iconSize().width(), qRound(desktop_icon.width() * 1.5));
    toolbar.setTouchTheme(false);
    EXPECT_FALSE(lock->isHidden());
    EXPECT_EQ(lock->iconSize(), desktop_icon);
    // Leaving the touch theme must bring back only what belongs on the desktop. The colour box has
    // to stay hidden, so the way back cannot simply show every child.
    EXPECT_TRUE(child<QWidget>(toolbar, "color_by_box")->isHidden());
}

TEST_F(CameraToolbarTest, SettingsButtonFollowsTheWidgetModeAndTheCamera)
{
    // The mode is mobile before the toolbar exists, so the first check covers what the constructor
    // reads and not a reaction to a later change.
    Testing::WidgetModeScope mobile(e_mobile);
    CameraToolbar toolbar(nullptr);
    auto* settings = child<Button>(toolbar, "settings_button");
    EXPECT_TRUE(settings->isHidden()) << "the mode is read at once";
    WidgetOptions::widget_mode.value.set(e_desktop);
    // Events are processed after each change of mode, so that an update delivered through the
    // event loop has arrived before the button is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(settings->isHidden());

    toolbar.setManager(manager.get());
    toolbar.setCamera(camera);
    EXPECT_FALSE(settings->isHidden());
    WidgetOptions::widget_mode.value.set(e_mobile);
    QCoreApplication::processEvents();
    EXPECT_TRUE(settings->isHidden());
    WidgetOptions::widget_mode.value.set(e_desktop);
    QCoreApplication::processEvents();
    EXPECT_FALSE(settings->isHidden());
    // The button did show in desktop mode before any camera had been set. Handing over an empty
    // camera after a real one hides it, although the mode is still desktop.
    toolbar.setCamera(DynamicPointer<Camera>());
    EXPECT_TRUE(settings->isHidden()) << "no camera, no view settings";
}

TEST_F(CameraToolbarTest, ColourByDefaultClearsTheMaterialFlag)
{
    CameraToolbar toolbar(nullptr);
    toolbar.setManager(manager.get());
    toolbar.setCamera(camera);
    // Fetched once and read after each key press, so this handle must see the flag the toolbar
    // writes to the camera's material.
    Material const camera_material = camera->getMaterial(PrimitiveProperty::SOLID);
    ASSERT_TRUE(camera_material.isValid());
    auto* box = child<QCustomComboBox>(toolbar, "color_by_box");
    // Starts one entry below the top, so that Key_Up lands on the first entry. The key press
    // matters: in Qt it counts as a pick by the user, while setCurrentIndex alone emits no
    // activated signal.
    box->setCurrentIndex(1);
    QTest::keyClick(box, Qt::Key_Up); // onto "Default"
    EXPECT_EQ(Str(box->getValue()), "default");
    EXPECT_FALSE(camera_material.getProperty<bool>(DesignProperty::BUILD));
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_TRUE(camera_material.getProperty<bool>(DesignProperty::BUILD));
}

TEST_F(CameraToolbarTest, LeftWidgetsAreAddedOnceAndOutliveTheToolbar)
{
    // Windows of earlier tests waiting for deletion must not be chosen to keep the widget.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A visible top-level window for the dying toolbar to hand the widget to; the parent check at
    // the end expects exactly this one.
    QWidget top;
    top.show();
    // The QPointer turns null if the toolbar deletes the label along with its other children, so
    // survival can be checked without touching freed memory.
    QPointer<QWidget> left = new QLabel(QStringLiteral("left"));
    {
        CameraToolbar toolbar(nullptr);
        toolbar.addWidgetLeft(left);
        toolbar.addWidgetLeft(left);
        auto* layout = toolbar.findChild<QHBoxLayout*>("left_side_layout");
        ASSERT_NE(layout, nullptr);
        // Counts every layout entry holding the widget, because indexOf() stops at the first match
        // and would not reveal a second one.
        int found = 0;
        for (int i = 0; i < layout->count(); ++i)
            found += layout->itemAt(i)->widget() == left.data() ? 1 : 0;
        EXPECT_EQ(found, 1);
        EXPECT_EQ(layout->indexOf(left.data()), 0);
    }
    ASSERT_TRUE(left);
    // The widget must arrive hidden, or it would suddenly appear inside a window that has nothing
    // to do with the toolbar.
    EXPECT_TRUE(left->isHidden());
    EXPECT_EQ(left->parent(), &top);
    delete left.data();
}

TEST_F(CameraToolbarTest, ViewSettingsNeedACameraAndAManager)
{
    CameraToolbar toolbar(nullptr);
    auto* settings = child<Button>(toolbar, "settings_button");
    // With neither manager nor camera the click must do nothing, so the recorder stays empty.
    settings->click();
    EXPECT_TRUE(recorder->shown.empty());
    toolbar.setManager(manager.get());
    toolbar.setCamera(camera);
    // The toolbar is sized and shown so that the button has its final place. The popup rectangle
    // is compared with the button's own, in global coordinates.
    toolbar.resize(400, 40);
    toolbar.show();
    settings->click();
    ASSERT_EQ(recorder->shown.size(), 1u);
    EXPECT_EQ(recorder->shown[0].id, camera->uuid());
    EXPECT_EQ(recorder->shown[0].popup.rect().topLeft(), settings->mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(recorder->shown[0].popup.rect().size(), settings->size());
}

TEST_F(CameraToolbarTest, ToolbarPictures)
{
    // The directory macro is joined directly to the file names, so it has to end with a separator.
    // The test checks only that the pictures can be written; it compares them with nothing.
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    for (bool touch : {false, true})
    {
        // A new toolbar for each theme keeps the settings of the first picture out of the second.
        CameraToolbar toolbar(nullptr);
        toolbar.setManager(manager.get());
        toolbar.setCamera(camera);
        toolbar.setSwapButton(true, "resize");
        toolbar.setTouchTheme(touch);
        controller()->setSelectionText("Pole 7");
        toolbar.updateSelection(SelectionInfo(UUID(), Vector<3, double>(1.0, 2.0, 3.0)));
        toolbar.resize(640, 40);
        EXPECT_TRUE(toolbar.grab().save(QString(KALTO_SCREENSHOT_DIR) +
                                        (touch ? "camera_toolbar_touch.png" : "camera_toolbar.png")));
    }
}

namespace
{
/// A window manager whose container the mouse editor docks into; it counts how often it is asked.
class ContainerWindowManager : public KALTO::Testing::TestWindowManager
{
  public:
    using TestWindowManager::TestWindowManager;
    // The counter is mutable because this override is const. The caller gets a plain pointer,
    // while the container stays owned by this window manager and dies with it.
    [[nodiscard]] ContainerWidget* container() const override
    {
        ++asked;
        return m_container.get();
    }
    std::unique_ptr<ContainerWidget> m_container = std::make_unique<ContainerWidget>();
    mutable int asked = 0;
};
} // namespace

TEST_F(CameraToolbarTest, MouseEditorDocksIntoTheWindowManagersContainer)
{
    CameraToolbar toolbar(nullptr);
    auto* actions = toolbar.findChild<CameraActionCombo*>();
    ASSERT_NE(actions, nullptr);
    // Without a camera or a window manager there is nowhere to dock.
    toolbar.setManager(manager.get());
    // Emitted directly in place of a user opening the menu. The first request has a manager but no
    // camera, the second has a camera but no window manager; neither may create a dock.
    emit actions->requestMenuSignal();
    toolbar.setCamera(camera);
    emit actions->requestMenuSignal();
    EXPECT_EQ(toolbar.mouseEditorDock(), nullptr);

    {
        // Constructing the window manager is enough to register it with the manager, and leaving
        // this block unregisters it again.
        ContainerWindowManager windows(manager.get());
        ASSERT_EQ(manager->windowManager(), &windows);
        emit actions->requestMenuSignal();
        QCustomDockWidget* dock = toolbar.mouseEditorDock();
        ASSERT_NE(dock, nullptr);
        EXPECT_EQ(windows.asked, 1);
        EXPECT_EQ(dock->container(), windows.m_container.get());
        EXPECT_TRUE(dock->isClosable());
        EXPECT_EQ(dock->ribbonArea(), e_tabs_top_left);
        EXPECT_TRUE(dock->isDockVisible());
        auto* editor = qobject_cast<MouseEditorWidget*>(dock->mainWidget());
        ASSERT_NE(editor, nullptr);
        // Asked again, the same dock is shown again.
        dock->showDock(false);
        emit actions->requestMenuSignal();
        EXPECT_EQ(toolbar.mouseEditorDock(), dock);
        EXPECT_TRUE(dock->isDockVisible());
        // Still one: the second request reuses the existing dock and does not ask for the
        // container again.
        EXPECT_EQ(windows.asked, 1);
    }
    // The container went with its window manager; the toolbar goes without touching it.
    EXPECT_EQ(manager->windowManager(), nullptr);
}

TEST_F(CameraToolbarTest, ColourByDefaultIsRecognisedInAnotherLanguage)
{
    // A German table in a scratch folder, made the main translator for this test.
    Testing::ScratchFolder folder;
    // Repeats the folder layout expected below the resource path. The string ends with a slash, so
    // the file names can be appended directly.
    std::string const shipped = folder / "const/Translations/";
    File(String(shipped.c_str())).create();
    Testing::WriteText(shipped + "de_DE.ini", "translation_id=de_DE\nlanguage_name=Deutsch\n");
    Testing::WriteText(shipped + "de_DE.tr", "default=Standard\n");
    // The resource path, the application name and the main translator are global to the process.
    // Each is kept here and put back at the end, so that later tests run in their usual language.
    File const kept_resources = FileResource::PathToConstResources();
    FileResource::setPathToConstResources(File(String((folder / "const/").c_str())));
    TranslatedString const kept_name = ApplicationResource::application_name.get();
    if (ApplicationResource::application_name.value.isEmpty())
        ApplicationResource::application_name.set(TranslatedString("", "KALTO Tests"));
    Translator* const kept = Translator::main_translator.get();
    // Created only after the resource path points to the scratch folder, because its table is
    // found there. The assertion below proves that the table was really loaded.
    auto* german = new Translator(String("de_DE"));
    Translator::SetMainTranslator(german);
    ASSERT_EQ(Str(_t("Default").translation()), "Standard");
    {
        CameraToolbar toolbar(nullptr);
        toolbar.setManager(manager.get());
        toolbar.setCamera(camera);
        Material const camera_material = camera->getMaterial(PrimitiveProperty::SOLID);
        auto* box = child<QCustomComboBox>(toolbar, "color_by_box");
        // The first entry now reads "Standard", so this passes only if the toolbar recognises the
        // default choice by something other than its English text.
        box->setCurrentIndex(1);
        QTest::keyClick(box, Qt::Key_Up);
        EXPECT_EQ(box->currentText(), QStringLiteral("Standard"));
        EXPECT_FALSE(camera_material.getProperty<bool>(DesignProperty::BUILD));
        QTest::keyClick(box, Qt::Key_Down);
        EXPECT_TRUE(camera_material.getProperty<bool>(DesignProperty::BUILD));
    }
    // The former translator is made current before the German one is deleted, so the main
    // translator does not point to a dead object in between. The toolbar is already gone by then.
    Translator::SetMainTranslator(kept);
    delete german;
    ApplicationResource::application_name.set(kept_name);
    FileResource::setPathToConstResources(kept_resources);
}
