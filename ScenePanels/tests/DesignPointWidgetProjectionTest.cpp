// The point editor in latitude/longitude mode with a projection the manager knows.
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "ScenePanels/Editors/DesignPointWidget.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace KALTO;

TEST(DesignPointWidget, LatLonRoundTripThroughATestProjection)
{
    // A linear projection: one metre is a thousandth of a degree, heights unchanged.
    CoordinateProjection projection;
    projection.id = UUID::CreateUUID("point widget test projection");
    projection.name = "Test";
    projection.to_wgs84 = [](Vector<3, double>& point)
    {
        point[0] /= 1000.0;
        point[1] /= 1000.0;
        return true;
    };
    projection.from_wgs84 = [](Vector<3, double>& point)
    {
        point[0] *= 1000.0;
        point[1] *= 1000.0;
        return true;
    };
    CoordinateProjectionManager::DefaultInstance().addProjection(projection);
    CoordinateOptions::current_projection.value.set(projection.id);

    DesignPointWidget widget;
    widget.setupAsLatLon();
    EXPECT_TRUE(widget.isLatLonValid());
    DesignPointWidget::CoordinatePreTransform transform;
    Vector<3, double> point(45000.0, 9000.0, 12.5);
    transform.toDisplay(point);
    EXPECT_NEAR(point[0], 45.0 * 65536.0 / 360.0, 1e-9);
    EXPECT_NEAR(point[1], 9.0 * 65536.0 / 360.0, 1e-9);
    EXPECT_EQ(point[2], 12.5);
    transform.fromDisplay(point);
    EXPECT_NEAR(point[0], 45000.0, 1e-6);
    EXPECT_NEAR(point[1], 9000.0, 1e-6);

    widget.setPoint(Vector<3, double>(45000.0, 9000.0, 0.0));
    Vector<3, double> const back = widget.getPoint();
    EXPECT_NEAR(back[0], 45000.0, 1e-3);
    EXPECT_NEAR(back[1], 9000.0, 1e-3);
    ASSERT_NE(widget.field(0), nullptr);
    ASSERT_NE(widget.field(1), nullptr);
    widget.show();
    // Two lines: latitude and longitude one above the other.
    EXPECT_NE(widget.field(0)->geometry().top(), widget.field(1)->geometry().top());
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    widget.grab().save(QString(KALTO_SCREENSHOT_DIR) + "design_point_latlon.png");
    CoordinateOptions::current_projection.setToDefault();
}
