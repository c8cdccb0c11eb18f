#pragma once
#include "Base/Containers/Relocatable.h"
#include "Base/Time/Time.h"

#include <cstdint>

namespace KALTO
{
/// What the last query of the disk found about a path. All bits set in the size or a time mean
/// unknown; flags: 1 the record holds a completed query, 2 exists, 4 hidden, 8 directory.
struct FileCachedData
{
    enum Flags : std::uint8_t
    {
        CACHED = 1,
        EXISTS = 2,
        HIDDEN = 4,
        DIRECTORY = 8
    };
    static constexpr std::uint64_t Unknown = ~std::uint64_t(0);

    std::uint64_t size = Unknown;
    Time modified;
    Time accessed;
    Time created;
    std::uint8_t flags = 0;

    bool operator==(FileCachedData const& other) const
    {
        return size == other.size && modified == other.modified && accessed == other.accessed &&
               created == other.created && flags == other.flags;
    }
};

KALTO_RELOCATABLE(FileCachedData);

class String;
template <class T> class StringStream;

/// The text form of cached file data: flags*size*modified*accessed*created, the times in the
/// text form of Time.
template <> class StringStream<FileCachedData>
{
  public:
    /// Appends the five fields to the text.
    static void toString(FileCachedData const& data, String& text);
    /// Reads exactly five '*'-separated fields; any other count leaves the record unchanged.
    static void fromString(String const& text, FileCachedData& data);
};
} // namespace KALTO
