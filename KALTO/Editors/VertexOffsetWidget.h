#pragma once

#include <QWidget>
#include <memory>

class Ui_VertexOffsetWidgetUI;

namespace KALTO
{
class ModelEditController;
class QTResourceListener;

/// The page of the interactive vertex-offset command: the old location of the picked vertex, its new
/// location (as coordinates and as latitude and longitude) and the offset between them, each of which may be
/// typed instead of clicked, and "Finish". Every change goes to the edit controller; the panel changes no
/// object itself. User-interface thread only.
class VertexOffsetWidget : public QWidget
{
  public:
    VertexOffsetWidget();
    ~VertexOffsetWidget() override;

    /// The lookup's edit controller (not owned); set by the creator after construction.
    void setController(ModelEditController* controller) { m_controller = controller; }
    [[nodiscard]] ModelEditController* controller() const { return m_controller; }
    /// Builds the form and its connections once; later calls do nothing.
    void init();
    /// Shows the controller's points while it is in the vertex-offset mode; nothing in any other mode.
    void updatePoints();

  private:
    ModelEditController* m_controller = nullptr;
    std::unique_ptr<Ui_VertexOffsetWidgetUI> m_ui;
    QTResourceListener* m_projection_listener = nullptr;
};
} // namespace KALTO
