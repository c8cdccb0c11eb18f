#pragma once
#include "Base/Containers/Relocatable.h"
#include "Base/Math/Vector.h"

#include <cstdint>

namespace KALTO
{
class WindowInstance;

/// One mouse, wheel or touch input of a view window, as its window's camera controller receives it.
/// Points are in window pixels; NaN where the kind has none. A default record has NaN points, no button,
/// no modifiers and a null window.
struct MouseEvent
{
    /// The button of the event (also the index of a controller's actions).
    enum MouseClickType : std::uint32_t
    {
        RIGHT = 0,
        MIDDLE = 1,
        LEFT = 2,
        NO_BUTTON = 3
    };
    /// The kind of the event (the value of `type`).
    enum EventType : std::uint32_t
    {
        CLICK = 0,
        DRAG = 1,
        LEAVE = 3,
        MOVE = 4,
        PRESS = 5,
        RELEASE = 6,
        WHEEL = 7,
        PINCH = 8
    };
    /// Bits of `modifiers`.
    enum Modifier : std::uint8_t
    {
        SHIFT = 1,
        CONTROL = 2,
        ALT = 8
    };

    Vector<2, float> position = Vector<2, float>::Filled(__builtin_nanf(""));
    Vector<2, float> second_point = Vector<2, float>::Filled(__builtin_nanf(""));
    /// Wheel: the angle delta; pinch: (0, zoom step).
    Vector<2, float> delta = Vector<2, float>::Filled(__builtin_nanf(""));
    std::uint8_t modifiers = 0;
    std::uint32_t type = MOVE;
    std::uint32_t button = NO_BUTTON;
    /// 1 for ordinary events, 2 for a double click, 0 where no click is meant.
    std::uint8_t click_count = 0;
    /// Not owned; null records are dropped by those who deliver them.
    WindowInstance* window = nullptr;
};
} // namespace KALTO
