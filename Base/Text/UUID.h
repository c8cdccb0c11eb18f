#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace KALTO
{
template <unsigned int N, typename T> class Vector;

/// The 16-byte identifier of design objects, commands, formats, listeners and exceptions.
/// A plain value copied bytewise; the unset value is sixteen bytes 0xFF.
class UUID
{
  public:
    /// The unset value.
    UUID() noexcept;

    /// A new random identifier.
    static UUID CreateUUID();
    /// The identifier of a name: the name's bytes folded by exclusive-or onto the unset value,
    /// so the same name always gives the same identifier (no hashing).
    static UUID CreateUUID(char const* name) noexcept;

    /// Identifiers derived from this one and a value through MD5; this one is unchanged.
    UUID appendUUID(bool value) const noexcept;
    UUID appendUUID(char const* text) const noexcept;
    UUID appendUUID(int value) const noexcept;
    UUID appendUUID(unsigned int value) const noexcept;
    UUID appendUUID(long long value) const noexcept;
    UUID appendUUID(unsigned long long value) const noexcept;
    UUID appendUUID(float value) const noexcept;
    UUID appendUUID(double value) const noexcept;
    /// The three components x, y, z, each as a float.
    UUID appendUUID(Vector<3, float> const& value) const noexcept;
    UUID appendUUID(UUID const& other) const noexcept;

    /// The key of this identifier in the lock registry: the sum of its bytes (0 to 4080) as an address.
    /// Identifiers with equal byte sums share a key.
    unsigned char* getUniquePointer() const noexcept;

    bool operator==(UUID const& other) const noexcept;
    bool operator!=(UUID const& other) const noexcept { return !(*this == other); }

    /// The eight bytes (byte i exclusive-or byte i + 8) read as a big-endian number.
    std::uint64_t hash() const noexcept;

    /// The identifier's bytes in storage order.
    unsigned char bytes[16];
};

static_assert(sizeof(UUID) == 16);
} // namespace KALTO

template <> struct std::hash<KALTO::UUID>
{
    std::size_t operator()(KALTO::UUID const& id) const noexcept { return static_cast<std::size_t>(id.hash()); }
};
