#pragma once
#include "Base/Text/String.h"
#include "Outside/Design/Input/MouseControllerBase.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Widgets/Containers/RelocatableQPointer.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QPixmap;

namespace KALTO
{
class SelectionInfo;

/// Renders a live widget into the image store under one image id. Owns its last frame, which each render
/// reuses: not copied.
class QTWidgetImage
{
  public:
    QTWidgetImage(QWidget* widget, String const& image_id);
    QTWidgetImage(QTWidgetImage const&) = delete;
    QTWidgetImage& operator=(QTWidgetImage const&) = delete;
    ~QTWidgetImage();
    [[nodiscard]] String const& imageID() const { return m_image_id; }
    /// Renders the widget again (reusing the last frame) and stores the frame under the image id.
    void updateImage();

  private:
    String m_image_id;
    QPixmap* m_pixmap = nullptr;
    QWidget* m_widget = nullptr;
};

/// A model showing a live widget in the scene: a rectangle of the widget's proportions textured with its
/// image, both refreshed every 100 ms on the widget's thread. The widget must outlive the model's refresh;
/// should it go first, the refresh timer goes with it and the model only stops refreshing.
class QWidgetModel : public Model
{
  public:
    /// Shows the widget in the model (its geometry and material are made when it has none); the context is
    /// handed on with every change of the rectangle.
    QWidgetModel(QWidget* widget, Model const& model, void const* context);
    /// Owns a timer and an image: not copied.
    QWidgetModel(QWidgetModel const&) = delete;
    QWidgetModel& operator=(QWidgetModel const&) = delete;
    ~QWidgetModel() override;

    [[nodiscard]] QWidget* widget() const { return m_widget.data(); }
    /// The id under which the widget's frames are stored: the model's id extended with "image_id".
    [[nodiscard]] String imageID() const;

  protected:
    void init();
    void update();

  private:
    void const* m_context = nullptr;
    QPointer<QTimer> m_timer;
    QPointer<QWidget> m_widget;
    QTWidgetImage* m_image = nullptr;
};

/// Hands the mouse events of a view that hit a widget model on to its widget, as Qt mouse events at the
/// matching widget position.
class WidgetMouseController : public MouseControllerBase
{
  public:
    explicit WidgetMouseController(QWidgetModel* model) : m_model(model) {}
    void processMouseEvent(MouseEvent const& event, DesignObjectLookup* lookup, Camera* camera) override;
    /// Picks the widget model with the selection and forwards the event; false when the event misses it or
    /// has no Qt counterpart.
    bool processMouseEvent(MouseEvent const& event, DesignObjectLookup* lookup, SelectionInfo& selection);

  private:
    QWidgetModel* m_model = nullptr;
};
} // namespace KALTO
