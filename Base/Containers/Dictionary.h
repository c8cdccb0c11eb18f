#pragma once
#include "Base/Containers/Relocatable.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

namespace KALTO
{
/// 64-bit FNV-1a over the bytes of a value; the hash of integers, enumerations and pointers.
inline std::uint64_t FNV1aHash(void const* data, std::size_t length) noexcept
{
    std::uint64_t h = 14695981039346656037ull;
    auto const* bytes = static_cast<unsigned char const*>(data);
    for (std::size_t i = 0; i < length; ++i)
    {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

/// The hash a Dictionary uses by default. Keys of the system's own types (String, UUID,
/// TranslatedString) specialise std::hash with their hash() member.
template <class K, class Enable = void>
struct DictionaryHash : std::hash<K>
{
};

template <class K>
struct DictionaryHash<K, std::enable_if_t<std::is_integral_v<K> || std::is_enum_v<K> || std::is_pointer_v<K>>>
{
    std::size_t operator()(K const& key) const noexcept
    {
        return static_cast<std::size_t>(FNV1aHash(&key, sizeof(K)));
    }
};

/// The hash a Dictionary works with: the key's hash with its high bits folded into the low ones, from which
/// the bucket is taken. The string hash (x33 + byte) changes mostly in its low bits for keys that differ
/// only at their end ("key_1", "key_2", ...), which would otherwise fill runs of neighbouring buckets.
/// Folding in the hash rather than in the bucket choice keeps the low 32 bits that each entry stores enough
/// to find its bucket again, so growing never hashes a key again.
template <class Hash> struct DictionaryMixedHash : Hash
{
    template <class K> std::size_t operator()(K const& key) const noexcept(noexcept(std::declval<Hash const&>()(key)))
    {
        std::uint64_t h = Hash::operator()(key);
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }
};

/// The hash map of the system: robin-hood hashing with power-of-two bucket counts and the library's maximum
/// load factor 0.5; it never shrinks by itself. Each entry keeps (32 bits of) its hash: a lookup compares
/// hashes before keys, and growing moves entries without hashing them again.
template <class K, class V, class Hash = DictionaryHash<K>>
class Dictionary : public tsl::robin_map<K, V, DictionaryMixedHash<Hash>, std::equal_to<K>,
                                         std::allocator<std::pair<K, V>>, true, tsl::rh::power_of_two_growth_policy<2>>
{
    using Base = tsl::robin_map<K, V, DictionaryMixedHash<Hash>, std::equal_to<K>, std::allocator<std::pair<K, V>>,
                                true, tsl::rh::power_of_two_growth_policy<2>>;

  public:
    using Base::Base;
    using Base::operator=;

    Dictionary() = default;

    /// Inserts the entry, or replaces the value already held under the key.
    void add(K const& key, V const& value) { this->insert_or_assign(key, value); }
};

// robin_map keeps its buckets in a std::vector, which libstdc++ lays out as three pointers.
template <class K, class V, class H>
struct IsBitwiseRelocatable<Dictionary<K, V, H>> : std::true_type
{
};
}  // namespace KALTO
