#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Matrix.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "KALTO/Painting/ScenePaintPrimitives.h"
#include "Outside/Design/Geometry/TextConstructor.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Types/PrimitiveProperty.h"

#include <QPaintEngine>
#include <QPalette>
#include <QSize>

class QStyle;
class QWidget;

namespace KALTO
{
class DesignObjectLookup;
class File;
class WidgetIterator;

/// A Qt paint engine whose drawing makes design objects instead of pixels: every shape a painter sends
/// becomes a child model of the current model with one geometry, an outline material (slot 0, the pen) and
/// a solid material (slot 1, the brush), lifted 0.01 above what was drawn before it. Materials and text
/// constructors are cached for the engine's life, so the shapes of many widgets share a few of each.
/// Runs on the painting thread and takes no locks: the caller owns the scene while it paints.
class ScenePaintEngine : public QPaintEngine
{
  public:
    /// Draws into a new scene named "Root".
    ScenePaintEngine();
    /// Draws into the model (setRoot must open it before the first shape).
    explicit ScenePaintEngine(Model const& root);
    ~ScenePaintEngine() override;

    bool begin(QPaintDevice* device) override;
    bool end() override;
    void updateState(QPaintEngineState const& state) override;
    void drawRects(QRect const* rects, int count) override;
    void drawRects(QRectF const* rects, int count) override;
    void drawLines(QLine const* lines, int count) override;
    void drawLines(QLineF const* lines, int count) override;
    void drawEllipse(QRectF const& rect) override;
    void drawEllipse(QRect const& rect) override;
    void drawPath(QPainterPath const& path) override;
    void drawPoints(QPointF const* points, int count) override;
    void drawPoints(QPoint const* points, int count) override;
    void drawPolygon(QPointF const* points, int count, PolygonDrawMode mode) override;
    void drawPolygon(QPoint const* points, int count, PolygonDrawMode mode) override;
    void drawPixmap(QRectF const& r, QPixmap const& pixmap, QRectF const& sr) override;
    void drawTextItem(QPointF const& p, QTextItem const& item) override;
    void drawTiledPixmap(QRectF const& r, QPixmap const& pixmap, QPointF const& s) override;
    void drawImage(QRectF const& r, QImage const& image, QRectF const& sr,
                   Qt::ImageConversionFlags flags = Qt::AutoColor) override;
    [[nodiscard]] Type type() const override;

    // --- Models and depth ---------------------------------------------------------------------------
    /// The model drawn into; the stack becomes exactly [model].
    void setRoot(Model const& model);
    [[nodiscard]] Model root() const { return m_root; }
    /// Names the current model (design property 5).
    void setCurrentName(String const& name);
    /// Opens a nested model (flat: only raises the flat depth) and closes it again.
    void pushModel();
    void popModel();
    void resetExtraDepth() { m_extra_depth = 0; }
    void setIsFlat(bool flat) { m_flat = flat; }
    [[nodiscard]] bool isFlat() const { return m_flat; }
    /// The model receiving the next shape.
    [[nodiscard]] Model currentModel() const;
    /// The painter's transform with the height of the next shape as z offset (column vectors: the z offset
    /// is element (2, 3)); for text first mirrored in y and turned by -90° about z.
    [[nodiscard]] Matrix<double, 4, 4> getTransform(bool text) const;
    /// Where each new shape would take the painter's clip; shapes are not clipped.
    void updateClipping(Model const& model);

    // --- Pen and brush ------------------------------------------------------------------------------
    [[nodiscard]] bool hasSolid() const;
    [[nodiscard]] bool hasOutline() const;
    [[nodiscard]] double currentThickness() const;
    [[nodiscard]] RGBColor currentFillColor() const;
    [[nodiscard]] RGBColor currentOutlineColor() const;
    /// The shared material of the current pen, brush, opacity and image for the slot (0 outline, 1 solid);
    /// black: opaque black, as text is drawn.
    [[nodiscard]] Material currentMaterial(PrimitiveProperty prop, bool black);
    [[nodiscard]] Material createCurrentMaterial(PrimitiveProperty prop, bool black) const;
    /// Hides a shape model from trees and gives it its materials; solid allows the brush.
    void setupShapeModel(Model const& model, bool solid, bool black);
    /// Closes a shape: raise lifts later shapes of the model when the brush filled this one.
    void finishShape(bool raise);

    // --- Features, palette and style ----------------------------------------------------------------
    [[nodiscard]] static PaintEngineFeatures SceneRenderFeatures();
    /// The palette of widgets rendered into the scene: transparent window, black text.
    [[nodiscard]] static QPalette ScenePalette();
    /// One process-wide "Fusion" style for rendered widgets.
    [[nodiscard]] static QStyle* SceneStyle();

    // --- Widgets into the scene ---------------------------------------------------------------------
    /// Renders each widget of the iterator into a new child of the parent, 1000 units below the previous;
    /// the size is in points of the application font. Answers the size used per widget ((-1, -1) for none).
    static Buffer<QSize> WidgetsToModel(WidgetIterator const& widgets, Model const& parent, QSize size, bool flat);
    /// Lays the widgets out once at the size with the scene palette, then restores them.
    static void PrepareWidgetsToModel(Buffer<QWidget*> const& widgets, QSize size);
    /// Renders the widgets into a new scene of the lookup with one orthographic camera framing each; answers
    /// the camera ids.
    static Buffer<UUID> PrepareWidgetsViews(DesignObjectLookup& lookup, WidgetIterator const& widgets, QSize size);
    static Buffer<UUID> PrepareWidgetsViews(DesignObjectLookup& lookup, Buffer<QWidget*> const& widgets, QSize size);

    // --- PDF ----------------------------------------------------------------------------------------
    /// Renders the widgets and writes them as pages of a PDF through the registered ".pdf" format.
    static void WidgetsToPDF(File const& file, Buffer<QWidget*> const& widgets, QSize size);
    /// As WidgetsToPDF, 500 ms later, writing on the "PDF Thread"; then opens (or sends) the file written.
    static void AutoWidgetsToPDF(File file, WidgetIterator widgets, QSize size, bool send);
    /// Writes the objects through the format registered for the file's extension, with the "pdf_paper"
    /// options (scale as "dpi"). The target is replaced only by a file the writer reported written; answers
    /// whether it was.
    static bool ModelsToPDF(File const& file, DesignObjectLookup& lookup, Buffer<UUID> const& ids, double scale);

  private:
    /// Shape steps 1 to 5 of the primitives: a new child of the current model, prepared, with a geometry
    /// named unless flat, transformed by getTransform(false).
    Geometry beginShape(char const* name, bool solid, Model& child);
    void drawPolygonPoints(ScenePolygonPoints const& points, PolygonDrawMode mode);
    [[nodiscard]] QPen currentPen() const;
    [[nodiscard]] QBrush currentBrush() const;
    [[nodiscard]] double currentOpacity() const;
    [[nodiscard]] QTransform currentTransform() const;

    String m_current_image_id;
    Dictionary<UUID, Material> m_material_cache;
    Dictionary<String, DynamicPointer<TextConstructor>> m_text_constructor_cache;
    Model m_root;
    Buffer<Model> m_model_stack;
    std::uint32_t m_flat_depth = 0;
    std::uint32_t m_extra_depth = 0;
    bool m_flat = false;
};
} // namespace KALTO
