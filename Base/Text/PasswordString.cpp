#include "Base/Text/PasswordString.h"

#include "Base/Text/UUID.h"

namespace KALTO
{
namespace
{
constexpr unsigned int RunKeyLength = 16;

/// This run's key: made once from fresh random bytes, never stored or shown.
unsigned char const* RunKey()
{
    static UUID const key = UUID::CreateUUID();
    return key.bytes;
}

// Make the run key while the library loads rather than at the first use.
[[maybe_unused]] unsigned char const* const RunKeyAtLoad = RunKey();

struct Key
{
    unsigned char const* bytes;
    unsigned int length;
};

Key KeyOf(String const& key)
{
    if (key.isEmpty())
        return {RunKey(), RunKeyLength};
    return {reinterpret_cast<unsigned char const*>(key.c_str()), key.size()};
}

/// Exclusive-or of every byte with the repeating key: masks and unmasks alike.
void Mask(String& text, Key key)
{
    for (unsigned int i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) ^ key.bytes[i % key.length]);
}

} // namespace

PasswordString PasswordString::Encode(String const& text)
{
    return Encode(text, String());
}

PasswordString PasswordString::Encode(String const& text, String const& key)
{
    PasswordString result(text);
    Mask(result, KeyOf(key));
    return result;
}

String PasswordString::decode() const
{
    return decode(String());
}

String PasswordString::decode(String const& key) const
{
    String plain(c_str(), size());
    Mask(plain, KeyOf(key));
    return plain;
}

void PasswordString::swapEncoding(String const& oldKey, String const& newKey)
{
    Key const from = KeyOf(oldKey);
    Key const to = KeyOf(newKey);
    String& masked = *this;
    for (unsigned int i = 0; i < masked.size(); ++i)
    {
        unsigned char const change = from.bytes[i % from.length] ^ to.bytes[i % to.length];
        masked[i] = static_cast<char>(static_cast<unsigned char>(masked[i]) ^ change);
    }
}
} // namespace KALTO
