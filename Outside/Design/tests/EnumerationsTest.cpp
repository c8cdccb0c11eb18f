/*
 * Checks the text conversions of the design enumerations: the stored name, the reading of names
 * and numbers, and the label for display. Small templates wrap StringStream so that a value goes
 * in and plain text or a value comes out. Reading and labelling work on a variable that already
 * holds something, so the tests pass in a start value and see whether it was replaced or left. The
 * last test fixes the storage widths, which decide the number ranges used in the tests before it.
 */
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Types/GeometryType.h"
#include "Outside/Design/Types/MaterialMode.h"
#include "Outside/Design/Types/NormalMode.h"
#include "Outside/Design/Types/ParentMatrixFlags.h"
#include "Outside/Design/Types/PrimitiveProperty.h"
#include "Outside/Design/Types/SnapLocation.h"
#include "Outside/Design/Types/UVType.h"
#include "Outside/Design/Types/VertexProperty.h"
#include "Outside/Design/Types/WindingMode.h"

#include <cctype>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace KALTO;

namespace
{
template <class E> std::string Text(E value)
{
    String text;
    StringStream<E>::toString(value, text);
    return std::string(text.c_str(), text.size());
}

// The start value comes back when fromString accepts nothing, so a caller can tell a failed read
// only if start differs from the value it expects.
template <class E> E Read(char const* text, E start)
{
    StringStream<E>::fromString(String(text), start);
    return start;
}

// The text in before plays the part of a start value: it comes back when the value has no label.
template <class E> std::string Display(E value, char const* before = "unchanged")
{
    TranslatedString display(before);
    StringStream<E>::toDisplayString(value, display);
    return std::string(display.translation().c_str(), display.translation().size());
}

/// Every named value: its name, read back from the name in three cases and from its number.
template <class E> void ExpectNames(std::vector<std::pair<long long, char const*>> const& names, E other)
{
    // The value in other must not be among the listed ones. If it were, a read that did nothing
    // would still give the expected result for that entry.
    for (auto const& [number, name] : names)
    {
        E const value = static_cast<E>(number);
        SCOPED_TRACE(name);
        EXPECT_EQ(Text(value), name);
        std::string upper = name, mixed = name;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Raises the first letter only, so convex_polygons becomes Convex_polygons, beside the
        // fully raised CONVEX_POLYGONS.
        mixed[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[0])));
        EXPECT_EQ(Read(name, other), value);
        EXPECT_EQ(Read(upper.c_str(), other), value);
        EXPECT_EQ(Read(mixed.c_str(), other), value);
        EXPECT_EQ(Read(std::to_string(number).c_str(), other), value);
    }
}

/// Texts that are neither a name nor a whole number in range leave the value.
template <class E> void ExpectUnknownLeaves(E start, std::vector<char const*> const& texts)
{
    // The start value is also the expected result, so a text that happens to stand for start
    // itself would pass unnoticed. Choose texts that mean something else.
    for (char const* text : texts)
        EXPECT_EQ(Read(text, start), start) << text;
}
} // namespace

