/*
 * Checks the MD5 digest against known results, then the 16-byte identifiers that are built with
 * it. Identifiers come about in three ways: folded from a name by XOR, drawn at random, or derived
 * by hashing an existing identifier followed by a value's bytes. The derivation tests lay out
 * those bytes by hand and pass them to Digest, so they pin the exact byte layout as well as the
 * result. Hex turns an identifier into text for comparison with written-out digests.
 */
#include "Base/Text/UUID.h"

#include "Base/Containers/Dictionary.h"
#include "Base/Math/Vector.h"
#include "Base/Text/MD5.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <type_traits>

using namespace KALTO;

namespace
{
// Writes the bytes in storage order, high nibble first, so 0x9E becomes "9e" and a digest reads in
// its customary form.
std::string Hex(UUID const& id)
{
    static char const digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : id.bytes)
    {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// An identifier doubles as the digest buffer: finalize fills its 16 bytes. The count is 32 bits
// wide, which is why the text overload narrows its size.
UUID Digest(void const* data, std::uint32_t count)
{
    MD5 md5;
    md5.update(data, count);
    UUID result;
    md5.finalize(result);
    return result;
}

UUID Digest(std::string const& text)
{
    return Digest(text.data(), static_cast<std::uint32_t>(text.size()));
}
} // namespace

// The tests copy and fill identifiers as raw blocks of 16 bytes, which is valid only while both
// conditions hold.
static_assert(sizeof(UUID) == 16 && std::is_trivially_copyable_v<UUID>);
// FinalizeWipesTheState copies the object out with memcpy, which needs this.
static_assert(std::is_trivially_copyable_v<MD5>);

TEST(MD5, ReferenceSuite)
{
    struct Case
    {
        char const* text;
        char const* digest;
    };
    Case const cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Hex(Digest(c.text)), c.digest) << '"' << c.text << '"';
}

TEST(MD5, PiecewiseUpdatesMatchOneMessage)
{
    // A million 'a' fed in pieces that straddle the 64-byte blocks in every way, with empty updates between.
    std::string const million(1000000, 'a');
    // One pass over the list adds 4841 bytes, which is 41 more than a multiple of 64. As 41 is
    // odd, each pass starts at another position in the block, and the roughly 206 passes reach all
    // 64 positions.
    std::uint32_t const pieces[] = {1, 55, 56, 57, 63, 64, 65, 127, 128, 129, 4096, 0};
    MD5 md5;
    std::uint32_t offset = 0;
    for (std::size_t i = 0; offset < million.size(); ++i)
    {
        std::uint32_t piece = pieces[i % std::size(pieces)];
        // The last piece is cut to what is left: after 206 passes and the small pieces, 2009 bytes
        // remain where the list asks for 4096.
        piece = std::min<std::uint32_t>(piece, static_cast<std::uint32_t>(million.size()) - offset);
        md5.update(million.data() + offset, piece);
        // A null pointer must be accepted when the count is 0, and must not disturb the buffered
        // bytes.
        md5.update(nullptr, 0);
        offset += piece;
    }
    UUID result;
    md5.finalize(result);
    EXPECT_EQ(Hex(result), "7707d6ae4e027c70eea2a935c2296f21");
    EXPECT_EQ(Hex(Digest(million)), "7707d6ae4e027c70eea2a935c2296f21");

    // Message lengths around the padding boundary (55/56 bytes need one or two final blocks).
    EXPECT_EQ(Hex(Digest(std::string(55, 'a'))), "ef1772b6dff9a122358552954ad0df65");
    // Padding needs one marker byte and an 8-byte length: 55 + 9 fills a block of 64 exactly,
    // while 56 + 9 spills into a second.
    EXPECT_EQ(Hex(Digest(std::string(56, 'a'))), "3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(Hex(Digest(std::string(64, 'a'))), "014842d480b571495a4a0363793f7367");
}

TEST(MD5, FinalizeWipesTheState)
{
    MD5 md5;
    md5.update("secret text", 11);
    UUID result;
    md5.finalize(result);
    // The whole object is compared with zeros, so a member added to MD5 must be cleared by
    // finalize too.
    unsigned char state[sizeof(MD5)];
    std::memcpy(state, &md5, sizeof(MD5));
    unsigned char const zeros[sizeof(MD5)] = {};
    EXPECT_EQ(std::memcmp(state, zeros, sizeof(MD5)), 0);
}

TEST(UUID, UnsetValueHashAndLockKey)
{
    UUID const unset;
    for (unsigned char b : unset.bytes)
        EXPECT_EQ(b, 0xFF);
    EXPECT_EQ(unset.hash(), 0u);
    // The key is the sum of the bytes, here 16 * 255 = 4080. Different identifiers can therefore
    // share a key, and an all-zero one gives a null pointer.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(unset.getUniquePointer()), 4080u);

    UUID zero;
    std::memset(zero.bytes, 0, 16);
    EXPECT_EQ(zero.getUniquePointer(), nullptr);
    EXPECT_NE(zero, unset);

    // Equal halves cancel out; otherwise the folded bytes read big-endian.
    UUID halves;
    for (int i = 0; i < 8; ++i)
        halves.bytes[i] = halves.bytes[i + 8] = static_cast<unsigned char>(i * 37);
    EXPECT_EQ(halves.hash(), 0u);
    UUID counted;
    std::memset(counted.bytes, 0, 16);
    for (int i = 0; i < 8; ++i)
        counted.bytes[i] = static_cast<unsigned char>(i + 1);
    counted.bytes[15] = 0xF0;
    // The hash is the XOR of the two 8-byte halves: only the last byte meets a non-zero partner,
    // 0x08 ^ 0xF0 = 0xF8.
    EXPECT_EQ(counted.hash(), 0x01020304050607F8u);
    EXPECT_EQ(std::hash<UUID>()(counted), counted.hash());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(counted.getUniquePointer()), 36u + 0xF0u);
}

