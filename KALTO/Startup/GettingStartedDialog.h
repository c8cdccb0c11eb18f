#pragma once
#include "Outside/Widgets/Style/KALTOLightingTheme.h"

#include <QPixmap>
#include <QWidget>
#include <array>
#include <functional>

class QBoxLayout;
class QHBoxLayout;
class QSpacerItem;
class QVBoxLayout;

namespace KALTO
{
class Button;
class ImageView;
class QTModelManager;
class TouchDesktopThemeButton;
class WindowManager;

/// The Home page of a main window: the logo, the block of large command buttons (quick start, new, open,
/// settings, about, exit, light/dark and touch/desktop toggles) and a strip for widgets the window manager
/// places, painted over a background picture that follows the lighting theme. Every button hands over to
/// the window manager; dropped files go to the model manager.
class GettingStartedDialog : public QWidget
{
    Q_OBJECT

  public:
    GettingStartedDialog(QTModelManager* model_manager, WindowManager* window_manager, QWidget* parent = nullptr);
    ~GettingStartedDialog() override;

    /// Quick Start calls the callback from then on instead of the new-project flow.
    void setQuickStartCallback(std::function<void()> const& callback);
    void setQuickStartVisible(bool visible);
    void setTouchThemeVisible(bool visible);
    /// Places a widget in the strip once (a second call does nothing); it loses its parent.
    void addWidget(QWidget* widget);
    /// Takes the widget out of the strip; it keeps its parent.
    void removeWidget(QWidget* widget);
    void updateHorizontal();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    /// Whether the background of a theme was asked for and found missing (a null answer is kept until the
    /// theme changes, so no repaint asks again).
    [[nodiscard]] bool backgroundMissing(KALTOLightingTheme theme) const;
    [[nodiscard]] bool backgroundLoaded(KALTOLightingTheme theme) const;
    [[nodiscard]] int backgroundRequests() const { return m_requests; }

  public slots:
    void updateBackgroundSlot();
    void globalStyleDestroyedSlot();

  protected:
    void ensureBackroundLoaded(KALTOLightingTheme theme);
    void updateOpacity();
    void updateTouchMode();
    void updateLogoVisible();
    void updateFont();
    void setLogoVisible(bool visible);

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    struct Background
    {
        QPixmap picture;
        bool pending = false;
        bool missing = false;
    };

    void setupForm();
    void setupButtons();
    void connectStyle();
    [[nodiscard]] bool showExit() const;
    [[nodiscard]] Background& background(KALTOLightingTheme theme);
    [[nodiscard]] Background const& background(KALTOLightingTheme theme) const;

    bool m_logo_visible = true;
    bool m_quick_start_visible = false;
    WindowManager* m_window_manager;
    QTModelManager* m_model_manager;
    std::array<Background, 2> m_backgrounds; // [0] theme 1 (dark), [1] theme 0 (light)
    TouchDesktopThemeButton* m_touch_desktop = nullptr;
    std::function<void()> m_quick_start_callback;
    int m_requests = 0;

    // The form's widgets and layouts (object names as in the form).
    QHBoxLayout* main_layout = nullptr;
    QWidget* left_widget = nullptr;
    QWidget* buttons_widget = nullptr;
    QVBoxLayout* main_button_layout = nullptr;
    QBoxLayout* new_load_layout = nullptr;
    QBoxLayout* settings_and_theme_layout = nullptr;
    QBoxLayout* settings_layout = nullptr;
    QWidget* widget_container = nullptr;
    QHBoxLayout* widgets_layout = nullptr;
    ImageView* KaltO_Label = nullptr;
    QSpacerItem* logo_spacer = nullptr;
    Button* quick_start_button = nullptr;
    Button* new_project_button = nullptr;
    Button* load_project_button = nullptr;
    Button* settings_button = nullptr;
    Button* about_button = nullptr;
    Button* touch_theme = nullptr;
    Button* theme_button = nullptr;
    Button* exit_button = nullptr;
};
} // namespace KALTO
