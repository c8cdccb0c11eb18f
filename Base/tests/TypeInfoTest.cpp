/*
 * Checks that a type description survives the trip to text and back, and that the regular
 * expression derived from it accepts the right input. Write and Read wrap the stream class, so an
 * expectation pairs one text with one value. The constants at the top serve both as expected
 * results and as starting values for parsing.
 */
#include "Base/Text/TypeInfo.h"

#include "Base/Text/String.h"
#include "Base/Text/TypeInfoRegex.h"

#include <gtest/gtest.h>
#include <regex>

using namespace KALTO;

namespace
{
TypeInfo const Float{4, 4, 0, true, false, true};
TypeInfo const UnsignedByte{1, 1, 0, true, true};
TypeInfo const UnsignedShort{2, 2, 0, true, true};
TypeInfo const Color{4, 1, 4, false, false, false, false, false, true};

String Write(TypeInfo const& type)
{
    String text;
    StringStream<TypeInfo>::toString(type, text);
    return text;
}

// The type argument is the value held before parsing, so a refused text can be seen to leave it as
// it was.
TypeInfo Read(char const* text, TypeInfo type = TypeInfo())
{
    StringStream<TypeInfo>::fromString(String(text), type);
    return type;
}
} // namespace

TEST(TypeInfo, TextIsTenCaretSeparatedFields)
{
    EXPECT_EQ(String("4^4^0^T^F^T^F^F^F^F"), Write(Float));
    EXPECT_EQ(String("4^1^4^F^F^F^F^F^T^F"), Write(Color));
    EXPECT_EQ(Float, Read("4^4^0^T^F^T^F^F^F^F"));
    TypeInfo const all{7, 8, 9, true, true, true, true, true, true, true};
    // 1, t, T and true all read as a set flag, while Write gives T.
    EXPECT_EQ(all, Read("7^8^9^1^t^T^true^1^t^T"));
}

TEST(TypeInfo, TextWithoutExactlyTenPiecesChangesNothing)
{
    for (char const* text : {"", "4^4^0^T^F^T^F^F^F", "4^4^0^T^F^T^F^F^F^F^F", "garbage"})
        EXPECT_EQ(UnsignedByte, Read(text, UnsignedByte)) << text;
    // Empty pieces count: they read as 0 sizes' invalid values and false flags.
    TypeInfo const empty = Read("^^^^^^^^^", Float);
    EXPECT_EQ(4294967295u, empty.size);
    EXPECT_EQ(65535, empty.componentSize);
    EXPECT_FALSE(empty.isNumber);
}

TEST(TypeInfoRegex, ExpressionsByKind)
{
    auto matches = [](TypeInfo const& type, char const* text)
    { return std::regex_match(text, std::regex(TypeInfoRegex::ValidRegex(type))); };
    EXPECT_TRUE(matches(UnsignedShort, "65534"));
    // 65535, with all sixteen bits set, is refused although it fits in two bytes.
    EXPECT_FALSE(matches(UnsignedShort, "65535"));
    EXPECT_TRUE(matches(Float, "1e5"));
    EXPECT_FALSE(matches(Float, "abc"));
    EXPECT_FALSE(matches(TypeInfo{8, 8, 0, true}, "1.5"));
    EXPECT_TRUE(matches(TypeInfo{8, 8, 0, true}, "-9"));
    EXPECT_FALSE(matches(TypeInfo{4, 4, 0, true, true}, "-9"));
    // 200 would fit an unsigned byte, but a signed one ends at 127.
    EXPECT_FALSE(matches(TypeInfo{1, 1, 0, true}, "200"));
    EXPECT_STREQ("[TFtfYNyn10]+",
                 TypeInfoRegex::ValidRegex(TypeInfo{1, 1, 0, false, false, false, false, false, false, true}));
    // A one-component vector is still checked; two or more are not.
    EXPECT_STRNE(".*", TypeInfoRegex::ValidRegex(TypeInfo{4, 4, 1, true, false, true}));
    // Three components, a colour, an 84-byte type, a 3-byte integer and a 2-byte float get the
    // expression that accepts any text.
    for (TypeInfo const& type : {TypeInfo{12, 4, 3, true, false, true}, Color, TypeInfo{84, 84, 0},
                                 TypeInfo{3, 3, 0, true}, TypeInfo{2, 2, 0, true, false, true}})
        EXPECT_STREQ(".*", TypeInfoRegex::ValidRegex(type));
}
