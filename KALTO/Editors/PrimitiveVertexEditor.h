#pragma once

#include "Base/Math/Vector.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Model.h"

#include <QWidget>
#include <cstdint>

class QVBoxLayout;

namespace KALTO
{
class DesignObjectLookup;
class PointWidget;

/// The "Vertex Editor" pop-up of one vertex of a model's geometry: the vertex's world position in an
/// editable point field and, for linework, one "Attached Line A, B, …" button per segment using the vertex,
/// each opening the segment editor with this vertex as the reference end. A point marker shows the vertex
/// in the 3D views while the window is shown.
///
/// An edited point is written as the inverse transform of the entered world point under the scene's write
/// lock; under a singular transform, or for a vertex the geometry does not have, nothing is written.
/// User-interface thread only.
class PrimitiveVertexEditor : public QWidget
{
  public:
    PrimitiveVertexEditor();

    /// Binds the vertex and reloads (the openers' step).
    void setVertex(DesignObjectLookup* lookup, Model const& model, Geometry const& geometry, std::uint32_t vertex);
    /// Each vertex of each geometry of each model has a marker of its own.
    [[nodiscard]] UUID markerID() const;

    /// Shows a point marker at the world point in the lookup's views (any NaN coordinate hides it) and
    /// answers the marker model; the marker is made on first use and then only hidden, never deleted. An
    /// empty model when the point hides a marker that does not exist.
    static Model UpdatePointMarker(Vector<3, double> const& point, DesignObjectLookup* lookup, UUID const& id);

  protected:
    friend class PrimitiveLineSegmentEditor;
    friend class QTVertexManagerView;

    /// Reloads the point and rebuilds the "Attached Line" buttons.
    void updateFromVertex();
    bool event(QEvent* event) override;

  private:
    void writePoint();
    void openSegment(std::uint32_t a, std::uint32_t b, QWidget* button);

    PointWidget* m_point = nullptr;
    Model m_model;
    QVBoxLayout* m_lines = nullptr;
    Geometry m_geometry;
    DesignObjectLookup* m_lookup = nullptr;
    std::uint32_t m_vertex = 0xFFFFFFFFu;
};
} // namespace KALTO
