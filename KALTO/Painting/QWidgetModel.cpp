/*
 * Shows a live widget as a textured rectangle in a scene and sends mouse hits on it back to the
 * widget. QWidgetModel prepares geometry, material and timer; a timeout then resizes the rectangle
 * and has QTWidgetImage draw the next frame, which the material finds by the shared image id.
 * WidgetMouseController goes the other way: a picked point becomes a widget position and a Qt
 * event. The rectangle and the mouse mapping rest on the same swapped axes, so they must change
 * together.
 */
#include "KALTO/Painting/QWidgetModel.h"

#include "Base/Text/StringStream.h"
#include "Base/Text/UUID.h"
#include "Base/Threads/RLock.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Geometry/ShapeConstructors.h"
#include "Outside/Design/Input/MouseEvent.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Types/UVType.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Icons/DesignPixmapResolver.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointingDevice>

namespace KALTO
{
QTWidgetImage::QTWidgetImage(QWidget* widget, String const& image_id) : m_image_id(image_id), m_widget(widget) {}

QTWidgetImage::~QTWidgetImage()
{
    delete m_pixmap;
}

void QTWidgetImage::updateImage()
{
    // The frame made on the first render is ours; later renders draw into it again.
    m_pixmap = QTTools::DrawAnimationWidget(m_widget, false, m_pixmap, QSize(-1, -1));
    // Without a frame nothing is written, so whatever is stored under the id stays as it was.
    if (m_pixmap)
        (void)DesignPixmapResolver::Convert(m_image_id, m_pixmap->toImage());
}

QWidgetModel::QWidgetModel(QWidget* widget, Model const& model, void const* context)
    : Model(model), m_context(context), m_timer(new QTimer(widget)), m_widget(widget)
{
    init();
}

// The timer goes first: its timeout uses m_image, which may not be freed while the timer can still
// fire.
QWidgetModel::~QWidgetModel()
{
    // The timer is also a child of the widget: when the widget went first, the timer went with it.
    delete m_timer.data();
    delete m_image;
}

String QWidgetModel::imageID() const
{
    String text;
    StringStream<UUID>::toString(uuid().appendUUID("image_id"), text);
    return text;
}

void QWidgetModel::init()
{
    // With the widget as context object, the connection ends with the widget and the lambda runs
    // on the widget's thread.
    QObject::connect(m_timer.data(), &QTimer::timeout, m_widget.data(), [this]() { update(); });
    m_timer->setInterval(100);
    m_timer->setSingleShot(false);
    m_image = new QTWidgetImage(m_widget.data(), imageID());

    if (!shownGeometry().isValid())
    {
        Geometry const geometry = createChildGeometry();
        geometry.setGeometryType(GeometryType::TRIANGLES);
        geometry.setupVertexTable(0, 5, 5, 0, 4, 0, 0, 0);
        geometry.setWindingMode(WindingMode::CLOCKWISE);
        // A unit square moved by half its size spans 0 to 1 in x and y, so update() can size it by
        // scaling alone.
        ShapeConstructors::Rectangle(geometry, Matrix<double, 4, 4>::Translation(Vector<3, double>(0.5, 0.5, 0.0)), 1,
                                     1, 1, 1, 0, 0);
        geometry.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, Matrix<double, 4, 4>::Identity());
        geometry.updateVertexColumns(true, true);
        geometry.updatePrimitiveColumns(true);
        geometry.updateModifiedTime(Time::SystemTime());
    }
    if (!hasMaterial())
    {
        Material const material = createChildMaterial(false);
        material.setShadingModel(1u);
        material.setUVMode(UVType::DIFFUSE, 8u);
        // A child material is only a candidate: the solid slot has to name it to show it.
        setMaterial(PrimitiveProperty::SOLID, material);
    }
    Material const solid = getMaterial(PrimitiveProperty::SOLID);
    if (solid.isValid())
        solid.setUVImage(UVType::DIFFUSE, m_image->imageID());
    // Draws the first frame now instead of one interval later; m_image must exist by then.
    update();
    m_timer->start();
}

void QWidgetModel::update()
{
    // m_image holds a plain pointer to the same widget, so this check also guards the rendering
    // below.
    if (!m_widget)
        return;
    QSize const size = m_widget->size();
    Geometry const geometry = shownGeometry();
    // Height goes to x and width to y: a widget 200 wide and 100 high gives a rectangle of 100 by
    // 200.
    geometry.updateTransform(
        Matrix<double, 4, 4>::Identity().scale(Vector<3, double>(size.height(), size.width(), 1.0)),
        static_cast<DesignObject const*>(m_context));
    m_image->updateImage();
}

void WidgetMouseController::processMouseEvent(MouseEvent const& event, DesignObjectLookup* lookup, Camera* camera)
{
    if (!camera || !lookup)
        return;
    SelectionInfo selection = camera->createSelectionInfo(event);
    processMouseEvent(event, lookup, selection);
}

bool WidgetMouseController::processMouseEvent(MouseEvent const& event, DesignObjectLookup* lookup,
                                              SelectionInfo& selection)
{
    if (!m_model || !lookup)
        return false;
    Vertex<3, double> hit;
    {
        lookup->processSelection(selection);
        // Held only while the pick and the transform are read; the block releases it before the
        // event is posted.
        RLock const guard = lookup->readLock();
        selection.parseAll(Model(*m_model));
        if (selection.nearestModel() == UUID())
            return false;
        // Undoing the model's transform leaves a point in the rectangle's units, which are widget
        // pixels.
        Matrix<double, 4, 4> const inverse = m_model->getCompleteTransform().invert();
        hit = inverse * Vertex<3, double>(selection.nearestWorldLocation());
    }
    QEvent::Type type = QEvent::None;
    switch (event.type)
    {
    case MouseEvent::MOVE:
        type = QEvent::MouseMove;
        break;
    case MouseEvent::PRESS:
        type = QEvent::MouseButtonPress;
        break;
    case MouseEvent::RELEASE:
        type = QEvent::MouseButtonRelease;
        break;
    default:
        return false;
    }
    Qt::MouseButton button = Qt::NoButton;
    switch (event.button)
    {
    case MouseEvent::RIGHT:
        button = Qt::RightButton;
        break;
    case MouseEvent::MIDDLE:
        button = Qt::MiddleButton;
        break;
    case MouseEvent::LEFT:
        button = Qt::LeftButton;
        break;
    default:
        return false;
    }
    QPointer<QWidget> const widget = m_model->widget();
    if (!widget)
        return false;
    double const hx = hit[0];
    double const hy = hit[1];
    // The widget is read on its own thread only; the job is dropped when the widget is gone by then.
    QTTools::postToThread(
        [widget, type, button, hx, hy]()
        {
            if (!widget)
                return;
            QSize const size = widget->size();
            // Both axes are swapped and run backwards: on a widget of 200 by 100, the hit (25, 50)
            // lands at (200 - 50, 100 - 25) = (150, 75). The casts drop fractions.
            QPointF const local(static_cast<int>(size.width() - hy), static_cast<int>(size.height() - hx));
            QMouseEvent mouse(type, local, QPointF(widget->mapToGlobal(local)), button, Qt::MouseButtons(button),
                              Qt::NoModifier, QPointingDevice::primaryPointingDevice());
            // sendEvent delivers before it returns, which an event living on the stack needs.
            QCoreApplication::sendEvent(widget.data(), &mouse);
        },
        widget.data());
    // True means that the event was handed over, not that the widget accepted it.
    return true;
}
} // namespace KALTO
