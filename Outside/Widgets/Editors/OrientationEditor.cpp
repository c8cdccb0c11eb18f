/*
 * Edits a transform as heading, pitch, roll, offset and size. setMatrix splits a matrix into the
 * rotation and offset resources and m_scale, and getMatrix multiplies them together again.
 * Listeners on the two value resources call showValues, and those on the two masks call
 * applyMasks. A user's edit goes from the field into its resource, or into m_scale for a size, and
 * then emits edited. As m_scale is no resource, a change of it alone notifies no listener.
 */
#include "Outside/Widgets/Editors/OrientationEditor.h"

#include "Outside/Widgets/Inputs/QCustomDial.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <cmath>
#include <limits>
#include <numbers>

namespace KALTO
{
namespace
{
// Stands for "no number": an angle that cannot be read from a matrix, or a field whose text does
// not parse.
constexpr double s_orientation_nan = std::numeric_limits<double>::quiet_NaN();

String OrientationNumberText(double value)
{
    // NaN and infinity become an empty field.
    if (!std::isfinite(value))
        return String();
    // Rounded so that a decomposed 90 does not show as 89.99999999999999.
    double const rounded = std::round(value * 1e9) / 1e9;
    // A tiny negative such as -1e-12 rounds to negative zero, which equals 0.0 and is replaced by
    // it, so the field shows 0 and not -0.
    return String(QString::number(rounded == 0.0 ? 0.0 : rounded, 'g', 12).toUtf8().constData());
}

double OrientationFieldNumber(QCustomLineEdit const* field)
{
    bool ok = false;
    double const value = field->text().trimmed().toDouble(&ok);
    return ok ? value : s_orientation_nan;
}

QCustomLineEdit* MakeOrientationNumberField(QWidget* parent, char const* title)
{
    auto* const field = new QCustomLineEdit(parent);
    field->setTitle(TranslatedString(title));
    field->customValidator()->mode = QCustomValidator::e_number;
    field->customValidator()->step = 1.0;
    return field;
}

/// A number field with its title above it, as a filled field shows no placeholder: the box holding both.
QWidget* MakeTitledOrientationField(QWidget* parent, char const* title, char const* name, QCustomLineEdit*& field)
{
    auto* const box = new QWidget(parent);
    auto* const column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QCustomLabel(TranslatedString(title), box));
    // The new field is handed out through the reference so that the caller can fill it and connect
    // to it; the box stays its parent.
    field = MakeOrientationNumberField(box, title);
    field->setObjectName(QLatin1String(name));
    column->addWidget(field);
    return box;
}
} // namespace

// Builds the controls, then connects the resources and shows their first values. A mask of 7 has
// bits 0, 1 and 2 set, so all three dials and rotation fields start visible.
OrientationEditor::OrientationEditor(QWidget* parent)
    : QWidget(parent), rotation(Vector<3, double>(0.0, 0.0, 0.0)), offset(Vector<3, double>(0.0, 0.0, 0.0)),
      dial_mask(BitFlag(7)), rotation_mask(BitFlag(7))
{
    auto* const layout = new QVBoxLayout(this);
    auto* const grid = new QGridLayout();
    layout->addLayout(grid);
    char const* const titles[3] = {"Heading", "Pitch", "Roll"};
    for (unsigned int i = 0; i < 3; i++)
    {
        m_rotation_labels[i] = new QCustomLabel(TranslatedString(titles[i]), this);
        m_rotation_fields[i] = MakeOrientationNumberField(this, titles[i]);
        m_rotation_fields[i]->setObjectName(QString("rotation_%1").arg(i));
        m_dials[i] = new QCustomDial(this);
        m_dials[i]->setObjectName(QString("dial_%1").arg(i));
        m_dials[i]->tieToLineEdit(m_rotation_fields[i], false);
        grid->addWidget(m_dials[i], 0, static_cast<int>(i));
        grid->addWidget(m_rotation_labels[i], 1, static_cast<int>(i));
        grid->addWidget(m_rotation_fields[i], 2, static_cast<int>(i));
        // i is captured by value, as the loop variable is gone by the time the signal fires. Field
        // and dial of one angle share a handler.
        connect(m_rotation_fields[i], &QCustomLineEdit::editedSignal, this, [this, i]() { onRotationEdited(i); });
        connect(m_dials[i], &QCustomDial::edited, this, [this, i](double) { onRotationEdited(i); });
    }

    m_size_box = new QWidget(this);
    m_size_layout = new QBoxLayout(QBoxLayout::LeftToRight, m_size_box);
    m_size_layout->setContentsMargins(0, 0, 0, 0);
    char const* const size_titles[3] = {"Size X", "Size Y", "Size Z"};
    for (unsigned int i = 0; i < 3; i++)
    {
        // The temporary string behind the name lives until the end of this statement, long enough
        // for the call to copy it into the object name.
        m_size_layout->addWidget(MakeTitledOrientationField(
            m_size_box, size_titles[i], QString("size_%1").arg(i).toLatin1().constData(), m_size_fields[i]));
        connect(m_size_fields[i], &QCustomLineEdit::editedSignal, this, [this, i]() { onSizeEdited(i); });
    }
    layout->addWidget(m_size_box);

    m_offset_layout = new QHBoxLayout();
    char const* const offset_titles[3] = {"Offset X", "Offset Y", "Offset Z"};
    for (unsigned int i = 0; i < 3; i++)
    {
        m_offset_layout->addWidget(MakeTitledOrientationField(
            this, offset_titles[i], QString("offset_%1").arg(i).toLatin1().constData(), m_offset_fields[i]));
        connect(m_offset_fields[i], &QCustomLineEdit::editedSignal, this, [this, i]() { onOffsetEdited(i); });
    }
    layout->addLayout(m_offset_layout);

    m_value_listener = new QTResourceListener([this]() { showValues(); }, this);
    rotation.addListener(m_value_listener, true);
    offset.addListener(m_value_listener, true);
    m_mask_listener = new QTResourceListener([this]() { applyMasks(); }, this);
    dial_mask.addListener(m_mask_listener, true);
    rotation_mask.addListener(m_mask_listener, true);
    // The resources got their values before the listeners were added, so the first display and the
    // default size mode are applied by hand.
    showValues();
    applyMasks();
    setSizeMode(m_size_mode);
}

