/*
 * Runs the panel of a live camera: stacked pages for waiting, error, picture, settings and last
 * screenshot, with a toolbar, rulers and a compass button around the picture. The media
 * notifications pick the page, and the flag error_state holds the error page in place until a
 * retry or new playback clears it. Recording and screenshots work out a file here and hand it to
 * overridable hooks, whose versions here do nothing and report failure. Changes of the camera's
 * orientation and zoom arrive through listeners set up in init(), which has to build the widgets
 * before the buttons and rulers that use them.
 */
#include "ScenePanels/Cameras/PhysicalCameraView.h"

#include "Base/Errors/Exception.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Docks/Toolbar.h"
#include "Outside/Widgets/Inputs/QCustomSlider.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Services/SoundManager.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Cameras/PhysicalCameraViewFactory.h"
#include "ScenePanels/Cameras/PhysicalCameraViewSettings.h"
#include "ScenePanels/Cameras/PhysicalCameraViewUI.h"
#include "ScenePanels/Cameras/WindowContainer.h"
#include "ScenePanels/Rulers/CameraRulerMenu.h"
#include "ScenePanels/Rulers/Ruler.h"
#include "ScenePanels/Viewports/ViewportFactory.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <cmath>

namespace KALTO
{
namespace
{
using Direction = StackAnimationDirection;
constexpr Direction c_slide = e_automatic;
// Lower limit for the zoom-out step; the zoom-out button is disabled once the multiplier is at or
// below it.
constexpr double c_min_zoom = 0.25;

// The fields are joined with "_", so the text adds no path separator to a file name. It is
// accurate to one second.
String LocalTimeText()
{
    return Time::SystemTime().toString(true, String("YY_MM_DD_HH_mm_ss"));
}

/// A file name that stays in its folder: separators become "_", and "." or ".." becomes "_".
String SafeFileName(String name)
{
    // Separators go first, so "a/../b" turns into the single name "a_.._b". The test below then
    // only has to catch names that are nothing but dots.
    name.replace(String("/"), String("_"));
    name.replace(String("\\"), String("_"));
    if (name == String(".") || name == String(".."))
        name = String("_");
    return name;
}

/// The extension option, or ".mp4" when the stored text is none the settings field would take.
String SafeExtension()
{
    String const extension = PhysicalCameraView::default_output_extension.value.get();
    // The whole text must match, not a part of it. Empty text and ".tar.gz" pass, while "mp4"
    // without its dot or "./x" with a separator fails and gives ".mp4".
    QRegularExpression const valid(QRegularExpression::anchoredPattern("((\\.[a-zA-Z_\\-\\s0-9]+)?)*"));
    if (!valid.match(QString::fromUtf8(extension.c_str(), int(extension.size()))).hasMatch())
        return String(".mp4");
    return extension;
}

/// The folder with the name as its last path element.
File InFolder(File const& folder, String const& name)
{
    String path = folder.getPath();
    // "/a/b" with "c.mp4" gives "/a/b/c.mp4". An empty folder gets no separator, because a leading
    // "/" would turn the bare name into a path from the root.
    if (!path.isEmpty() && path[path.size() - 1] != '/')
        path.append('/');
    path.append(name);
    return File(path);
}

/// Creates the folder with its missing parents; a folder path ends in a separator.
void CreateFolder(File const& folder)
{
    String path = folder.getPath();
    if (path.isEmpty())
        return;
    if (path[path.size() - 1] != '/')
        path.append('/');
    File const directory(path);
    if (!directory.exists())
        directory.create(false);
}

void SetupButton(Button* button, char const* label, char const* icon, std::function<void(Button*)> action,
                 Button::ButtonState state)
{
    // The label goes through translation, while the icon is passed on as a plain identifier.
    button->setup(_t(String(label)), String(icon), std::move(action));
    button->setButtonState(state);
}
} // namespace

// --- Construction ---------------------------------------------------------------------------------------

PhysicalCameraView::PhysicalCameraView(DynamicPointer<Camera> const& camera, QWidget* parent)
    : CameraView(parent), m_camera(camera), ui(new PhysicalCameraViewUI()),
      connecting_message(Translator::DefaultLabel(String("connecting")), String("Connecting")),
      show_inclination_ruler(ViewportOptions::default_show_inclination_ruler_physical.value.get()),
      show_heading_ruler(ViewportOptions::default_show_heading_ruler_physical.value.get())
{
    init();
}

// A view without a camera is allowed: init() then skips the title and the listeners, id() returns
// a default UUID, and the methods here that use m_camera test it first.
PhysicalCameraView::PhysicalCameraView() : PhysicalCameraView(DynamicPointer<Camera>(), nullptr) {}

PhysicalCameraView::~PhysicalCameraView()
{
    // Widgets others placed in the toolbar stay theirs.
    QTTools::ClearLayout(ui->custom_widget_layout, false);
    // mediaStopped() and handleError() return at once when the timer is null, so a late
    // notification during the rest of the teardown touches no page.
    watch_timer = nullptr;
    if (custom_toolbar != nullptr)
        custom_toolbar->clear();
    // The slider popup and the ruler menu are created with a null parent, so they are deleted by
    // hand. The slider popup may not exist yet, and deleting a null pointer does nothing.
    delete lighting_widget.data();
    delete ruler_menu.data();
    delete ui;
}

// The order matters: setupUi() creates the widgets everything else uses, the container, toolbar
// and compass button follow, and setButtonSettings() and updateRulers() come late because they
// work on the finished buttons and the compass button.
void PhysicalCameraView::init()
{
    ui->setupUi(this);

    window_container = new WindowContainer(nullptr);
    // The container spans rows 1 to 2 and columns 1 to 2 of the grid. Row 0 and column 0 are left
    // for the heading and inclination rulers, and the cells around the corner for the compass
    // button. Only row 2 and column 2 stretch, so extra space goes to the picture.
    ui->view_panel_container_layout->addWidget(window_container, 1, 1, 2, 2);
    ui->view_panel_container_layout->setColumnStretch(2, 1);
    ui->view_panel_container_layout->setRowStretch(2, 1);

    custom_toolbar = new Toolbar(nullptr);
    ui->custom_widget_layout->addWidget(custom_toolbar);

    ui->loading_widget->setToIndeterminateState(true);
    ui->recording_widget->hide();
    ui->error_image_view->setIconID(error_icon, false);

    compass_button = new Button(_td(String("lock"), String("Lock")), String("lock"), nullptr);
    compass_button->setObjectName("compass_button");
    compass_button->setButtonState(Button::e_icon_only);
    compass_button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    ruler_menu = new CameraRulerMenu(m_camera, compass_button, nullptr);
    ruler_menu->setShowRuler(_td(String("compass"), String("Compass")), show_inclination_ruler, show_heading_ruler,
                             false);
    compass_button->setIconName(String("compass"));

    if (m_camera)
    {
        String const name = m_camera->getProperty<String>(DesignObjectBase::name_cell);
        setWindowTitle(QString::fromUtf8(name.c_str(), int(name.size())));
        auto* orientation = new QTResourceListener([this] { updateCameraRotation(); }, this);
        m_camera->orientationResource().addListener(orientation, true);
        // Keeps the zoom-out button and the displayed zoom in step with the camera, also when the
        // zoom is changed by something other than the buttons here.
        auto* zoom = new QTResourceListener(
            [this]
            {
                double const value = m_camera->getZoomMultiplier();
                ui->zoom_out_button->setEnabled(value > c_min_zoom);
                setCameraZoom(value);
            },
            this);
        m_camera->zoomResource().addListener(zoom, true);
        // Sets the button for the zoom already in force, so that its first state does not depend
        // on when the listener first runs.
        ui->zoom_out_button->setEnabled(m_camera->getZoomMultiplier() > c_min_zoom);
    }

    setupButtons();

    QPalette black = window_container->palette();
    // Each colour group is set so the area stays black when the window is inactive or disabled as
    // well. The palette shows only because the container is told to fill its background.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        black.setBrush(group, backgroundRole(), QBrush(Qt::black));
    window_container->setPalette(black);
    window_container->setAutoFillBackground(true);
    // The picture area is a widget of its own, so its mouse, focus and resize events are forwarded
    // here to drive the toolbar, the selection and the camera's window size.
    window_container->event_callback = [this](QEvent* event)
    {
        windowCapturedEvent(event);
        return false;
    };

    setMouseTracking(true);
    ui->loading_widget->setMessage(connecting_message);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    ui->loading_widget->setIconID(connecting_icon, true);

    // Passes the stored settings through the setter once, so that their initial values reach the
    // buttons. It follows setupButtons() because it sets visibility and the light button's
    // checkable state again.
    setButtonSettings(button_settings);
    updateRulers();

    connect(ruler_menu.data(), &CameraRulerMenu::requestShowRuler, this,
            [this](bool vertical, bool horizontal)
            {
                show_inclination_ruler = vertical;
                show_heading_ruler = horizontal;
                updateRulers();
            });
}

void PhysicalCameraView::setupButtons()
{
    constexpr auto framed = Button::e_text_beside_icon_framed;
    constexpr auto icon_only = Button::e_icon_only;
    SetupButton(
        ui->zoom_in_button, "Zoom In", "zoom_in",
        [this](Button*)
        {
            if (m_camera)
                m_camera->addZoomMultiplierAnimation(m_camera->getZoomMultiplier() * 1.2, TimeSpan(0.3), true);
        },
        icon_only);
    SetupButton(
        ui->zoom_out_button, "Zoom Out", "zoom_out",
        [this](Button*)
        {
            // The step is clamped at the lower limit: from 0.28 the division gives about 0.233,
            // and 0.25 is used instead. Zooming in has no upper limit here.
            if (m_camera)
                m_camera->addZoomMultiplierAnimation(std::max(m_camera->getZoomMultiplier() / 1.2, c_min_zoom),
                                                     TimeSpan(0.3), true);
        },
        icon_only);
    SetupButton(
        ui->refresh_button, "Refresh", "refresh",
        [this](Button*)
        {
            ui->loading_widget->setMessage(_t(String("Refreshing")));
            refreshInstance();
        },
        icon_only);
    auto const retry = [this](Button*)
    {
        // The flag has to go before the refresh. While it is set, mediaOpening(), displayFinder()
        // and displayCamera() leave the error page where it is.
        error_state = false;
        ui->loading_widget->setMessage(_t(String("Retrying Connection")));
        refreshInstance();
    };
    SetupButton(ui->error_refresh_button, "Retry", "refresh", retry, framed);
    SetupButton(ui->refresh_loading, "Retry", "refresh", retry, framed);

    // A light with adjustable brightness opens the slider popup and is not checkable. A plain
    // light is a toggle, and its new checked state is what requestLight carries.
    ui->light_button->setup(_t(String("Light")), String("point_light_off"),
                            [this](Button* button)
                            {
                                if (button_settings.light_has_brightness)
                                    button->showPopupMenu(lightingSliderWidget().data(), true);
                                else
                                    emit requestLight(button->isChecked());
                            });
    ui->light_button->setCheckedIconName(String("point_light_on"));
    ui->light_button->setCheckable(!button_settings.light_has_brightness);
    ui->light_button->setChecked(true);
    ui->light_button->setButtonState(icon_only);

    SetupButton(
        ui->take_image_button, "Take Snapshot", "add_camera",
        [this](Button*)
        {
            SoundManager::PlaySound(String("camera_snap"));
            takeImage();
        },
        icon_only);
    SetupButton(
        ui->record_button, "Record", "film",
        [this](Button* button)
        {
            // The checked state is read as the wanted state: checked starts, unchecked saves.
            // Starting is wrapped in guarded() because startNewRecording() rethrows, while
            // stopAndSaveRecording() reports an Exception by itself.
            if (button->isChecked())
                guarded([this] { startNewRecording(String()); });
            else
                stopAndSaveRecording();
        },
        icon_only);
    SetupButton(
        ui->pause_recording_button, "Pause", "pause",
        [this](Button* button) { (void)pauseRecord(button->isChecked(), recording_file); }, icon_only);
    SetupButton(
        ui->invert_image_button, "Invert", "invert_a",
        [this](Button* button) { invertScreenColors(button->isChecked()); }, icon_only);
    ui->invert_image_button->setCheckedIconName(String("invert_b"));
    ui->invert_image_button->setCheckable(true);
    SetupButton(
        ui->orient_camera_button, "Orient", "orbit", [this](Button*) { updateCameraRotation(); }, icon_only);
    ui->orient_camera_button->setCheckable(true);
    SetupButton(
        ui->moveable_button, "Move", "open_popup",
        [this](Button* button) { emit requestMoveable(button->isChecked()); }, icon_only);
    ui->moveable_button->setVisible(WidgetOptions::global_allow_docking.value.get());
    SetupButton(
        ui->swap_camera_button, "Swap", "resize", [this](Button*) { emit requestSwapSignal(id()); }, icon_only);
    // Stays hidden until setSwapMode() asks for one of the swap modes.
    ui->swap_camera_button->hide();
    SetupButton(
        ui->settings_button, "Settings", "settings", [this](Button*) { showSettingsPage(); }, icon_only);
    ui->settings_button->setCheckable(true);
    ui->settings_button->hide();
}

// Runs a handler from a button or key and turns an Exception into an error dialog, so that it does
// not travel up into Qt's event handling. Other exception types are not caught.
template <class F> void PhysicalCameraView::guarded(F&& handler)
{
    try
    {
        handler();
    }
    catch (Exception const& exception)
    {
        QTErrorDialog::CreateErrorDialog(exception, m_log);
    }
}

// --- CameraView -----------------------------------------------------------------------------------------

UUID PhysicalCameraView::id() const
{
    return m_camera ? m_camera->uuid() : UUID();
}

void PhysicalCameraView::setTouchTheme(bool touch)
{
    ui->moveable_button->setVisible(!touch && WidgetOptions::global_allow_docking.value.get());
}

void PhysicalCameraView::setSwapMode(SwapMode mode)
{
    // Modes other than the three tested here leave the button as it is.
    if (mode == no_swap)
        ui->swap_camera_button->hide();
    else if (mode == swap || mode == swap_between_containers)
    {
        ui->swap_camera_button->show();
        ui->swap_camera_button->setIconName(String("resize"));
    }
}

void PhysicalCameraView::setIconSizeMultiplier(float multiplier)
{
    Button* const buttons[] = {ui->refresh_button,     ui->take_image_button,   ui->light_button,
                               ui->record_button,      ui->invert_image_button, ui->orient_camera_button,
                               ui->swap_camera_button, ui->moveable_button};
    for (Button* button : buttons)
        button->setIconSizeMultiplier(multiplier);
    // Multipliers below 1 do not widen the limit. A size hint of 60 gives a maximum width of 30 at
    // multiplier 2, but 60 at multiplier 0.5. The hints are read in a second loop, after the new
    // icon sizes are set.
    float const divisor = std::max(multiplier, 1.0f);
    for (Button* button : buttons)
        button->setMaximumWidth(int(float(button->sizeHint().width()) / divisor));
}

void PhysicalCameraView::addWidget(QPointer<QWidget> const& widget)
{
    custom_toolbar->addWidget(widget.data());
}

void PhysicalCameraView::removeWidget(QPointer<QWidget> const& widget)
{
    custom_toolbar->removeWidget(widget.data());
}

// cameraToolbar() hands the toolbar out, so a caller may have placed it elsewhere. Adding it here
// puts it back at the end of main_layout.
void PhysicalCameraView::resetToolRibbon()
{
    ui->main_layout->addWidget(ui->camera_toolbar);
}

void PhysicalCameraView::showToolRibbon(bool show)
{
    // Each explicit show or hide cancels the hover state. A caller that shows the toolbar because
    // of hovering must therefore set the flag after this call, not before.
    toolbar_shown_by_hover = false;
    // The index is -1 while the toolbar sits in some other layout, and then nothing happens.
    // Hiding also needs an index above 0, so a toolbar in first place is shown but not hidden by
    // this method.
    int const index = ui->main_layout->indexOf(ui->camera_toolbar);
    if (show && index >= 0)
        ResizeVisibleAnimation::run(ui->camera_toolbar, true, true, -1, 0);
    else if (!show && index > 0)
        ResizeVisibleAnimation::run(ui->camera_toolbar, false, true, -1, 0);
}

QWidget* PhysicalCameraView::cameraToolbar()
{
    return ui->camera_toolbar;
}

QCustomStackedWidgetBase* PhysicalCameraView::stackedWidget() const
{
    return ui->stacked_widget;
}

Button* PhysicalCameraView::invertImageButton() const
{
    return ui->invert_image_button;
}
Button* PhysicalCameraView::lightButton() const
{
    return ui->light_button;
}
Button* PhysicalCameraView::refreshButton() const
{
    return ui->refresh_button;
}
Button* PhysicalCameraView::takeImageButton() const
{
    return ui->take_image_button;
}

// --- Hooks of a capture back end ------------------------------------------------------------------------

bool PhysicalCameraView::takeImage(File const&)
{
    // False means that no file was written, so takeImage() without arguments does not announce a
    // screenshot.
    return false;
}
QImage PhysicalCameraView::grabFramebuffer()
{
    return QImage();
}
bool PhysicalCameraView::startRecord(File const&)
{
    // False makes startNewRecording() fall back to the stopped state and uncheck the record
    // button.
    return false;
}
bool PhysicalCameraView::finishRecord(File)
{
    return false;
}
bool PhysicalCameraView::pauseRecord(bool, File const&)
{
    return false;
}
void PhysicalCameraView::refreshInstance() {}
void PhysicalCameraView::cleanup() {}
bool PhysicalCameraView::setCameraSource(String const&)
{
    return false;
}

// --- Pages and connection -------------------------------------------------------------------------------

void PhysicalCameraView::slideTo(QWidget* page, Direction direction)
{
    ui->stacked_widget->slideInWgt(page, direction, false);
    // The pages reached through here are not the settings page, so its button is released.
    // showSettingsPage() slides its page in directly and checks the button itself.
    ui->settings_button->setChecked(false);
}

// Does not look at error_state, unlike displayFinder(), so the callers test it first or have just
// cleared it.
void PhysicalCameraView::showWaitingPage()
{
    slideTo(ui->loading_tab, c_slide);
    current_tab = 0;
}

void PhysicalCameraView::displayFinder(Direction direction)
{
    // An error keeps its page until the flag is cleared, so a late request for another page cannot
    // cover the message.
    if (error_state)
        return;
    slideTo(ui->loading_tab, direction);
    current_tab = 0;
}

void PhysicalCameraView::displayCamera(Direction direction)
{
    if (error_state)
        return;
    slideTo(ui->view_panel_container, direction);
    current_tab = 2;
}

void PhysicalCameraView::displayError(TranslatedString const& text, Direction direction)
{
    if (m_log != nullptr)
        m_log->addMessage(text, 150);
    current_tab = 1;
    // Kept so that displayCurrentViewTab() can bring the same message back after the settings page
    // or a screenshot. That return passes through this method again, including the log entry.
    error_message = text;
    slideTo(ui->error_page, direction);
}

// Returns to the page beneath a temporary one. current_tab is 0 for waiting, 1 for error and 2 for
// the picture. The settings page and the last screenshot leave it unchanged, which is how the way
// back is known.
void PhysicalCameraView::displayCurrentViewTab(Direction direction)
{
    if (current_tab == 0)
        displayFinder(direction);
    else if (current_tab == 1)
        displayError(error_message, direction);
    else if (current_tab == 2)
        displayCamera(direction);
}

void PhysicalCameraView::setErrorState(bool error)
{
    // An unchanged state returns early, so repeated notifications do not restart the page
    // animation.
    if (error == error_state)
        return;
    // Flag and page change together in one call posted for this view. Entering the error state
    // shows the page with an empty text, which also replaces the message kept from an earlier
    // displayError().
    QTTools::postToThread(
        [this, error]
        {
            error_state = error;
            if (error)
                displayError(TranslatedString(), c_slide);
            else
                showWaitingPage();
        },
        this);
}

void PhysicalCameraView::mediaPlayingSlot()
{
    // Starting here is optional, and the rest of the method also runs for a view that has no
    // timer.
    if (watch_timer != nullptr)
        watch_timer->start();
    playing = true;
    setErrorState(false);
    if (!error_state)
    {
        slideTo(ui->view_panel_container, c_slide);
        current_tab = 2;
    }
}

void PhysicalCameraView::mediaOpening()
{
    if (!error_state)
        showWaitingPage();
}

void PhysicalCameraView::mediaEnd()
{
    if (!error_state)
        showWaitingPage();
}

void PhysicalCameraView::mediaStopped()
{
    // Without a timer the notification is dropped as a whole: playing keeps its value and the page
    // stays.
    if (watch_timer == nullptr)
        return;
    watch_timer->stop();
    playing = false;
    if (!error_state)
        showWaitingPage();
}

void PhysicalCameraView::mediaError()
{
    handleError();
}

void PhysicalCameraView::handleError()
{
    if (watch_timer == nullptr)
        return;
    watch_timer->stop();
    // The error page is requested before cleanup() releases the back end, and a new attempt
    // follows after five seconds. That attempt does not clear the error state itself;
    // mediaPlayingSlot() does so once playback starts.
    setErrorState(true);
    cleanup();
    // Passing this as the context drops the pending call if the view is destroyed within the five
    // seconds.
    QTimer::singleShot(5000, this, [this] { refreshInstance(); });
}

void PhysicalCameraView::tryToConnect()
{
    if (error_state)
    {
        // Cleared directly instead of through setErrorState(), which would also slide to the
        // waiting page at once.
        error_state = false;
        ui->loading_widget->setMessage(_t(String("Retrying Connection")));
    }
    else
        ui->loading_widget->setMessage(_t(String("Refreshing")));
    refreshInstance();
}

void PhysicalCameraView::setConnectingIcon(String const& icon)
{
    connecting_icon = icon;
    if (!icon.isEmpty())
        ui->loading_widget->setIconID(icon, true);
    else
        ui->loading_widget->clearIcon();
}

void PhysicalCameraView::setConnectingMessage(TranslatedString const& message)
{
    connecting_message = message;
    ui->loading_widget->setMessage(message);
}

void PhysicalCameraView::setErrorIcon(String const& icon)
{
    error_icon = icon;
    ui->error_image_view->setIconID(icon, false);
}

void PhysicalCameraView::setSettingsWidget(QWidget* page)
{
    // A null page is accepted: settingsWidget() then builds the standard page the next time it is
    // needed.
    settings_widget = page;
    if (page != nullptr)
        ui->stacked_widget->addWidget(page);
}

void PhysicalCameraView::setReadyForImageCapture(bool ready)
{
    ui->take_image_button->setEnabled(ready);
}

QPointer<QWidget> PhysicalCameraView::settingsWidget()
{
    // The pointer becomes null by itself when the page is destroyed elsewhere, so this test covers
    // both the first use and a lost page.
    if (settings_widget.isNull())
    {
        settings_widget = new PhysicalCameraViewSettings(nullptr);
        ui->stacked_widget->addWidget(settings_widget.data());
    }
    return settings_widget;
}

void PhysicalCameraView::showSettingsPage()
{
    QPointer<QWidget> const page = settingsWidget();
    if (page.isNull())
        return;
    // A page that is no longer in the stack cannot be slid in, so it is shown as a popup at the
    // settings button.
    if (ui->stacked_widget->indexOf(page.data()) < 0)
    {
        PopupInfo popup(ui->settings_button);
        QTTools::ShowDialog(page.data(), popup);
        return;
    }
    // The button works as a toggle: a second press slides back in the opposite direction to
    // whatever current_tab names, and slideTo() unchecks the button on the way.
    if (ui->stacked_widget->currentWidget() == page.data())
        displayCurrentViewTab(e_top_to_bottom);
    else
    {
        ui->stacked_widget->slideInWgt(page.data(), e_bottom_to_top, false);
        ui->settings_button->setChecked(true);
    }
}

// --- Toolbar on hover, keys, closing --------------------------------------------------------------------

void PhysicalCameraView::windowCapturedEvent(QEvent* event)
{
    switch (event->type())
    {
    case QEvent::MouseButtonPress:
        if (!capture_mode)
        {
            // A hidden toolbar is shown. One shown only by hovering is shown again with the hover
            // flag cleared, so it now stays when the pointer leaves. One that already stays is
            // hidden.
            bool const show = ui->camera_toolbar->isHidden() || toolbar_shown_by_hover;
            showToolRibbon(show);
            toolbar_shown_by_hover = false;
        }
        emit requestSelectedSignal();
        break;
    case QEvent::FocusIn:
        event->setAccepted(false);
        break;
    case QEvent::Enter:
        if (ui->camera_toolbar->isHidden() && !capture_mode)
        {
            showToolRibbon(true);
            // Must follow showToolRibbon(), which clears this flag; set earlier, it would be lost
            // and the toolbar would not hide on leaving.
            toolbar_shown_by_hover = true;
        }
        break;
    case QEvent::Leave:
        onLeave();
        break;
    case QEvent::Resize:
        updateCameraWindowSize();
        break;
    default:
        break;
    }
}

void PhysicalCameraView::onLeave()
{
    // The container also reports a leave when the pointer moves onto the toolbar or another part
    // of this view. Testing the cursor against the whole view keeps the toolbar open in that case.
    if (toolbar_shown_by_hover && !capture_mode && !rect().contains(mapFromGlobal(QCursor::pos())))
        showToolRibbon(false);
}

void PhysicalCameraView::leaveEvent(QEvent* event)
{
    onLeave();
    QWidget::leaveEvent(event);
}

void PhysicalCameraView::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
}

