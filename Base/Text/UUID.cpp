/*
 * Makes 16-byte identifiers at random, by folding a name, or by hashing an existing identifier
 * together with a value. The append overloads share one path: Start feeds the parent's bytes to
 * MD5, the value's bytes follow, and Finish turns the digest into the new identifier. The parent
 * goes in first, so the order of chained appends matters, and changing the bytes fed for a value
 * changes the identifiers derived from it.
 */
#include "Base/Text/UUID.h"

#include "Base/Math/Vector.h"
#include "Base/Platform/Random.h"
#include "Base/Text/MD5.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace KALTO
{
namespace
{
// Fixed byte patterns that stand for values without bytes of their own.
constexpr std::uint64_t TrueMark = 0x0C21142824988523ull;
constexpr std::uint64_t FalseMark = 0x0128943DC1642C3Aull;
constexpr std::uint64_t NullTextMark = 0x012C181294963873ull;

// Shifting the bytes out makes the digest independent of the machine's byte order: the 32-bit
// value 0x01020304 is fed as 04 03 02 01.
template <class Unsigned> void AddLittleEndian(MD5& md5, Unsigned value) noexcept
{
    unsigned char bytes[sizeof(Unsigned)];
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    md5.update(bytes, sizeof(Unsigned));
}

inline MD5 Start(UUID const& id) noexcept
{
    MD5 md5;
    md5.update(id.bytes, sizeof(id.bytes));
    return md5;
}

inline UUID Finish(MD5& md5) noexcept
{
    UUID result;
    md5.finalize(result);
    return result;
}

template <class Unsigned> UUID Derive(UUID const& id, Unsigned value) noexcept
{
    MD5 md5 = Start(id);
    AddLittleEndian(md5, value);
    return Finish(md5);
}
} // namespace

UUID::UUID() noexcept
{
    std::memset(bytes, 0xFF, sizeof(bytes));
}

UUID UUID::CreateUUID()
{
    UUID id;
    Platform::FillRandomBytes(id.bytes, sizeof(id.bytes));
    // Version 4 and the standard variant, where a platform GUID has them (byte 7 is the high
    // byte of the little-endian third field).
    id.bytes[7] = static_cast<unsigned char>((id.bytes[7] & 0x0F) | 0x40);
    id.bytes[8] = static_cast<unsigned char>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

// Character i lands on byte i modulo 16, so a 17th character folds onto byte 0 again. The name "A"
// (0x41) turns byte 0 from 0xFF into 0xBE and leaves the others alone; a null name gives the unset
// value.
UUID UUID::CreateUUID(char const* name) noexcept
{
    UUID id;
    if (name == nullptr)
        return id;
    std::uint8_t position = 0;
    for (auto const* p = reinterpret_cast<unsigned char const*>(name); *p != 0; ++p)
    {
        id.bytes[position] ^= *p;
        position = static_cast<std::uint8_t>((position + 1) % 16);
    }
    return id;
}

UUID UUID::appendUUID(bool value) const noexcept
{
    return Derive(*this, value ? TrueMark : FalseMark);
}

UUID UUID::appendUUID(char const* text) const noexcept
{
    if (text == nullptr)
        return Derive(*this, NullTextMark);
    MD5 md5 = Start(*this);
    // Texts longer than 4 GiB go in pieces: update takes a 32-bit count.
    std::size_t length = std::strlen(text);
    // The terminating zero is not hashed. A text of 5 GiB goes in as pieces of 2, 2 and 1 GiB.
    while (length > 0)
    {
        auto const piece = static_cast<std::uint32_t>(length < 0x80000000u ? length : 0x80000000u);
        md5.update(text, piece);
        text += piece;
        length -= piece;
    }
    return Finish(md5);
}

// The cast keeps the bit pattern, so -1 derives the same identifier as the unsigned 4294967295.
UUID UUID::appendUUID(int value) const noexcept
{
    return Derive(*this, static_cast<std::uint32_t>(value));
}

UUID UUID::appendUUID(unsigned int value) const noexcept
{
    return Derive(*this, static_cast<std::uint32_t>(value));
}

// Feeds eight bytes where the int overload feeds four, so the argument's type matters as well as
// its number.
UUID UUID::appendUUID(long long value) const noexcept
{
    return Derive(*this, static_cast<std::uint64_t>(value));
}

UUID UUID::appendUUID(unsigned long long value) const noexcept
{
    return Derive(*this, static_cast<std::uint64_t>(value));
}

// Hashes the bits, not the numeric value: 0.0f and -0.0f compare equal but feed different bytes.
UUID UUID::appendUUID(float value) const noexcept
{
    return Derive(*this, std::bit_cast<std::uint32_t>(value));
}

UUID UUID::appendUUID(double value) const noexcept
{
    return Derive(*this, std::bit_cast<std::uint64_t>(value));
}

// One digest covers all three components, which is not the same as chaining three float appends.
UUID UUID::appendUUID(Vector<3, float> const& value) const noexcept
{
    MD5 md5 = Start(*this);
    for (unsigned int i = 0; i < 3; ++i)
        AddLittleEndian(md5, std::bit_cast<std::uint32_t>(value[i]));
    return Finish(md5);
}

UUID UUID::appendUUID(UUID const& other) const noexcept
{
    MD5 md5 = Start(*this);
    md5.update(other.bytes, sizeof(other.bytes));
    return Finish(md5);
}

// The result is a key, not memory to be read. The unset value gives 16 * 255 = 4080.
unsigned char* UUID::getUniquePointer() const noexcept
{
    std::uintptr_t sum = 0;
    for (unsigned char b : bytes)
        sum += b;
    return reinterpret_cast<unsigned char*>(sum);
}

bool UUID::operator==(UUID const& other) const noexcept
{
    return std::memcmp(bytes, other.bytes, sizeof(bytes)) == 0;
}

// Bytes 0 and 8 supply the top eight bits. The unset value hashes to 0, since its equal halves
// cancel out.
std::uint64_t UUID::hash() const noexcept
{
    std::uint64_t h = 0;
    for (int i = 0; i < 8; ++i)
        h = (h << 8) + static_cast<std::uint8_t>(bytes[i] ^ bytes[i + 8]);
    return h;
}
} // namespace KALTO
