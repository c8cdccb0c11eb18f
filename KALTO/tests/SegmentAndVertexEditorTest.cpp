// The segment editor and the vertex editor: the measures of a segment from either end, the moves each edit
// makes, the edits that would give NaN coordinates, the "Attached Line" buttons, the point marker and the
// inverse-transform write of an edited point.
#include "Base/Units/UnitDefinitions.h"
#include "KALTO/Editors/PrimitiveLineSegmentEditor.h"
#include "KALTO/Editors/PrimitiveVertexEditor.h"
#include "KALTO/Editors/SegmentGeometry.h"
#include "KALTO/tests/VertexEditingTestSupport.h"
#include "Outside/Design/Models/PointMeasureModel.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"

#include <QRadioButton>
#include <QSignalSpy>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

using namespace KALTO;
using KALTO::Testing::ExpectVertexPoint;
using KALTO::Testing::VertexEditingTest;
using KALTO::Testing::VertexPoint;

namespace
{
constexpr double SegmentEditorUnitsPerRadian = 32768.0 / std::numbers::pi;

class SegmentAndVertexEditorTest : public VertexEditingTest
{
  protected:
    void SetUp() override
    {
        VertexEditingTest::SetUp();
        // Plain degrees: a typed heading of 90 is a quarter turn from +x.
        UnitManager::DefaultManager().setUnit(UnitCategory::ORIENTATION, UnitDefinitions::Degrees());
        segment = addGeometryModel(GeometryType::LINEWORK, {VertexPoint(0, 0, 0), VertexPoint(3, 4, 12)}, {0, 1});
    }

    QCustomLineEdit* field(QWidget& editor, char const* name)
    {
        auto* const found = editor.findChild<QCustomLineEdit*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    double value(QWidget& editor, char const* name) { return field(editor, name)->getUnitValue(true); }

    void setTransform(Matrix<double, 4, 4> const& transform)
    {
        WLock const lock = manager->writeLock();
        segment.setTransform(transform);
    }

    Model segment;
};
} // namespace

TEST_F(SegmentAndVertexEditorTest, SegmentMeasuresFromEitherEnd)
{
    PrimitiveLineSegmentEditor editor;
    editor.setSegment(manager.get(), segment, segment.getGeometry(), 0, 1);
    editor.resize(460, 300);
    show(editor);
    screenshot(editor, "segment_editor.png");
    EXPECT_EQ(editor.windowTitle(), "Segment Editor");

    double const heading = std::atan2(4.0, 3.0) * SegmentEditorUnitsPerRadian;
    EXPECT_NEAR(value(editor, "length"), 13.0, 1e-6);
    EXPECT_NEAR(value(editor, "run"), 5.0, 1e-6);
    EXPECT_NEAR(value(editor, "rise"), 12.0, 1e-6);
    EXPECT_NEAR(value(editor, "grade"), -5.0 / 12.0, 1e-4);
    EXPECT_TRUE(field(editor, "grade")->text().startsWith(QLatin1String("-41.66")))
        << field(editor, "grade")->text().toStdString();
    EXPECT_NEAR(value(editor, "inclination"), std::atan2(12.0, 5.0) * SegmentEditorUnitsPerRadian, 1.0);
    EXPECT_NEAR(value(editor, "heading"), heading, 1.0);

    // The other end as reference: the radios stay exclusive, Rise flips, Heading turns by a half turn.
    auto* const a = editor.findChild<QRadioButton*>("a_use_as_reference");
    auto* const b = editor.findChild<QRadioButton*>("b_use_as_reference");
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(b->isChecked());
    EXPECT_FALSE(a->isChecked());
    EXPECT_NEAR(value(editor, "rise"), -12.0, 1e-6);
    EXPECT_NEAR(std::fabs(value(editor, "heading") - heading), 32768.0, 1.0);
    QTest::mouseClick(a, Qt::LeftButton);
    EXPECT_TRUE(a->isChecked());
    EXPECT_FALSE(b->isChecked());
    EXPECT_NEAR(value(editor, "rise"), 12.0, 1e-6);

    // A vertical segment shows a zero grade (−0, which the percent unit writes as 0); a zero segment none.
    setStored(segment, 1, VertexPoint(0, 0, 5));
    editor.setSegment(manager.get(), segment, segment.getGeometry(), 0, 1);
    EXPECT_EQ(value(editor, "grade"), 0.0);
    setStored(segment, 1, VertexPoint(0, 0, 0));
    editor.setSegment(manager.get(), segment, segment.getGeometry(), 0, 1);
    EXPECT_TRUE(std::isnan(value(editor, "grade")));

    // Without a model the values are empty.
    editor.setSegment(manager.get(), Model(), Geometry(), 0, 1);
    EXPECT_TRUE(field(editor, "length")->text().isEmpty());
}

TEST_F(SegmentAndVertexEditorTest, EachEditMovesTheFreeEndOnceAsItShould)
{
    struct Case
    {
        char const* field;
        char const* text;
        VertexPoint free;
    };
    Case const cases[] = {
        {"rise", "5", VertexPoint(3, 4, 5)},             // horizontal place kept
        {"run", "10", VertexPoint(6, 8, 12)},            // height and direction kept
        {"length", "26", VertexPoint(6, 8, 24)},         // direction kept
        {"heading", "90", VertexPoint(0, 5, 12)},        // run and height kept
        {"inclination", "0", VertexPoint(7.8, 10.4, 0)}, // length and heading kept
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.field);
        setStored(segment, 1, VertexPoint(3, 4, 12));
        PrimitiveLineSegmentEditor editor;
        editor.setSegment(manager.get(), segment, segment.getGeometry(), 0, 1);
        show(editor);
        QSignalSpy updated(&editor, &PrimitiveLineSegmentEditor::onSegmentUpdatedSignal);
        typeInto(field(editor, c.field), c.text);
        EXPECT_EQ(updated.count(), 1);
        ExpectVertexPoint(stored(segment, 1), c.free, 1e-3);
        ExpectVertexPoint(stored(segment, 0), VertexPoint(0, 0, 0));
    }