void PhysicalCameraView::keyPressEvent(QKeyEvent* event)
{
    // Holding the camera key down takes one picture, not a series. Returning without the base
    // class also keeps the event accepted, so repeats do not travel on to the parent.
    if (event->isAutoRepeat())
        return;
    if (event->key() == Qt::Key_Camera)
    {
        takeImage();
        event->accept();
    }
    else if (event->key() == Qt::Key_CameraFocus)
    {
        event->accept();
        if (!error_state)
            showWaitingPage();
    }
    else
        QWidget::keyPressEvent(event);
}

void PhysicalCameraView::keyReleaseEvent(QKeyEvent* event)
{
    // The press of the focus key is handled here, so its release is kept from the base class as
    // well.
    if (event->isAutoRepeat() || event->key() == Qt::Key_CameraFocus)
        return;
    QWidget::keyReleaseEvent(event);
}

void PhysicalCameraView::closeEvent(QCloseEvent* event)
{
    if (close_blocked)
    {
        // The close is refused while it is blocked. The request is remembered in close_requested
        // and the view takes no more input.
        setEnabled(false);
        close_requested = true;
        event->ignore();
    }
    else
        event->accept();
}

// --- Recording and screenshots --------------------------------------------------------------------------

namespace
{
/// What every registered live camera factory offers, in registration order.
template <class Offer> Buffer<PhysicalCameraView::OutputCodec> CollectOffers(Offer offer)
{
    // Factories of other view kinds fail the cast and are skipped. Entries are appended as
    // offered, so one offered by two factories is not merged here.
    Buffer<PhysicalCameraView::OutputCodec> entries;
    for (ViewportFactory* factory : ViewportFactory::RegisteredFactories())
        if (auto* live = dynamic_cast<PhysicalCameraViewFactory*>(factory); live != nullptr)
            entries.addAll(offer(*live));
    return entries;
}
} // namespace

