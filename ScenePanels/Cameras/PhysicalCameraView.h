#pragma once

#include "Base/Files/File.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Time/TimeSpan.h"
#include "Outside/Widgets/Containers/QCustomStackedWidgetBase.h"
#include "ScenePanels/Cameras/CameraView.h"
#include "ScenePanels/Cameras/PhysicalCameraViewOptions.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <atomic>

class QTimer;

namespace KALTO
{
class Button;
class CameraRulerMenu;
class InfoPipe;
class QCustomSlider;
class Ruler;
class Toolbar;
class WindowContainer;
struct PhysicalCameraViewUI;

/// The camera view of a live picture (a camera device or a video stream). It holds the form with its pages
/// (waiting, picture, error, last screenshot, settings) and toolbar, the page and connection states, the
/// picture controls, recording and screenshots; the capture itself is left to a derived view, which connects
/// to the source, puts the picture's widget into windowContainer(), calls the media slots and overrides the
/// hooks (startRecord, pauseRecord, finishRecord, takeImage(File), grabFramebuffer...), which here do nothing
/// and report failure. The options of the live views are reached through this class's name
/// (PhysicalCameraView::default_output_codec...).
///
/// current_tab is the page the view means to show (0 waiting, 1 error, 2 picture). While error_state is set
/// only displayError and the clearing of the error state move the page stack. User-interface thread, except
/// setErrorState and stopAndSaveRecording, which post their user-interface work there.
class PhysicalCameraView : public CameraView, public PhysicalCameraViewOptions
{
    Q_OBJECT

  public:
    /// Which toolbar buttons show.
    struct ToolButtonSettings
    {
        bool show_refresh = false;
        bool show_take_image = true;
        bool show_record = true;
        bool show_pause = true;
        bool show_invert = false;
        bool show_orient = true;
        bool reserved_7 = false;
        bool reserved_8 = false;
        bool show_light = false;
        /// The light button opens the brightness slider instead of switching the light.
        bool light_has_brightness = true;
        bool show_zoom = true;
    };

    /// A video codec or container format that live views can record with.
    struct OutputCodec
    {
        String id;
        TranslatedString name;
    };
    using OutputMux = OutputCodec;

    ~PhysicalCameraView() override;

    // CameraView ------------------------------------------------------------------------------------------
    void updateView() override {}
    void setTouchTheme(bool touch) override;
    void setSwapMode(SwapMode mode) override;
    [[nodiscard]] UUID id() const override;
    DynamicPointer<Camera> camera() override { return m_camera; }
    [[nodiscard]] ConstPointer<Camera> camera() const override { return ConstPointer<Camera>(m_camera); }
    void setIconSizeMultiplier(float multiplier) override;
    void addWidget(QPointer<QWidget> const& widget) override;
    void removeWidget(QPointer<QWidget> const& widget) override;
    void resetToolRibbon() override;
    void showToolRibbon(bool show) override;
    [[nodiscard]] QWidget* cameraToolbar() override;
    [[nodiscard]] RecordingState recordingState() const override { return recording_state.load(); }

    // Live view operations, in their table order ----------------------------------------------------------
    virtual void startNewRecording(String name);
    /// Finishes and saves a running or paused recording; nothing while stopped.
    virtual void stopAndSaveRecording();
    /// Writes a screenshot to the file; false here.
    virtual bool takeImage(File const& file);
    virtual void setRecordingState(RecordingState state);
    /// The latest picture; null here.
    [[nodiscard]] virtual QImage grabFramebuffer();
    virtual QPointer<QWidget> lightingSliderWidget();
    [[nodiscard]] virtual ToolButtonSettings defaultButtonSettings() const;
    virtual bool startRecord(File const& file);
    virtual bool finishRecord(File file);
    virtual bool pauseRecord(bool pause, File const& file);
    virtual void refreshInstance();
    /// The recording file of the name (empty: "video_" and the time) in the view's folders or the platform's.
    [[nodiscard]] virtual File recordPath(String name, bool use_view_folders) const;
    virtual void cleanup();
    virtual bool setCameraSource(String const& source);
    virtual void handleError();
    virtual void invertScreenColors(bool inverted);
    virtual void displayCurrentViewTab(StackAnimationDirection direction);
    /// The settings page, made on first use.
    virtual QPointer<QWidget> settingsWidget();

    // Recording and screenshots ---------------------------------------------------------------------------
    [[nodiscard]] static Buffer<OutputCodec> SupportedOutputCodecs();
    [[nodiscard]] static Buffer<OutputMux> SupportedOutputMuxes();
    static void ResetSettingsToDefaults();
    [[nodiscard]] String activeCodec() const;
    [[nodiscard]] String activeVideoMux() const;
    /// The invalid span hides the elapsed time.
    void setRecordingElapsedTime(TimeSpan const& span);
    [[nodiscard]] File videoPath() const;
    /// Saves a running or paused recording before the folder changes.
    void setVideoOutputPath(File const& folder);
    [[nodiscard]] File screenshotPath() const;
    void setScreenshotPath(File const& folder) { screenshot_folder = folder; }
    /// "[time]" is replaced by the local time; empty restores "image_[time]".
    void setScreenshotFileName(String const& name);
    /// Takes a screenshot into screenshotPath(); a folder that cannot be made is reported, nothing saved.
    void takeImage();

