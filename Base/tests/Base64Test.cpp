/*
 * Checks Base64 encoding and decoding in memory, and encoding from a file. Small helpers pass the
 * data on with an explicit length, so zero bytes survive, or report whether decoding threw.
 */
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Text/Base64Encoder.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>
#include <string>

using namespace KALTO;

namespace
{
String Encode(std::string const& bytes)
{
    return Base64Encoder::EncodeToBase64(reinterpret_cast<unsigned char const*>(bytes.data()),
                                         static_cast<unsigned int>(bytes.size()));
}

std::string Decode(char const* text, bool removeLineFeeds = false)
{
    Buffer<unsigned char> const bytes = Base64Encoder::DecodeFromBase64(String(text), removeLineFeeds);
    return std::string(reinterpret_cast<char const*>(bytes.data()), bytes.size());
}

// Besides returning whether decoding threw, this checks the title, so an Exception raised for
// another reason fails the test too.
bool DecodeThrows(char const* text, bool removeLineFeeds = false)
{
    try
    {
        Base64Encoder::DecodeFromBase64(String(text), removeLineFeeds);
        return false;
    }
    catch (Exception const& e)
    {
        EXPECT_EQ(String("Input is not valid base64-encoded data."), e.title().englishTranslation());
        return true;
    }
}
} // namespace

TEST(Base64, EncodesWithPadding)
{
    EXPECT_EQ(String("TWFu"), Encode("Man"));
    EXPECT_EQ(String("TWE="), Encode("Ma"));
    EXPECT_EQ(String("TQ=="), Encode("M"));
    EXPECT_EQ(String(), Encode(""));
    // The bits of fb ff 00 split into 62, 63, 60 and 0, which are +, /, 8 and A. The length is
    // given because the last byte is zero.
    EXPECT_EQ(String("+/8A"), Encode(std::string("\xfb\xff\x00", 3)));
    EXPECT_EQ(String("Zm9vYmFy"), Encode("foobar"));
}

TEST(Base64, DecodesGroupsEndMarksAndBothAlphabets)
{
    // Padding may be missing or be a full stop, and an end mark closes just its own group: in
    // TQ=AZm9v the first four characters give M and the next four foo.
    struct Case
    {
        char const* text;
        std::string bytes;
    } const cases[] = {
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TWE", "Ma"},
        {"TWE.", "Ma"},
        {"TQ==", "M"},
        {"TQ", "M"},
        {"", ""},
        {"Zm9vYmFy", "foobar"},
        {"TW-_", "\x4d\x6f\xbf"},
        {"TW+/", "\x4d\x6f\xbf"},
        {"TQ=AZm9v", "Mfoo"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.bytes, Decode(c.text)) << c.text;
}

TEST(Base64, LineFeedsAndInvalidText)
{
    EXPECT_EQ("M", Decode("TQ==\n", true));
    EXPECT_EQ("Man", Decode("TW\nFu\n", true));
    EXPECT_TRUE(DecodeThrows("TQ==\n"));
    EXPECT_TRUE(DecodeThrows("TQ==\r\n", true)); // carriage returns stay invalid
    // Four characters give three bytes; a fifth alone carries six bits, too few for a byte.
    EXPECT_TRUE(DecodeThrows("TWFuT"));          // a lone last character
    EXPECT_TRUE(DecodeThrows("T"));
    EXPECT_TRUE(DecodeThrows("TW Fu"));
    EXPECT_TRUE(DecodeThrows("=TWF"));
    EXPECT_THROW(Base64Encoder::pos_of_char('*'), Exception);
    EXPECT_EQ(62u, Base64Encoder::pos_of_char('-'));
    EXPECT_EQ(63u, Base64Encoder::pos_of_char('_'));
}

TEST(Base64, RoundTripOfEveryByteValueAndFiles)
{
    std::string bytes;
    // Multiplying by 7, an odd number, makes 256 successive bytes take each value once. The 769
    // bytes leave one over after groups of three, so the text ends in padding.
    for (int i = 0; i < 256 * 3 + 1; ++i)
        bytes.push_back(static_cast<char>(i * 7));
    for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(3), bytes.size()})
    {
        std::string const part = bytes.substr(0, n);
        String const text = Encode(part);
        EXPECT_EQ(part, Decode(text.c_str())) << n;
    }

    KALTO::Testing::ScratchFolder folder;
    KALTO::Testing::WriteText(folder / "data.bin", bytes);
    EXPECT_EQ(Encode(bytes), Base64Encoder::EncodeToBase64(File((folder / "data.bin").c_str())));
}