Buffer<PhysicalCameraView::OutputCodec> PhysicalCameraView::SupportedOutputCodecs()
{
    return CollectOffers([](PhysicalCameraViewFactory& factory) { return factory.outputCodecs(); });
}

// The shared helper returns a buffer of OutputCodec, so this compiles only while OutputMux is the
// same type or the buffers convert.
Buffer<PhysicalCameraView::OutputMux> PhysicalCameraView::SupportedOutputMuxes()
{
    return CollectOffers([](PhysicalCameraViewFactory& factory) { return factory.outputMuxes(); });
}

void PhysicalCameraView::ResetSettingsToDefaults()
{
    for (ViewportFactory* factory : ViewportFactory::RegisteredFactories())
        if (auto* live = dynamic_cast<PhysicalCameraViewFactory*>(factory); live != nullptr)
            live->resetSettingsToDefaults();
}

String PhysicalCameraView::activeCodec() const
{
    // A codec set on this view wins over the general option, and an empty one means that nothing
    // was chosen.
    return active_codec.isEmpty() ? default_output_codec.value.get() : active_codec;
}

String PhysicalCameraView::activeVideoMux() const
{
    return active_video_mux.isEmpty() ? default_output_mux.value.get() : active_video_mux;
}

File PhysicalCameraView::videoPath() const
{
    // The first folder that is not empty wins: the one set on this view, then
    // default_video_folder, then the application option. screenshotPath() follows the same order
    // with its own settings.
    if (!video_folder.getPath().isEmpty())
        return video_folder;
    File const project = default_video_folder.get();
    if (!project.getPath().isEmpty())
        return project;
    return File(FileAndFolderOptions::default_video_path.value.get());
}

