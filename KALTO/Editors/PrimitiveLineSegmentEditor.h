#pragma once

#include "Base/Math/Vector.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Model.h"

#include <QMetaType>
#include <QWidget>
#include <cstdint>
#include <memory>

class Ui_PrimitiveLineSegmentEditorUI;

namespace KALTO
{
class DesignObjectLookup;

/// The "Segment Editor" pop-up of one line segment of a linework geometry: both end points as editable
/// world coordinates, and the length, run, rise, grade, inclination and heading from the reference end
/// ("Use As Reference", exactly one end at a time) to the free end. Editing a measure moves the free end so
/// that the segment takes the value; editing an end point moves that end. Each end's "Advanced" opens the
/// vertex editor of that end.
///
/// Changes are written straight into the geometry under the scene's write lock. A move that would give a
/// vertex NaN or infinite coordinates (a singular transform, a length or run edit of a segment without
/// direction, a NaN angle) writes nothing and shows the geometry again. The editor does not follow changes
/// made elsewhere. User-interface thread only.
class PrimitiveLineSegmentEditor : public QWidget
{
    Q_OBJECT

  public:
    PrimitiveLineSegmentEditor();
    ~PrimitiveLineSegmentEditor() override;

    /// Binds the segment (point A first) and shows its values (the openers' step).
    void setSegment(DesignObjectLookup* lookup, Model const& model, Geometry const& geometry, std::uint32_t a,
                    std::uint32_t b);
    /// Makes point A (true) or point B (false) the reference end.
    void setReference(bool point_a);

  signals:
    /// After every edit of a measure or of an end point.
    void onSegmentUpdatedSignal();

  protected:
    void init();

  private:
    using Point = Vector<3, double>;
    enum class Measure : std::uint8_t
    {
        Length,
        Run,
        Rise,
        Heading,
        Inclination
    };

    void updateValues();
    void clearValues();
    [[nodiscard]] bool referenceIsA() const;
    void editMeasure(Measure measure);
    void editPoint(bool point_a);
    /// Writes the world point as the vertex, refreshes, and tells about the change.
    void moveVertex(std::uint32_t vertex, Point const& world);
    void openVertexEditor(std::uint32_t vertex, QWidget* button);

    DesignObjectLookup* m_lookup = nullptr;
    Model m_model;
    Geometry m_geometry;
    std::uint32_t m_segment[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    std::unique_ptr<Ui_PrimitiveLineSegmentEditorUI> m_ui;
};
} // namespace KALTO

Q_DECLARE_METATYPE(KALTO::PrimitiveLineSegmentEditor*)
