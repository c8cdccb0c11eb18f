/*
 * Draws a ruler along one edge of a camera view: minor ticks, major ticks with their values, and a
 * label box for the camera or the pointer. Camera listeners run checkRepaint(), which compares the
 * current state with the drawn_ values left by the last paintRuler() and asks for a repaint only
 * on a difference. Painting first refreshes the axes with setAxis(), because offset, span and
 * scale index the world bounds through them. Orthographic views are measured in world coordinates,
 * perspective ones in degrees, and NaN marks a missing scale, spacing or location.
 */
#include "ScenePanels/Rulers/Ruler.h"

#include "Base/Text/Translator.h"
#include "Base/Units/UnitManager.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
constexpr double c_nan = std::numeric_limits<double>::quiet_NaN();

QString ToQt(String const& text)
{
    return QString::fromUtf8(text.c_str(), int(text.size()));
}

/// Equal, with NaN equal to NaN.
bool Same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool HasNaN(Vector<2, double> const& v)
{
    return std::isnan(v[0]) || std::isnan(v[1]);
}

// Asked anew for each text instead of being kept, so a changed unit takes effect with the next
// painting.
ConstPointer<Unit> CurrentUnit(UnitCategory category)
{
    return UnitManager::DefaultManager().unit(category);
}

/// The fixed-point angle (32768 = 180 degrees) of degrees; NaN stays NaN.
double DegreesToAngle(double degrees)
{
    return degrees * 32768.0 / 180.0;
}
} // namespace

Ruler::Ruler(bool horizontal, bool far_edge, QWidget* parent)
    : QWidget(parent), horizontal(horizontal), ticks_on_far_edge(far_edge)
{
    setBackgroundRole(QPalette::AlternateBase);
    setAutoFillBackground(true);
}

Ruler::~Ruler() = default;

// A marker rather than a colour to paint with: labelBackground() compares label_background with it
// to see whether a colour was chosen. Its alpha is zero, so it is fully transparent.
RGBColor Ruler::UnsetColor()
{
    RGBColor unset;
    unset.r = 0xFF;
    unset.g = 0xFF;
    unset.b = 0xFE;
    unset.a = 0x00;
    return unset;
}

// Each call builds new listeners. The camera listener exists only while there is a camera; the
// unit listener is made in either case.
void Ruler::setCamera(DynamicPointer<Camera> const& new_camera)
{
    camera = new_camera;
    camera_listener.reset();
    unit_listener.reset();
    if (camera)
    {
        // What moves the picture or the pointer: the view and the selection information.
        camera_listener = std::make_unique<QTResourceListener>([this] { checkRepaint(); }, this);
        camera->positionResource().addListener(camera_listener.get(), true);
        camera->orientationResource().addListener(camera_listener.get(), true);
        camera->zoomResource().addListener(camera_listener.get(), true);
        camera->orthographicResource().addListener(camera_listener.get(), true);
        camera->selectionInfoResource().addListener(camera_listener.get(), true);
        checkRepaint();
    }
    // A change of unit repaints without going through checkRepaint(), since the tick texts depend
    // on the unit but are not among the values compared there.
    unit_listener = std::make_unique<QTResourceListener>(
        [this]
        {
            if (isVisible())
                update();
        },
        this);
    UnitManager& units = UnitManager::DefaultManager();
    units.unitResource(UnitCategory::ANGLE).addListener(unit_listener.get(), true);
    units.unitResource(UnitCategory::COORDINATE).addListener(unit_listener.get(), true);
}

// Only stores the values; they show at the next painting or checkRepaint(). An empty text and a
// NaN location each hand that part back to the label mode.
void Ruler::setLabel(String const& text, Vector<2, double> const& location)
{
    label_text = text;
    label_location = location;
}

void Ruler::setLabelsVisible(bool visible)
{
    if (labels_visible == visible)
        return;
    labels_visible = visible;
    update();
}

bool Ruler::isOrthographic() const
{
    return camera && camera->isOrthographic();
}

// --- Geometry -------------------------------------------------------------------------------------------

