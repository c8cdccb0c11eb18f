#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Outside/Design/Input/MouseController.h"

#include <QPixmap>
#include <QWidget>
#include <memory>

class QButtonGroup;
class QGroupBox;
class QToolButton;

namespace KALTO
{
class Button;
class InvisibleButton;

/// Chooses, for each button of a camera's mouse controller, what a click and a drag of it does: a mouse
/// picture whose three buttons are invisible, exclusive click areas, and below it the exclusive "Click
/// Mode" and "Drag Mode" buttons. Every choice is written straight into the controller and announced with
/// edited(). Without a controller nothing is written. User-interface thread only.
class MouseEditorWidget : public QWidget
{
    Q_OBJECT

  public:
    /// The form "MouseSetupEditor"; its widgets carry these object names.
    struct Form
    {
        QGroupBox* groupBox = nullptr;
        InvisibleButton* left_button = nullptr;
        InvisibleButton* middle_button = nullptr;
        InvisibleButton* right_button = nullptr;
        QToolButton* toolButton_11 = nullptr;
        QToolButton* toolButton_10 = nullptr;
        QGroupBox* groupBox_2 = nullptr;
        Button* click_select_button = nullptr;
        Button* toolButton_2 = nullptr;
        Button* toolButton_3 = nullptr;
        Button* click_zoom_in_button = nullptr;
        Button* click_context_menu = nullptr;
        Button* click_zoom_out_button = nullptr;
        QGroupBox* groupBox_3 = nullptr;
        Button* drag_select_button = nullptr;
        Button* drag_move_button = nullptr;
        Button* drag_rotate_button = nullptr;
        Button* drag_scale_button = nullptr;
        Button* drag_pan_button = nullptr;
        Button* drag_orbit_button = nullptr;
        Button* drag_look_button = nullptr;
        Button* drag_zoom_button = nullptr;
    };

    explicit MouseEditorWidget(QWidget* parent = nullptr);
    ~MouseEditorWidget() override;

    /// Holds the controller (when it is another one) and shows the checked mouse button's actions.
    void setMouseController(DynamicPointer<MouseController> const& controller);
    [[nodiscard]] Form const& form() const { return *m_form; }
    /// The name of the picture last asked for.
    [[nodiscard]] String const& backgroundImageName() const { return m_background_name; }

  signals:
    void edited();

  public slots:
    /// Checks the mode buttons of the checked mouse button's actions and shows its picture.
    void updateFromController();
    /// Writes the checked mode buttons into the checked mouse button's actions, then emits edited().
    void updateFromDialog();

  protected:
    /// Asks the icon manager for the picture; only the answer for the last name asked is shown.
    void setBackgroundImage(String const& name);
    void resizeEvent(QResizeEvent* event) override;

  private:
    void buildForm();
    void showBackground();

    QPixmap m_background;
    String m_background_name;
    DynamicPointer<MouseController> m_controller;
    std::unique_ptr<Form> m_form;
};
} // namespace KALTO
