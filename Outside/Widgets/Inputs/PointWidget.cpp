/*
 * Keeps a point in m_point and shows it by way of the optional pre-transform and then the unit;
 * reading runs the same steps backwards. When the unit is a MatrixUnit, the three components pass
 * through its matrix together, otherwise each is converted alone. Setters that change how the
 * point looks call setPoint(m_point) to show it again, while a finished edit updates m_point from
 * one field and rewrites just that field. A unit listener may stay attached, calling setRawUnit
 * when the application's unit changes.
 */
#include "Outside/Widgets/Inputs/PointWidget.h"

#include "Base/Units/MatrixUnit.h"
#include "Base/Units/UnitManager.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace KALTO
{
namespace
{
/// The point through a coordinate space's matrix; an output is unknown (NaN) only when an input it depends
/// on is, so an empty elevation leaves easting and northing standing.
Vector<3, double> ThroughSpace(Matrix<double, 4, 4> const& m, Vector<3, double> const& point)
{
    Vector<3, double> out;
    for (unsigned int row = 0; row < 3; ++row)
    {
        double sum = m(row, 3);
        // Adding 0 * NaN would make the sum NaN, so coefficients of at most 1e-12 in size are
        // skipped. With the row (1, 0, 0, 500) and the point (20, 30, NaN) the result is 500 + 20
        // = 520, although z is unknown.
        for (unsigned int column = 0; column < 3; ++column)
            if (std::fabs(m(row, column)) > 1e-12)
                sum += m(row, column) * point[column];
        out[row] = sum;
    }
    return out;
}
} // namespace

PointWidget::PointWidget(QWidget* parent) : QWidget(parent), m_grid(new QGridLayout())
{
    auto* const outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_grid);
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
        auto* const field = new QCustomLineEdit(this);
        field->customValidator()->mode = QCustomValidator::e_number;
        m_fields[axis] = field;
        m_labels[axis] = new QLabel(this);
        m_labels[axis]->setBuddy(field);
        connect(field, &QCustomLineEdit::editingFinishedSignal, this,
                [this, axis]()
                {
                    // The typed value becomes the stored one and is shown back as taken; the other fields keep
                    // what they hold.
                    m_point = readPoint(static_cast<int>(axis));
                    Vector<3, double> shown = m_point;
                    if (m_pre_transform)
                        m_pre_transform->toDisplay(shown);
                    showValues(shown, static_cast<int>(axis));
                    emit editingFinished();
                });
    }
    arrange();
}

PointWidget::~PointWidget()
{
    // The listener's callback works on this widget's members, so it is removed before they are
    // destroyed.
    delete m_unit_listener;
}

QCustomLineEdit* PointWidget::field(unsigned int axis) const
{
    return axis < 3 ? m_fields[axis] : nullptr;
}

void PointWidget::arrange()
{
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
        // An axis that drops out of use gets no cell below, so each widget first gives up its old
        // one.
        m_grid->removeWidget(m_fields[axis]);
        m_grid->removeWidget(m_labels[axis]);
    }
    bool const labelled = showsSpace();
    // Rounds up so that the fields fit in m_lines rows: 3 dimensions over 2 lines give (3 + 2 - 1)
    // / 2 = 2 per line, which puts axes 0 and 1 in row 0 and axis 2 in row 1. The setters keep
    // both values at 1 or more, so no division here is by zero.
    unsigned int const per_line = (m_dimensions + m_lines - 1) / m_lines;
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
        bool const used = axis < m_dimensions;
        m_fields[axis]->setVisible(used);
        m_labels[axis]->setVisible(used && labelled);
        if (labelled)
            m_labels[axis]->setText(QString::fromUtf8(m_unit->axisAbbreviations[axis].translation().c_str()));
        if (!used)
            continue;
        int const row = static_cast<int>(axis / per_line);
        int const column = static_cast<int>(axis % per_line);
        if (labelled)
        {
            m_grid->addWidget(m_labels[axis], row, 2 * column);
            m_grid->addWidget(m_fields[axis], row, 2 * column + 1);
        }
        else
            m_grid->addWidget(m_fields[axis], row, column);
    }
}

bool PointWidget::showsSpace() const
{
    // A null unit casts to null as well, so callers may use m_unit without a check once this is
    // true.
    return dynamic_cast<MatrixUnit const*>(m_unit.get()) != nullptr;
}

void PointWidget::setNumberOfLines(unsigned int lines)
{
    m_lines = std::clamp(lines, 1u, 3u);
    arrange();
}

void PointWidget::setNumberOfDimensions(unsigned int dimensions)
{
    m_dimensions = std::clamp(dimensions, 1u, 3u);
    arrange();
}

void PointWidget::setDecimals(unsigned int decimals)
{
    m_decimals = decimals;
    setPoint(m_point);
}

void PointWidget::setStep(double step)
{
    for (QCustomLineEdit* field : m_fields)
        field->customValidator()->step = step;
}

void PointWidget::setRawUnit(ConstPointer<Unit> const& unit)
{
    // Set before arrange and setPoint, which both depend on the new unit through showsSpace.
    m_unit = unit;
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
        m_fields[axis]->setConstantUnit(unit, static_cast<std::uint8_t>(axis));
        m_fields[axis]->customValidator()->mode =
            unit.get() != nullptr ? QCustomValidator::e_unit_value : QCustomValidator::e_number;
    }
    arrange();
    setPoint(m_point);
}