TEST(DesignEnumerations, NamesRoundTrip)
{
    ExpectNames<GeometryType>({{0, "points"},
                               {1, "linework"},
                               {2, "triangles"},
                               {3, "convex_polygons"},
                               {4, "concave_polygons"},
                               {5, "grids"},
                               {6, "block_models"}},
                              static_cast<GeometryType>(200));
    ExpectNames<VertexProperty>(
        {{0, "position"}, {1, "normal"}, {2, "tangent"}, {3, "bitangent"}, {4, "color"}, {5, "texture"}, {6, "status"}},
        static_cast<VertexProperty>(9));
    ExpectNames<PrimitiveProperty>({{0, "lines"}, {1, "solid"}, {2, "legacy"}}, static_cast<PrimitiveProperty>(7));
    ExpectNames<UVType>(
        {{0, "diffuse"}, {1, "specular"}, {2, "ambient"}, {3, "emissive"}, {4, "normal"}, {5, "bump"}, {6, "opacity"}},
        static_cast<UVType>(99));
    ExpectNames<WindingMode>({{0, "no_winding"}, {1, "clockwise"}, {2, "counter_clockwise"}, {3, "keep_winding"}},
                             static_cast<WindingMode>(8));
    // The value 2 has no name here, so the numbers are not consecutive. The next test checks that
    // 2 is written as a number.
    ExpectNames<NormalMode>({{0, "no_normals"}, {1, "smooth"}, {3, "flat"}}, static_cast<NormalMode>(9));
    ExpectNames<MaterialMode>({{0, "by_parent"}, {1, "by_layer"}, {2, "custom"}}, static_cast<MaterialMode>(9));
    ExpectNames<ParentMatrixFlags>({{5, "face_camera"}, {7, "scale_with_distance"}}, static_cast<ParentMatrixFlags>(0));
    // These numbers have gaps, and names must be tied to the exact number rather than to a
    // position in a list. The start value -1 is possible because this enumeration is signed.
    ExpectNames<SnapLocation>({{4, "top"},
                               {5, "bottom"},
                               {10, "north"},
                               {11, "south"},
                               {12, "east"},
                               {13, "west"},
                               {14, "front"},
                               {15, "back"},
                               {17, "left"},
                               {18, "right"},
                               {25, "none"}},
                              static_cast<SnapLocation>(-1));
}

TEST(DesignEnumerations, ValuesWithoutNameKeepTheirNumber)
{
    // A stored geometry type beyond the known kinds survives writing and reading, so a reader can reset it.
    EXPECT_EQ(Text(static_cast<GeometryType>(7)), "7");
    EXPECT_EQ(Read("7", GeometryType::POINTS), static_cast<GeometryType>(7));
    // 255 is the largest number that one byte holds; 256 is refused in the next test.
    EXPECT_EQ(Read("255", GeometryType::POINTS), static_cast<GeometryType>(255));
    EXPECT_EQ(Text(static_cast<VertexProperty>(9)), "9");
    EXPECT_EQ(Read("9", VertexProperty::POSITION), static_cast<VertexProperty>(9));
    EXPECT_EQ(Text(static_cast<NormalMode>(2)), "2");
    EXPECT_EQ(Text(static_cast<ParentMatrixFlags>(6)), "6");
    EXPECT_EQ(Read("6", ParentMatrixFlags::FACE_CAMERA), static_cast<ParentMatrixFlags>(6));
    // Covers gaps between the named locations, a negative number and both ends of the signed
    // 32-bit range. The lowest is written as a difference because 2147483648 does not fit an int,
    // and the list needs one common type.
    for (std::int32_t const location : {19, 22, 23, -5, 2147483647, -2147483647 - 1})
    {
        std::string const text = Text(static_cast<SnapLocation>(location));
        EXPECT_EQ(text, std::to_string(location));
        EXPECT_EQ(Read(text.c_str(), SnapLocation::TOP), static_cast<SnapLocation>(location));
    }
    // The largest unsigned 32-bit number must be written without a sign; handled as a signed
    // number it would come out as -1.
    EXPECT_EQ(Text(static_cast<WindingMode>(4294967295u)), "4294967295");
    EXPECT_EQ(Read("4294967295", WindingMode::CLOCKWISE), static_cast<WindingMode>(4294967295u));
}