File PhysicalCameraView::screenshotPath() const
{
    if (!screenshot_folder.getPath().isEmpty())
        return screenshot_folder;
    File const project = default_screenshot_folder.get();
    if (!project.getPath().isEmpty())
        return project;
    return File(FileAndFolderOptions::default_image_path.value.get());
}

void PhysicalCameraView::setVideoOutputPath(File const& folder)
{
    if (folder.getPath() == video_folder.getPath())
        return;
    // Saving works out its target from video_folder, so a running recording has to be finished
    // before the folder changes. It then lands in the old folder.
    if (recording_state.load() != stopped)
        stopAndSaveRecording();
    video_folder = folder;
}

void PhysicalCameraView::setScreenshotFileName(String const& name)
{
    // "[time]" is a placeholder that takeImage() fills in for each picture, so the default name
    // changes from one shot to the next.
    screenshot_file_name = name.isEmpty() ? String("image_[time]") : name;
}

File PhysicalCameraView::recordPath(String name, bool use_view_folders) const
{
    // Recording starts with a file in the application's default folder, and saving asks for the
    // folder chosen for this view. The back end may thus receive a different path in
    // finishRecord() than in startRecord().
    File const folder = use_view_folders ? videoPath() : File(FileAndFolderOptions::default_video_path.value.get());
    CreateFolder(folder);
    if (name.isEmpty())
        name = String("video_") + LocalTimeText();
    // The name is cleaned before the extension is added, because the test for ".." matches only
    // the whole text. ".." becomes "_" and then "_.mp4", whereas cleaning only the joined text
    // would let "...mp4" through unchanged.
    return InFolder(folder, SafeFileName(SafeFileName(name) + SafeExtension()));
}