    // An end point typed in its field moves that end, the reference end too.
    setStored(segment, 1, VertexPoint(3, 4, 12));
    PrimitiveLineSegmentEditor editor;
    editor.setSegment(manager.get(), segment, segment.getGeometry(), 0, 1);
    show(editor);
    QSignalSpy updated(&editor, &PrimitiveLineSegmentEditor::onSegmentUpdatedSignal);
    typeInto(editor.findChild<PointWidget*>("point_a_widget")->field(0), "2");
    EXPECT_EQ(updated.count(), 1);
    ExpectVertexPoint(stored(segment, 0), VertexPoint(2, 0, 0));
    EXPECT_NEAR(value(editor, "run"), std::sqrt(1.0 + 16.0), 1e-3) << "the measures follow";
}

TEST_F(SegmentAndVertexEditorTest, EditsWithoutDirectionOrUnderASingularTransformWriteNothing)
{
    struct Case
    {
        char const* name;
        VertexPoint free;
        char const* field;
        char const* text;
        bool singular;
    };
    Case const cases[] = {
        {"length of a zero segment", VertexPoint(0, 0, 0), "length", "5", false},
        {"run of a vertical segment", VertexPoint(0, 0, 5), "run", "5", false},
        {"rise under a zero scale", VertexPoint(3, 4, 12), "rise", "5", true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        setStored(segment, 1, c.free);
        Matrix<double, 4, 4> transform = Matrix<double, 4, 4>::Identity();
        if (c.singular)
            transform(0, 0) = transform(1, 1) = transform(2, 2) = 0.0;
        setTransform(transform);
        PrimitiveLineSegmentEditor editor;
        editor.setSegment(manager.get(), segment, segment.getGeometry(), 0, 1);
        show(editor);
        typeInto(field(editor, c.field), c.text);
        VertexPoint const after = stored(segment, 1);
        ExpectVertexPoint(after, c.free);
        EXPECT_TRUE(SegmentGeometry::IsFinite(after));
        if (!c.singular)
        {
            EXPECT_NEAR(value(editor, c.field), 0.0, 1e-9) << "the field shows the geometry again";
        }
    }
}

TEST_F(SegmentAndVertexEditorTest, AdvancedOpensTheVertexEditorOfThatEnd)
{
    // The editor is a default-constructible meta-type: hosts may make it by type.
    QMetaType const type = QMetaType::fromType<PrimitiveLineSegmentEditor>();
    ASSERT_TRUE(type.isValid());
    std::unique_ptr<QWidget> made(static_cast<QWidget*>(type.create()));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->windowTitle(), "Segment Editor");

    PrimitiveLineSegmentEditor editor;
    editor.setSegment(manager.get(), segment, segment.getGeometry(), 0, 1);
    show(editor);
    QTest::mouseClick(editor.findChild<Button*>("point_b_advanced"), Qt::LeftButton);
    std::vector<PrimitiveVertexEditor*> const opened = shownWindows<PrimitiveVertexEditor>();
    ASSERT_EQ(opened.size(), 1u);
    ExpectVertexPoint(opened.front()->findChild<PointWidget*>()->getPoint(), VertexPoint(3, 4, 12));
}

