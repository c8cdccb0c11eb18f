#include "Outside/Design/Properties/DesignPropertyRoles.h"

#include "Base/Settings/GenericOption.h"

namespace KALTO
{
namespace
{
using Value = DesignPropertyRole::Value;

// Column types of the cells.
constexpr TypeInfo TextCell = GenericOption::TextType();
constexpr TypeInfo FlagCell = GenericOption::TypeOf<bool>();

/// The 64-bit count of nanoseconds.
constexpr TypeInfo TimeCell()
{
    TypeInfo type;
    type.size = 8;
    type.componentSize = 8;
    type.isNumber = true;
    type.isUnsigned = true;
    return type;
}

/// Four bytes red, green, blue, alpha.
constexpr TypeInfo ColorCell()
{
    TypeInfo type;
    type.size = 4;
    type.componentSize = 1;
    type.componentCount = 4;
    type.isColor = true;
    return type;
}

/// The sixteen bytes of an identifier, a plain record.
constexpr TypeInfo IdentifierCell()
{
    TypeInfo type;
    type.size = 16;
    type.componentSize = 16;
    return type;
}

// Defaults in the text form of their cell's type.
constexpr char const* Empty = "";
constexpr char const* True = "T";
constexpr char const* False = "F";
constexpr char const* TimeZero = "1970/01/01 00:00:00";
/// The colour that means "no colour yet".
constexpr char const* NoColor = "255,255,254,0";

constexpr DesignPropertyRole Roles[] = {
    {0, 0, Value::IDENTIFIER, IdentifierCell(), "id", "ID", nullptr},
    {5, 5, Value::TRANSLATED_TEXT, TextCell, "name", "Name", Empty},
    {6, 6, Value::TRANSLATED_TEXT, TextCell, "description", "Description", Empty},
    {9, 9, Value::TIME, TimeCell(), "modified_time", "Modified Time", TimeZero},
    {10, 10, Value::TIME, TimeCell(), "ascendant_modified_time", "Ascendant Modified Time", TimeZero},
    {11, 11, Value::TIME, TimeCell(), "descendant_modified_time", "Descendant Modified Time", TimeZero},
    {13, 13, Value::TEXT, TextCell, "author", "Author", Empty},
    {15, 15, Value::FLAG, FlagCell, "build", "Build", True},
    // The design property and the model property of the tree listing are one cell.
    {16, 56, Value::FLAG, FlagCell, "listed_in_trees", "Listed in Trees", True},
    {17, 17, Value::TEXT, TextCell, "icon", "Icon", Empty},
    {21, 21, Value::FILE, TextCell, "file", "File", Empty},
    {23, 23, Value::TEXT, TextCell, "category", "Category", Empty},
    {26, 26, Value::FLAG, FlagCell, "running", "Running", False},
    {37, 37, Value::FLAG, FlagCell, "hidden", "Hidden", False},
    // The type name is written when the object is made.
    {40, 40, Value::TEXT, TextCell, "type_name", "Type", nullptr},
    {45, 45, Value::TIME, TimeCell(), "time_stamp", "Time Stamp", nullptr},
    {52, 52, Value::COLOR, ColorCell(), "status_color", "Status", NoColor},
    {56, 56, Value::FLAG, FlagCell, "listed_in_trees", "Listed in Trees", True},
    {58, 58, Value::FLAG, FlagCell, "selected", "Selected", False},
    {59, 59, Value::FLAG, FlagCell, "in_focus", "In Focus", True},
    {65, 65, Value::FLAG, FlagCell, "internal", "Internal", False},
    {66, 66, Value::FLAG, FlagCell, "export_ignored", "Not Exported", False},
    {75, 75, Value::FLAG, FlagCell, "announce_on_add", "Announce When Added", True},
};
} // namespace

DesignPropertyRole const* DesignPropertyRoles::Find(unsigned number)
{
    for (DesignPropertyRole const& role : Roles)
        if (role.number == number)
            return &role;
    return nullptr;
}

std::span<DesignPropertyRole const> DesignPropertyRoles::All()
{
    return Roles;
}
} // namespace KALTO
