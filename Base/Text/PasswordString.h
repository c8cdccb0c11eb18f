#pragma once
#include "Base/Containers/Relocatable.h"
#include "Base/Text/String.h"

namespace KALTO
{
/// A secret text held only in masked form: each byte exclusive-or a key byte, the key repeating.
/// The key is either this run's random 16-byte key or one the caller supplies for secrets that
/// must be read again by a later run. A masking that keeps the secret out of plain view, not a cipher.
/// The String part holds the masked bytes, never the plain text.
class PasswordString : public String
{
  public:
    PasswordString() = default;
    /// Takes the bytes as already masked (nothing is masked here).
    PasswordString(String const& masked) : String(masked) {}

    /// Masks the text with the run key.
    static PasswordString Encode(String const& text);
    /// Masks the text with the given key, or with the run key when the key is empty.
    static PasswordString Encode(String const& text, String const& key);

    /// The plain text, unmasked with the run key.
    String decode() const;
    /// The plain text, unmasked with the given key, or with the run key when it is empty.
    String decode(String const& key) const;

    /// Re-masks the held bytes from the old key to the new one (an empty key means the run key),
    /// without the plain text ever being held.
    void swapEncoding(String const& oldKey, String const& newKey);
};

KALTO_RELOCATABLE(PasswordString);
} // namespace KALTO