void Ruler::setAxis()
{
    // axes[0] and axes[1] are the world axes measured by a horizontal and a vertical ruler,
    // axes[2] and axes[3] the ones whose coordinate label() prints. In perspective, index 0 is the
    // horizontal angle and index 1 the vertical one, matching worldBounds().
    if (!camera || !camera->isOrthographic())
    {
        axes[0] = 0, axes[1] = 1, axes[2] = 0, axes[3] = 1;
        return;
    }
    // The direction the camera looks in: from its position to its look-at point.
    Vector<3, double> const lookat = camera->getLookat();
    Vector<3, double> const position = camera->getPosition();
    Vector<3, double> d(lookat[0] - position[0], lookat[1] - position[1], lookat[2] - position[2]);
    double const length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length > 0.0)
        d = Vector<3, double>(d[0] / length, d[1] / length, d[2] / length);
    // For a unit vector this means looking up or down by more than 30 degrees, which counts as a
    // view from above or below. Otherwise the vertical ruler measures z and the horizontal one the
    // axis the camera looks along least. A camera placed on its look-at point has a zero vector
    // and ends in the last case.
    if (std::abs(d[2]) > 0.5)
    {
        axes[0] = 1, axes[1] = 0, axes[2] = 0, axes[3] = 1;
        return;
    }
    axes[1] = 2;
    axes[3] = 2;
    if (std::abs(d[0]) > std::abs(d[1]))
        axes[0] = 1, axes[2] = 0;
    else
        axes[0] = 0, axes[2] = 1;
}

Bounds<3, double> Ruler::worldBounds() const
{
    if (!camera)
        return Bounds<3, double>();
    if (camera->isOrthographic())
        return camera->getOrthographicBounds();
    // Perspective bounds are fixed-point angles and become degrees here, 16384 giving 90, so that
    // the remaining geometry can treat degrees like world units. The third coordinate is unused
    // and stays zero.
    Bounds<2, double> const angles = camera->getPerspectiveBounds();
    double const f = 180.0 / 32768.0;
    return Bounds<3, double>(Vertex<3, double>(angles.minimum()[0] * f, angles.minimum()[1] * f, 0.0),
                             Vertex<3, double>(angles.maximum()[0] * f, angles.maximum()[1] * f, 0.0));
}

Vector<2, double> Ruler::worldGridSpacing() const
{
    double const spacing = camera ? camera->getGridSpacing() : c_nan;
    return Vector<2, double>(spacing, spacing);
}

// The world value at the ruler's starting end: the left or bottom edge in an orthographic view.
// Valid only after setAxis() has run for the current view.
Vector<2, double> Ruler::worldOffset() const
{
    Bounds<3, double> const bounds = worldBounds();
    return Vector<2, double>(bounds.minimum()[axes[0]], bounds.minimum()[axes[1]]);
}

Vector<2, double> Ruler::worldSpan() const
{
    Bounds<3, double> const bounds = worldBounds();
    return Vector<2, double>(bounds.maximum()[axes[0]] - bounds.minimum()[axes[0]],
                             bounds.maximum()[axes[1]] - bounds.minimum()[axes[1]]);
}

// Pixels per world unit, or per degree in perspective: a window of 800 pixels over a span of 400
// gives 2. A span of zero gives an infinite scale, which paintRuler() has to catch.
Vector<2, double> Ruler::scale() const
{
    if (!camera)
        return Vector<2, double>(c_nan, c_nan);
    Vector<2, std::uint32_t> const window = camera->getWindowSize();
    Vector<2, double> const span = worldSpan();
    return Vector<2, double>(double(window[0]) / span[0], double(window[1]) / span[1]);
}

// Uses the inverse of the matrix in convertPixelToModel(). NaN, negative results, a missing camera
// and an axis above 2 give 0, and results too large for 32 bits stop at 4294967295.
std::uint32_t Ruler::convertModelToPixel(std::uint8_t axis, double value) const
{
    if (!camera || axis > 2)
        return 0;
    Matrix<double, 4, 4> const transform = (camera->getLookatTransform() * camera->getTransform()).invert();
    double const pixel = (transform * Vertex<3, double>(value, value, value))[axis];
    // A float out of the range of the result has no defined conversion.
    if (std::isnan(pixel) || pixel <= 0.0)
        return 0;
    if (pixel >= 4294967295.0)
        return 4294967295u;
    return std::uint32_t(pixel);
}

double Ruler::convertPixelToModel(std::uint8_t axis, std::uint32_t pixel) const
{
    if (!camera || axis > 2)
        return c_nan;
    Matrix<double, 4, 4> const transform = camera->getLookatTransform() * camera->getTransform();
    double const v = double(pixel);
    return (transform * Vertex<3, double>(v, v, v))[axis];
}

