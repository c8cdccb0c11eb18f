/*
 * Adapts the general point editor to latitude and longitude and to GNSS input. In lat/lon mode a
 * pre-transform sits between the stored scene point and the displayed numbers: it goes through
 * WGS84 degrees to the widget's angle units, and back by the same steps in reverse. The projection
 * is read from the global option at each conversion, so a changed projection counts from the next
 * one. GNSS support follows another global option and uses one callback shared by all these
 * widgets.
 */
#include "ScenePanels/Editors/DesignPointWidget.h"

#include "Base/Units/UnitManager.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"

#include <limits>

namespace KALTO
{
namespace
{
// Degrees to the point widget's angle units (65536 to the full turn) and back.
constexpr double DegreesToUnits = 65536.0 / 360.0;
constexpr double UnitsToDegrees = 360.0 / 65536.0;

// Marks the point as having no value. NaN carries through later arithmetic, so a failed conversion
// cannot pass for a real coordinate.
void MakeNaN(Vector<3, double>& point)
{
    for (unsigned int axis = 0; axis < 3; ++axis)
        point[axis] = std::numeric_limits<double>::quiet_NaN();
}
} // namespace

PointWidget::GNSSCallback* DesignPointWidget::s_gps_widget_callback = nullptr;

void DesignPointWidget::CoordinatePreTransform::toDisplay(Vector<3, double>& point) const
{
    if (!isValid())
        return MakeNaN(point);
    CoordinateProjectionManager::DefaultInstance().convertToWGS84(CoordinateOptions::current_projection.value.get(),
                                                                  point);
    // Only the two angles are scaled; the third component stays as the projection returned it. For
    // example, 45 degrees becomes 45 * 65536 / 360 = 8192 units.
    point[0] *= DegreesToUnits;
    point[1] *= DegreesToUnits;
}

void DesignPointWidget::CoordinatePreTransform::fromDisplay(Vector<3, double>& point) const
{
    if (!isValid())
        return MakeNaN(point);
    // The units must become degrees before the projection sees them: 8192 units give 45 degrees
    // again.
    point[0] *= UnitsToDegrees;
    point[1] *= UnitsToDegrees;
    CoordinateProjectionManager::DefaultInstance().convertFromWGS84(CoordinateOptions::current_projection.value.get(),
                                                                    point);
}

bool DesignPointWidget::CoordinatePreTransform::isValid() const
{
    UUID const projection = CoordinateOptions::current_projection.value.get();
    return projection != UUID() && CoordinateProjectionManager::DefaultInstance().hasProjection(projection);
}

DesignPointWidget::DesignPointWidget(QWidget* parent) : PointWidget(parent) {}

void DesignPointWidget::setupAsLatLon()
{
    setNumberOfLines(2);
    setNumberOfDimensions(2);
    setDecimals(8);
    setStep(0.0001);
    // Held by reference because the listener reads it again on each change.
    auto& unit = UnitManager::DefaultManager().unitResource(UnitCategory::LATLON);
    auto* listener = new QTResourceListener([this, &unit] { setRawUnit(unit.get()); }, this);
    // Sets the raw unit at once and on every change.
    unit.addListener(listener);
    // The point widget deletes the listener and pre-transform that these replace.
    setUnitListener(listener);
    setPreTransform(new CoordinatePreTransform());
    m_lat_lon = true;
}

bool DesignPointWidget::isLatLonValid() const
{
    // All three are needed: the mode was set up, a pre-transform is installed, and that one can
    // convert now.
    return m_lat_lon && preTransform() != nullptr && preTransform()->isValid();
}

void DesignPointWidget::requestGNSSSupport(UUID const& id)
{
    auto* listener = new QTResourceListener([this, id] { updateGNSS(id); }, this);
    CoordinateOptions::allow_gnss_readings.value.addListener(listener, true);
    // Brings the area into the right state now, without waiting for the option to change.
    updateGNSS(id);
}

void DesignPointWidget::updateGNSS(UUID const& id)
{
    bool const allow = CoordinateOptions::allow_gnss_readings.value.get();
    // The settings widget is requested only while readings are allowed and none exists yet. If the
    // option is off at first, the request is made when it is switched on; switching it off later
    // only hides the widget.
    if (s_gps_widget_callback != nullptr && allow && surveySettings() == nullptr)
        setSurveySettings(s_gps_widget_callback->surveySettingsWidget(id, this));
    if (QWidget* settings = surveySettings())
        settings->setVisible(allow);
}

PointWidget::GNSSCallback* DesignPointWidget::GNSSWidgetCallback()
{
    return s_gps_widget_callback;
}

void DesignPointWidget::SetGNSSWidgetCallback(PointWidget::GNSSCallback* callback)
{
    s_gps_widget_callback = callback;
}
} // namespace KALTO