    // Picture controls ------------------------------------------------------------------------------------
    [[nodiscard]] ToolButtonSettings buttonSettings() const { return button_settings; }
    void setButtonSettings(ToolButtonSettings const& settings);
    void setAutoRotateCamera(bool rotate);
    void setLightBrightness(float brightness);
    void setupForCaptureMode(bool on);

    // Pages and connection --------------------------------------------------------------------------------
    void setConnectingIcon(String const& icon);
    void setConnectingMessage(TranslatedString const& message);
    void setErrorIcon(String const& icon);
    /// Posted to the user-interface thread; takes effect when the job runs there.
    void setErrorState(bool error);
    [[nodiscard]] bool errorState() const { return error_state; }
    void tryToConnect();
    void setLog(InfoPipe* log) { m_log = log; }
    [[nodiscard]] InfoPipe* log() const { return m_log; }
    void setSettingsWidget(QWidget* page);
    [[nodiscard]] int currentTab() const { return current_tab; }
    [[nodiscard]] bool isPlaying() const { return playing; }

    [[nodiscard]] Button* invertImageButton() const;
    [[nodiscard]] Button* lightButton() const;
    [[nodiscard]] Button* refreshButton() const;
    [[nodiscard]] Button* takeImageButton() const;
    [[nodiscard]] QSize sizeHint() const override { return CameraView::sizeHint(); }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override { return width; }

  signals:
    void requestLight(bool light_on);
    void requestLightBrightness(float percent);

  public slots:
    void windowCapturedEvent(QEvent* event);
    void setReadyForImageCapture(bool ready);
    void mediaPlayingSlot();
    void mediaEnd();
    void mediaOpening();
    void mediaStateChanged() {}
    void mediaStopped();
    void mediaError();

  protected:
    PhysicalCameraView(DynamicPointer<Camera> const& camera, QWidget* parent);
    PhysicalCameraView();

    [[nodiscard]] QCustomStackedWidgetBase* stackedWidget() const;
    [[nodiscard]] WindowContainer* windowContainer() const { return window_container; }
    void displayFinder(StackAnimationDirection direction);
    void displayCamera(StackAnimationDirection direction);
    void displayError(TranslatedString const& text, StackAnimationDirection direction);
    void processCapturedImage(QPixmap const& pixmap);
    void updateCameraRotation();
    void updateCameraWindowSize();
    void setupRulers();
    void updateRulers();

    // Hooks of a capture back end; nothing here.
    virtual void networkRequestReady() {}
    virtual void pause() {}
    virtual void setExposureCompensation(int) {}
    virtual void setMuted(bool) {}
    virtual void sourceChanged() {}
    virtual void startCamera() {}
    virtual void stop() {}
    virtual void stopCamera() {}
    virtual void toggleLock() {}

    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    DynamicPointer<Camera> m_camera;
    PhysicalCameraViewUI* ui = nullptr;
    WindowContainer* window_container = nullptr;
    TranslatedString error_message;
    String error_icon = "Images/video_error.png";
    String connecting_icon = "Images/video.png";
    String screenshot_file_name = "image_[time]";
    String active_video_mux;
    String active_codec;
    TranslatedString connecting_message;
    ToolButtonSettings button_settings;
    QPointer<QWidget> settings_widget;
    QPointer<QWidget> lighting_widget;
    QPointer<QCustomSlider> lighting_slider;
    /// Atomic: stopAndSaveRecording may read it on another thread.
    std::atomic<RecordingState> recording_state{stopped};
    int current_tab = 0;
    File recording_file;
    File screenshot_folder;
    File video_folder;
    String recording_name;
    Toolbar* custom_toolbar = nullptr;
    /// Made by a derived view; this class only starts and stops it.
    QTimer* watch_timer = nullptr;
    InfoPipe* m_log = nullptr;
    Ruler* inclination_ruler = nullptr;
    Ruler* heading_ruler = nullptr;
    Button* compass_button = nullptr;
    QPointer<CameraRulerMenu> ruler_menu;
    bool close_blocked = false;
    bool close_requested = false;
    bool colors_inverted = false;
    bool capture_mode = false;
    bool show_inclination_ruler = false;
    bool show_heading_ruler = false;
    bool toolbar_shown_by_hover = false;
    bool error_state = false;
    bool playing = false;

  private:
    void init();
    void setupButtons();
    /// Slides the stack to the waiting page and unchecks the settings button.
    void showWaitingPage();
    void slideTo(QWidget* page, StackAnimationDirection direction);
    void onLeave();
    void showSettingsPage();
    /// Runs a handler that may throw (folder creation) and shows what it throws.
    template <class F> void guarded(F&& handler);
};
KALTO_RELOCATABLE(PhysicalCameraView::OutputCodec);
} // namespace KALTO
