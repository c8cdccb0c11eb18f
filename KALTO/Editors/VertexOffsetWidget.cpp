/*
 * Keeps a form of coordinate fields and the edit controller in step, in both directions. Finishing
 * an edit in a field sends one absolute location to the controller, while updatePoints() copies
 * the controller's placed points back into the fields. The constructor runs init(), but the
 * controller arrives later through setController(), so the callbacks and updatePoints() test the
 * pointer before they use it.
 */
#include "KALTO/Editors/VertexOffsetWidget.h"

#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "ui_VertexOffsetWidgetUI.h"

#include <limits>

namespace KALTO
{
namespace
{
TranslatedString VertexOffsetText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}
} // namespace

VertexOffsetWidget::VertexOffsetWidget() : QWidget(nullptr)
{
    init();
}

VertexOffsetWidget::~VertexOffsetWidget() = default;

void VertexOffsetWidget::init()
{
    // The command panel calls init() again after constructing the panel: the form is built once.
    if (m_ui)
        return;
    m_ui = std::make_unique<Ui_VertexOffsetWidgetUI>();
    m_ui->setupUi(this);
    m_ui->lat_lon_location->setupAsLatLon();
    m_ui->delta_location->setUnitToApplicationDistanceUnit();
    m_ui->new_vertex_location->setUnitToApplicationSpatialUnit();
    m_ui->old_vertex_location->setUnitToApplicationSpatialUnit();
    m_ui->old_vertex_location->setEditable(false);

    // The lambda captures the widget, not the controller, so it picks up whichever controller is
    // set when the edit ends, even though the connections are made before there is one.
    auto place = [this](Vector<3, double> const& point)
    {
        if (m_controller != nullptr)
            m_controller->setLocation(point, true, nullptr);
    };
    connect(m_ui->new_vertex_location, &PointWidget::editingFinished, this,
            [this, place] { place(m_ui->new_vertex_location->getPoint()); });
    connect(m_ui->lat_lon_location, &PointWidget::editingFinished, this,
            [this, place] { place(m_ui->lat_lon_location->getPoint()); });
    // The typed offset is turned into an absolute location first: an old vertex at (10, 20, 5)
    // with an offset of (1, 0, -2) places the point at (11, 20, 3).
    connect(m_ui->delta_location, &PointWidget::editingFinished, this,
            [this, place] { place(m_ui->old_vertex_location->getPoint() + m_ui->delta_location->getPoint()); });

    m_ui->finish_button->setup(VertexOffsetText("Finish"), String(),
                               [this](Button*)
                               {
                                   if (m_controller != nullptr)
                                       m_controller->finish();
                               });

    auto follow_projection = [this] { m_ui->lat_lon_location->setVisible(m_ui->lat_lon_location->isLatLonValid()); };
    m_projection_listener = new QTResourceListener(follow_projection, this);
    CoordinateOptions::current_projection.value.addListener(m_projection_listener, true);
    // Without a projection that gives latitude and longitude the field is hidden from the start too.
    follow_projection();
}

void VertexOffsetWidget::updatePoints()
{
    if (m_controller == nullptr || m_controller->edit_mode.get() != ModelEditController::VERTEX_OFFSET)
        return;
    m_controller->setAutoFinish(false);
    // NaN marks a coordinate that is not known yet. With no point placed, both locations stay NaN,
    // and so does the offset computed from them.
    double const nan = std::numeric_limits<double>::quiet_NaN();
    Vector<3, double> old_point(nan, nan, nan);
    Vector<3, double> new_point(nan, nan, nan);
    Buffer<SnapPoint> const placed = m_controller->placedPoints();
    if (!placed.isEmpty())
    {
        old_point = placed[0].location;
        // With only the first point placed, the new location follows the controller's current
        // location; once a second point is placed, that one is shown instead.
        new_point = placed.size() >= 2 ? placed[1].location : m_controller->currentLocation().location;
    }
    m_ui->old_vertex_location->setPoint(old_point);
    m_ui->new_vertex_location->setPoint(new_point);
    m_ui->lat_lon_location->setPoint(new_point);
    m_ui->delta_location->setPoint(new_point - old_point);
    m_ui->finish_button->setEnabled(m_controller->hasFinishedMouseActions());
}
} // namespace KALTO