void PhysicalCameraView::startNewRecording(String name)
{
    // Stored as passed, before an empty name is filled in below. For an unnamed recording,
    // recordPath() makes the name afresh on saving, so the saved file carries the time of the
    // stop.
    recording_name = name;
    // Neither the start nor the duration is valid, which is how setRecordingElapsedTime() is told
    // to hide the clock until a real time arrives.
    TimeSpan hidden;
    hidden.start = Time();
    hidden.duration = TimeSpan::InvalidDuration;
    setRecordingElapsedTime(hidden);
    // Blocks the toolbar while the back end starts, so that a second click cannot arrive in
    // between. Success, refusal and an exception all enable it again.
    ui->camera_toolbar->setEnabled(false);
    bool ok = false;
    try
    {
        CreateFolder(File(FileAndFolderOptions::default_video_path.value.get()));
        if (name.isEmpty())
            name = String("video_") + LocalTimeText();
        ui->loading_widget->setMessage(_t(String("Preparing")));
        ok = startRecord(recordPath(name, false));
    }
    catch (...)
    {
        setRecordingState(stopped);
        // setRecordingState() returns early when the state was stopped already, as it is on a
        // failed first start. The button the user has just checked must therefore be released
        // separately.
        ui->record_button->setChecked(false);
        ui->camera_toolbar->setEnabled(true);
        // Passed on to the caller after the controls are restored. The record button shows it as a
        // dialog through guarded(); other callers have to handle it themselves.
        throw;
    }
    setRecordingState(ok ? recording : stopped);
    if (!ok)
        ui->record_button->setChecked(false);
    ui->camera_toolbar->setEnabled(true);
}

