#pragma once

#include "Base/Colors/RGBColor.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Bounds.h"
#include "Base/Math/Vector.h"
#include "Base/Text/String.h"
#include "Outside/Design/Objects/Camera.h"

#include <QWidget>
#include <cstdint>
#include <memory>

class QPainter;

namespace KALTO
{
class QTResourceListener;

/// A ruler along one edge of a camera view. For an orthographic camera it measures world coordinates in the
/// user's coordinate unit; for a perspective camera view angles in degrees, with compass letters on the
/// horizontal ruler. It may show one label (the camera's position or orientation, the point under the
/// pointer, or a fixed text) in a rounded box. The ruler repaints when the camera's view, pointer or the
/// units change, and only when what it would draw differs from the last paint.
/// Ticks and texts are drawn only for a finite scale, a finite offset and a positive finite grid spacing.
class Ruler : public QWidget
{
    Q_OBJECT

  public:
    /// What the automatic label shows.
    enum LabelMode : std::uint32_t
    {
        /// The camera's own position (orthographic) or heading and elevation (perspective).
        camera_location = 0,
        /// The scene point under the pointer.
        pointer_location = 1,
        no_label = 2,
    };

    static constexpr int MARGIN = 4;

    /// horizontal: the ruler runs along the view's width; far_edge: ticks hang from the bottom (horizontal)
    /// or right (vertical) edge.
    Ruler(bool horizontal, bool far_edge, QWidget* parent = nullptr);
    ~Ruler() override;

    /// Follows the camera (and the current units); the camera check runs once at once.
    void setCamera(DynamicPointer<Camera> const& camera);
    /// A fixed label text and position in widget pixels (NaN: automatic).
    void setLabel(String const& text, Vector<2, double> const& location);
    void setLabelMode(LabelMode mode) { label_mode = mode; }
    void setLabelsVisible(bool visible);
    void setFillBackground(bool fill) { fill_background = fill; }
    void setShowMinorTicks(bool show) { show_minor_ticks = show; }

    [[nodiscard]] String label() const;
    [[nodiscard]] RGBColor labelBackground() const;
    /// (NaN, NaN) when no label is drawn.
    [[nodiscard]] Vector<2, double> labelPixelLocation() const;

    /// Pixels per world unit along the view's width and height.
    [[nodiscard]] Vector<2, double> scale() const;
    [[nodiscard]] Bounds<3, double> worldBounds() const;
    [[nodiscard]] Vector<2, double> worldGridSpacing() const;
    [[nodiscard]] Vector<2, double> worldOffset() const;
    [[nodiscard]] Vector<2, double> worldSpan() const;
    /// Chooses the measured world axes from the camera's projection and direction.
    void setAxis();
    [[nodiscard]] std::uint8_t axis(unsigned index) const { return axes[index]; }
    /// The text of a tick: ruler_axis 0 horizontal, 1 vertical.
    [[nodiscard]] String getFormattedTickText(double value, double spacing, std::uint8_t ruler_axis) const;

    /// Clamped to 0 ... 4294967295; NaN gives 0.
    [[nodiscard]] std::uint32_t convertModelToPixel(std::uint8_t axis, double value) const;
    [[nodiscard]] double convertPixelToModel(std::uint8_t axis, std::uint32_t pixel) const;

    [[nodiscard]] QSize sizeHint() const override;
    /// Fills the widget with its background colour.
    void paintBackground(QPainter& painter);

    /// The unset colour (FF FF FE 00): the label mode chooses the background.
    [[nodiscard]] static RGBColor UnsetColor();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void paintRuler(QPainter& painter);

  private:
    /// Repaints unless everything the last paint used is unchanged.
    void checkRepaint();
    [[nodiscard]] String unitText(Vector<3, double> const& point, std::uint8_t label_axis) const;
    [[nodiscard]] bool isOrthographic() const;

    std::unique_ptr<QTResourceListener> camera_listener;
    std::unique_ptr<QTResourceListener> unit_listener;
    bool horizontal;
    String label_text;
    RGBColor label_background = UnsetColor();
    LabelMode label_mode = no_label;
    DynamicPointer<Camera> camera;
    std::uint8_t axes[4] = {0, 0, 0, 0};
    Vector<2, double> drawn_scale;
    Vector<2, double> drawn_label_location;
    Vector<2, double> drawn_grid_spacing;
    Vector<2, double> drawn_offset;
    Vector<2, double> label_location = Vector<2, double>::Filled(__builtin_nan(""));
    String drawn_label;
    RGBColor drawn_label_background;
    bool fill_background = false;
    bool ticks_on_far_edge;
    bool show_minor_ticks = true;
    bool labels_visible = true;
};
} // namespace KALTO
