#include "Outside/Design/Geometry/TextConstructor.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainterPath>
#include <QtGui/QPolygonF>
#include <algorithm>
#include <cmath>
#include <vector>

namespace KALTO
{
namespace
{
/// Small sizes are laid out this large and scaled down, so that curves keep their shape when the path is
/// flattened into rings.
constexpr double text_outline_min_pixels = 64.0;
constexpr double text_wrap_slack = 1.05;

struct TextLine
{
    int start = 0; ///< index of the first unit in the whole text
    QString text;
};

QFont TextQFont(Font const& font, double& scale)
{
    QFont result(QString::fromUtf8(font.family.c_str(), static_cast<qsizetype>(font.family.size())));
    double pixels = 0;
    if (std::isfinite(font.pixel_size) && font.pixel_size > 0.0)
        pixels = font.pixel_size;
    else if (std::isfinite(font.point_size) && font.point_size > 0.0)
        pixels = font.point_size * 1.39682539683; // the system's ratio of pixels to points
    if (!(pixels > 0.0))
        pixels = 16.0;
    scale = pixels < text_outline_min_pixels ? pixels / text_outline_min_pixels : 1.0;
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels / scale))));
    if (std::isfinite(font.weight))
        result.setWeight(static_cast<QFont::Weight>(std::clamp(static_cast<int>(font.weight), 1, 1000)));
    else
        result.setBold(font.bold);
    result.setItalic(font.italic);
    result.setUnderline(font.underline);
    result.setOverline(font.overline);
    result.setStrikeOut(font.strikeout);
    // Outlines are geometry, not pixels: no fitting of stems to a pixel grid.
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

/// Splits the text into lines at line breaks and, within a finite width, at the last space that keeps a
/// line inside it (a word wider than the width stands alone). A box measured by another font engine (a
/// painter's text item) differs from these metrics by a little: lines only break past that slack.
std::vector<TextLine> TextLines(QString const& all, QFontMetricsF const& metrics, double width)
{
    std::vector<TextLine> lines;
    int paragraph_start = 0;
    for (QString const& paragraph : all.split(QLatin1Char('\n')))
    {
        int line_start = 0;
        if (std::isfinite(width) && width > 0)
        {
            int last_space = -1;
            for (int i = 0; i < paragraph.size(); ++i)
            {
                if (paragraph[i] == QLatin1Char(' '))
                {
                    last_space = i;
                    continue;
                }
                if (last_space > line_start &&
                    metrics.horizontalAdvance(paragraph.mid(line_start, i + 1 - line_start)) > width * text_wrap_slack)
                {
                    lines.push_back({paragraph_start + line_start, paragraph.mid(line_start, last_space - line_start)});
                    line_start = last_space + 1;
                    last_space = -1;
                }
            }
        }
        lines.push_back({paragraph_start + line_start, paragraph.mid(line_start)});
        paragraph_start += static_cast<int>(paragraph.size()) + 1;
    }
    return lines;
}

double TextRingArea(TextOutlines const& out, std::uint32_t first, std::uint32_t end)
{
    double twice = 0;
    for (std::uint32_t i = first; i < end; ++i)
    {
        Vector<2, double> const& a = out.points[i];
        Vector<2, double> const& b = out.points[i + 1 < end ? i + 1 : first];
        twice += a[0] * b[1] - b[0] * a[1];
    }
    return twice / 2;
}
} // namespace

TextConstructor::TextConstructor(Font const& font, bool scene_frame) : m_font(font), m_scene_frame(scene_frame) {}

