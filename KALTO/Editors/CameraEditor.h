#pragma once

#include "Base/Colors/RGBColor.h"
#include "Base/Math/Vector.h"
#include "KALTO/Editors/Editor.h"
#include "Outside/Design/Objects/Camera.h"

class Ui_CameraEditorUI;

namespace KALTO
{
class CameraLocationCombo;
class QTModelManager;

/// The property pane of a camera, "View Editor": name, view direction and projection, background colour,
/// near and far planes, horizontal field of view, the light's direction and colour (sun dial) and the
/// camera's orientation and position. Edits go to the camera at once, under the scene's write lock;
/// refreshes set the controls with their signals held, so showing the pane writes nothing.
class CameraEditor : public Editor
{
    Q_OBJECT

  public:
    CameraEditor(QTModelManager* manager, DynamicPointer<Camera> const& camera, QWidget* parent);
    ~CameraEditor() override;

    void updateValues() override;

    /// The light a knob position of the sun dial gives (centre overhead, length 1 the horizon), computed in
    /// single precision: the light position and the light colour.
    static void LightForKnob(Vector<2, float> const& knob, Vector<3, float>& position, RGBColor& color);

    [[nodiscard]] Ui_CameraEditorUI* form() const { return m_ui; }
    [[nodiscard]] CameraLocationCombo* locationCombo() const { return m_location_combo; }
    [[nodiscard]] DynamicPointer<Camera> const& camera() const { return m_camera; }

  public slots:
    void updateOrientation();
    void updateNear(double value);
    void updateFar(double value);
    void updateName();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showPlaneLimits();
    void showOrientation();
    void editFieldOfView();
    void applyKnob();
    void applyBackground();

    CameraLocationCombo* m_location_combo = nullptr;
    QTModelManager* m_manager;
    DynamicPointer<Camera> m_camera;
    Ui_CameraEditorUI* m_ui;
    /// Set while the pane fills its controls: their signals then write nothing back.
    bool m_refreshing = false;
};
} // namespace KALTO
