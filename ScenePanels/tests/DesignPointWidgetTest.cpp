// The point editor in latitude/longitude mode and its GNSS area.
#include "ScenePanels/Editors/DesignPointWidget.h"

#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"

#include <QLabel>
#include <QPointer>
#include <cmath>
#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
// Hands out a new label per request and counts the requests, so a test can tell a survey widget
// that is kept from one that is made again. The label has no parent and the callback keeps no
// pointer to it, so ownership goes to the caller.
class CountingCallback : public PointWidget::GNSSCallback
{
  public:
    int asked = 0;
    QWidget* surveySettingsWidget(UUID const&, PointWidget*) override
    {
        ++asked;
        return new QLabel("survey");
    }
};

// NaN is unequal even to itself, so comparing points could not show this. One ordinary coordinate
// among the three is enough to give false.
bool AllNaN(Vector<3, double> const& point)
{
    return std::isnan(point[0]) && std::isnan(point[1]) && std::isnan(point[2]);
}
} // namespace

TEST(DesignPointWidget, WithoutAProjectionLatLonIsInvalidAndGivesNaN)
{
    // The projection is a static option that outlives the widget, so the test sets it itself and
    // puts the default back at the end.
    CoordinateOptions::current_projection.value.set(UUID());
    DesignPointWidget widget;
    EXPECT_FALSE(widget.isLatLonValid());
    widget.setupAsLatLon();
    EXPECT_FALSE(widget.isLatLonValid());
    DesignPointWidget::CoordinatePreTransform transform;
    Vector<3, double> point(1.0, 2.0, 3.0);
    transform.toDisplay(point);
    EXPECT_TRUE(AllNaN(point));
    // The first conversion has overwritten the point with NaN. Without new numbers the check after
    // fromDisplay would pass even if that call did nothing.
    point = Vector<3, double>(1.0, 2.0, 3.0);
    transform.fromDisplay(point);
    EXPECT_TRUE(AllNaN(point));
    // A chosen projection the manager does not know is no better.
    CoordinateOptions::current_projection.value.set(UUID::CreateUUID("unknown projection"));
    // The widget is not set up again after the option changed, so the answer has to come from the
    // present projection.
    EXPECT_FALSE(widget.isLatLonValid());
    CoordinateOptions::current_projection.setToDefault();
}

TEST(DesignPointWidget, SecondSetupReplacesListenerAndTransform)
{
    DesignPointWidget widget;
    widget.setupAsLatLon();
    // A QPointer turns null when its object is destroyed. That proves the second setup deleted the
    // first listener, which a plain pointer could not show.
    QPointer<QTResourceListener> first = widget.unitListener();
    PointWidget::PreTransform* first_transform = widget.preTransform();
    ASSERT_NE(first_transform, nullptr);
    widget.setupAsLatLon();
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(widget.unitListener(), nullptr);
    // The search goes through the whole child tree, so a count of 1 rules out a listener left
    // behind by the first setup.
    EXPECT_EQ(widget.findChildren<QTResourceListener*>().size(), 1);
    ASSERT_NE(widget.field(0), nullptr);
}

TEST(DesignPointWidget, GNSSAreaFollowsTheOption)
{
    CountingCallback callback;
    CoordinateOptions::allow_gnss_readings.value.set(false);
    {
        // No callback: nothing to show.
        DesignPointWidget widget;
        widget.requestGNSSSupport(UUID::CreateUUID("station"));
        CoordinateOptions::allow_gnss_readings.value.set(true);
        EXPECT_EQ(widget.surveySettings(), nullptr);
        CoordinateOptions::allow_gnss_readings.value.set(false);
    }
    // The widget class holds a plain pointer to this local object, so it has to be cleared before
    // the test returns.
    DesignPointWidget::SetGNSSWidgetCallback(&callback);
    EXPECT_EQ(DesignPointWidget::GNSSWidgetCallback(), &callback);
    DesignPointWidget widget;
    widget.requestGNSSSupport(UUID::CreateUUID("station"));
    // A request made while the option is off does not reach the callback; the survey widget is
    // made once the option is switched on.
    EXPECT_EQ(callback.asked, 0);
    CoordinateOptions::allow_gnss_readings.value.set(true);
    ASSERT_NE(widget.surveySettings(), nullptr);
    // The editor itself is never shown, so isVisible() would be false here regardless. isHidden()
    // reads the survey widget's own flag.
    EXPECT_FALSE(widget.surveySettings()->isHidden());
    // Switching off hides the survey widget but keeps it. Switching on again shows it without a
    // second request, so the count ends at 1.
    CoordinateOptions::allow_gnss_readings.value.set(false);
    ASSERT_NE(widget.surveySettings(), nullptr);
    EXPECT_TRUE(widget.surveySettings()->isHidden());
    CoordinateOptions::allow_gnss_readings.value.set(true);
    EXPECT_FALSE(widget.surveySettings()->isHidden());
    EXPECT_EQ(callback.asked, 1);
    DesignPointWidget::SetGNSSWidgetCallback(nullptr);
    CoordinateOptions::allow_gnss_readings.setToDefault();
}