void PhysicalCameraView::stopAndSaveRecording()
{
    RecordingState const state = recording_state.load();
    // A paused recording is finished too: left open, the next recording would start over it.
    if (state != recording && state != paused)
        return;
    // Widget changes are posted for this view, while recordPath() and finishRecord() run directly
    // in the caller's thread.
    QTTools::postToThread(
        [this]
        {
            ui->camera_toolbar->setEnabled(false);
            ui->loading_widget->setMessage(_t(String("Saving")));
        },
        this);
    File file;
    bool saved = false;
    try
    {
        file = recordPath(recording_name, true);
        saved = finishRecord(file);
    }
    catch (Exception const& exception)
    {
        // The exception is copied into the posted call because the reference ends with this
        // handler. A failed save still goes on to the stopped state, only without onVideoSaved.
        QTTools::postToThread([this, exception] { QTErrorDialog::CreateErrorDialog(exception, m_log); }, this);
    }
    if (saved)
        emit onVideoSaved(file);
    QTTools::postToThread(
        [this]
        {
            // Posted after the file has been finished, so the toolbar stays disabled and the state
            // does not read stopped while saving is under way.
            displayCurrentViewTab(c_slide);
            ui->camera_toolbar->setEnabled(true);
            setRecordingState(stopped);
        },
        this);
}

