#pragma once
#include <cstdint>

namespace KALTO
{
/// What a random colour generator draws: the hue range, how saturation and brightness are narrowed, and
/// the seed. A non-zero seed makes the sequence reproducible; 0 draws from one engine shared by the process.
struct RandomColorOptions
{
    enum HueStyle : std::int32_t
    {
        any_hue = 0,
        monochrome = 1,
        red = 2,
        orange = 3,
        yellow = 4,
        green = 5,
        blue = 6,
        purple = 7,
        pink = 8,
    };

    enum BrightnessStyle : std::int32_t
    {
        any_brightness = 0,
        vivid = 1,
        pale = 2,
        dark = 3,
    };

    /// Carried with the options; nothing reads it.
    std::int32_t reserved = -1;
    HueStyle hue_style = any_hue;
    /// The state of the seeded sequence, advanced by every draw; 0 for the shared engine.
    std::uint64_t seed = 0;
    BrightnessStyle brightness_style = pale;

    /// A fresh seed from 16 random bytes, folded into 64 bits (byte i exclusive-or byte i + 8, the first
    /// pair most significant).
    RandomColorOptions();
};
} // namespace KALTO