Vector<3, double> PointWidget::readPoint(int only_axis) const
{
    Vector<3, double> shown = m_point;
    if (m_pre_transform)
        m_pre_transform->toDisplay(shown);
    bool const space = showsSpace();
    // A space's fields hold the point in the unit's axes: the whole point goes there and back.
    Matrix<double, 4, 4> const to_unit = space ? m_unit->matrix() : Matrix<double, 4, 4>::Identity();
    Vector<3, double> in_unit = space ? ThroughSpace(to_unit, shown) : shown;
    Vector<3, double> const defaults = space ? ThroughSpace(to_unit, m_default_point) : m_default_point;
    for (unsigned int axis = 0; axis < m_dimensions; ++axis)
    {
        // Skipped axes keep the values computed from m_point, so one edit does not replace its
        // neighbours with their rounded text.
        if (only_axis >= 0 && static_cast<int>(axis) != only_axis)
            continue;
        // An empty field takes the default's component, already brought into the unit's axes.
        // Otherwise a space needs the number as shown, since the inverse matrix below leads back
        // to base values, while for other units the field itself converts.
        if (m_fields[axis]->text().trimmed().isEmpty())
            in_unit[axis] = defaults[axis];
        else
            in_unit[axis] = m_fields[axis]->getUnitValue(!space);
    }
    shown = space ? ThroughSpace(to_unit.invert(), in_unit) : in_unit;
    if (m_pre_transform)
        m_pre_transform->fromDisplay(shown);
    return shown;
}

void PointWidget::setUnit(ConstPointer<Unit> const& unit)
{
    // With the old listener left in place, a later change of the application's unit would
    // overwrite this fixed one.
    setUnitListener(nullptr);
    setRawUnit(unit);
}

void PointWidget::followApplicationUnit(int category)
{
    auto const which = static_cast<UnitCategory>(category);
    // The callback uses setRawUnit because setUnit would delete the listener that is just calling.
    auto* const listener =
        new QTResourceListener([this, which]() { setRawUnit(UnitManager::DefaultManager().unit(which)); }, this);
    setUnitListener(listener);
    UnitManager::DefaultManager().unitResource(which).addListener(listener, true);
    setRawUnit(UnitManager::DefaultManager().unit(which));
}

void PointWidget::setUnitToApplicationSpatialUnit()
{
    followApplicationUnit(static_cast<int>(UnitCategory::COORDINATE));
}

void PointWidget::setUnitToApplicationDistanceUnit()
{
    followApplicationUnit(static_cast<int>(UnitCategory::DISTANCE));
}

void PointWidget::setUnitToApplicationOrientationUnit()
{
    followApplicationUnit(static_cast<int>(UnitCategory::ORIENTATION));
}

void PointWidget::setUnitToApplicationAngleUnit()
{
    followApplicationUnit(static_cast<int>(UnitCategory::ANGLE));
}

void PointWidget::setDefaultPoint(Vector<3, double> const& point)
{
    // Consulted at the next read; nothing shown changes now.
    m_default_point = point;
}

void PointWidget::setMinPoint(Vector<3, double> const& point)
{
    for (unsigned int axis = 0; axis < 3; ++axis)
        m_fields[axis]->customValidator()->minimum = point[axis];
}

void PointWidget::setUseLabelAbreviation(bool use)
{
    m_abbreviation = use;
    setPoint(m_point);
}

void PointWidget::setEditable(bool editable)
{
    for (QCustomLineEdit* const field : m_fields)
        field->setReadOnly(!editable);
}

void PointWidget::setUnitListener(QTResourceListener* listener)
{
    // Passing the current listener again must end here, since the delete below would leave
    // m_unit_listener pointing at a destroyed object.
    if (listener == m_unit_listener)
        return;
    delete m_unit_listener;
    m_unit_listener = listener;
}

void PointWidget::setPreTransform(PreTransform* transform)
{
    // Calling reset with the pointer already held would delete the transform and keep a dangling
    // pointer.
    if (transform == m_pre_transform.get())
        return;
    m_pre_transform.reset(transform);
    setPoint(m_point);
}

void PointWidget::setPoint(Vector<3, double> const& point)
{
    m_point = point;
    Vector<3, double> shown = point;
    if (m_pre_transform)
        m_pre_transform->toDisplay(shown);
    showValues(shown);
}

void PointWidget::showValues(Vector<3, double> const& shown, int only_axis)
{
    bool const space = showsSpace();
    Vector<3, double> const in_unit = space ? ThroughSpace(m_unit->matrix(), shown) : shown;
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
        if (only_axis >= 0 && static_cast<int>(axis) != only_axis)
            continue;
        // After the matrix a space's value is already in the unit, so toString only formats it;
        // for any other unit convertToString starts from the base value. NaN and infinity give an
        // empty field.
        double const value = in_unit[axis];
        String text;
        if (!std::isfinite(value))
            text = String();
        else if (space)
            text = m_unit->toString(value, false, 0, m_decimals, 0, m_abbreviation, static_cast<std::uint8_t>(axis));
        else if (m_unit.get() != nullptr)
            text = m_unit->convertToString(value, false, 0, m_decimals, 0, m_abbreviation,
                                           static_cast<std::uint8_t>(axis));
        else
            StringStream<QString>::toString(QString::number(value, 'f', static_cast<int>(m_decimals)), text);
        // Passes true just for a single field, the one whose edit has finished, so that it is
        // rewritten even while the user is still in it.
        m_fields[axis]->setValue(text, only_axis >= 0);
    }
}

Vector<3, double> PointWidget::getPoint() const
{
    return readPoint(-1);
}

void PointWidget::setSurveySettings(QWidget* widget)
{
    if (widget == m_survey_settings.data())
        return;
    // The QPointer is null if the old widget was destroyed elsewhere, and deleting null does
    // nothing.
    delete m_survey_settings.data();
    m_survey_settings = widget;
    if (widget != nullptr)
        layout()->addWidget(widget);
}
} // namespace KALTO
