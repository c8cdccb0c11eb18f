#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Fonts/Font.h"
#include "Base/Math/Vector.h"
#include "Base/Text/String.h"

#include <cstdint>
#include <limits>

namespace KALTO
{
/// Where text sits, as bits: one horizontal and one vertical choice. As the alignment of a text's lines
/// within its box, the horizontal bit places each line; as an insertion alignment, both bits name the
/// point of the box that lies at the text's origin ("baseline" being the first line's baseline).
enum TextAlignment : std::uint32_t
{
    TEXT_ALIGN_LEFT = 1,
    TEXT_ALIGN_HCENTER = 2,
    TEXT_ALIGN_RIGHT = 4,
    TEXT_ALIGN_BASELINE = 8,
    TEXT_ALIGN_TOP = 16,
    TEXT_ALIGN_VCENTER = 32,
    TEXT_ALIGN_BOTTOM = 64,
};

/// How a text is laid out: alignments, the box it is held to and where its cursor stands.
struct TextLayoutOptions
{
    /// Lines within the box (TextAlignment bits).
    std::uint32_t alignment = TEXT_ALIGN_LEFT | TEXT_ALIGN_BASELINE;
    /// The point of the box at the origin (TextAlignment bits).
    std::uint32_t insertion_alignment = TEXT_ALIGN_LEFT | TEXT_ALIGN_BASELINE;
    /// A finite positive width wraps lines at spaces where they are more than 5% wider (the slack keeps the
    /// lines of a box measured by another font engine) and is the box width; NaN: the widest line.
    double width = std::numeric_limits<double>::quiet_NaN();
    /// A finite positive height keeps the lines that fit (at least one) and is the box height; NaN: all lines.
    double height = std::numeric_limits<double>::quiet_NaN();
    /// The cursor's place, counted in UTF-16 units of the text with a line break as one; all bits set: none.
    std::uint32_t cursor = 0xFFFFFFFFu;
};

/// The outlines of a laid-out text: points in the text's plane and rings over them, each ended by
/// 0xFFFFFFFF, ready for PolygonTriangulator. Glyph outlines keep their fonts' turning, so the holes of
/// letters (the inside of an "A" or "o") turn against their letters' outer rings; the cursor's bar turns
/// like the outer rings.
struct TextOutlines
{
    Buffer<Vector<2, double>> points;
    Buffer<std::uint32_t> outline;
};

/// Turns text into glyph outlines for one font. Units are the font's pixels. In the scene frame (the flag
/// set), lines read towards -y and the tops of the letters point to +x, as widgets rendered into a scene
/// lie; otherwise lines read towards +x with the tops towards +y. Outlines come from the platform's font
/// engine and need the application's fonts: without a running QGuiApplication the outlines are empty.
/// One constructor may serve any number of texts, from one thread at a time.
class TextConstructor
{
  public:
    TextConstructor(Font const& font, bool scene_frame);

    /// Whether outlines can be made now: a QGuiApplication runs.
    [[nodiscard]] static bool Available();

    [[nodiscard]] Font const& font() const noexcept { return m_font; }
    [[nodiscard]] bool sceneFrame() const noexcept { return m_scene_frame; }

    /// The outlines of the text ("\n" breaks lines) laid out by the options.
    [[nodiscard]] TextOutlines outlines(String const& text, TextLayoutOptions const& options) const;

  private:
    Font m_font;
    bool m_scene_frame = true;
};
} // namespace KALTO
