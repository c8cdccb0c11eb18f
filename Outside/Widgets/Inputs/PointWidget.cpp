#include "Outside/Widgets/Inputs/PointWidget.h"

#include "Base/Units/UnitManager.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace KALTO
{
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
        connect(field, &QCustomLineEdit::editingFinishedSignal, this,
                [this, axis]()
                {
                    // The shown value becomes the stored one.
                    Vector<3, double> shown = m_point;
                    if (m_pre_transform)
                        m_pre_transform->toDisplay(shown);
                    shown[axis] = fieldValue(axis);
                    if (m_pre_transform)
                        m_pre_transform->fromDisplay(shown);
                    m_point = shown;
                    emit editingFinished();
                });
    }
    arrange();
}

PointWidget::~PointWidget()
{
    delete m_unit_listener;
}

QCustomLineEdit* PointWidget::field(unsigned int axis) const
{
    return axis < 3 ? m_fields[axis] : nullptr;
}

void PointWidget::arrange()
{
    for (QCustomLineEdit* field : m_fields)
        m_grid->removeWidget(field);
    unsigned int const per_line = (m_dimensions + m_lines - 1) / m_lines;
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
        bool const used = axis < m_dimensions;
        m_fields[axis]->setVisible(used);
        if (used)
            m_grid->addWidget(m_fields[axis], static_cast<int>(axis / per_line), static_cast<int>(axis % per_line));
    }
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
    m_unit = unit;
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
        m_fields[axis]->setConstantUnit(unit, static_cast<std::uint8_t>(axis));
        m_fields[axis]->customValidator()->mode =
            unit.get() != nullptr ? QCustomValidator::e_unit_value : QCustomValidator::e_number;
    }
    setPoint(m_point);
}

double PointWidget::fieldValue(unsigned int axis) const
{
    if (m_fields[axis]->text().trimmed().isEmpty())
        return m_default_point[axis];
    return m_fields[axis]->getUnitValue(true);
}

void PointWidget::setUnit(ConstPointer<Unit> const& unit)
{
    setUnitListener(nullptr);
    setRawUnit(unit);
}

void PointWidget::followApplicationUnit(int category)
{
    auto const which = static_cast<UnitCategory>(category);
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
    if (listener == m_unit_listener)
        return;
    delete m_unit_listener;
    m_unit_listener = listener;
}

void PointWidget::setPreTransform(PreTransform* transform)
{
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

void PointWidget::showValues(Vector<3, double> const& shown)
{
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
        double const value = shown[axis];
        String text;
        if (!std::isfinite(value))
            text = String();
        else if (m_unit.get() != nullptr)
            text = m_unit->convertToString(value, false, 0, m_decimals, 0, m_abbreviation,
                                           static_cast<std::uint8_t>(axis));
        else
            StringStream<QString>::toString(QString::number(value, 'f', static_cast<int>(m_decimals)), text);
        m_fields[axis]->setValue(text);
    }
}

Vector<3, double> PointWidget::getPoint() const
{
    Vector<3, double> shown = m_point;
    if (m_pre_transform)
        m_pre_transform->toDisplay(shown);
    for (unsigned int axis = 0; axis < m_dimensions; ++axis)
        shown[axis] = fieldValue(axis);
    if (m_pre_transform)
        m_pre_transform->fromDisplay(shown);
    return shown;
}

void PointWidget::setSurveySettings(QWidget* widget)
{
    if (widget == m_survey_settings.data())
        return;
    delete m_survey_settings.data();
    m_survey_settings = widget;
    if (widget != nullptr)
        layout()->addWidget(widget);
}
} // namespace KALTO
