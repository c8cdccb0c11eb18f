/*
 * Checks that PasswordString masks text by XOR with a repeating key and gives the same text back.
 * Encode produces the masked bytes, decode undoes them with the same key, and swapEncoding moves a
 * masked text from one key to another. Without a key, or with an empty one, the key of the current
 * run is used. The object does not report a wrong key: decoding just yields other bytes, so the
 * caller has to remember which key applies.
 */
#include "Base/Text/PasswordString.h"

#include "Base/Containers/Buffer.h"

#include <gtest/gtest.h>
#include <string>

using namespace KALTO;

namespace
{
String Text(std::string const& bytes)
{
    // The length is passed along because the bytes may contain zeros, at which a plain C string
    // would end.
    return String(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

std::string Bytes(String const& text)
{
    return std::string(text.c_str(), text.size());
}

// Cycles through A to Z, so neighbouring characters differ and a shifted or misplaced byte shows
// up; Sample(27) ends in 'A' again.
std::string Sample(unsigned int length)
{
    std::string text;
    for (unsigned int i = 0; i < length; ++i)
        text += static_cast<char>('A' + i % 26);
    return text;
}
} // namespace

// Equal size leaves no room beside the text for a key or a marker of the encoding used.
static_assert(sizeof(PasswordString) == sizeof(String));
static_assert(IsBitwiseRelocatableV<PasswordString>);

TEST(PasswordString, RunKeyRoundTripForEveryLength)
{
    // The lengths sit around the 16-byte key period (15, 16, 17) and go past several repeats of it
    // (33, 100).
    for (unsigned int length : {0u, 1u, 7u, 8u, 15u, 16u, 17u, 33u, 100u})
    {
        String const plain = Text(Sample(length));
        PasswordString const masked = PasswordString::Encode(plain);
        ASSERT_EQ(masked.size(), length);
        EXPECT_EQ(Bytes(masked.decode()), Sample(length)) << length;
        // The terminator follows the masked bytes and is not masked itself, so c_str() stays
        // terminated.
        EXPECT_EQ(masked.c_str()[length], '\0');
        // The run key's byte 7 is never zero, so longer texts never stay readable.
        if (length >= 8)
        {
            EXPECT_NE(Bytes(masked), Sample(length));
        }
        // The key repeats from its start after 16 bytes.
        if (length > 16)
        {
            EXPECT_EQ(masked[16] ^ plain[16], masked[0] ^ plain[0]);
        }
        // One key for the whole run.
        EXPECT_EQ(PasswordString::Encode(plain), masked);
    }
}

TEST(PasswordString, CallerKeyMasksBytewise)
{
    String const key("k3y");
    std::string const plain = "correct horse";
    PasswordString const masked = PasswordString::Encode(Text(plain), key);
    ASSERT_EQ(masked.size(), plain.size());
    // The key has three bytes, so i % 3 picks the one in use: index 3 pairs with 'k' again. XOR
    // promotes to int, and the casts bring both sides back to comparable bytes.
    for (unsigned int i = 0; i < plain.size(); ++i)
        EXPECT_EQ(static_cast<unsigned char>(masked[i]), static_cast<unsigned char>(plain[i] ^ key[i % 3])) << i;
    EXPECT_EQ(Bytes(masked.decode(key)), plain);
    EXPECT_NE(Bytes(masked.decode()), plain);

    // The masked bytes taken back as they are (as read from a file) decode the same.
    PasswordString const stored(String(masked.c_str(), masked.size()));
    EXPECT_EQ(Bytes(stored.decode(key)), plain);
}

TEST(PasswordString, EmptyKeyMeansRunKey)
{
    String const plain("secret");
    PasswordString const masked = PasswordString::Encode(plain, String());
    EXPECT_EQ(masked, PasswordString::Encode(plain));
    EXPECT_EQ(masked.decode(String()), masked.decode());
    EXPECT_EQ(masked.decode(""), plain);
}

TEST(PasswordString, SwapEncodingChangesKeyButNotSecret)
{
    String const fileKey("pak_lockcode");
    // At 33 characters this key never repeats over the 30 of the text, while the 12 of fileKey
    // repeat twice and a half.
    String const other("another key, longer than the text");
    std::string const plain = Sample(30);

    // From the stored form into the run form and back.
    PasswordString secret = PasswordString::Encode(Text(plain), fileKey);
    secret.swapEncoding(fileKey, String());
    EXPECT_EQ(secret, PasswordString::Encode(Text(plain)));
    EXPECT_EQ(Bytes(secret.decode()), plain);
    secret.swapEncoding(String(), fileKey);
    EXPECT_EQ(secret, PasswordString::Encode(Text(plain), fileKey));

    // Between two caller keys of different lengths.
    String const before = secret.decode(fileKey);
    secret.swapEncoding(fileKey, other);
    // Decoding with the new key must equal what the old key gave before the swap.
    EXPECT_EQ(secret.decode(other), before);
    EXPECT_EQ(secret.size(), plain.size());

    PasswordString empty;
    empty.swapEncoding(fileKey, other);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(PasswordString, ZeroBytesAreHeldByLength)
{
    // A plain byte equal to its key byte masks to zero; the length still ends the text.
    String const key("ab");
    // The explicit 3 is needed, as the constructor would otherwise stop at the embedded zero.
    std::string const plain("a\0b", 3);
    PasswordString const masked = PasswordString::Encode(Text(plain), key);
    ASSERT_EQ(masked.size(), 3u);
    // Byte by byte: 'a' ^ 'a' = 0, 0 ^ 'b' = 'b', and 0x62 ^ 0x61 = 3 once the key starts over.
    EXPECT_EQ(Bytes(masked), std::string({'\0', 'b', '\x03'}));
    EXPECT_EQ(Bytes(masked.decode(key)), plain);

    PasswordString const runMasked = PasswordString::Encode(Text(plain));
    EXPECT_EQ(Bytes(runMasked.decode()), plain);
}

TEST(PasswordString, CopiesAndBuffersKeepTheMaskedBytes)
{
    // Elements are checked only after all 20 have been added, so any move to larger storage on the
    // way must have kept their bytes.
    Buffer<PasswordString> list;
    for (unsigned int i = 0; i < 20; ++i)
        list.add(PasswordString::Encode(Text(Sample(i))));
    PasswordString const copy = list[19];
    for (unsigned int i = 0; i < 20; ++i)
        EXPECT_EQ(Bytes(list[i].decode()), Sample(i));
    EXPECT_EQ(Bytes(copy.decode()), Sample(19));
}