TEST(UUID, EqualityLooksAtEveryByte)
{
    UUID const a = UUID::CreateUUID("0123456789abcdef");
    for (int i = 0; i < 16; ++i)
    {
        UUID b = a;
        EXPECT_TRUE(a == b);
        b.bytes[i] ^= 1;
        EXPECT_TRUE(a != b) << i;
        EXPECT_FALSE(a == b) << i;
    }
}

TEST(UUID, NameBasedFoldsBytesWithoutHashing)
{
    EXPECT_EQ(UUID::CreateUUID(""), UUID());
    EXPECT_EQ(UUID::CreateUUID(nullptr), UUID());

    UUID const a = UUID::CreateUUID("a");
    // Folding starts from the unset value, so the first byte is 0xFF ^ 0x61 = 0x9E and untouched
    // positions stay 0xFF.
    EXPECT_EQ(a.bytes[0], 0x9E);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(a.bytes[i], 0xFF);

    // The 17th byte lands on position 0 again and cancels the first.
    char const name[] = "xbcdefghijklmnopx";
    UUID const folded = UUID::CreateUUID(name);
    EXPECT_EQ(folded.bytes[0], 0xFF);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(folded.bytes[i], 0xFF ^ static_cast<unsigned char>(name[i])) << i;

    EXPECT_EQ(UUID::CreateUUID("ASCII"), UUID::CreateUUID("ASCII"));
    EXPECT_NE(UUID::CreateUUID("ASCII"), UUID::CreateUUID("ASCIJ"));
}

TEST(UUID, RandomIdentifiersAreFreshAndMarkedAsVersion4)
{
    UUID const a = UUID::CreateUUID();
    UUID const b = UUID::CreateUUID();
    EXPECT_NE(a, b);
    EXPECT_NE(a, UUID());
    for (UUID const& id : {a, b})
    {
        // The version sits in the high nibble of byte 7, and the variant, binary 10, in the top
        // two bits of byte 8.
        EXPECT_EQ(id.bytes[7] >> 4, 4);
        EXPECT_EQ(id.bytes[8] >> 6, 2);
    }
}

