/*
 * Turns bytes into Base64 text in steps of three bytes and reads it back in steps of four
 * characters. The encoder creates the text at its final length filled with '=' and overwrites just
 * the places that carry data. The decoder sends each data character through pos_of_char, which
 * throws for a character of neither alphabet, and lets a group stop early.
 */
#include "Base/Text/Base64Encoder.h"

#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"

#include <new>

namespace KALTO
{
namespace
{
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

[[noreturn]] void ThrowInvalid()
{
    throw Exception(String("Input is not valid base64-encoded data."), true);
}

// Looked for only in the third and fourth place of a group; in the first two, such a character
// reaches pos_of_char and throws.
bool EndsGroup(char c)
{
    return c == '=' || c == '.';
}
} // namespace

String Base64Encoder::EncodeToBase64(unsigned char const* bytes, unsigned int count)
{
    if (count == 0)
        return String();
    // Rounds up to whole groups, in 64 bits because count + 2 could wrap: 4 bytes give 6 / 3 * 4 =
    // 8 characters.
    std::uint64_t const length = (static_cast<std::uint64_t>(count) + 2) / 3 * 4;
    // The text and its terminating zero must fit the 32-bit length of a String.
    if (length >= 0xFFFFFFFFull)
        throw std::bad_alloc();
    String text(static_cast<unsigned int>(length), '=');
    char* out = text.begin();
    unsigned int i = 0;
    for (; i + 3 <= count; i += 3)
    {
        // The bytes of "Man" form 0x4D616E, which splits into 19, 22, 5 and 46, giving "TWFu".
        unsigned int const group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        *out++ = Alphabet[group >> 18 & 63];
        *out++ = Alphabet[group >> 12 & 63];
        *out++ = Alphabet[group >> 6 & 63];
        *out++ = Alphabet[group & 63];
    }
    if (unsigned int const rest = count - i)
    {
        // Absent bytes count as zero bits: the single byte 0x4D gives 19 and 16, so the text is
        // "TQ==".
        unsigned int const group = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
        *out++ = Alphabet[group >> 18 & 63];
        *out++ = Alphabet[group >> 12 & 63];
        if (rest == 2)
            *out++ = Alphabet[group >> 6 & 63];
        // The remaining places already hold the padding.
    }
    return text;
}

String Base64Encoder::EncodeToBase64(File file)
{
    Buffer<unsigned char> const data = file.getData();
    return EncodeToBase64(data.data(), data.size());
}

unsigned int Base64Encoder::pos_of_char(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+' || c == '-')
        return 62;
    if (c == '/' || c == '_')
        return 63;
    ThrowInvalid();
}

Buffer<unsigned char> Base64Encoder::DecodeFromBase64(String text, bool removeLineFeeds)
{
    Buffer<unsigned char> bytes;
    if (text.isEmpty())
        return bytes;
    if (removeLineFeeds)
        text.removeAll('\n');
    unsigned int const length = text.size();
    // An upper bound, exact for text without padding; length * 3 needs 64 bits.
    bytes.setCapacity(static_cast<unsigned int>(static_cast<std::uint64_t>(length) * 3 / 4));
    for (unsigned int i = 0; i < length; i += 4)
    {
        // A group needs at least two characters; a lone last character is invalid text.
        if (i + 1 >= length)
            ThrowInvalid();
        unsigned int const first = pos_of_char(static_cast<unsigned char>(text[i]));
        unsigned int const second = pos_of_char(static_cast<unsigned char>(text[i + 1]));
        bytes.add(static_cast<unsigned char>(first << 2 | second >> 4));
        // The rest of the group is not looked at after an end mark, and decoding goes on with the
        // next group, so padded texts joined together can be read.
        if (i + 2 >= length || EndsGroup(text[i + 2]))
            continue;
        unsigned int const third = pos_of_char(static_cast<unsigned char>(text[i + 2]));
        bytes.add(static_cast<unsigned char>((second & 0x0F) << 4 | third >> 2));
        if (i + 3 >= length || EndsGroup(text[i + 3]))
            continue;
        unsigned int const fourth = pos_of_char(static_cast<unsigned char>(text[i + 3]));
        bytes.add(static_cast<unsigned char>((third & 0x03) << 6 | fourth));
    }
    return bytes;
}
} // namespace KALTO
