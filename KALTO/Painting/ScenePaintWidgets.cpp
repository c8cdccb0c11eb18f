/*
 * Paints live Qt widgets into scene models and can set up cameras that look at them.
 * WidgetsIntoModels gives each widget a child model, points one shared ScenePaintDevice at it,
 * lays the widget out temporarily and calls drawWidget, which walks down the widget tree with a
 * QPainter on that device. The bounds of what was drawn decide where the next widget goes, so the
 * models form a downward stack. WidgetViewsOf does this in a new scene and then creates a camera
 * per usable model. Qt events may run in between and delete widgets, which is why they are held by
 * QPointer and tested again.
 */
#include "Base/Text/Translator.h"
#include "KALTO/Painting/ScenePaintDevice.h"
#include "KALTO/Painting/ScenePaintEngine.h"
#include "Outside/Design/Cameras/ViewportFormat.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Design/Types/SnapLocation.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Containers/RelocatableQPointer.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/QCustomLabel.h"
#include "Outside/Widgets/Views/WidgetIterator.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace KALTO
{
namespace
{
/// Nearest integer, halves away from zero.
int WidgetPaintRound(double value)
{
    // The cast cuts toward zero, so the half is added on the value's own side: 2.5 becomes 3.0 and
    // then 3, and -2.6 becomes -3.1 and then -3.
    return static_cast<int>(value >= 0 ? value + 0.5 : value - 0.5);
}

/// A widget's layout state while it is rendered; put back when the rendering ends by any path, unless the
/// widget is gone by then.
class WidgetPaintRestore
{
  public:
    // The widget must not be null, as its state is read here; create this before the first change
    // to the widget.
    explicit WidgetPaintRestore(QWidget* widget)
        : m_widget(widget), m_geometry(widget->geometry()), m_minimum(widget->minimumSize()),
          m_maximum(widget->maximumSize()), m_palette(widget->palette()), m_font(widget->font()),
          m_style(widget->style())
    {
    }
    WidgetPaintRestore(WidgetPaintRestore const&) = delete;
    WidgetPaintRestore& operator=(WidgetPaintRestore const&) = delete;
    ~WidgetPaintRestore()
    {
        if (!m_widget)
            return;
        // The size limits go back before the geometry, because Qt clamps a new geometry to the
        // limits in force and the rendering has left a fixed size behind.
        m_widget->setMinimumSize(m_minimum);
        m_widget->setMaximumSize(m_maximum);
        m_widget->setGeometry(m_geometry);
        m_widget->setPalette(m_palette);
        // The style is set only when it differs: setStyle would give a widget that merely follows
        // the application's style one of its own.
        if (m_widget->style() != m_style)
            m_widget->setStyle(m_style);
        m_widget->setFont(m_font);
    }

  private:
    // Becomes null by itself when the widget is deleted, which is what lets the destructor skip a
    // widget that is gone.
    QPointer<QWidget> m_widget;
    QRect m_geometry;
    QSize m_minimum;
    QSize m_maximum;
    QPalette m_palette;
    QFont m_font;
    QStyle* m_style;
};

/// The box of an editor: a rectangle and its text (empty text shows "-").
void WidgetPaintBox(QWidget* widget, QPainter& painter, QPoint offset, QColor const& outline, QBrush const& fill,
                    QString text, Qt::Alignment alignment)
{
    QPalette const palette = widget->palette();
    // The box sits at the offset handed down by drawWidget, not at the widget's own position,
    // which is relative to its parent.
    QRect const box(offset, widget->size());
    if (text.isEmpty())
        text = QStringLiteral("-");
    // The same painter goes on to draw the widget's siblings, so pen, brush and font must not leak
    // out of this box.
    painter.save();
    painter.setPen(outline);
    painter.setBrush(fill);
    painter.drawRect(box);
    painter.setPen(palette.color(QPalette::Text));
    painter.setFont(widget->font());
    painter.setBrush(QBrush(palette.color(QPalette::Text)));
    painter.drawText(QRectF(box), text, QTextOption(alignment));
    painter.restore();
}

// Returns one size for each reported widget, in order, and fills models, when given, with the same
// number of entries. WidgetViewsOf pairs the two lists by index, so every path through the loop
// has to add to both.
Buffer<QSize> WidgetsIntoModels(WidgetIterator const& widgets, Model const& parent, QSize size, bool flat,
                                Buffer<Model>* models)
{
    ScenePaintDevice device(parent);
    device.scenePaintEngine()->setIsFlat(flat);
    QFont const application_font = QApplication::font();
    double const points = QTTools::PointSize(application_font);
    double const pixels = QTTools::PixelSize(application_font);
    // Converts the requested size by the ratio of the application font's pixel size to its point
    // size, rounding after each step. With 16 pixels and 12 points, a width of 100 becomes 1600
    // and then 133. A width of -1 becomes -16 and then -1, so it stays negative and selects the
    // size hint below.
    QSize const target(WidgetPaintRound(WidgetPaintRound(size.width() * pixels) / points),
                       WidgetPaintRound(WidgetPaintRound(size.height() * pixels) / points));
    Vector<3, double> offset(0.0, 0.0, 0.0);
    Buffer<QSize> sizes;
    for (std::uint32_t i = 0; i < widgets.reportCount(); ++i)
    {
        QPointer<QWidget> const widget = widgets.getReport(i);
        if (!widget)
        {
            // A widget that is already gone keeps its place in the lists with an invalid size and
            // an empty model; it does not move the stack.
            sizes.add(QSize(-1, -1));
            if (models)
                models->add(Model());
            continue;
        }
        Model const child = parent.createChild();
        if (models)
            models->add(child);
        // p × R × S × T in row terms: turned +90° about z, mirrored in y, then moved down the stack.
        Matrix<double, 4, 4> const turn =
            Matrix<double, 4, 4>::RotationMatrix(Angle<double>(16384.0), Vector<3, double>(0.0, 0.0, 1.0));
        // The translation acts last, so the offset is neither mirrored nor turned and stays in the
        // parent's frame, where the bounds code below computes it.
        Matrix<double, 4, 4> const placement =
            Matrix<double, 4, 4>::Translation(offset).scale(Vector<3, double>(1.0, -1.0, 1.0)) * turn;
        child.setTransform(placement);
        device.setRoot(child);

        // Declared outside the block because the block's end restores the widget, and the size is
        // still needed for the result.
        QSize final_size;
        {
            WidgetPaintRestore const restore(widget);
            widget->setGeometry(QRect(QPoint(0, 0), target));
            widget->setPalette(ScenePaintEngine::ScenePalette());
            // Grows the target, keeping its proportions, until it covers the widget's minimum
            // size. A target of 100 by 50 with a minimum of 120 by 40 must cover 120 by 50 and
            // becomes 120 by 60. A negative target means no size was requested, and the widget's
            // own hint is used.
            final_size = target.width() >= 0 && target.height() >= 0
                             ? target.scaled(widget->minimumSize().expandedTo(target), Qt::KeepAspectRatioByExpanding)
                             : widget->sizeHint();
            // Pins both size limits so that the layout work below cannot settle on another size;
            // WidgetPaintRestore lifts this again.
            widget->setFixedSize(final_size);
            widget->setGeometry(QRect(QPoint(0, 0), final_size));
            widget->updateGeometry();
            widget->ensurePolished();
            QTTools::ForceSizeCalculation(widget, true);
            if (widget)
            {
                // The geometry is applied once more because the forced size calculation may have
                // changed it.
                widget->setGeometry(QRect(QPoint(0, 0), final_size));
                widget->updateGeometry();
                widget->ensurePolished();
            }
            if (widget)
            {
                // The device takes over the widget's resolution before the painter starts on it,
                // so that fonts given in points come out at the size the widget was laid out for.
                device.setDPIX(widget->logicalDpiX());
                device.setDPIY(widget->logicalDpiY());
                device.setPhysicalDPI(widget->physicalDpiX(), widget->physicalDpiY());
                device.setDevicePixelRatio(static_cast<int>(widget->devicePixelRatio()));
                // Qt counts this ratio in steps of 1/65536, so the value reports exactly 1.0.
                device.setDevicePixelRatioScaled(65536);
                QPainter painter(&device);
                device.drawWidget(widget, painter, QPoint(0, 0), 0);
                painter.end();
            }
        }

        // The visible bounds come in world terms: carried into the parent's frame, where the offsets are.
        Bounds<3, double, Vertex<3, double>> const visible = child.getBoundsOfVisible();
        Matrix<double, 4, 4> const to_parent = parent.getCompleteTransform().invert();
        bool placed = false;
        if (visible.isValid())
        {
            double lowest_y = std::numeric_limits<double>::infinity();
            double lowest_z = std::numeric_limits<double>::infinity();
            // All eight corners are moved, since a turning or mirroring transform can make any of
            // them the lowest. The bits of the index choose maximum over minimum for x, y and z:
            // corner 5 is maximum x, minimum y, maximum z.
            for (unsigned corner = 0; corner < 8; ++corner)
            {
                Vertex<3, double> const point(
                    Vector<3, double>((corner & 1) ? visible.maximum()[0] : visible.minimum()[0],
                                      (corner & 2) ? visible.maximum()[1] : visible.minimum()[1],
                                      (corner & 4) ? visible.maximum()[2] : visible.minimum()[2]));
                Vertex<3, double> const moved = to_parent * point;
                lowest_y = std::min(lowest_y, moved[1]);
                lowest_z = std::min(lowest_z, moved[2]);
            }
            if (std::isfinite(lowest_y) && std::isfinite(lowest_z))
            {
                // The lowest point already includes the current offset, so it replaces the offset
                // instead of being added to it. If the drawing reaches down to y = -250, the next
                // widget starts at -1250.
                offset = Vector<3, double>(0.0, lowest_y - 1000.0, lowest_z);
                placed = true;
            }
        }
        // Nothing visible was drawn: the next widget still keeps the gap instead of taking a NaN place.
        if (!placed)
            offset = Vector<3, double>(0.0, offset[1] - 1000.0, offset[2]);
        sizes.add(final_size);
    }
    parent.updateInheritedFlagsCache(true, true);
    return sizes;
}

// Returns the cameras' ids. The list can be shorter than the widgets, because widgets that are
// gone or have no usable size get no camera, so its indices must not be used to find a widget.
Buffer<UUID> WidgetViewsOf(DesignObjectLookup& lookup, WidgetIterator const& widgets, QSize size, bool from_list)
{
    if (widgets.reportCount() == 0)
        return {};
    Scene const scene = from_list ? Scene(TranslatedString()) : Scene(_t("Widget Scene"));
    Buffer<Model> models;
    Buffer<QSize> const sizes = WidgetsIntoModels(widgets, scene, size, true, &models);
    if (from_list)
        lookup.addScene(scene, false);
    else
    {
        // Held for the insertion alone and released before the cameras are created.
        WLock const guard = lookup.writeLock();
        lookup.addScene(scene, false);
    }
    Buffer<UUID> cameras;
    for (std::uint32_t i = 0; i < sizes.size(); ++i)
    {
        QSize window = sizes[i];
        if (!models[i].isValid())
            continue;
        // Happens when no size was requested and the widget's hint is invalid too. With from_list
        // the widget's present geometry stands in; otherwise the widget gets no camera.
        if (window.width() < 0 || window.height() < 0)
        {
            if (!from_list)
                continue;
            QWidget* const widget = widgets.getReport(i);
            if (!widget)
                continue;
            QRect const geometry = widget->geometry();
            // QRect's right edge is left + width - 1, hence the + 1: left 0 and right 79 give a
            // width of 80.
            window = QSize(geometry.right() - geometry.left() + 1, geometry.bottom() - geometry.top() + 1);
        }
        DynamicPointer<Camera> const camera = lookup.createCamera(ViewportFormat());
        // Clamped at 0 before the cast, which would turn a negative size into a huge unsigned one.
        camera->setWindowSize(Vector<2, std::uint32_t>(static_cast<std::uint32_t>(std::max(window.width(), 0)),
                                                       static_cast<std::uint32_t>(std::max(window.height(), 0))));
        camera->setReferenceSize(static_cast<double>(std::max(window.width(), window.height())));
        camera->addIsOrthographicAnimation(true, TimeSpan(), true);
        if (from_list)
        {
            double const zoom = camera->getZoomMultiplier();
            if (zoom != 1.0)
                camera->setZoomMultiplier(1.0);
        }
        // Zooms to this widget's model alone, not to the whole stack in the scene.
        camera->addZoomToExtentsAnimation(SnapLocation(4), models[i].globalBounds(), TimeSpan(), true, true,
                                          Vector<3, double>(0.0, 0.0, 0.0));
        camera->refreshMovement(Time::SystemTime(), &lookup, TimeSpan(0.2));
        cameras.add(camera->uuid());
    }
    return cameras;
}
} // namespace

// --- The device -----------------------------------------------------------------------------------------------

ScenePaintDevice::ScenePaintDevice(Model const& root) : m_engine(new ScenePaintEngine(root)) {}

// The device owns its engine; paintEngine() only lends it out, so a painter must have ended before
// the device is destroyed.
ScenePaintDevice::~ScenePaintDevice()
{
    delete m_engine;
}

QPaintEngine* ScenePaintDevice::paintEngine() const
{
    return m_engine;
}

void ScenePaintDevice::setDPI(int dpi)
{
    m_dpi_x = dpi;
    m_dpi_y = dpi;
}

void ScenePaintDevice::setDPIX(int dpi)
{
    m_dpi_x = dpi;
}

void ScenePaintDevice::setDPIY(int dpi)
{
    m_dpi_y = dpi;
}

void ScenePaintDevice::setPhysicalDPI(int x, int y)
{
    m_physical_dpi_x = x;
    m_physical_dpi_y = y;
}

void ScenePaintDevice::setDevicePixelRatio(int ratio)
{
    m_device_pixel_ratio = ratio;
}

void ScenePaintDevice::setDevicePixelRatioScaled(int ratio)
{
    m_device_pixel_ratio_scaled = ratio;
}

int ScenePaintDevice::metric(PaintDeviceMetric metric) const
{
    switch (metric)
    {
    case PdmWidth:
    case PdmHeight:
    case PdmWidthMM:
    case PdmHeightMM:
        // The device has no real extent, so the same figure answers for pixels and millimetres,
        // whatever the size of the widget being drawn.
        return 1024;
    case PdmNumColors:
        return 2147483647;
    case PdmDepth:
        return 1;
    case PdmDpiX:
        return m_dpi_x;
    case PdmDpiY:
        return m_dpi_y;
    case PdmPhysicalDpiX:
        return m_physical_dpi_x;
    case PdmPhysicalDpiY:
        return m_physical_dpi_y;
    case PdmDevicePixelRatio:
        return m_device_pixel_ratio;
    case PdmDevicePixelRatioScaled:
        return m_device_pixel_ratio_scaled;
    default:
        return 0;
    }
}

void ScenePaintDevice::setRoot(Model const& model)
{
    // Restarts the interval that drawWidget measures, so events are not serviced again right after
    // a change of root.
    m_last_service_time = Time::SystemTime();
    m_engine->setRoot(model);
}

void ScenePaintDevice::drawWidget(QWidget* widget_pointer, QPainter& painter, QPoint offset, unsigned depth)
{
    // Servicing events and rendering can both run code that deletes the widget, so it is tested
    // again after each such step.
    QPointer<QWidget> const widget = widget_pointer;
    if (!widget)
        return;
    if (depth > 0)
        m_engine->pushModel();
    if (!m_engine->isFlat())
        m_engine->setCurrentName(String(widget->objectName().toUtf8().constData()));
    Time const now = Time::SystemTime();
    // Keeps the program responsive during long drawings without servicing Qt for every widget. The
    // time is read again afterwards, so that the servicing itself does not count toward the next
    // interval.
    if (!m_last_service_time.isValid() || now.time() - m_last_service_time.time() > 33'333'333u)
    {
        QTTools::ServiceQT();
        m_last_service_time = Time::SystemTime();
    }
    bool children = false;
    if (widget)
    {
        QPalette const palette = widget->palette();
        QWidget::RenderFlags const with_children = QWidget::DrawWindowBackground | QWidget::DrawChildren;
        if (qobject_cast<Toggle*>(widget))
            widget->render(&painter, offset, QRegion(), with_children);
        // The order of the tests matters: QCheckBox derives from QAbstractButton and would
        // otherwise be caught by that branch, which draws only the children. Editors are drawn as
        // a plain box with their text and their children are not visited, so the line edit inside
        // a spin box does not appear a second time.
        if (qobject_cast<QCheckBox*>(widget))
        {
            widget->render(&painter, offset, QRegion(), with_children);
            children = true;
        }
        else if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QScrollBar*>(widget))
            children = true;
        else if (auto* text_edit = qobject_cast<QTextEdit*>(widget))
            WidgetPaintBox(widget, painter, offset, palette.color(QPalette::Text),
                           QBrush(palette.color(QPalette::Base)), text_edit->toPlainText(), text_edit->alignment());
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            WidgetPaintBox(widget, painter, offset, palette.color(QPalette::Text), QBrush(QColor(0, 0, 0, 0)),
                           combo->currentText(), Qt::AlignCenter);
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
            WidgetPaintBox(widget, painter, offset, palette.color(QPalette::Window), QBrush(QColor(0, 0, 0, 0)),
                           spin->text(), Qt::AlignCenter);
        else if (auto* line_edit = qobject_cast<QLineEdit*>(widget))
            WidgetPaintBox(widget, painter, offset, palette.color(QPalette::Text),
                           QBrush(palette.color(QPalette::Base)), line_edit->text(), Qt::AlignCenter);
        else if (qobject_cast<QCustomLabel*>(widget) || qobject_cast<QLabel*>(widget))
            widget->render(&painter, offset, QRegion(), with_children);
        else
        {
            // Leaves out DrawChildren because the loop below draws the children one by one, each
            // by the rule for its own type.
            widget->render(&painter, offset, QRegion(), QWidget::DrawWindowBackground);
            children = true;
        }
    }
    if (children && widget)
    {
        // Taken before any child is drawn: event handlers run while drawing may delete widgets.
        Buffer<QPointer<QWidget>> shown;
        for (QObject* object : widget->children())
            if (auto* child = qobject_cast<QWidget*>(object))
                shown.add(QPointer<QWidget>(child));
        // Positions add up on the way down: a parent at (10, 20) draws a child at (5, 5) from (15,
        // 25). The test is isHidden rather than isVisible, because children of a window that was
        // never shown are not visible although nobody hid them.
        for (QPointer<QWidget> const& child : shown)
            if (child && widget && !child->isHidden())
                drawWidget(child, painter, offset + child->pos(), depth);
    }
    if (depth > 0)
        m_engine->popModel();
}