void PhysicalCameraView::setRecordingState(RecordingState state)
{
    // Repeating the current state does nothing, so listeners of the signal hear only real changes.
    // Otherwise the buttons, the recording panel and the signal follow the stored state together.
    if (state == recording_state.load())
        return;
    recording_state.store(state);
    ui->record_button->setChecked(state != stopped);
    ui->pause_recording_button->setChecked(state == paused);
    ResizeVisibleAnimation::run(ui->recording_widget, state != stopped, false, -1, 0);
    emit recordingStateChangedSignal(state);
}

void PhysicalCameraView::setRecordingElapsedTime(TimeSpan const& span)
{
    // One valid part is enough to show the clock; it is hidden only when both the start and the
    // duration are invalid.
    bool const valid = span.start.isValid() || span.duration != TimeSpan::InvalidDuration;
    if (valid)
        ui->record_time->setText(QString::fromUtf8(span.getTimeString(String("HHH:mm:ss")).c_str()));
    // The animation is used only while the panel can be seen. Otherwise visibility is set
    // directly, so the clock is right when the panel appears.
    if (ui->recording_widget->isVisible())
        ResizeVisibleAnimation::run(ui->record_time, valid, false, -1, 0);
    else
        ui->record_time->setVisible(valid);
}

void PhysicalCameraView::takeImage()
{
    guarded(
        [this]
        {
            File const folder = screenshotPath();
            CreateFolder(folder);
            String name = screenshot_file_name;
            // The time is put in before the name is cleaned, so "cam/[time]" gives "cam_", the
            // time and ".png" as one file name in the folder.
            name.replace(String("[time]"), LocalTimeText());
            File const file = InFolder(folder, SafeFileName(name) + String(".png"));
            if (takeImage(file))
                emit onScreenshotSaved(file);
        });
}

void PhysicalCameraView::processCapturedImage(QPixmap const& pixmap)
{
    if (pixmap.isNull())
        return;
    ui->last_screenshot->setImage(pixmap);
    ui->stacked_widget->slideInWgt(ui->last_screenshot, c_slide, false);
    // The picture was slid in without touching current_tab, so after four seconds the view goes
    // back to the page that tab names.
    QTimer::singleShot(4000, this, [this] { displayCurrentViewTab(c_slide); });
}

// --- Picture controls -----------------------------------------------------------------------------------

PhysicalCameraView::ToolButtonSettings PhysicalCameraView::defaultButtonSettings() const
{
    return ToolButtonSettings();
}

void PhysicalCameraView::setButtonSettings(ToolButtonSettings const& settings)
{
    button_settings = settings;
    ui->light_button->setVisible(settings.show_light);
    // Has to match the light button's action: with brightness a click opens the slider, and there
    // is no on and off state to toggle.
    ui->light_button->setCheckable(!settings.light_has_brightness);
    ui->refresh_button->setVisible(settings.show_refresh);
    ui->take_image_button->setVisible(settings.show_take_image);
    ui->record_button->setVisible(settings.show_record);
    ui->pause_recording_button->setVisible(settings.show_pause);
    ui->invert_image_button->setVisible(settings.show_invert);
    ui->orient_camera_button->setVisible(settings.show_orient);
    ui->zoom_in_button->setVisible(settings.show_zoom);
    ui->zoom_out_button->setVisible(settings.show_zoom);
}

void PhysicalCameraView::setAutoRotateCamera(bool rotate)
{
    // The button's checked state is the stored setting. It must be set first, since both updates
    // below read it.
    ui->orient_camera_button->setChecked(rotate);
    updateCameraRotation();
    updateRulers();
}

void PhysicalCameraView::updateCameraRotation()
{
    if (!m_camera)
        return;
    // Angles are counted in units with 32768 to 180 degrees, so the 80 degree limit is about
    // 14564. With offset 0 and heading 8192 (45 degrees), level elevation gives a rotation of
    // 8192, while 85 degrees of elevation, about 15474, gives 0.
    double const offset = default_camera_angle_offset.value.get().units();
    Vector<3, double> const orientation = m_camera->getOrientation();
    double rotation = offset;
    // Below 80 degrees of elevation the heading still turns the picture.
    if (ui->orient_camera_button->isChecked() && std::abs(orientation[1]) < 80.0 * 32768.0 / 180.0)
        rotation = offset + orientation[0];
    setCameraRotation(Angle<double>(rotation));
}