bool TextConstructor::Available()
{
    // The font engine needs the application's font database.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

TextOutlines TextConstructor::outlines(String const& text, TextLayoutOptions const& options) const
{
    TextOutlines out;
    if (!Available())
        return out;

    double scale = 1.0;
    QFont const font = TextQFont(m_font, scale);
    QFontMetricsF const metrics(font);
    double const width = options.width / scale;
    double const height = options.height / scale;
    QString all = QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
    std::vector<TextLine> lines = TextLines(all, metrics, width);

    double const ascent = metrics.ascent();
    double const descent = metrics.descent();
    double const spacing = metrics.lineSpacing();
    if (std::isfinite(height) && height > 0)
    {
        std::size_t fit = 1;
        while (fit < lines.size() && ascent + descent + static_cast<double>(fit) * spacing <= height)
            ++fit;
        lines.resize(std::min(fit, lines.size()));
    }

    std::vector<double> advances;
    double widest = 0;
    for (TextLine const& line : lines)
    {
        advances.push_back(metrics.horizontalAdvance(line.text));
        widest = std::max(widest, advances.back());
    }
    double const box_width = std::isfinite(width) && width > 0 ? width : widest;
    double const content_height = ascent + descent + static_cast<double>(lines.size() - 1) * spacing;
    double const box_height = std::isfinite(height) && height > 0 ? height : content_height;
    double top = 0;
    if (options.alignment & TEXT_ALIGN_VCENTER)
        top = (box_height - content_height) / 2;
    else if (options.alignment & TEXT_ALIGN_BOTTOM)
        top = box_height - content_height;

    // The box point that lies at the origin.
    double origin_x = 0;
    if (options.insertion_alignment & TEXT_ALIGN_HCENTER)
        origin_x = box_width / 2;
    else if (options.insertion_alignment & TEXT_ALIGN_RIGHT)
        origin_x = box_width;
    double origin_y = top + ascent;
    if (options.insertion_alignment & TEXT_ALIGN_TOP)
        origin_y = 0;
    else if (options.insertion_alignment & TEXT_ALIGN_VCENTER)
        origin_y = box_height / 2;
    else if (options.insertion_alignment & TEXT_ALIGN_BOTTOM)
        origin_y = box_height;

    auto line_x = [&](std::size_t i)
    {
        if (options.alignment & TEXT_ALIGN_HCENTER)
            return (box_width - advances[i]) / 2;
        if (options.alignment & TEXT_ALIGN_RIGHT)
            return box_width - advances[i];
        return 0.0;
    };
    auto add_point = [&](double x, double y)
    {
        // From the font engine's y-down plane into the text's own frame, back to the font's pixels.
        double const gx = (x - origin_x) * scale;
        double const gy = (y - origin_y) * scale;
        out.points.add(m_scene_frame ? Vector<2, double>(-gy, -gx) : Vector<2, double>(gx, -gy));
    };

    QPainterPath path;
    for (std::size_t i = 0; i < lines.size(); ++i)
        path.addText(QPointF(line_x(i), top + ascent + static_cast<double>(i) * spacing), font, lines[i].text);
    double largest = 0;
    for (QPolygonF const& polygon : path.toSubpathPolygons())
    {
        qsizetype count = polygon.size();
        if (count > 1 && polygon.first() == polygon.last())
            --count;
        if (count < 3)
            continue;
        std::uint32_t const first = out.points.size();
        for (qsizetype k = 0; k < count; ++k)
            add_point(polygon[k].x(), polygon[k].y());
        double const area = TextRingArea(out, first, out.points.size());
        if (std::abs(area) > std::abs(largest))
            largest = area;
        for (std::uint32_t k = first; k < out.points.size(); ++k)
            out.outline.add(k);
        out.outline.add(0xFFFFFFFFu);
    }

    if (options.cursor != 0xFFFFFFFFu && !lines.empty())
    {
        // The last line that starts at or before the cursor holds it; a cursor past the text ends the last line.
        std::size_t at = 0;
        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            if (static_cast<std::int64_t>(lines[i].start) <= static_cast<std::int64_t>(options.cursor))
                at = i;
        }
        qsizetype const column =
            std::clamp<qsizetype>(static_cast<qsizetype>(options.cursor) - lines[at].start, 0, lines[at].text.size());
        double const x = line_x(at) + metrics.horizontalAdvance(lines[at].text.left(column));
        double const baseline = top + ascent + static_cast<double>(at) * spacing;
        double const bar = std::max(metrics.lineWidth(), 1.0);
        std::uint32_t const first = out.points.size();
        add_point(x, baseline - ascent);
        add_point(x + bar, baseline - ascent);
        add_point(x + bar, baseline + descent);
        add_point(x, baseline + descent);
        bool const reverse = largest != 0 && (TextRingArea(out, first, out.points.size()) > 0) != (largest > 0);
        for (std::uint32_t k = 0; k < 4; ++k)
            out.outline.add(reverse ? first + 3 - k : first + k);
        out.outline.add(0xFFFFFFFFu);
    }
    return out;
}
} // namespace KALTO