// --- Texts ----------------------------------------------------------------------------------------------

String Ruler::unitText(Vector<3, double> const& point, std::uint8_t label_axis) const
{
    ConstPointer<Unit> const unit = CurrentUnit(UnitCategory::COORDINATE);
    if (!unit)
        return String();
    // The whole point is converted before one component is picked, so the printed number is a
    // coordinate in the unit's system.
    Vertex<3, double> const converted = unit->convertToUnit(Vertex<3, double>(point[0], point[1], point[2]));
    return unit->toString(converted[label_axis], true, 2, 2, 2, true, label_axis);
}

String Ruler::getFormattedTickText(double value, double spacing, std::uint8_t ruler_axis) const
{
    if (isOrthographic())
    {
        ConstPointer<Unit> const unit = CurrentUnit(UnitCategory::COORDINATE);
        if (!unit || ruler_axis > 1)
            return String();
        // The value is set on the measured axis alone with zeros elsewhere. Adding up the
        // converted components then finds it again on whichever axis the unit has put it.
        Ray<3, double> ray(0.0, 0.0, 0.0);
        ray[axes[ruler_axis]] = value;
        Ray<3, double> const converted = unit->convertToUnit(ray);
        double const sum = converted[0] + converted[1] + converted[2];
        // Finer spacing needs more decimals to keep neighbouring ticks apart: a spacing of 0.05
        // gets three and 0.005 gets four.
        std::uint32_t const decimals = spacing < 0.01 ? 4 : spacing < 0.1 ? 3 : 2;
        return unit->toString(sum, true, 0, decimals, 0, true, 0);
    }
    if (horizontal)
    {
        // Brings the angle into 0 to below 360: -90 becomes 270 and prints as "E". A tiny negative
        // remainder can round up to exactly 360 in the addition, which the last test turns into 0.
        value = std::fmod(value, 360.0);
        if (value < 0.0)
            value += 360.0;
        if (value >= 360.0)
            value = 0.0;
        struct Letter
        {
            double at;
            char const* id;
            char const* english;
        };
        static Letter const letters[] = {{0.0, "northing_abv", "N"},
                                         {90.0, "westing_abv", "W"},
                                         {180.0, "southing_abv", "S"},
                                         {270.0, "easting_abv", "E"}};
        // Ticks need not fall exactly on a compass direction, so anything less than 2 degrees from
        // an entry takes its letter: 88.5 prints as "W".
        for (Letter const& letter : letters)
            if (std::abs(value - letter.at) < 2.0)
                return TranslatedString(Translator::DefaultLabel(String(letter.id)), String(letter.english))
                    .translation();
    }
    else
        value = std::fmod(value, 180.0);
    if (ruler_axis > 1)
        return String();
    ConstPointer<Unit> const unit = CurrentUnit(UnitCategory::ANGLE);
    if (!unit)
        return String();
    // The unit expects the fixed-point angle, so 45 degrees go in as 8192.
    return unit->convertToString(DegreesToAngle(value), true, 0, 0, 0, true, ruler_axis == 0 ? 2 : 1);
}

String Ruler::label() const
{
    if (!labels_visible)
        return String();
    // A text set with setLabel() overrides every mode and needs no camera; hiding the labels
    // overrides even that text.
    if (!label_text.isEmpty())
        return label_text;
    if (!camera)
        return String();
    std::uint8_t const label_axis = horizontal ? axes[2] : axes[3];
    switch (label_mode)
    {
    case camera_location:
        if (camera->isOrthographic())
            return unitText(camera->getPosition(), label_axis);
        else
        {
            double const angle = camera->getOrientation()[horizontal ? 0 : 1];
            // Wraps the fixed-point angle into one full turn of 65536. The sign is handled apart
            // because fmod keeps it: -16384 becomes 49152, which is 270 degrees.
            double wrapped = std::fmod(std::abs(angle), 65536.0);
            if (angle < 0.0)
                wrapped = 65536.0 - wrapped;
            ConstPointer<Unit> const unit = CurrentUnit(UnitCategory::ANGLE);
            return unit ? unit->convertToString(wrapped, false, 2, 2, 2, true, horizontal ? 2 : 1) : String();
        }
    case pointer_location:
        return unitText(camera->selectionInfo().nearestWorldLocation(), label_axis);
    default:
        return String();
    }
}