OrientationEditor::~OrientationEditor()
{
    // The listeners are children, deleted by the base class destructor after the resource members
    // are gone, so they have to be taken off while both still exist.
    rotation.removeListener(m_value_listener);
    offset.removeListener(m_value_listener);
    dial_mask.removeListener(m_mask_listener);
    rotation_mask.removeListener(m_mask_listener);
}

// Reads scale, angles and offset from a matrix built as getMatrix builds it. For the columns (0,
// 2, 0), (-2, 0, 0) and (0, 0, 2) the scale is 2, 2, 2 and the heading atan2(1, 0) = 90 degrees,
// with pitch and roll 0.
void OrientationEditor::setMatrix(Matrix<double, 4, 4> const& matrix)
{
    Vector<3, double> scale;
    // Scale is applied before the rotation, so the length of each column is the scale of that
    // axis. A length has no sign: a mirrored matrix gives positive scales too.
    for (unsigned int c = 0; c < 3; c++)
        scale[c] = std::hypot(matrix(0, c), matrix(1, c), matrix(2, c));
    Vector<3, double> angles(s_orientation_nan, s_orientation_nan, s_orientation_nan);
    // A column of length zero has no direction and could not be divided by; the angles then stay
    // NaN and their fields empty.
    if (scale[0] > 0.0 && scale[1] > 0.0 && scale[2] > 0.0)
    {
        // The rotation part with the scale taken out, then read as Rz * Ry * Rx.
        auto const r = [&](unsigned int row, unsigned int column) { return matrix(row, column) / scale[column]; };
        // Rounding can push the value just past 1, for which asin would give NaN.
        double const sine_roll = std::clamp(-r(2, 0), -1.0, 1.0);
        double const degrees = 180.0 / std::numbers::pi;
        angles[2] = std::asin(sine_roll) * degrees;
        // The other two angles are read from entries that carry the cosine of the roll as a
        // factor. Near a roll of 90 or -90 degrees it vanishes, and atan2 would see only rounding
        // noise.
        if (std::abs(sine_roll) < 1.0 - 1e-12)
        {
            angles[1] = std::atan2(r(2, 1), r(2, 2)) * degrees;
            angles[0] = std::atan2(r(1, 0), r(0, 0)) * degrees;
        }
        else
        {
            // Gimbal lock: all of the turn about z goes to the heading.
            angles[1] = 0.0;
            angles[0] = std::atan2(-r(0, 1), r(1, 1)) * degrees;
        }
    }
    // Set before the resources, since their listeners run showValues, which reads m_scale as well.
    m_scale = scale;
    // Heading, pitch, roll.
    Vector<3, double> const shown(angles[0], angles[1], angles[2]);
    rotation.set(shown);
    offset.set(Vector<3, double>(matrix(0, 3), matrix(1, 3), matrix(2, 3)));
    // Needed when only the scale has changed, as the resources then have no change to report.
    showValues();
}

Matrix<double, 4, 4> OrientationEditor::getMatrix() const
{
    // The resource holds heading, pitch, roll, that is the turns about z, x and y, so they are
    // reordered here to x, y, z.
    Vector<3, double> const turn = rotation.get();
    // RotationMatrix turns about x, then y, then z.
    Vector<3, Angle<double>> const angles(Angle<double>::FromDegrees(turn[1]), Angle<double>::FromDegrees(turn[2]),
                                          Angle<double>::FromDegrees(turn[0]));
    Vector<3, double> shift = offset.get();
    // An offset without a number counts as 0, so one empty field does not spoil the whole
    // translation.
    for (unsigned int i = 0; i < 3; i++)
        if (!std::isfinite(shift[i]))
            shift[i] = 0.0;
    return (Matrix<double, 4, 4>::Translation(shift) * Matrix<double, 4, 4>::RotationMatrix(angles)).scale(m_scale);
}

