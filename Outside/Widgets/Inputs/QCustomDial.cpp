/*
 * Keeps a wrapping whole-degree dial and a tied line edit on the same angle and paints pictures
 * over the dial. The user's turn goes from actionTriggered into the field's text and then out as
 * edited. The field's signals come back through showFieldValue to setDegrees, which moves the dial
 * with its signals blocked, so the exchange ends there. With m_inverted set, the field and callers
 * see the mirrored angle while value() holds the dial's own position.
 */
#include "Outside/Widgets/Inputs/QCustomDial.h"

#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"

#include <QPainter>
#include <cmath>

namespace KALTO
{
namespace
{
// Brings an angle into one turn: fmod keeps the sign, so -90 stays -90 and becomes 270, while 450
// gives 90.
double WrapDialDegrees(double degrees)
{
    double wrapped = std::fmod(degrees, 360.0);
    return wrapped < 0.0 ? wrapped + 360.0 : wrapped;
}
} // namespace

QCustomDial::QCustomDial(QWidget* parent) : QDial(parent)
{
    setRange(0, 359);
    setWrapping(true);
    setNotchesVisible(true);
    // actionTriggered: the user's turns only (mouse, wheel, keys), never setValue from code.
    connect(this, &QDial::actionTriggered, this,
            [this](int)
            {
                // The slider position is the new value once the action is done.
                double const shown = m_inverted ? WrapDialDegrees(360.0 - sliderPosition()) : sliderPosition();
                if (!m_field.isNull())
                {
                    // A field with an angle unit shows the turn in that unit (base: 1/65536 turn).
                    if (m_field->customValidator()->unit().get() != nullptr)
                        m_field->setUnitValue(shown * 65536.0 / 360.0);
                    else
                        m_field->setValue(String(QString::number(shown, 'g', 10).toUtf8().constData()), true);
                }
                emit edited(shown);
            });
}

void QCustomDial::tieToLineEdit(QCustomLineEdit* field, bool inverted)
{
    // The old field's signals must stop first, or it would go on turning this dial.
    if (!m_field.isNull())
        disconnect(m_field, nullptr, this, nullptr);
    m_field = field;
    m_inverted = inverted;
    if (field == nullptr)
        return;
    connect(field, &QCustomLineEdit::editingFinishedSignal, this, &QCustomDial::showFieldValue);
    connect(field, &QLineEdit::textChanged, this,
            [this]()
            {
                // Half-typed numbers don't turn the dial; editingFinishedSignal brings the
                // accepted text.
                if (!m_field->hasUserFocus())
                    showFieldValue();
            });
    showFieldValue();
}

// Needs a tied field, since m_field is read unchecked. Text that gives no finite number leaves the
// dial where it is.
void QCustomDial::showFieldValue()
{
    if (m_field->customValidator()->unit().get() != nullptr)
    {
        double const base = m_field->getUnitValue(true);
        if (std::isfinite(base))
            setDegrees(base * 360.0 / 65536.0);
        return;
    }
    bool ok = false;
    double const value = m_field->text().toDouble(&ok);
    if (ok && std::isfinite(value))
        setDegrees(value);
}

void QCustomDial::setDegrees(double degrees)
{
    if (!std::isfinite(degrees))
        return;
    double const shown = m_inverted ? WrapDialDegrees(360.0 - degrees) : WrapDialDegrees(degrees);
    QSignalBlocker const quiet(this);
    // 359.6 rounds to 360, which the remainder turns into 0 to stay within the range.
    setValue(static_cast<int>(std::lround(shown)) % 360);
}

double QCustomDial::degrees() const
{
    // Mirroring twice gives the angle back: 90 is stored as 270 when inverted, and 360 - 270 is 90
    // again.
    return m_inverted ? WrapDialDegrees(360.0 - value()) : value();
}

void QCustomDial::setIcons(Buffer<DialIcon> const& icons)
{
    m_icons = icons;
    update();
}

void QCustomDial::setIcon(QPixmap const& pixmap, bool scale_to_fit, bool keep_icons)
{
    m_face = pixmap;
    m_scale_face = scale_to_fit;
    if (!keep_icons)
        m_icons.clear();
    update();
}

void QCustomDial::paintEvent(QPaintEvent* event)
{
    QDial::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    int const side = std::min(width(), height());
    QRect const face((width() - side) / 2, (height() - side) / 2, side, side);
    if (!m_face.isNull())
    {
        QPixmap const shown =
            m_scale_face ? m_face.scaled(face.size() * 0.7, Qt::KeepAspectRatio, Qt::SmoothTransformation) : m_face;
        painter.drawPixmap(face.center() - QPoint(shown.width() / 2, shown.height() / 2), shown);
    }
    for (DialIcon const& icon : m_icons)
    {
        QPixmap pixmap = isEnabled() ? icon.pixmap : icon.disabled_pixmap;
        if (pixmap.isNull() && !icon.name.isEmpty())
        {
            // On a face of 100 pixels the icon gets 30; a scale of zero or below counts as 1, and
            // 8 is the least size.
            int const size = std::max(8, static_cast<int>(side * 0.3 * (icon.scale > 0.0 ? icon.scale : 1.0)));
            pixmap = QTIconManager::GetIconResourceBlocking(icon.name, isEnabled() ? QIcon::Normal : QIcon::Disabled)
                         .pixmap(QSize(size, size));
        }
        if (pixmap.isNull())
            continue;
        // Without save and restore, each icon's rotation would add to the next one's.
        painter.save();
        painter.translate(face.center());
        painter.rotate(icon.angle);
        painter.drawPixmap(-pixmap.width() / 2, -pixmap.height() / 2, pixmap);
        painter.restore();
    }
}
} // namespace KALTO