RGBColor Ruler::labelBackground() const
{
    // A chosen colour wins over the mode. In pointer mode the theme colour appears only while the
    // pointer's nearest model has an id other than the default one; otherwise the box takes the
    // ruler's own background.
    if (!(label_background == UnsetColor()))
        return label_background;
    RGBColor const palette_colour = QTTools::convert(palette().color(backgroundRole()));
    switch (label_mode)
    {
    case camera_location:
        return QTIconManager::s_icon_theme.get().color;
    case pointer_location:
        if (camera && camera->selectionInfo().nearestModel() != UUID())
            return QTIconManager::s_icon_theme.get().color;
        return palette_colour;
    case no_label:
        return UnsetColor();
    default:
        return palette_colour;
    }
}

// The label's place in widget pixels, or NaN in both components when there is none. Offsets count
// from the middle of the ruler, so the camera's own label sits exactly there, and a location given
// to setLabel() is measured from the same point.
Vector<2, double> Ruler::labelPixelLocation() const
{
    Vector<2, double> offset(c_nan, c_nan);
    if (!HasNaN(label_location))
        offset = label_location;
    else if (labels_visible && camera)
    {
        if (label_mode == camera_location)
            offset = Vector<2, double>(0.0, 0.0);
        else if (label_mode == pointer_location)
        {
            Vector<3, double> const point = camera->selectionInfo().nearestWorldLocation();
            if (!std::isnan(point[0]) && !std::isnan(point[1]) && !std::isnan(point[2]))
            {
                Matrix<double, 4, 4> const transform = camera->getTransform();
                Vertex<3, double> const moved = transform * Vertex<3, double>(point[0], point[1], point[2]);
                double x = moved[0];
                double y = moved[1];
                // The row sums tell which way a view axis points in the world, and the signs are
                // adjusted to that. For y the negation is the usual case, since widget coordinates
                // grow downwards.
                if (transform(0, 0) + transform(0, 1) + transform(0, 2) < 0.0)
                    x = -x;
                if (!(transform(1, 0) + transform(1, 1) + transform(1, 2) < 0.0))
                    y = -y;
                Vector<2, double> const s = scale();
                offset = Vector<2, double>(x * s[0], y * s[1]);
            }
        }
    }
    if (HasNaN(offset))
        return Vector<2, double>(c_nan, c_nan);
    return Vector<2, double>(offset[0] + width() / 2, offset[1] + height() / 2);
}

// --- Painting -------------------------------------------------------------------------------------------

QSize Ruler::sizeHint() const
{
    int const thickness = fontMetrics().ascent() + 14;
    if (!camera)
        return QSize(thickness, thickness);
    Vector<2, std::uint32_t> const window = camera->getWindowSize();
    // The cap of 16777216 keeps the unsigned window size within the range of int.
    int const length = int(std::min<std::uint32_t>(horizontal ? window[0] : window[1], 1u << 24));
    return horizontal ? QSize(length, thickness) : QSize(thickness, length);
}

void Ruler::paintBackground(QPainter& painter)
{
    painter.fillRect(rect(), palette().color(backgroundRole()));
}

void Ruler::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (fill_background)
        paintBackground(painter);
    if (camera)
    {
        // Repeated here because checkRepaint() returns early for a hidden ruler, so the axes may
        // be out of date when it is painted again.
        setAxis();
        paintRuler(painter);
    }
}

void Ruler::checkRepaint()
{
    if (isHidden())
        return;
    // Must come before the offset and scale are taken, as both depend on the axes. Only the
    // component along this ruler is compared, so a change that affects the other direction alone
    // does not repaint it.
    setAxis();
    unsigned const a = horizontal ? 0 : 1;
    Vector<2, double> const s = scale();
    Vector<2, double> const grid = worldGridSpacing();
    Vector<2, double> const offset = worldOffset();
    Vector<2, double> const location = labelPixelLocation();
    bool const same_location =
        (HasNaN(location) && HasNaN(drawn_label_location)) ||
        (Same(location[0], drawn_label_location[0]) && Same(location[1], drawn_label_location[1]));
    if (Same(s[a], drawn_scale[a]) && Same(grid[a], drawn_grid_spacing[a]) && Same(offset[a], drawn_offset[a]) &&
        same_location && label() == drawn_label && labelBackground() == drawn_label_background)
        return;
    update();
}

