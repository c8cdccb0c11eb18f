// Reads a fuzz input as a stream of values; past the end every read gives zero.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct FuzzBytes
{
    std::uint8_t const* data;
    std::size_t size;
    std::size_t at = 0;

    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint32_t word()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | byte();
        return value;
    }
    /// A coordinate: mostly small integers and halves, sometimes a raw double (NaN, huge values).
    double number()
    {
        std::uint8_t const kind = byte();
        if (kind < 200)
            return (static_cast<int>(byte()) - 128) / 2.0;
        if (kind < 250)
            return std::nan("");
        double value = 0.0;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = bits << 8 | byte();
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
};