void PhysicalCameraView::updateCameraWindowSize()
{
    if (!m_camera)
        return;
    QSize const size = window_container->size();
    // Sizes are held at 0 or above before the conversion, because -1 as an unsigned value would
    // become 4294967295.
    m_camera->setWindowSize(
        Vector<2, std::uint32_t>(std::uint32_t(std::max(size.width(), 0)), std::uint32_t(std::max(size.height(), 0))));
    QScreen const* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr)
    {
        QRect const geometry = screen->geometry();
        // The larger side of the primary screen divided by 1.3 and cut to a whole number: 1920 by
        // 1080 gives 1476 and 830, so 1476 is used.
        m_camera->setReferenceSize(double(std::max(int(geometry.width() / 1.3), int(geometry.height() / 1.3))));
    }
}

void PhysicalCameraView::setupRulers()
{
    inclination_ruler = new Ruler(false, true, this);
    heading_ruler = new Ruler(true, true, this);
    inclination_ruler->setObjectName("inclination_ruler");
    heading_ruler->setObjectName("heading_ruler");
    ui->view_panel_container_layout->addWidget(inclination_ruler, 2, 0);
    ui->view_panel_container_layout->addWidget(heading_ruler, 0, 2);
    // Both start hidden, and updateRulers() then reveals the ones that are wanted.
    inclination_ruler->hide();
    heading_ruler->hide();
    heading_ruler->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    inclination_ruler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    inclination_ruler->setCamera(m_camera);
    heading_ruler->setCamera(m_camera);
    inclination_ruler->setLabelMode(Ruler::camera_location);
    heading_ruler->setLabelMode(Ruler::camera_location);
}

void PhysicalCameraView::updateRulers()
{
    // Rulers appear only while the camera is oriented, whatever the two show flags say.
    bool const oriented = ui->orient_camera_button->isChecked();
    bool const any = show_inclination_ruler || show_heading_ruler;
    // The rulers are made on first need and always as a pair, so testing one pointer is enough for
    // both.
    if (oriented && any && inclination_ruler == nullptr)
        setupRulers();
    if (inclination_ruler != nullptr)
    {
        ResizeVisibleAnimation::run(inclination_ruler, oriented && show_inclination_ruler, false, -1, 0);
        ResizeVisibleAnimation::run(heading_ruler, oriented && show_heading_ruler, true, -1, 0);
    }
    if (oriented && any)
    {
        custom_toolbar->removeWidget(compass_button);
        // The compass button takes the corner beside the visible rulers: row 0, column 0 with
        // both, row 0, column 1 with only the heading ruler, and row 1, column 0 with only the
        // inclination ruler.
        ui->view_panel_container_layout->addWidget(compass_button, show_heading_ruler ? 0 : 1,
                                                   show_inclination_ruler ? 0 : 1);
        // Where a ruler shares the button's row or column, the button's own size hint is ignored
        // in that direction, so the ruler sets the size.
        compass_button->setSizePolicy(show_inclination_ruler ? QSizePolicy::Ignored : QSizePolicy::Preferred,
                                      show_heading_ruler ? QSizePolicy::Ignored : QSizePolicy::Preferred);
    }
    else
    {
        compass_button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        ui->custom_widget_layout->insertWidget(0, compass_button);
    }
    compass_button->show();
}

QPointer<QWidget> PhysicalCameraView::lightingSliderWidget()
{
    // Slider and popup are built together on first use. The layout makes the slider a child of the
    // popup, so deleting the popup deletes both.
    if (lighting_widget.isNull())
    {
        lighting_slider = new QCustomSlider(Qt::Vertical, nullptr);
        connect(lighting_slider.data(), &QCustomSlider::edited, this,
                [this](double value) { emit requestLightBrightness(float(value)); });
        lighting_widget = new QWidget(nullptr);
        auto* layout = new QVBoxLayout(lighting_widget.data());
        layout->addWidget(lighting_slider.data());
    }
    return lighting_widget;
}

void PhysicalCameraView::setLightBrightness(float brightness)
{
    (void)lightingSliderWidget();
    // While the popup is open, a reported brightness is ignored, so the slider does not jump under
    // the user's hand.
    if (lighting_widget->isVisible())
        return;
    lighting_slider->setValue(double(brightness));
}

void PhysicalCameraView::invertScreenColors(bool inverted)
{
    // Only records the choice and sets the loading text; no pixels are changed in this method.
    colors_inverted = inverted;
    ui->loading_widget->setMessage(_t(String("Inverting")));
}

void PhysicalCameraView::setupForCaptureMode(bool on)
{
    // While this is set, hovering, leaving and clicking do not hide or show the toolbar, so the
    // one shown here stays. Ending the mode does not hide it.
    capture_mode = on;
    if (on)
        showToolRibbon(true);
    for (Button* button : {ui->take_image_button, ui->record_button})
    {
        // In capture mode the two capture buttons get their text and a frame, and the high stretch
        // factor gives them the spare width. Switching off puts back icons only with no stretch.
        button->setButtonState(on ? Button::e_text_beside_icon_framed : Button::e_icon_only);
        ui->camera_toolbar_layout->setStretchFactor(button, on ? 100 : 0);
    }
}
} // namespace KALTO
