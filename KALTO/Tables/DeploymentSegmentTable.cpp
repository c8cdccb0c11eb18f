/*
 * Shows the readings of a deployment as table rows: angles, length, deviation from the plan, time,
 * position and an edit button. A new deployment, its update signal, a unit change or a switch of
 * report mode leads to updateTableView, which rebuilds the cells from the model under a read lock.
 * Readings are placed by the deployment's complete transform and the plan by its own before
 * distances are taken between them. A tree of boxes over the plan's segments finds those
 * distances. headingInfo yields the text of a single cell by the same formulas.
 */
#include "KALTO/Tables/DeploymentSegmentTable.h"

#include "Base/Text/Translator.h"
#include "Base/Units/Unit.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Tables/DeploymentSegmentWidget.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidgetItem>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace KALTO
{
namespace
{
// Factor from radians to angle units in which half a turn is 32768: a right angle, pi / 2, becomes
// 16384. The orientation unit is given its angles in this scale.
constexpr double TableAngleUnits = 32768.0 / std::numbers::pi;

QString SegmentTableQString(String const& text)
{
    // The length is passed in bytes, as fromUtf8 expects, and not in characters.
    return QString::fromUtf8(text.c_str(), int(text.size()));
}

/// The polyline's vertices placed by the matrix as points.
Buffer<Vector<3, double>> PlacedPolyline(Buffer<Vector<3, double>> const& polyline, Matrix<double, 4, 4> const& m)
{
    Buffer<Vector<3, double>> placed;
    placed.setCapacity(polyline.size());
    for (Vector<3, double> const& vertex : polyline)
        placed.add(m * Vertex<3, double>(vertex));
    return placed;
}

// Wrapped as a Vertex, so that the matrix places it as a point, the same way as the plan's
// vertices; the two can then be compared.
Vector<3, double> PlacedPosition(DeploymentRecord const& record, Matrix<double, 4, 4> const& m)
{
    return m * Vertex<3, double>(record.position);
}

// Wrapped as a Ray, since this is a direction and not a point. The result is not normalised here;
// the angles are taken with atan2, which depends on the ratio of its arguments and not on their
// scale.
Vector<3, double> PlacedDirection(DeploymentRecord const& record, Matrix<double, 4, 4> const& m)
{
    return m * Ray<3, double>(record.direction);
}

// Gives an empty text when there is no distance unit.
String SegmentTableDistanceText(double value)
{
    ConstPointer<Unit> const unit = UnitManager::DefaultManager().unit(UnitCategory::DISTANCE);
    return unit.get() == nullptr ? String() : unit->convertToString(value, false, 2, 2, 0, true, 0);
}

/// The percent cell: "-" where the ratio is not a finite number (a reading of length 0).
String SegmentTablePercentText(double distance, double length)
{
    // A deviation of 0.5 over a length of 10 gives the ratio 0.05, which the percent unit formats.
    // With length 0 the division gives infinity, or NaN when the distance is 0 too, and both end
    // as "-".
    double const ratio = distance / length;
    if (!std::isfinite(ratio))
        return "-";
    return UnitDefinitions::Percent()->convertToString(ratio, false, 2, 2, 0, true, 0);
}

/// The squared distance from the point to the segment from q to q + e, as the plain polyline walk computes it.
double SegmentTableSquaredDistance(Vector<3, double> const& point, Vector<3, double> const& q,
                                   Vector<3, double> const& next)
{
    // t is the projection on e, left undivided so that it can be compared with e2. For q =
    // (0,0,0), next = (4,0,0) and point = (1,3,0), t is 4 and e2 is 16, so the nearest point is
    // (1,0,0) and the result 9. A segment of length zero has t = e2 = 0 and takes the first
    // branch, so the division by e2 is not reached.
    Vector<3, double> const e = next - q;
    double const t = (point - q).dot(e);
    double const e2 = e.squaredLength();
    Vector<3, double> nearest = q;
    if (t >= e2)
        nearest = next;
    else if (t > 0.0)
        nearest = q + e * (t / e2);
    return (point - nearest).squaredLength();
}

/// Boxes over runs of consecutive plan segments (a path is coherent, so halving the index range groups
/// nearby segments), so that each reading visits only the segments near it. The answer is the plain walk's:
/// the same per-segment distance, and a box is skipped only when it is clearly farther than the best found.
class SegmentPlanIndex
{
  public:
    // Segment i joins vertices i and i + 1, so n vertices make n - 1 segments and the root covers
    // the range 0 to n - 1, end excluded.
    explicit SegmentPlanIndex(Buffer<Vector<3, double>> const& polyline) : m_polyline(polyline)
    {
        if (polyline.size() >= 2)
            build(0, polyline.size() - 1);
    }

    [[nodiscard]] double squaredDistance(Vector<3, double> const& point) const
    {
        // With fewer than two vertices no node was built and visit would read past the empty node
        // list. The plain function covers these cases: NaN for no vertex, the distance to the
        // point for one.
        if (m_polyline.size() < 2)
            return DeploymentSegmentTable::SquaredDistanceToPolyline(point, m_polyline);
        // Starting from infinity lets the search enter the root and descend to a first leaf, which
        // supplies the first real bound.
        double best = std::numeric_limits<double>::infinity();
        visit(0, point, best);
        return best;
    }

  private:
    struct Node
    {
        Vector<3, double> low;
        Vector<3, double> high;
        std::uint32_t first = 0; // first segment
        std::uint32_t last = 0;  // one past the last segment
        std::uint32_t left = 0;  // children (0: a leaf)
        std::uint32_t right = 0;
    };
    static constexpr std::uint32_t LeafSegments = 8;

    // Adds the node for segments first to last - 1, then its children, and returns its index. The
    // range must hold at least one segment. With 20 segments the root splits at 10 and its halves
    // at 5 and 15, which gives four leaves of 5 segments and 7 nodes in all.
    std::uint32_t build(std::uint32_t first, std::uint32_t last)
    {
        std::uint32_t const index = std::uint32_t(m_nodes.size());
        // The slot is reserved before the recursion so that the parent gets the lower index and
        // the root is node 0. The data is gathered in a local node and stored at the end, because
        // the children's push_back may move the vector and leave a reference into it dangling.
        m_nodes.push_back(Node{});
        Node node;
        node.first = first;
        node.last = last;
        node.low = node.high = m_polyline[first];
        // The end is included here, unlike in the segment range, because the last segment ends at
        // vertex last; without it the box would be too small and a near segment could be skipped.
        for (std::uint32_t i = first; i <= last; ++i)
        {
            for (unsigned a = 0; a < 3; ++a)
            {
                node.low[a] = std::min(node.low[a], m_polyline[i][a]);
                node.high[a] = std::max(node.high[a], m_polyline[i][a]);
            }
        }
        if (last - first > LeafSegments)
        {
            // Both halves use vertex middle, but segment middle belongs to the right one alone, so
            // no segment is lost or held twice.
            std::uint32_t const middle = first + (last - first) / 2;
            node.left = build(first, middle);
            node.right = build(middle, last);
        }
        m_nodes[index] = node;
        return index;
    }

    /// A lower bound of the distance to anything in the box, kept slightly low against rounding.
    [[nodiscard]] static double BoxSquaredDistance(Node const& node, Vector<3, double> const& point)
    {
        // On an axis at most one of the two differences is positive, and between the faces neither
        // is. With low 2 and high 5, a point at 7 gives -5 and 2 and adds 4, while a point at 3
        // gives -1 and -2 and adds 0. A point inside the box therefore has distance 0.
        double sum = 0.0;
        for (unsigned a = 0; a < 3; ++a)
        {
            double const below = node.low[a] - point[a];
            double const above = point[a] - node.high[a];
            double const d = std::max({below, above, 0.0});
            sum += d * d;
        }
        return sum * (1.0 - 1e-9);
    }

    // Lowers best to the smallest squared distance found under this node. best is shared by the
    // whole descent, so a find in one branch prunes the others.
    void visit(std::uint32_t index, Vector<3, double> const& point, double& best) const
    {
        Node const& node = m_nodes[index];
        // Written as a negated comparison so that a point with a NaN coordinate is turned away
        // too; best then stays infinite, which is also what the plain walk returns.
        if (!(BoxSquaredDistance(node, point) <= best))
            return;
        // Node 0 is the root and nobody's child, so index 0 is free to mark a leaf.
        if (node.left == 0)
        {
            for (std::uint32_t i = node.first; i < node.last; ++i)
                best = std::min(best, SegmentTableSquaredDistance(point, m_polyline[i], m_polyline[i + 1]));
            return;
        }
        // Going into the nearer child first tends to shrink best early, so that the farther one
        // can be skipped as a whole. The order affects the speed, not the result.
        bool const left_first =
            BoxSquaredDistance(m_nodes[node.left], point) <= BoxSquaredDistance(m_nodes[node.right], point);
        visit(left_first ? node.left : node.right, point, best);
        visit(left_first ? node.right : node.left, point, best);
    }

    // Held by reference: the polyline must outlive the index and keep its vertices unchanged, as
    // the boxes are computed once in the constructor.
    Buffer<Vector<3, double>> const& m_polyline;
    std::vector<Node> m_nodes;
};
} // namespace

DeploymentSegmentTable::DeploymentSegmentTable(QWidget* parent) : QCustomTableWidget(parent)
{
    setup();
}

DeploymentSegmentTable::DeploymentSegmentTable(DynamicPointer<QTDesignObject> const& deployment, QWidget* parent)
    : QCustomTableWidget(parent), m_deployment(deployment)
{
    // Followed as setDeployment does, so the table made this way stays live too.
    if (!m_deployment.isNull())
        connect(m_deployment.get(), &QTDesignObject::updatedSignal, this, &DeploymentSegmentTable::updateTableView);
    setup();
}

DeploymentSegmentTable::~DeploymentSegmentTable()
{
    // The listener's callback uses this table, so it is deleted here, while the members that
    // updateTableView reads still exist. Leaving it to the parent's clean-up would delay that
    // until after they are gone.
    delete m_unit_listener;
    m_unit_listener = nullptr;
    m_deployment = nullptr;
}

void DeploymentSegmentTable::setup()
{
    // One listener serves three unit categories: orientation for the angles, distance for length
    // and deviation, coordinate for the position. A change in any of them rewrites the cell texts
    // through updateTableView.
    m_unit_listener = new QTResourceListener([this]() { updateTableView(); }, this);
    UnitManager& units = UnitManager::DefaultManager();
    units.unitResource(UnitCategory::ORIENTATION).addListener(m_unit_listener, true);
    units.unitResource(UnitCategory::DISTANCE).addListener(m_unit_listener, true);
    units.unitResource(UnitCategory::COORDINATE).addListener(m_unit_listener, true);

    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    setColumnCount(ColumnCount);
    int const icon = style()->pixelMetric(QStyle::PM_SmallIconSize);
    for (int c = 0; c < ColumnCount; ++c)
    {
        auto const column = DeploymentSectionInfo(c);
        auto* const item = new QTableWidgetItem(SegmentTableQString(HeadingTitle(column).translation()));
        item->setToolTip(SegmentTableQString(HeadingTooltip(column).translation()));
        if (c == QUALITY)
            item->setSizeHint(QSize(icon, icon));
        setHorizontalHeaderItem(c, item);
        // These modes are a starting point; updateTableView at the end of setup sets them again,
        // as it does on later rebuilds.
        horizontalHeader()->setSectionResizeMode(c, c == QUALITY || !m_is_report ? QHeaderView::Fixed
                                                                                 : QHeaderView::Stretch);
    }

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    if (!m_is_report)
    {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    }
    setAlternatingRowColors(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setCornerButtonEnabled(false);
    // Row r must stay reading r, because the edit buttons carry that number. Sorting would break
    // the link and could also move a row while its cells are being filled.
    setSortingEnabled(false);
    horizontalHeader()->setCascadingSectionResizes(true);
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    updateTableView();
}

void DeploymentSegmentTable::setDeployment(DynamicPointer<QTDesignObject> const& deployment)
{
    // Setting the same object again does nothing, which avoids both a rebuild and a second
    // connection to its signal.
    if (deployment.get() == m_deployment.get())
        return;
    // The old object must be let go before the pointer is replaced, or its updates would go on
    // rebuilding a table that shows another deployment.
    if (!m_deployment.isNull())
        disconnect(m_deployment.get(), &QTDesignObject::updatedSignal, this, &DeploymentSegmentTable::updateTableView);
    m_deployment = deployment;
    if (!m_deployment.isNull())
        connect(m_deployment.get(), &QTDesignObject::updatedSignal, this, &DeploymentSegmentTable::updateTableView);
    updateTableView();
}

void DeploymentSegmentTable::setIsReport(bool report)
{
    m_is_report = report;
    // Column visibility, resize modes and the minimum size all depend on the mode, so a full
    // rebuild is needed.
    updateTableView();
}

void DeploymentSegmentTable::setShowQuality(bool show)
{
    m_show_quality = show;
    setColumnHidden(QUALITY, !show);
}

void DeploymentSegmentTable::setShowTime(bool show)
{
    m_show_time = show;
    setColumnHidden(TIME, !show);
}

TranslatedString DeploymentSegmentTable::HeadingTitle(DeploymentSectionInfo column)
{
    switch (column)
    {
    case HEADING:
        return _t("AZ");
    case INCLINATION:
        return _t("INC");
    case LENGTH:
        return _t("Length");
    case DEVIATION:
        return _t("DEV");
    case PERCENT_DEVIATION:
        return _t("DEV %");
    case TIME:
        return _t("Time");
    case COORDINATE_0:
    case COORDINATE_1:
    case COORDINATE_2:
    {
        ConstPointer<Unit> const unit = UnitManager::DefaultManager().unit(UnitCategory::COORDINATE);
        // The difference is the axis number, 0 to 2, so the three coordinate enumerators must stay
        // consecutive; COORDINATE_1 asks for axis 1.
        return unit.get() == nullptr ? TranslatedString() : unit->translatedAxisName(column - COORDINATE_0);
    }
    case EDIT:
        return _t("Edit");
    default:
        return {};
    }
}

TranslatedString DeploymentSegmentTable::HeadingTooltip(DeploymentSectionInfo column)
{
    switch (column)
    {
    case HEADING:
        return _t("Heading");
    case INCLINATION:
        return _t("Inclination");
    case LENGTH:
        return _t("Length Of Deployment");
    case DEVIATION:
        return _t("Distance From Planned");
    case PERCENT_DEVIATION:
        return _t("Percent Deviation");
    case TIME:
        return _t("Time of Reading");
    case COORDINATE_0:
    case COORDINATE_1:
    case COORDINATE_2:
        return HeadingTitle(column);
    case EDIT:
        return _t("Edit Reading");
    default:
        return {};
    }
}

// Tells whether a column suits the current mode and deployment. The two deviation columns fall to
// the default and count as visible here; updateTableView hides them itself when there is no plan.
// The third coordinate also falls to the default, so it stays in reports and in touch mode, where
// the first two are hidden.
bool DeploymentSegmentTable::headingVisible(DeploymentSectionInfo column, Deployment const& deployment) const
{
    switch (column)
    {
    case QUALITY:
        return m_show_quality && deployment.isValid() &&
               deployment.deploymentQuality() != DeploymentQualityFactor::UNGRADED;
    case TIME:
        return !m_is_report && m_show_time;
    case COORDINATE_0:
    case COORDINATE_1:
        return !m_is_report && !WidgetOptions::IsTouchOptimized();
    case EDIT:
        return !m_is_report;
    default:
        return true;
    }
}

double DeploymentSegmentTable::SquaredDistanceToPolyline(Vector<3, double> const& point,
                                                         Buffer<Vector<3, double>> const& polyline)
{
    // NaN marks the missing answer. It survives the square root, and the percent text then turns
    // it into "-".
    if (polyline.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    if (polyline.size() == 1)
        return (point - polyline[0]).squaredLength();
    double best = std::numeric_limits<double>::infinity();
    for (std::uint32_t i = 0; i + 1 < polyline.size(); ++i)
        best = std::min(best, SegmentTableSquaredDistance(point, polyline[i], polyline[i + 1]));
    return best;
}

// The text of one cell, or an empty text where there is none. It repeats the formulas of
// updateTableView, so a change to a format or an angle must be made in both. A deviation places
// and walks the whole plan on each call, which is why the rebuild uses the box index instead.
String DeploymentSegmentTable::headingInfo(DeploymentSectionInfo column, std::uint32_t row,
                                           Deployment const& deployment, Deployment const& planned,
                                           Matrix<double, 4, 4> const& transform) const
{
    // Later columns have no text, and in the default branch below they would give an axis number
    // above 2.
    if (column > COORDINATE_2)
        return {};
    Buffer<DeploymentRecord> const records = deployment.records();
    if (row >= records.size())
        return {};
    DeploymentRecord const& record = records[row];
    UnitManager& units = UnitManager::DefaultManager();
    switch (column)
    {
    case QUALITY:
        return Deployment::QualityFactorIcon(record.quality);
    case HEADING:
    case INCLINATION:
    {
        ConstPointer<Unit> const unit = units.unit(UnitCategory::ORIENTATION);
        if (unit.get() == nullptr)
            return {};
        Vector<3, double> const d = PlacedDirection(record, transform);
        // The angle from the first axis towards the second: the direction (0,1,0) gives pi / 2,
        // passed on as 16384. For a vertical direction atan2(0, 0) is 0, so no special case is
        // needed.
        if (column == HEADING)
            return unit->convertToString(std::atan2(d[1], d[0]) * TableAngleUnits, true, 1, 1, 0, true, 2);
        // The angle above the horizontal plane, negative when pointing down. For (3,4,5) the
        // horizontal part is 5, so the angle is pi / 4, passed on as 8192.
        double const inclination = std::atan2(d[2], std::sqrt(d[0] * d[0] + d[1] * d[1])) * TableAngleUnits;
        return unit->convertToString(inclination, true, 1, 1, 0, true, 1);
    }
    case LENGTH:
        return SegmentTableDistanceText(record.length);
    case DEVIATION:
    case PERCENT_DEVIATION:
    {
        if (!planned.isValid())
            return "-";
        Buffer<Vector<3, double>> const plan = PlacedPolyline(planned.toPolyline(), planned.getCompleteTransform());
        double const distance = std::sqrt(SquaredDistanceToPolyline(PlacedPosition(record, transform), plan));
        return column == DEVIATION ? SegmentTableDistanceText(distance)
                                   : SegmentTablePercentText(distance, record.length);
    }
    case TIME:
        return record.time.toString(true, "HH:mm:ss");
    default:
    {
        ConstPointer<Unit> const unit = units.unit(UnitCategory::COORDINATE);
        if (unit.get() == nullptr)
            return {};
        // The point is converted as a whole and the axis picked afterwards, since the conversion
        // takes all three coordinates together.
        Vertex<3, double> const v = unit->convertToUnit(Vertex<3, double>(PlacedPosition(record, transform)));
        return unit->toString(v[column - COORDINATE_0], true, 2, 2, 0, true, 0);
    }
    }
}

// Rebuilds the rows from the model. It works in order: read the deployment and its plan, set the
// row count, set column modes and visibility, fill the cells, and last fit the widget's size,
// which depends on the finished columns and rows. Items and edit buttons are made anew on each
// run.
void DeploymentSegmentTable::updateTableView()
{
    if (m_deployment.isNull() || m_deployment->manager() == nullptr)
    {
        setRowCount(0);
        return;
    }
    QTModelManager* const manager = m_deployment->manager();
    // Held until the function returns, so that records, segments and plan are read under one lock.
    auto const lock = manager->readLock();
    Deployment const deployment(manager->modelOrLayer(m_deployment->id()));
    Deployment const planned = deployment.isValid() ? deployment.getPlanned() : Deployment();
    Matrix<double, 4, 4> const transform =
        deployment.isValid() ? deployment.getCompleteTransform() : Matrix<double, 4, 4>::Identity();
    Buffer<Vector<3, double>> const polyline =
        deployment.isValid() ? deployment.toPolyline() : Buffer<Vector<3, double>>();
    Buffer<DeploymentRecord> const records = deployment.isValid() ? deployment.records() : Buffer<DeploymentRecord>();
    // Each row reads its own record, so rows past the readings are never made.
    std::uint32_t const rows = std::min<std::uint32_t>(polyline.isEmpty() ? 0u : polyline.size() - 1, records.size());
    // Replaced edit buttons are deleted later by the view; hidden now, none shows where a column moved.
    for (int r = 0; r < rowCount(); ++r)
    {
        if (QWidget* const old_button = cellWidget(r, EDIT))
            old_button->hide();
    }
    setRowCount(int(rows));

    horizontalHeader()->setSectionResizeMode(QUALITY, QHeaderView::ResizeToContents);
    setColumnHidden(QUALITY, !headingVisible(QUALITY, deployment));
    for (int c = HEADING; c < ColumnCount; ++c)
    {
        horizontalHeader()->setSectionResizeMode(c, m_is_report ? QHeaderView::Stretch : QHeaderView::Fixed);
        setColumnHidden(c, !headingVisible(DeploymentSectionInfo(c), deployment));
    }
    // Must follow the loop above, which has just shown both columns because headingVisible counts
    // them as visible.
    setColumnHidden(DEVIATION, !planned.isValid());
    setColumnHidden(PERCENT_DEVIATION, !planned.isValid());

    // The plan is placed once per rebuild and each reading's distance found once for both of its cells.
    Buffer<Vector<3, double>> const plan = planned.isValid()
                                               ? PlacedPolyline(planned.toPolyline(), planned.getCompleteTransform())
                                               : Buffer<Vector<3, double>>();
    ConstPointer<Unit> const orientation = UnitManager::DefaultManager().unit(UnitCategory::ORIENTATION);
    ConstPointer<Unit> const coordinate = UnitManager::DefaultManager().unit(UnitCategory::COORDINATE);
    // Refers to plan, which is declared before it and so outlives it. Without a valid plan the
    // buffer is empty and the index has no nodes.
    SegmentPlanIndex const plan_index(plan);
    int const icon = style()->pixelMetric(QStyle::PM_SmallIconSize);
    // The segments in one list: looking each one up by index would walk the children per row.
    ModelBuffer const segments = deployment.isValid() ? deployment.segments() : ModelBuffer();
    for (std::uint32_t r = 0; r < rows; ++r)
    {
        verticalHeader()->setSectionResizeMode(int(r), QHeaderView::ResizeToContents);
        DeploymentRecord const& record = records[r];
        // There may be fewer segments than rows; such a row gets a default Model to take its
        // description from, and its readings are still shown.
        Model const segment = r < segments.size() ? segments[r] : Model();
        String const description = segment.getProperty<String>(DesignProperty::DESCRIPTION);
        QString const tooltip = SegmentTableQString(TranslatedString(description).translation());
        Vector<3, double> const d = PlacedDirection(record, transform);
        Vector<3, double> const position = PlacedPosition(record, transform);
        // The 0.0 is a filler that is not displayed: without a plan both deviation cells get "-".
        double const distance = planned.isValid() ? std::sqrt(plan_index.squaredDistance(position)) : 0.0;
        Vertex<3, double> const coordinates =
            coordinate.get() == nullptr ? Vertex<3, double>() : coordinate->convertToUnit(Vertex<3, double>(position));
        for (int c = 0; c < ColumnCount; ++c)
        {
            if (c == EDIT)
            {
                auto* const button = new Button();
                // Captured by value, so the button keeps its own row after the loop has moved on.
                // The table takes ownership of the button through setCellWidget.
                std::uint32_t const row = r;
                button->setup(TranslatedString(), "edit_pencil",
                              [this, row](Button* pressed) { openSegmentEditor(row, pressed); });
                button->setButtonState(Button::e_icon_only);
                setCellWidget(int(r), c, button);
                continue;
            }
            String text;
            switch (c)
            {
            case QUALITY:
                text = Deployment::QualityFactorIcon(record.quality);
                break;
            case HEADING:
                if (orientation.get() != nullptr)
                    text =
                        orientation->convertToString(std::atan2(d[1], d[0]) * TableAngleUnits, true, 1, 1, 0, true, 2);
                break;
            case INCLINATION:
                if (orientation.get() != nullptr)
                    text = orientation->convertToString(std::atan2(d[2], std::sqrt(d[0] * d[0] + d[1] * d[1])) *
                                                            TableAngleUnits,
                                                        true, 1, 1, 0, true, 1);
                break;
            case LENGTH:
                text = SegmentTableDistanceText(record.length);
                break;
            case DEVIATION:
                text = planned.isValid() ? SegmentTableDistanceText(distance) : String("-");
                break;
            case PERCENT_DEVIATION:
                text = planned.isValid() ? SegmentTablePercentText(distance, record.length) : String("-");
                break;
            case TIME:
                text = record.time.toString(true, "HH:mm:ss");
                break;
            default:
                if (coordinate.get() != nullptr)
                    text = coordinate->toString(coordinates[c - COORDINATE_0], true, 2, 2, 0, true, 0);
                break;
            }
            if (c == QUALITY)
            {
                if (text.isEmpty())
                {
                    // Items outlive a rebuild unless replaced, so a reading without an icon must
                    // clear the cell or the previous icon would remain.
                    setItem(int(r), c, nullptr);
                    continue;
                }
                auto* const item =
                    new QTableWidgetItem(QTIconManager::GetIconResourceBlocking(text, QIcon::Normal), QString());
                item->setSizeHint(QSize(icon, icon));
                item->setToolTip(tooltip);
                setItem(int(r), c, item);
                continue;
            }
            auto* const item = new QTableWidgetItem(SegmentTableQString(text));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            item->setToolTip(tooltip);
            setItem(int(r), c, item);
        }
    }

    // A report is given room for its full content, so that it need not scroll. Hidden columns have
    // width 0 and add nothing. A header of 24 and ten rows of 20 make a minimum height of 224.
    if (m_is_report)
    {
        int width = 0;
        for (int c = 0; c < ColumnCount; ++c)
            width += columnWidth(c);
        // The size hint covers the case where the header has not been laid out yet and its current
        // height is too small.
        int height = std::max(horizontalHeader()->height(), horizontalHeader()->sizeHint().height());
        for (int r = 0; r < rowCount(); ++r)
            height += rowHeight(r);
        setMinimumSize(width, height);
    }
    else
    {
        // Lifts the minimum that an earlier report layout may have set; the maximum is Qt's own
        // default, which means no limit.
        setMinimumSize(0, 0);
        setMaximumSize(16777215, 16777215);
        resizeColumnsEvenly(viewport()->size());
    }
    updateGeometry();
}

// Opens an editor for one reading, anchored at the pressed button. The table is its parent, so an
// editor still open goes with the table.
void DeploymentSegmentTable::openSegmentEditor(std::uint32_t row, QWidget* button)
{
    auto* const editor = new DeploymentSegmentWidget(this);
    m_editor = editor;
    editor->setSegment(m_deployment, row);
    // Each press makes a new editor, so a hidden one goes for good.
    connect(editor, &DeploymentSegmentWidget::requestHideSignal, editor,
            [editor]()
            {
                QTTools::HideDialog(editor);
                // The request comes from the editor's own signal, so deleting it at once would
                // destroy the object while it is still emitting. deleteLater waits for the event
                // loop.
                editor->deleteLater();
            });
    QTTools::ShowDialog(editor, PopupInfo(button), PopupInfo());
}
} // namespace KALTO
