#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Containers/Buffer.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace KALTO
{
class ACIColor;
class HSBColor;
class TranslatedString;
class XYZColor;
class LABColor;

/// The named-colour table: Buffer<std::pair<LABColor, TranslatedString>>, spelt out with its object
/// policy because neither element type is complete here.
using NamedColorBuffer =
    Buffer<std::pair<LABColor, TranslatedString>, std::uint32_t, ObjectAllocator<0, std::uint32_t>>;

/// CIE L*a*b* with the reference white (0.9505, 1, 1.089): L* from 0 (black) to 100 (white), then a*, b*
/// and alpha as a fraction from 0 to 1.
class LABColor
{
  public:
    float l = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
    float alpha = 0.0f;

    constexpr LABColor() = default;
    constexpr LABColor(float lightness, float aValue, float bValue, float alphaValue)
        : l(lightness), a(aValue), b(bValue), alpha(alphaValue)
    {
    }

    LABColor(XYZColor const& color);
    /// Through XYZColor.
    LABColor(RGBColor const& color);
    LABColor(HSBColor const& color);
    LABColor(ACIColor const& color);

    /// The process-wide table of named colours, built complete on the first call and never changed.
    static NamedColorBuffer const& RALClassicColors();

    /// The name of the nearest table colour: "Jet Black" for colours whose channels are all at most 13,
    /// "Pure White" for white, otherwise the nearest of the other entries in L*a*b* (alpha takes no part;
    /// of equal distances the earlier entry wins). The reference stays valid for the life of the process.
    TranslatedString const& getName() const;

    constexpr bool operator==(LABColor const&) const = default;
};

static_assert(std::is_trivially_copyable_v<LABColor>);
// The named-colour table and the palettes of recolouring hold these pairs.
KALTO_RELOCATABLE(std::pair<LABColor, TranslatedString>);
KALTO_RELOCATABLE(std::pair<LABColor, LABColor>);
} // namespace KALTO
