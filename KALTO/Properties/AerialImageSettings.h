#pragma once

#include "Base/Text/UUID.h"

#include <QWidget>

class Ui_AerialImageSettingsUI;

namespace KALTO
{
class QTModelManager;

/// The window "Aerial Settings": the kind of aerial image is chosen among the five web-map kinds and
/// "Custom", with a preview of the visible part of the manager's scene beside the choices.
///
/// The window stores no setting: it reports the user's decision through accepted() and canceled() and
/// neither closes nor hides itself; its owner reads the choice and hides it. It is always a top-level window.
/// The density fields, the pre-caching points and the custom image button are part of the form only: the
/// window neither reads them nor acts on them.
///
/// User-interface thread only.
class AerialImageSettings : public QWidget
{
    Q_OBJECT

  public:
    /// The parent is not used: the window has none.
    AerialImageSettings(QTModelManager* manager, QWidget* parent = nullptr);
    ~AerialImageSettings() override;

    /// A fifth less than the primary screen's width (truncated), by its full height.
    [[nodiscard]] QSize sizeHint() const override;
    /// Pushes the coordinate space, the chosen image type and the bounds of the visible objects into the
    /// preview; each fetches a new image when it changes something.
    void refreshPreview();

  signals:
    void accepted();
    void canceled();

  private:
    Ui_AerialImageSettingsUI* m_ui;
    QTModelManager* m_manager;
    UUID m_coordinate_space;
};
} // namespace KALTO
