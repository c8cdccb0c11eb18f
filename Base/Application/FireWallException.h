#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <cstdint>

namespace KALTO
{
/// A firewall exception that a module needs set up with it. Its text form, carried in a
/// dependency record, is "protocol|profile|scope|port|enabled" (for instance tcp|domain|any|NaN|T).
struct FireWallException
{
    /// The port value meaning "no port".
    static constexpr std::uint32_t NoPort = 0xFFFFFFFFu;

    /// The five carried fields in their text form; id, name, description and text list are not carried.
    String toString() const;
    /// Reads the text form; missing fields keep their defaults.
    static FireWallException FromString(String const& text);

    String id;
    TranslatedString name;
    TranslatedString description;
    Buffer<String> text_list;
    String protocol = "tcp";
    String profile = "domain";
    String scope = "any";
    std::uint32_t port = NoPort;
    bool enabled = true;
};
// Its fields are texts and plain values, so lists of it may move it bitwise.
KALTO_RELOCATABLE(FireWallException);
} // namespace KALTO