TEST(UUID, DerivationAddsTheValueBytesAfterTheIdentifier)
{
    // Expected digests of the unset identifier's 16 bytes followed by the value's bytes.
    UUID const unset;
    struct Case
    {
        UUID derived;
        char const* digest;
        char const* what;
    };
    // The int -1 and the unsigned 0xFFFFFFFF share a digest because their four bytes are equal.
    // Null text has a digest of its own, distinct from that of empty text, and the cast keeps the
    // text overload selected.
    Case const cases[] = {
        {unset.appendUUID("abc"), "839d51818069a9661d802f1215b686af", "text abc"},
        {unset.appendUUID(""), "8d79cbc9a4ecdde112fc91ba625b13c2", "empty text: the 16 bytes alone"},
        {unset.appendUUID(static_cast<char const*>(nullptr)), "b2f1457c464489035a3244fda9ac5ac1", "null text"},
        {unset.appendUUID(true), "3234714a0ce101b84aefcfc965671081", "true"},
        {unset.appendUUID(false), "c40f2ae3e8b9c5074a069c526bf7a8b7", "false"},
        {unset.appendUUID(1), "a1cb310ad09dee3de1e802bf07eed848", "int 1"},
        {unset.appendUUID(-1), "0762a515ab26e0a9837fcadbe42f0712", "int -1"},
        {unset.appendUUID(0xFFFFFFFFu), "0762a515ab26e0a9837fcadbe42f0712", "unsigned 0xFFFFFFFF"},
        {unset.appendUUID(1.0f), "8875d0b186e6e847507cbfaf7df17703", "float 1"},
        {unset.appendUUID(1.0), "58dc7b06502f23c215b5ae1474c934ac", "double 1"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Hex(c.derived), c.digest) << c.what;
    EXPECT_EQ(unset, UUID());

    // The width of the value counts: an int adds four bytes and a long long eight, so equal
    // numbers of different types derive different identifiers.
    EXPECT_NE(unset.appendUUID(1), unset.appendUUID(1LL));
    EXPECT_EQ(unset.appendUUID(-1LL), unset.appendUUID(~0ULL));
    EXPECT_NE(unset.appendUUID(-1LL), unset.appendUUID(-1));
    // The two zeros compare equal as numbers but differ in the sign bit, and it is the bytes that
    // are hashed.
    EXPECT_NE(unset.appendUUID(0.0f), unset.appendUUID(-0.0f));
    EXPECT_NE(unset.appendUUID(0.0), unset.appendUUID(-0.0));

    unsigned char longBytes[24] = {};
    std::memset(longBytes, 0xFF, 16);
    // The value's lowest byte comes first, so 0x08 lands at 16 and 0x80 at 23.
    longBytes[16] = 0x08;
    longBytes[23] = 0x80;
    EXPECT_EQ(unset.appendUUID(static_cast<long long>(0x8000000000000008ull)), Digest(longBytes, 24));

    // A vector adds x, y and z as three floats.
    unsigned char vectorBytes[28];
    std::memset(vectorBytes, 0xFF, 16);
    float const xyz[3] = {1.5f, -2.0f, 0.25f};
    for (int i = 0; i < 3; ++i)
    {
        // Shifting the bits out gives the low byte first on any host: 1.5f is 0x3FC00000 and
        // becomes 00 00 C0 3F.
        std::uint32_t const bits = std::bit_cast<std::uint32_t>(xyz[i]);
        for (int b = 0; b < 4; ++b)
            vectorBytes[16 + 4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    EXPECT_EQ(unset.appendUUID(Vector<3, float>(1.5f, -2.0f, 0.25f)), Digest(vectorBytes, 28));
}

TEST(UUID, DerivationFromAnotherIdentifierIsOrdered)
{
    UUID const a = UUID::CreateUUID("first");
    UUID const b = UUID::CreateUUID("second");
    unsigned char both[32];
    std::memcpy(both, a.bytes, 16);
    std::memcpy(both + 16, b.bytes, 16);
    EXPECT_EQ(a.appendUUID(b), Digest(both, 32));
    EXPECT_NE(a.appendUUID(b), b.appendUUID(a));
}

TEST(UUID, ServesAsDictionaryKey)
{
    Dictionary<UUID, int> table;
    UUID const base = UUID::CreateUUID("base");
    for (int i = 0; i < 1000; ++i)
        table[base.appendUUID(i)] = i;
    // A full count shows that no two of the derived keys were merged, so the lookups below are
    // meaningful.
    ASSERT_EQ(table.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(table.at(base.appendUUID(i)), i);
    EXPECT_EQ(table.find(UUID()), table.end());
}
