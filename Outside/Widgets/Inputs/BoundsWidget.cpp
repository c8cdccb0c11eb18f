/*
 * Lays out six number fields in a grid and keeps the box they edit in m_box. A finished edit
 * passes through read into one component of m_box and is then announced by editingFinished. The
 * setters go the other way, through showBox, which rewrites all six fields. Since m_box and not
 * the text is the source, the unit and decimal count change what is shown without rounding the
 * components the user left alone.
 */
#include "Outside/Widgets/Inputs/BoundsWidget.h"

#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

#include <QGridLayout>
#include <cmath>
#include <limits>

namespace KALTO
{
BoundsWidget::BoundsWidget(QWidget* parent) : QWidget(parent)
{
    auto* const grid = new QGridLayout(this);
    char const* const axes[3] = {"X", "Y", "Z"};
    grid->addWidget(new QCustomLabel(TranslatedString("Minimum"), this), 1, 0);
    grid->addWidget(new QCustomLabel(TranslatedString("Maximum"), this), 2, 0);
    for (unsigned int i = 0; i < 6; i++)
    {
        // Indices 0 to 2 are the minimum's axes and 3 to 5 the maximum's: i = 4 gives axis 1, so
        // the field named max_y in row 2, column 2.
        unsigned int const axis = i % 3;
        if (i < 3)
            grid->addWidget(new QCustomLabel(TranslatedString(axes[axis]), this), 0, static_cast<int>(axis) + 1);
        auto* const field = new QCustomLineEdit(this);
        field->setObjectName(QString("%1_%2").arg(i < 3 ? "min" : "max").arg(QChar('x' + axis)));
        field->setTitle(TranslatedString(axes[axis]));
        field->customValidator()->mode = QCustomValidator::e_number;
        field->customValidator()->allow_empty = true;
        grid->addWidget(field, i < 3 ? 1 : 2, static_cast<int>(axis) + 1);
        connect(field, &QCustomLineEdit::editingFinishedSignal, this,
                [this, i]()
                {
                    double const value = read(i);
                    if (i < 3)
                        m_box.minimum()[i] = value;
                    else
                        m_box.maximum()[i - 3] = value;
                    emit editingFinished();
                });
        m_fields[i] = field;
    }
    // Needs all six fields to exist, since it goes through m_fields.
    setDimensionCount(3);
    showBox();
}

void BoundsWidget::setBounds(Bounds<3, double> const& box)
{
    m_box = box;
    showBox();
}

Bounds<3, double> BoundsWidget::getBounds() const
{
    return m_box;
}

void BoundsWidget::setDimensionCount(unsigned int count)
{
    m_dimensions = count == 2 ? 2 : 3;
    for (unsigned int i = 0; i < 6; i++)
        m_fields[i]->setVisible(i % 3 < m_dimensions);
    // The titles are not kept as members, so the Z title is found by its cell.
    if (auto* const grid = qobject_cast<QGridLayout*>(layout()))
        if (QLayoutItem* const title = grid->itemAtPosition(0, 3))
            if (title->widget() != nullptr)
                title->widget()->setVisible(m_dimensions == 3);
}

void BoundsWidget::setUnit(ConstPointer<Unit> const& unit)
{
    m_unit = unit;
    for (QCustomLineEdit* const field : m_fields)
        field->customValidator()->setUnit(unit, 0);
    showBox();
}

void BoundsWidget::setDecimalCount(std::uint32_t count)
{
    m_decimals = count;
    showBox();
}

void BoundsWidget::showBox()
{
    for (unsigned int i = 0; i < 6; i++)
    {
        double const value = i < 3 ? m_box.minimum()[i] : m_box.maximum()[i - 3];
        String text;
        // NaN and infinity leave the text empty, which read turns back into NaN.
        if (std::isfinite(value))
        {
            if (m_unit.get() != nullptr)
                text = m_unit->convertToString(value, false, m_decimals, m_decimals, 0, false,
                                               static_cast<std::uint8_t>(i % 3));
            else
                text = String(QString::number(value, 'f', static_cast<int>(m_decimals)).toUtf8().constData());
        }
        m_fields[i]->setValue(text, true);
    }
}

// Gives NaN for an empty field and, without a unit, for text that is no number, such as "abc".
// With a unit the parsing is left to the unit, with index % 3 as the axis.
double BoundsWidget::read(unsigned int index) const
{
    QString const text = m_fields[index]->text().trimmed();
    if (text.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    if (m_unit.get() != nullptr)
        return m_unit->convertFromString(String(text.toUtf8().constData()), static_cast<std::uint8_t>(index % 3));
    bool ok = false;
    double const value = text.toDouble(&ok);
    return ok ? value : std::numeric_limits<double>::quiet_NaN();
}
} // namespace KALTO