void Ruler::paintRuler(QPainter& painter)
{
    int const thickness = horizontal ? height() : width();
    int const extent = horizontal ? width() : height();
    int const tick_length = thickness / 4;
    double const u = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    unsigned const a = horizontal ? 0 : 1;
    bool const perspective = !isOrthographic();

    Vector<2, double> const s = scale();
    // A view without span has an infinite scale; then nothing is drawn, the label included.
    if (std::isnan(s[a]) || s[a] > 4294967294.0)
        return;
    Vector<2, double> const offset = worldOffset();
    Vector<2, double> const grid = worldGridSpacing();
    double const g = grid[a];
    double const major = 5.0 * g;
    double const off = offset[a];
    // fmod of a zero, negative or NaN spacing, or of a NaN offset, has no usable result.
    bool const ticks = std::isfinite(g) && g > 0.0 && std::isfinite(off) && std::isfinite(s[a]);

    QColor const foreground = palette().color(foregroundRole());
    QPen pen(foreground, u * 0.5, Qt::SolidLine);
    painter.setPen(pen);
    QFont const widget_font = font();
    int ascent = fontMetrics().ascent();
    int const label_height = ascent + 6;

    // In perspective the horizontal angle grows to the left, so positions are mirrored: 100 pixels
    // along a ruler 400 wide lie at x = 300.
    auto horizontal_x = [&](double x) { return perspective ? width() - x : x; };
    // Draws a line of the label height at the tick edge at the position along the ruler and moves the painter
    // into the frame of its text (rotated on a vertical ruler); returns where the text starts in that frame.
    auto major_line = [&](double at)
    {
        if (horizontal)
        {
            if (ticks_on_far_edge)
            {
                painter.drawLine(QLineF(at, height() - label_height, at, height()));
                painter.translate(at, height() - label_height);
            }
            else
            {
                painter.drawLine(QLineF(at, 0, at, label_height));
                painter.translate(at, label_height - ascent + 1);
            }
            return u;
        }
        if (ticks_on_far_edge)
        {
            painter.drawLine(QLineF(width() - label_height, at, width(), at));
            painter.translate(width() - label_height, at);
            // Turns the frame so that its x axis runs up the screen. The other edge turns it the
            // opposite way, so texts there read downwards.
            painter.rotate(-90);
            return 2 * u;
        }
        painter.drawLine(QLineF(0, at, label_height, at));
        painter.translate(label_height, at);
        painter.rotate(90);
        return u;
    };

    if (ticks)
    {
        // At least one pixel per step avoids a division by zero and limits the loops to about one
        // line per pixel. With a grid of 10 and a scale of 2, minor ticks are 20 pixels apart and
        // major ones 100.
        double const minor_step = std::max(std::abs(g * s[a]), 1.0);
        double const major_step = std::max(std::abs(major * s[a]), 1.0);
        if (show_minor_ticks)
        {
            auto const count = std::int64_t(extent / minor_step);
            // The distance from the edge to the next grid line: for an offset of 23 and a grid of
            // 10 it is 10 - 3 = 7, so 14 pixels at a scale of 2. The outer fmod turns a full step
            // into 0 when the edge lies on a line, and brings negative offsets back below one
            // step: -23 gives 13, then 3.
            double const first = std::fmod(g - std::fmod(off, g), g) * s[a];
            for (std::int64_t i = 0; i <= count; ++i)
            {
                double const along = first + double(i) * minor_step;
                if (horizontal)
                {
                    double const x = horizontal_x(along);
                    if (ticks_on_far_edge)
                        painter.drawLine(QLineF(x, height() - tick_length, x, height()));
                    else
                        painter.drawLine(QLineF(x, 0, x, tick_length));
                }
                else
                {
                    double const y = height() - along;
                    if (ticks_on_far_edge)
                        painter.drawLine(QLineF(width() - tick_length, y, width(), y));
                    else
                        painter.drawLine(QLineF(0, y, tick_length, y));
                }
            }
        }

        // The steps are equal only when both were raised to one pixel; values at every pixel would
        // be unreadable, so major lines are left out then.
        if (major_step != minor_step)
        {
            pen.setWidthF(u);
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::BevelJoin);
            painter.setPen(pen);
            if (WidgetOptions::IsTouchOptimized())
            {
                painter.setFont(QTTools::MultiplyFontSize(painter.font(), 0.7));
                // The ascent shrinks with the font, because it sets the baseline of the tick texts
                // below.
                ascent = int(ascent * 0.7);
            }
            // The loop runs from one step before the first line to one beyond the end, since a
            // text can reach into the ruler from a line just outside it.
            auto const count = std::int64_t(extent / major_step) + 1;
            double const first_world = std::fmod(major - std::fmod(off, major), major);
            double const first = first_world * s[a];
            // The number of the first major line, as a multiple of the major spacing. With an
            // offset of 23 and a spacing of 50 the first line is 27 further on, and (23 + 27) / 50
            // = 1 stands for the value 50.
            double const k0 = std::round((off + first_world) / major);
            for (std::int64_t i = -1; i <= count; ++i)
            {
                double const along = first + double(i) * major_step;
                double value = 0.0;
                double at = 0.0;
                if (horizontal)
                {
                    at = horizontal_x(along);
                    // Multiplying a whole number by the spacing avoids the error of repeated
                    // addition. With a negative scale the values fall as the position advances,
                    // while the pixel step stays positive.
                    value = (s[a] > 0.0 ? k0 + double(i) : k0 - double(i)) * major;
                }
                else
                {
                    // World values grow upwards and widget coordinates downwards, so the position
                    // is counted from the bottom.
                    at = height() - along;
                    // Rounding to four decimals removes floating-point residue, so
                    // 0.30000000000000004 goes on as 0.3.
                    value = std::round((off + first_world + double(i) * major) * 10000.0) / 10000.0;
                }
                QString const text = ToQt(getFormattedTickText(value, major, horizontal ? 0 : 1));
                // major_line() moves and may rotate the painter; without saving and restoring,
                // each line would start in the frame of the one before.
                painter.save();
                double const text_x = major_line(at);
                painter.drawText(QPointF(text_x, ascent - 1), text);
                painter.restore();
            }
        }
    }

    // The label box.
    Vector<2, double> const location = labelPixelLocation();
    RGBColor const background = labelBackground();
    String const text = label();
    if (!HasNaN(location))
    {
        // Along the ruler in the frame's x direction, across it in y.
        QSize const fit_box(int(extent * 0.8), int(thickness * 0.8));
        // In a smaller ruler no readable text fits, so both the box and its line are left out.
        if (fit_box.width() >= 6 && fit_box.height() >= 6)
        {
            QString const label_text_qt = ToQt(text);
            // Starts from the widget's font, because the painter's may have been reduced for touch
            // above.
            QFont const fitted = QTTools::ScaleFontSizeToFit(widget_font, label_text_qt, fit_box, false, true);
            painter.setFont(fitted);
            QFontMetrics const metrics(fitted);
            QRect const bounding = metrics.boundingRect(label_text_qt);
            // The text width is widened twice, so a text of 100 pixels gets a box of 144 and keeps
            // a margin at both sides.
            int const text_width = int(bounding.width() * 1.2);
            int const box_width = int(text_width * 1.2);
            int const box_height = bounding.height();
            pen.setWidthF(u);
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::BevelJoin);
            painter.setPen(pen);
            painter.save();
            (void)major_line(horizontal ? location[0] : location[1]);
            // A fixed label shows in every mode, also with no background chosen (the unset colour).
            if (!label_text_qt.isEmpty())
            {
                // Cutting to a whole number makes the width 0 for u = 1, which Qt draws as a line
                // one pixel wide at any scale.
                QPen outline(QTTools::convert(background.contrastingColor()), double(int(u * 0.5)));
                painter.setPen(outline);
                painter.setBrush(QBrush(QTTools::convert(background), Qt::SolidPattern));
                // Inside the ruler beside the pointer line, u pixels from the outer edge.
                QRectF const box(-(box_width / 2), label_height + u - thickness, box_width, box_height);
                painter.drawRoundedRect(box, 2 * u, 2 * u, Qt::AbsoluteSize);
                painter.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, label_text_qt);
            }
            painter.restore();
        }
    }

    // Records what is now on screen for checkRepaint(). These must be the same quantities, taken
    // from the same methods, as the ones compared there; a new input to the painting needs a value
    // here and a comparison there.
    drawn_label = text;
    drawn_scale = s;
    drawn_grid_spacing = grid;
    drawn_offset = offset;
    drawn_label_location = location;
    drawn_label_background = background;
}
} // namespace KALTO
