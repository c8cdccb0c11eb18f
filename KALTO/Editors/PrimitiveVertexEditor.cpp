/*
 * Shows one vertex as an editable world point and keeps a marker for it in the scene while the
 * window is shown. setVertex comes first: it binds the lookup, model, geometry and index the other
 * methods read, then fills the point field and the segment buttons. An edit runs through
 * writePoint into the geometry; a button runs through openSegment into a segment editor, which can
 * in turn open a vertex editor. Show and hide events drive UpdatePointMarker, which finds the
 * marker again by the id from markerID.
 */
#include "KALTO/Editors/PrimitiveVertexEditor.h"

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "KALTO/Editors/PrimitiveLineSegmentEditor.h"
#include "KALTO/Editors/SegmentGeometry.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Models/PointMeasureModel.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Design/Types/MaterialMode.h"
#include "Outside/Design/Types/UVType.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QEvent>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
TranslatedString VertexEditorText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

// One NaN coordinate is enough to make the whole point count as hidden.
bool VertexEditorHasNaN(Vector<3, double> const& point)
{
    return std::isnan(point[0]) || std::isnan(point[1]) || std::isnan(point[2]);
}

/// The UV mode the channel combo lists as "highlight".
constexpr unsigned VertexMarkerHighlightMode = 10;
/// Point type 5 alone.
constexpr std::uint8_t VertexMarkerPointTypes = 0x20;
} // namespace

PrimitiveVertexEditor::PrimitiveVertexEditor() : QWidget(nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8(VertexEditorText("Vertex Editor").translation().c_str()));
    auto* layout = new QVBoxLayout(this);
    m_point = new PointWidget(this);
    m_point->setObjectName("point");
    m_point->setUnitToApplicationSpatialUnit();
    layout->addWidget(m_point);
    m_lines = new QVBoxLayout();
    layout->addLayout(m_lines);
    connect(m_point, &PointWidget::editingFinished, this, [this] { writePoint(); });
}

void PrimitiveVertexEditor::setVertex(DesignObjectLookup* lookup, Model const& model, Geometry const& geometry,
                                      std::uint32_t vertex)
{
    m_lookup = lookup;
    m_model = model;
    m_geometry = geometry;
    m_vertex = vertex;
    updateFromVertex();
}

// Built from the bound geometry, model and index alone, so the hide event arrives at the same id
// as the show event before it and finds that marker.
UUID PrimitiveVertexEditor::markerID() const
{
    return UUID::CreateUUID("PrimitiveVertexEditor")
        .appendUUID(m_geometry.uuid())
        .appendUUID(m_model.uuid())
        .appendUUID(static_cast<unsigned int>(m_vertex));
}

void PrimitiveVertexEditor::updateFromVertex()
{
    m_point->setPoint(SegmentGeometry::WorldPoint(m_model, m_geometry, m_vertex));
    // Clearing first lets the method run again for another vertex without leaving the old vertex's
    // buttons behind.
    QTTools::ClearLayout(m_lines, true);
    Buffer<SegmentGeometry::Segment> const attached = SegmentGeometry::AttachedSegments(m_geometry, m_vertex);
    for (std::uint32_t i = 0; i < attached.size(); ++i)
    {
        // The index is filled in after the label is made, so one translation with the placeholder
        // serves all the buttons.
        TranslatedString title = VertexEditorText("Attached Line [line_index]");
        title.replace("[line_index]", String::ConvertToCharString(i));
        std::uint32_t const a = attached[i][0];
        std::uint32_t const b = attached[i][1];
        // The indices are captured by value because the list of segments is gone when the button
        // is clicked.
        auto* button = new Button(title, String(), [this, a, b](Button* clicked) { openSegment(a, b, clicked); });
        m_lines->addWidget(button);
    }
}

// For segment (4, 7) opened from vertex 7, the comparison with a is false, so B becomes the
// reference and vertex 4 is the one that measure edits move.
void PrimitiveVertexEditor::openSegment(std::uint32_t a, std::uint32_t b, QWidget* button)
{
    auto* editor = new PrimitiveLineSegmentEditor();
    editor->setSegment(m_lookup, m_model, m_geometry, a, b);
    // This vertex is the reference end: the other end moves when a measure is edited.
    editor->setReference(a == m_vertex);
    PopupInfo origin(button);
    origin.setFlag(PopupInfo::e_third);
    QTTools::ShowDialog(editor, origin, PopupInfo());
}

void PrimitiveVertexEditor::writePoint()
{
    if (m_lookup == nullptr)
        return;
    // The field is read before the lock is taken, so the scene is locked only for the write.
    Vector<3, double> const point = m_point->getPoint();
    WLock const guard = m_lookup->writeLock();
    SegmentGeometry::MoveVertex(m_model, m_geometry, m_vertex, point);
}

bool PrimitiveVertexEditor::event(QEvent* event)
{
    // Closing a window hides it before it is deleted, so the marker is switched off on that path
    // too. The event still goes on to QWidget in every case.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && m_lookup != nullptr && m_geometry.isValid())
    {
        double const nan = std::numeric_limits<double>::quiet_NaN();
        Vector<3, double> const point = event->type() == QEvent::Show
                                            ? SegmentGeometry::WorldPoint(m_model, m_geometry, m_vertex)
                                            : Vector<3, double>(nan, nan, nan);
        UpdatePointMarker(point, m_lookup, markerID());
    }
    return QWidget::event(event);
}

Model PrimitiveVertexEditor::UpdatePointMarker(Vector<3, double> const& point, DesignObjectLookup* lookup,
                                               UUID const& id)
{
    if (lookup == nullptr)
        return Model();
    bool const shown = !VertexEditorHasNaN(point);
    // Held from the search to the insertion, so two callers with the same id cannot both miss the
    // marker and add it twice.
    WLock const guard = lookup->writeLock();
    Model const existing = lookup->model(id, false);
    if (existing.isValid())
    {
        PointMeasureModel const marker(existing);
        // The position is written only for a shown marker: hiding leaves the last coordinates in
        // place and keeps NaN out of the model.
        if (shown)
            marker.setPoint(point);
        marker.setDesignVisible(shown);
        marker.updateModifiedTime(Time::SystemTime());
        return marker;
    }
    if (!shown)
        return Model();
    PointMeasureModel const marker(lookup->createModel());
    Material const material = marker.createChildMaterial(false);
    // The defaults come first, so that they cannot undo the highlight mode set next.
    material.setupAsDefault();
    material.setUVMode(UVType::DIFFUSE, VertexMarkerHighlightMode);
    marker.setMaterialMode(PrimitiveProperty::SOLID, MaterialMode::CUSTOM);
    marker.setMaterialMode(PrimitiveProperty::LINES, MaterialMode::CUSTOM);
    // The id has to be on the model for later calls to find it; otherwise each show would add
    // another marker and a hide would find none.
    marker.setProperty(DesignProperty::ID, id);
    marker.setPointTypes(BitFlag(VertexMarkerPointTypes));
    marker.setPoint(point);
    lookup->addModel(marker);
    marker.updateModifiedTime(Time::SystemTime());
    return marker;
}
} // namespace KALTO