namespace
{
/// The angle in degrees as the same direction within (-180, 180]; infinite and NaN values stay.
double WithinTurn(double degrees)
{
    if (!std::isfinite(degrees) || (degrees > -180.0 && degrees <= 180.0))
        return degrees;
    // remainder gives a value from -180 to 180: 270 becomes -90. 540 lies halfway between two
    // turns and gives -180, which the next line turns into 180.
    double const wrapped = std::remainder(degrees, 360.0);
    return wrapped <= -180.0 ? wrapped + 360.0 : wrapped;
}
} // namespace

void OrientationEditor::showValues()
{
    Vector<3, double> const turn = rotation.get();
    Vector<3, double> const shift = offset.get();
    for (unsigned int i = 0; i < 3; i++)
    {
        // An angle turned round and round (a camera dragged about) is shown within its turn.
        m_rotation_fields[i]->setValue(OrientationNumberText(WithinTurn(turn[i])));
        m_offset_fields[i]->setValue(OrientationNumberText(shift[i]));
        m_size_fields[i]->setValue(OrientationNumberText(m_scale[i]));
        // The dial gets the angle unwrapped, and keeps its place when there is no angle.
        if (std::isfinite(turn[i]))
            m_dials[i]->setDegrees(turn[i]);
    }
}

void OrientationEditor::applyMasks()
{
    BitFlag const dials = dial_mask.get();
    BitFlag const fields = rotation_mask.get();
    for (unsigned int i = 0; i < 3; i++)
    {
        // Dials and fields are masked apart: a dial mask of 5 has bits 0 and 2, showing heading
        // and roll but not pitch. A label goes with its field, and an empty one is hidden so that
        // it takes no space.
        m_dials[i]->setVisible(dials.hasBit(i));
        m_rotation_fields[i]->setVisible(fields.hasBit(i));
        m_rotation_labels[i]->setVisible(fields.hasBit(i) && !m_rotation_labels[i]->text().isEmpty());
    }
}

void OrientationEditor::onRotationEdited(unsigned int index)
{
    // The number is read from the field even when the dial was moved. Text that is no number yet,
    // such as a lone minus sign, leaves the rotation as it was.
    double const value = OrientationFieldNumber(m_rotation_fields[index]);
    if (!std::isfinite(value))
        return;
    Vector<3, double> turn = rotation.get();
    // Stops a second signal for the same number, so that one edit emits edited once.
    if (turn[index] == value)
        return;
    turn[index] = value;
    rotation.set(turn);
    emit edited();
}

void OrientationEditor::onOffsetEdited(unsigned int index)
{
    double const value = OrientationFieldNumber(m_offset_fields[index]);
    if (!std::isfinite(value))
        return;
    Vector<3, double> shift = offset.get();
    if (shift[index] == value)
        return;
    shift[index] = value;
    offset.set(shift);
    emit edited();
}

void OrientationEditor::onSizeEdited(unsigned int index)
{
    double const value = OrientationFieldNumber(m_size_fields[index]);
    // A zero or negative size would lose the rotation.
    if (!std::isfinite(value) || value <= 0.0 || m_scale[index] == value)
        return;
    // No resource is written here, so edited is the only notice owners get of a new size.
    m_scale[index] = value;
    emit edited();
}

void OrientationEditor::setSizeMode(int mode)
{
    // Modes out of range go to the nearest one: -1 hides the fields, 5 puts them in a column.
    m_size_mode = std::clamp(mode, 0, 2);
    m_size_box->setVisible(m_size_mode != 0);
    m_size_layout->setDirection(m_size_mode == 2 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void OrientationEditor::setRotationTitle(TranslatedString const& heading, TranslatedString const& pitch,
                                         TranslatedString const& roll)
{
    TranslatedString const* const titles[3] = {&heading, &pitch, &roll};
    for (unsigned int i = 0; i < 3; i++)
    {
        m_rotation_labels[i]->setText(*titles[i]);
        m_rotation_fields[i]->setTitle(*titles[i]);
    }
    // Whether a label is visible depends on its text, so a title set or emptied needs the masks
    // applied again.
    applyMasks();
}

QCustomDial* OrientationEditor::getUIDial(unsigned int index) const
{
    return index < 3 ? m_dials[index] : nullptr;
}

QCustomLineEdit* OrientationEditor::rotationField(unsigned int index) const
{
    return index < 3 ? m_rotation_fields[index] : nullptr;
}

QSize OrientationEditor::sizeHint() const
{
    return QWidget::sizeHint().expandedTo(QSize(240, 160));
}

QSize OrientationEditor::minimumSizeHint() const
{
    return QWidget::minimumSizeHint();
}
} // namespace KALTO
