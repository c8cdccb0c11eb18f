#pragma once

#include "Base/Text/UUID.h"
#include "Outside/Widgets/Inputs/PointWidget.h"

namespace KALTO
{
/// The point editor of the station and orientation editors: a PointWidget that can edit a projected
/// scene point as latitude and longitude in the project's current projection, and that shows a
/// survey-settings area for taking the point from a GNSS receiver while GNSS readings are allowed.
/// User-interface thread only.
class DesignPointWidget : public PointWidget
{
    Q_OBJECT

  public:
    /// Shows projected points as WGS84 latitude and longitude in the angle units the point widget
    /// expects (65536 to the full turn); NaN everywhere while no known projection is current.
    class CoordinatePreTransform : public PointWidget::PreTransform
    {
      public:
        void toDisplay(Vector<3, double>& point) const override;
        void fromDisplay(Vector<3, double>& point) const override;
        /// A current projection is chosen and the process's projection manager knows it.
        [[nodiscard]] bool isValid() const override;
    };

    explicit DesignPointWidget(QWidget* parent = nullptr);

    /// Two lines, two dimensions, 8 decimals, step 0.0001, the current latitude/longitude unit (followed
    /// when it changes) and a CoordinatePreTransform. Calling it again replaces the listener and the
    /// pre-transform it installed before.
    void setupAsLatLon();
    /// In lat/lon mode with a valid pre-transform.
    [[nodiscard]] bool isLatLonValid() const;
    /// Follows the option that allows GNSS readings: the survey-settings area (asked once from the
    /// process's callback) is shown while it is on and hidden while it is off.
    void requestGNSSSupport(UUID const& id);

    [[nodiscard]] static PointWidget::GNSSCallback* GNSSWidgetCallback();
    /// Not owned; null: no GNSS support.
    static void SetGNSSWidgetCallback(PointWidget::GNSSCallback* callback);

  private:
    void updateGNSS(UUID const& id);

    bool m_lat_lon = false;
    static PointWidget::GNSSCallback* s_gps_widget_callback;
};
} // namespace KALTO
