#pragma once
#include <cstdint>
#include <type_traits>

namespace KALTO
{
class ACIColor;

/// The colour value of the system: exactly four bytes, in memory order red, green, blue, alpha.
/// Alpha 255 is opaque, 0 fully transparent.
class RGBColor
{
  public:
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    constexpr RGBColor() = default;

    /// Opaque colour; each channel is clamped to 0..255.
    constexpr RGBColor(std::int32_t red, std::int32_t green, std::int32_t blue)
        : r(Clamp(red)), g(Clamp(green)), b(Clamp(blue)), a(255)
    {
    }

    /// The palette entry of a colour index.
    RGBColor(ACIColor const& color);

    constexpr bool operator==(RGBColor const&) const = default;

  private:
    static constexpr std::uint8_t Clamp(std::int32_t v)
    {
        return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
};

static_assert(sizeof(RGBColor) == 4, "RGBColor is stored and packed as four bytes");
static_assert(std::is_trivially_copyable_v<RGBColor>);
} // namespace KALTO