// --- Widgets into models --------------------------------------------------------------------------------

Buffer<QSize> ScenePaintEngine::WidgetsToModel(WidgetIterator const& widgets, Model const& parent, QSize size,
                                               bool flat)
{
    // Passes no model list, so the caller gets the sizes alone and finds the models as children of
    // the parent.
    return WidgetsIntoModels(widgets, parent, size, flat, nullptr);
}

void ScenePaintEngine::PrepareWidgetsToModel(Buffer<QWidget*> const& widgets, QSize size)
{
    for (QWidget* const widget : widgets)
    {
        if (!widget)
            continue;
        // Undoes geometry and palette at the end of each round; nothing is painted here. The size
        // is used as given, without the font conversion of WidgetsIntoModels.
        WidgetPaintRestore const restore(widget);
        widget->setGeometry(QRect(QPoint(0, 0), size));
        widget->setPalette(ScenePalette());
        QTTools::ForceSizeCalculation(widget, false);
    }
}

Buffer<UUID> ScenePaintEngine::PrepareWidgetsViews(DesignObjectLookup& lookup, WidgetIterator const& widgets,
                                                   QSize size)
{
    return WidgetViewsOf(lookup, widgets, size, false);
}

Buffer<UUID> ScenePaintEngine::PrepareWidgetsViews(DesignObjectLookup& lookup, Buffer<QWidget*> const& widgets,
                                                   QSize size)
{
    // A plain list takes the from_list path, which falls back to a widget's present geometry when
    // its size is invalid.
    return WidgetViewsOf(lookup, WidgetIterator(widgets), size, true);
}
} // namespace KALTO
