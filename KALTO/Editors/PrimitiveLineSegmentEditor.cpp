/*
 * Turns each edit of a segment into a new world position for one of its two vertices and writes it
 * into the geometry. Measure edits go through editMeasure, which computes the free end from the
 * reference end, and point edits go through editPoint; both finish in moveVertex, which locks,
 * writes, refreshes and signals. The measure fields are recomputed from the geometry by
 * updateValues after a write and after a change of reference. setSegment has to run before an
 * edit, since the vertex indices start at 0xFFFFFFFF.
 */
#include "KALTO/Editors/PrimitiveLineSegmentEditor.h"

#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Base/Units/UnitCategory.h"
#include "Base/Units/UnitDefinitions.h"
#include "KALTO/Editors/PrimitiveVertexEditor.h"
#include "KALTO/Editors/SegmentGeometry.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_PrimitiveLineSegmentEditorUI.h"

namespace KALTO
{
namespace
{
// The label is derived from the English text, so rewording a literal also changes the label its
// translation is looked up by.
TranslatedString SegmentEditorText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

/// Axis index meaning "no particular axis" for unit categories.
constexpr std::uint8_t SegmentAnyAxis = 255;
} // namespace

PrimitiveLineSegmentEditor::PrimitiveLineSegmentEditor()
    : QWidget(nullptr), m_ui(std::make_unique<Ui_PrimitiveLineSegmentEditorUI>())
{
    // The window has no parent, so closing it is what frees it; openers create it with new and
    // keep no pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    init();
}

// Defaulted here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
PrimitiveLineSegmentEditor::~PrimitiveLineSegmentEditor() = default;

void PrimitiveLineSegmentEditor::init()
{
    m_ui->setupUi(this);
    setWindowTitle(QString::fromUtf8(SegmentEditorText("Segment Editor").translation().c_str()));

    struct FieldSetup
    {
        QCustomLineEdit* field;
        char const* title;
        UnitCategory category;
        std::uint8_t axis;
        double minimum;
    };
    // NaN stands for "no minimum": rise and the two angles may be negative, while length and run
    // start at 1e-5 because a segment of zero length has no direction.
    double const none = std::numeric_limits<double>::quiet_NaN();
    FieldSetup const fields[] = {
        {m_ui->length, "Length", UnitCategory::DISTANCE, SegmentAnyAxis, 1e-5},
        {m_ui->run, "Run", UnitCategory::DISTANCE, SegmentAnyAxis, 1e-5},
        {m_ui->rise, "Rise", UnitCategory::DISTANCE, 2, none},
        {m_ui->inclination, "Inclination", UnitCategory::ORIENTATION, 1, none},
        {m_ui->heading, "Heading", UnitCategory::ORIENTATION, 2, none},
    };
    for (FieldSetup const& setup : fields)
    {
        setup.field->setup<double>(SegmentEditorText(setup.title));
        setup.field->setUnitType(setup.category, setup.axis);
        setup.field->customValidator()->minimum = setup.minimum;
    }
    // Grade stays out of the table because it has a fixed percent unit instead of a unit category.
    // It has no edit handler either: it is derived from the geometry and only shown.
    m_ui->grade->setup<double>(SegmentEditorText("Grade"));
    m_ui->grade->setConstantUnit(UnitDefinitions::Percent(), SegmentAnyAxis);

    // The two radios sit in different group boxes, so Qt does not keep them exclusive.
    connect(m_ui->a_use_as_reference, &QRadioButton::toggled, this,
            [this]
            {
                // A radio set to the state it already has emits no toggled signal, so the exchange
                // ends after one round: A goes on, B is set off, B's handler sets A on again and
                // nothing follows.
                m_ui->b_use_as_reference->setChecked(!m_ui->a_use_as_reference->isChecked());
                updateValues();
            });
    connect(m_ui->b_use_as_reference, &QRadioButton::toggled, this,
            [this]
            {
                m_ui->a_use_as_reference->setChecked(!m_ui->b_use_as_reference->isChecked());
                updateValues();
            });
    connect(m_ui->length, &QCustomLineEdit::editingFinishedSignal, this, [this] { editMeasure(Measure::Length); });
    connect(m_ui->rise, &QCustomLineEdit::editingFinishedSignal, this, [this] { editMeasure(Measure::Rise); });
    connect(m_ui->run, &QCustomLineEdit::editingFinishedSignal, this, [this] { editMeasure(Measure::Run); });
    connect(m_ui->heading, &QCustomLineEdit::editingFinishedSignal, this, [this] { editMeasure(Measure::Heading); });
    connect(m_ui->inclination, &QCustomLineEdit::editingFinishedSignal, this,
            [this] { editMeasure(Measure::Inclination); });
    connect(m_ui->point_a_widget, &PointWidget::editingFinished, this, [this] { editPoint(true); });
    connect(m_ui->point_b_widget, &PointWidget::editingFinished, this, [this] { editPoint(false); });

    // The index is read from m_segment at the click, not captured, because no segment is bound yet
    // while init runs.
    m_ui->point_a_advanced->setup(SegmentEditorText("Advanced"), String(),
                                  [this](Button* button) { openVertexEditor(m_segment[0], button); });
    m_ui->point_b_advanced->setup(SegmentEditorText("Advanced"), String(),
                                  [this](Button* button) { openVertexEditor(m_segment[1], button); });
}

void PrimitiveLineSegmentEditor::setSegment(DesignObjectLookup* lookup, Model const& model, Geometry const& geometry,
                                            std::uint32_t a, std::uint32_t b)
{
    m_lookup = lookup;
    m_model = model;
    m_geometry = geometry;
    m_segment[0] = a;
    m_segment[1] = b;
    updateValues();
}

void PrimitiveLineSegmentEditor::setReference(bool point_a)
{
    // Both radios are set explicitly. If both are off and B is wanted, setting A off changes
    // nothing and emits no signal, so A's handler would not switch B on.
    m_ui->a_use_as_reference->setChecked(point_a);
    m_ui->b_use_as_reference->setChecked(!point_a);
    updateValues();
}

bool PrimitiveLineSegmentEditor::referenceIsA() const
{
    return m_ui->a_use_as_reference->isChecked();
}

void PrimitiveLineSegmentEditor::clearValues()
{
    for (QCustomLineEdit* field : {m_ui->length, m_ui->run, m_ui->rise, m_ui->grade, m_ui->inclination, m_ui->heading})
        field->forceValue(String());
}

void PrimitiveLineSegmentEditor::updateValues()
{
    // Without a bound segment there are no points to measure, for example when a radio is toggled
    // before setSegment; the fields are emptied instead.
    if (!m_model.isValid() || !m_geometry.isValid())
    {
        clearValues();
        return;
    }
    Point const a = SegmentGeometry::WorldPoint(m_model, m_geometry, m_segment[0]);
    Point const b = SegmentGeometry::WorldPoint(m_model, m_geometry, m_segment[1]);
    m_ui->point_a_widget->setPoint(a);
    m_ui->point_b_widget->setPoint(b);
    bool const from_a = referenceIsA();
    // The reference end is passed first. Switching the radios swaps the arguments, so the
    // direction of the segment is reversed while its two points stay put.
    SegmentGeometry::Measures const measures = SegmentGeometry::Measure(from_a ? a : b, from_a ? b : a);
    // The edit has ended when a refresh runs, so the fields always show the geometry.
    m_ui->length->setUnitValue(measures.length, true);
    m_ui->run->setUnitValue(measures.run, true);
    m_ui->rise->setUnitValue(measures.rise, true);
    m_ui->grade->setUnitValue(measures.grade, true);
    m_ui->inclination->setUnitValue(measures.inclination, true);
    m_ui->heading->setUnitValue(measures.heading, true);
}

// Only the free end moves. With segment {4, 7} and A as reference, vertex 4 is held and vertex 7
// gets the new position; with B as reference it is the other way round.
void PrimitiveLineSegmentEditor::editMeasure(Measure measure)
{
    bool const from_a = referenceIsA();
    std::uint32_t const free_vertex = m_segment[from_a ? 1 : 0];
    Point const reference = SegmentGeometry::WorldPoint(m_model, m_geometry, m_segment[from_a ? 0 : 1]);
    Point const free = SegmentGeometry::WorldPoint(m_model, m_geometry, free_vertex);
    Point moved;
    switch (measure)
    {
    case Measure::Length:
        moved = SegmentGeometry::WithLength(reference, free, m_ui->length->getUnitValue(true));
        break;
    case Measure::Run:
        moved = SegmentGeometry::WithRun(reference, free, m_ui->run->getUnitValue(true));
        break;
    case Measure::Rise:
        moved = SegmentGeometry::WithRise(reference, free, m_ui->rise->getUnitValue(true));
        break;
    case Measure::Heading:
        moved = SegmentGeometry::WithHeading(reference, free, m_ui->heading->getUnitValue(true));
        break;
    case Measure::Inclination:
        // The heading goes along because the points of a vertical segment give none: without it,
        // tilting such a segment would leave its direction open.
        moved = SegmentGeometry::WithInclination(reference, free, m_ui->inclination->getUnitValue(true),
                                                 m_ui->heading->getUnitValue(true));
        break;
    }
    moveVertex(free_vertex, moved);
}

void PrimitiveLineSegmentEditor::editPoint(bool point_a)
{
    PointWidget* const widget = point_a ? m_ui->point_a_widget : m_ui->point_b_widget;
    moveVertex(m_segment[point_a ? 0 : 1], widget->getPoint());
}

void PrimitiveLineSegmentEditor::moveVertex(std::uint32_t vertex, Point const& world)
{
    // Nothing can be written without a lookup to lock; the refresh replaces the typed value with
    // the geometry's own, and no signal is sent.
    if (m_lookup == nullptr)
    {
        updateValues();
        return;
    }
    {
        // The refresh stays inside the lock, so the fields show the result of this write and not
        // of a later one by another thread.
        WLock const guard = m_lookup->writeLock();
        // A refused move leaves the vertex as it was; the refresh shows the geometry again either way.
        SegmentGeometry::MoveVertex(m_model, m_geometry, vertex, world);
        updateValues();
    }
    // Emitted after the lock's scope has ended, so connected slots do not run while the scene is
    // locked. It is also sent after a refused move.
    emit onSegmentUpdatedSignal();
}

void PrimitiveLineSegmentEditor::openVertexEditor(std::uint32_t vertex, QWidget* button)
{
    auto* editor = new PrimitiveVertexEditor();
    // The vertex is bound before the dialog is shown, because the vertex editor places its marker
    // on the show event and skips that without a lookup and a valid geometry.
    editor->setVertex(m_lookup, m_model, m_geometry, vertex);
    PopupInfo origin(button);
    origin.setFlag(PopupInfo::e_third);
    QTTools::ShowDialog(editor, origin, PopupInfo());
}
} // namespace KALTO