TEST(DesignEnumerations, UnknownTextLeavesTheValue)
{
    // Near misses that a lenient parser would take: a cut name, a name with a trailing space,
    // digits followed by a letter, a plus sign, hexadecimal and a decimal fraction. The whole text
    // has to match, with no trimming.
    std::vector<char const*> const common = {"", " ", "point", "points ", " top", "1x", "+1", "0x1", "1.0", "-", "nan"};
    ExpectUnknownLeaves(GeometryType::GRIDS, common);
    // Numbers must be checked against the range before they are narrowed to one byte. Cut to a
    // byte, 256 would become 0, which is points, and -1 would become 255. The long number does not
    // fit 64 bits either.
    ExpectUnknownLeaves(GeometryType::GRIDS, {"256", "-1", "99999999999999999999999"});
    ExpectUnknownLeaves(VertexProperty::TEXTURE, common);
    ExpectUnknownLeaves(VertexProperty::TEXTURE, {"256", "-1"});
    // The same edge for four bytes: 4294967296 cut to 32 bits would be 0, which is lines.
    ExpectUnknownLeaves(PrimitiveProperty::SOLID, {"4294967296", "-1", "solids"});
    ExpectUnknownLeaves(UVType::BUMP, {"4294967296", "-1", "texture"});
    ExpectUnknownLeaves(WindingMode::CLOCKWISE, {"4294967296", "-1", "clock_wise"});
    ExpectUnknownLeaves(NormalMode::FLAT, {"256", "smoothed"});
    ExpectUnknownLeaves(MaterialMode::CUSTOM, {"256", "layer"});
    // Bit numbers of one byte only.
    ExpectUnknownLeaves(ParentMatrixFlags::SCALE_WITH_DISTANCE, {"8", "-1", "32", "face"});
    // One step beyond each end of the signed range. A plain -1 is not listed, since negative
    // numbers are valid for this type.
    ExpectUnknownLeaves(SnapLocation::FRONT, {"2147483648", "-2147483649", "up", "--1"});
    // A name of another enumeration is not read.
    ExpectUnknownLeaves(SnapLocation::FRONT, {"smooth", "points"});
}

TEST(DesignEnumerations, DisplayTexts)
{
    EXPECT_EQ(Display(GeometryType::CONVEX_POLYGONS), "Convex Polygons");
    EXPECT_EQ(Display(GeometryType::BLOCK_MODELS), "Block Models");
    // The label is not derived from the stored name: that is color, while the display text is
    // spelt Colour.
    EXPECT_EQ(Display(VertexProperty::COLOR), "Colour");
    EXPECT_EQ(Display(PrimitiveProperty::SOLID), "Solid");
    EXPECT_EQ(Display(UVType::DIFFUSE), "Diffuse");
    EXPECT_EQ(Display(WindingMode::COUNTER_CLOCKWISE), "Counter-Clockwise");
    EXPECT_EQ(Display(NormalMode::FLAT), "Flat");
    EXPECT_EQ(Display(MaterialMode::BY_LAYER), "By Layer");
    EXPECT_EQ(Display(ParentMatrixFlags::FACE_CAMERA), "Face Camera");
    // The enumerator is called NO_DIRECTION, but both its stored name and its label say none.
    EXPECT_EQ(Display(SnapLocation::NO_DIRECTION), "None");
    // The label is translatable under the id made from its English text.
    TranslatedString display;
    StringStream<SnapLocation>::toDisplayString(SnapLocation::TOP, display);
    EXPECT_EQ(display.translationID(), String("top"));
    // A value without a name leaves the display text.
    EXPECT_EQ(Display(static_cast<GeometryType>(7)), "unchanged");
    // 23 lies in a gap between named locations. It can be written and read as a number, yet it has
    // no label.
    EXPECT_EQ(Display(static_cast<SnapLocation>(23)), "unchanged");
}

TEST(DesignEnumerations, StorageWidths)
{
    // Checked while compiling. Changing one of these widths also moves the limits that the reading
    // tests rely on, such as 255 for one byte.
    static_assert(sizeof(GeometryType) == 1 && sizeof(VertexProperty) == 1 && sizeof(NormalMode) == 1 &&
                  sizeof(MaterialMode) == 1 && sizeof(ParentMatrixFlags) == 1);
    static_assert(sizeof(PrimitiveProperty) == 4 && sizeof(UVType) == 4 && sizeof(WindingMode) == 4);
    static_assert(sizeof(SnapLocation) == 4 && std::is_signed_v<std::underlying_type_t<SnapLocation>>);
    EXPECT_EQ(GeometryTypeCount, 7u);
    // This count is 10 although the names above end at 6, so a number below the count need not
    // have a name. The value 9 used above is such a case.
    EXPECT_EQ(VertexPropertyCount, 10u);
    EXPECT_EQ(UVTypeCount, 7u);
}
