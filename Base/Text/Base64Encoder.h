#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"

namespace KALTO
{
class File;

/// Base64 text of bytes and files (the standard alphabet, padded with '='), and back. Decoding also
/// takes the URL-safe alphabet.
class Base64Encoder
{
  public:
    static String EncodeToBase64(unsigned char const* bytes, unsigned int count);
    /// The Base64 text of the whole content of a file.
    static String EncodeToBase64(File file);
    /// The bytes of a Base64 text. With removeLineFeeds every '\n' is taken out first; any other
    /// character outside the alphabet throws Exception "Input is not valid base64-encoded data.".
    /// A '=' or '.' ends a group of four characters.
    static Buffer<unsigned char> DecodeFromBase64(String text, bool removeLineFeeds);
    /// The 6-bit value of one Base64 character; throws for a character outside the alphabets.
    static unsigned int pos_of_char(unsigned char c);
};
} // namespace KALTO