TEST_F(SegmentAndVertexEditorTest, VertexEditorListsAttachedSegmentsByLetter)
{
    // Vertex 0 joined to 27 others, vertex 28 alone.
    std::vector<VertexPoint> points(29, VertexPoint(1, 1, 1));
    points[0] = VertexPoint(0, 0, 0);
    std::vector<std::uint32_t> pairs;
    for (std::uint32_t i = 1; i <= 27; ++i)
    {
        pairs.push_back(i % 2 == 0 ? 0 : i);
        pairs.push_back(i % 2 == 0 ? i : 0);
    }
    Model star = addGeometryModel(GeometryType::LINEWORK, points, pairs);
    struct Case
    {
        std::uint32_t vertex;
        std::size_t buttons;
    };
    for (Case const& c : {Case{0, 27}, Case{28, 0}, Case{5, 1}})
    {
        SCOPED_TRACE(c.vertex);
        PrimitiveVertexEditor editor;
        editor.setVertex(manager.get(), star, star.getGeometry(), c.vertex);
        QList<Button*> const buttons = editor.findChildren<Button*>();
        ASSERT_EQ(static_cast<std::size_t>(buttons.size()), c.buttons);
        if (c.vertex == 0)
        {
            EXPECT_EQ(buttons[0]->text(), "Attached Line A");
            EXPECT_EQ(buttons[25]->text(), "Attached Line Z");
            EXPECT_EQ(buttons[26]->text(), "Attached Line AA");
        }
    }
    // A point geometry has no attached lines.
    Model dots = addGeometryModel(GeometryType::POINTS, {VertexPoint(0, 0, 0), VertexPoint(1, 0, 0)}, {0, 1});
    PrimitiveVertexEditor for_points;
    for_points.setVertex(manager.get(), dots, dots.getGeometry(), 0);
    EXPECT_TRUE(for_points.findChildren<Button*>().isEmpty());

    // "Attached Line B" opens that segment with this vertex as the reference end.
    PrimitiveVertexEditor editor;
    editor.setVertex(manager.get(), star, star.getGeometry(), 0);
    show(editor);
    screenshot(editor, "vertex_editor.png");
    // "Attached Line A" is (1, 0) and "Attached Line B" is (0, 2): vertex 0 is the reference end of each.
    struct Opened
    {
        int button;
        bool a_is_reference;
        VertexPoint reference;
    };
    for (Opened const& o : {Opened{0, false, VertexPoint(0, 0, 0)}, Opened{1, true, VertexPoint(0, 0, 0)}})
    {
        SCOPED_TRACE(o.button);
        QTest::mouseClick(editor.findChildren<Button*>()[o.button], Qt::LeftButton);
        std::vector<PrimitiveLineSegmentEditor*> const opened = shownWindows<PrimitiveLineSegmentEditor>();
        ASSERT_EQ(opened.size(), 1u);
        PrimitiveLineSegmentEditor* const segment_editor = opened.front();
        EXPECT_EQ(segment_editor->findChild<QRadioButton*>("a_use_as_reference")->isChecked(), o.a_is_reference);
        EXPECT_EQ(segment_editor->findChild<QRadioButton*>("b_use_as_reference")->isChecked(), !o.a_is_reference);
        char const* const reference = o.a_is_reference ? "point_a_widget" : "point_b_widget";
        ExpectVertexPoint(segment_editor->findChild<PointWidget*>(reference)->getPoint(), o.reference);
        segment_editor->close();
        QApplication::processEvents();
    }
}

TEST_F(SegmentAndVertexEditorTest, VertexEditorMarksTheVertexAndWritesTheInverseTransform)
{
    Matrix<double, 4, 4> transform = Matrix<double, 4, 4>::Identity();
    transform(0, 0) = transform(1, 1) = transform(2, 2) = 2.0;
    transform(0, 3) = 100.0;
    setTransform(transform);
    Geometry const geometry = segment.getGeometry();
    PrimitiveVertexEditor editor;
    editor.setVertex(manager.get(), segment, geometry, 1);
    UUID const id =
        UUID::CreateUUID("PrimitiveVertexEditor").appendUUID(geometry.uuid()).appendUUID(segment.uuid()).appendUUID(1u);
    EXPECT_EQ(editor.markerID(), id);
    auto marker = [&]
    {
        settle();
        return PointMeasureModel(manager->model(id, false));
    };

    show(editor);
    ASSERT_TRUE(marker().isValid());
    EXPECT_TRUE(marker().isVisible());
    ExpectVertexPoint(marker().measurementPoint(), VertexPoint(106, 8, 24));
    editor.hide();
    EXPECT_FALSE(marker().isVisible());
    setStored(segment, 1, VertexPoint(1, 1, 1));
    show(editor);
    // The vertex's current place.
    ExpectVertexPoint(marker().measurementPoint(), VertexPoint(102, 2, 2));

    // A typed world point is stored as T⁻¹p, and the geometry is stamped. The fields show the point in the
    // coordinate unit's axes: easting, then northing (the first base axis), then elevation.
    // The first field took the focus when the editor was shown: a field in use keeps its text, so it goes.
    PointWidget* const point = editor.findChild<PointWidget*>();
    point->field(0)->clearFocus();
    editor.setVertex(manager.get(), segment, geometry, 1);
    Time const before = geometry.getModifiedTime();
    typeInto(point->field(1), "110");
    ExpectVertexPoint(stored(segment, 1), VertexPoint(5, 1, 1));
    EXPECT_GT(geometry.getModifiedTime(), before);

    // Under a zero-scale parent nothing is written.
    setTransform(Matrix<double, 4, 4>());
    typeInto(point->field(1), "50");
    ExpectVertexPoint(stored(segment, 1), VertexPoint(5, 1, 1));
}
