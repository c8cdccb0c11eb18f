#pragma once
#include "Base/Text/UUID.h"

#include <QWidget>
#include <memory>

class Ui_BackgroundLightingUI;

namespace KALTO
{
class BasicResourceListener;
class QTModelManager;

/// A small editor of one camera's background and lighting: a solid-background group, and a sky group with a
/// sun dial and fog and cloud sliders. Moving the sun on the dial moves the camera's sun and colours it by
/// its height above the horizon (white high up, dim and warm near the horizon); the other controls are laid
/// out but change nothing. The camera must exist in the manager's lookup. User-interface thread only.
class BackgroundandLightingEditor : public QWidget
{
    Q_OBJECT

  public:
    BackgroundandLightingEditor(UUID camera, QTModelManager* manager, QWidget* parent = nullptr);
    ~BackgroundandLightingEditor() override;

    BackgroundandLightingEditor(BackgroundandLightingEditor const&) = delete;
    BackgroundandLightingEditor& operator=(BackgroundandLightingEditor const&) = delete;

    /// The generated form, for the pane that shows the editor.
    [[nodiscard]] Ui_BackgroundLightingUI* form() const { return ui; }

  public slots:
    /// Moves the camera's sun to the dial's position and recolours it and the dial's knob.
    void updateFromUI();
    void updateFromManager();

  private:
    Ui_BackgroundLightingUI* ui;
    UUID m_camera;
    QTModelManager* m_manager;
    std::unique_ptr<BasicResourceListener> m_dial_listener;
};
} // namespace KALTO
