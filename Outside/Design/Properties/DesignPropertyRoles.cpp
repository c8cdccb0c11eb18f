#include "Outside/Design/Properties/DesignPropertyRoles.h"

#include "Outside/Database/Tables/ColumnTypes.h"

#include <array>
#include <cstdint>
#include <iterator>

namespace KALTO
{
namespace
{
using Value = DesignPropertyRole::Value;

// Defaults in the text form of their cell's type.
constexpr char const* Empty = "";
constexpr char const* True = "T";
constexpr char const* False = "F";
constexpr char const* TimeZero = "1970/01/01 00:00:00";
/// The colour that means "no colour yet".
constexpr char const* NoColor = "255,255,254,0";

constexpr DesignPropertyRole Roles[] = {
    {0, 0, Value::IDENTIFIER, ColumnTypes::UUID, "id", "ID", nullptr},
    {5, 5, Value::TRANSLATED_TEXT, ColumnTypes::Text, "name", "Name", Empty},
    {6, 6, Value::TRANSLATED_TEXT, ColumnTypes::Text, "description", "Description", Empty},
    {7, 7, Value::FLAG, ColumnTypes::Bool, "description_editable", "Description Editable", True},
    // Stamped when the object is made; an object read from an older file may have none.
    {8, 8, Value::TIME, ColumnTypes::Time, "creation_time", "Created", nullptr},
    {9, 9, Value::TIME, ColumnTypes::Time, "modified_time", "Modified Time", TimeZero},
    {10, 10, Value::TIME, ColumnTypes::Time, "ascendant_modified_time", "Ascendant Modified Time", TimeZero},
    {11, 11, Value::TIME, ColumnTypes::Time, "descendant_modified_time", "Descendant Modified Time", TimeZero},
    {13, 13, Value::TEXT, ColumnTypes::Text, "author", "Author", Empty},
    {14, 14, Value::TRANSLATED_TEXT, ColumnTypes::Text, "creation_software", "Creation Software", Empty},
    {15, 15, Value::FLAG, ColumnTypes::Bool, "build", "Build", True},
    // The design property and the model property of the tree listing are one cell.
    {16, 56, Value::FLAG, ColumnTypes::Bool, "listed_in_trees", "Listed in Trees", True},
    {17, 17, Value::TEXT, ColumnTypes::Text, "icon", "Icon", Empty},
    // The camera a camera pane shows first.
    {18, 18, Value::FLAG, ColumnTypes::Bool, "active_camera", "Active Camera", False},
    {20, 20, Value::FLAG, ColumnTypes::Bool, "listed_in_choosers", "Listed in Choosers", True},
    {21, 21, Value::FILE, ColumnTypes::Text, "file", "File", Empty},
    {22, 22, Value::TEXT, ColumnTypes::Text, "search_terms", "Search Terms", Empty},
    {23, 23, Value::TEXT, ColumnTypes::Text, "category", "Category", Empty},
    // Off for objects the user may not delete (the context menu then offers no "Delete").
    {24, 24, Value::FLAG, ColumnTypes::Bool, "may_be_deleted", "May Be Deleted", True},
    {26, 26, Value::FLAG, ColumnTypes::Bool, "running", "Running", False},
    // Helpers shown with another object (alignment rings of a scan) rather than on their own.
    {27, 27, Value::FLAG, ColumnTypes::Bool, "auxiliary", "Auxiliary", False},
    // Drawn at a size or facing that follows the camera, so its extent does not count in bounds.
    {28, 28, Value::FLAG, ColumnTypes::Bool, "follows_camera", "Follows Camera", False},
    {30, 30, Value::TEXT, ColumnTypes::Text, "scan_settings", "Scan Settings", Empty},
    {31, 31, Value::TEXT, ColumnTypes::Text, "address", "Address", Empty},
    // The library entry an object was taken from (unset: none).
    {36, 36, Value::IDENTIFIER, ColumnTypes::UUID, "library_id", "Library ID", nullptr},
    {37, 37, Value::FLAG, ColumnTypes::Bool, "hidden", "Hidden", False},
    // The type name is written when the object is made.
    {40, 40, Value::TEXT, ColumnTypes::Text, "type_name", "Type", nullptr},
    {44, 44, Value::FLAG, ColumnTypes::Bool, "expanded", "Expanded", False},
    {45, 45, Value::TIME, ColumnTypes::Time, "time_stamp", "Time Stamp", nullptr},
    {47, 47, Value::FLAG, ColumnTypes::Bool, "locked", "Locked", False},
    {52, 52, Value::COLOR, ColumnTypes::Color, "status_color", "Status", NoColor},
    // A material offered in galleries of the project's materials.
    {53, 53, Value::FLAG, ColumnTypes::Bool, "gallery_material", "Listed in Gallery", True},
    {56, 56, Value::FLAG, ColumnTypes::Bool, "listed_in_trees", "Listed in Trees", True},
    {58, 58, Value::FLAG, ColumnTypes::Bool, "selected", "Selected", False},
    {59, 59, Value::FLAG, ColumnTypes::Bool, "in_focus", "In Focus", True},
    // The kind of library object a model stands for ("fence", "wall"…), searched by the symbol tools.
    {60, 60, Value::TEXT, ColumnTypes::Text, "library_class", "Library Class", Empty},
    {65, 65, Value::FLAG, ColumnTypes::Bool, "internal", "Internal", False},
    {66, 66, Value::FLAG, ColumnTypes::Bool, "export_ignored", "Not Exported", False},
    {75, 75, Value::FLAG, ColumnTypes::Bool, "announce_on_add", "Announce When Added", True},
};
} // namespace

namespace
{
constexpr unsigned PropertyRoleIndexSize = 256;
constexpr std::uint8_t NoPropertyRole = 0xFF;
static_assert(std::size(Roles) < NoPropertyRole);

/// The position in Roles of each number's role (the first one listed), NoPropertyRole for numbers without one: every
/// cell read and write asks for its number's role.
constexpr auto MakePropertyRoleIndex()
{
    std::array<std::uint8_t, PropertyRoleIndexSize> index{};
    for (std::uint8_t& entry : index)
        entry = NoPropertyRole;
    for (std::size_t i = std::size(Roles); i > 0; --i)
        if (Roles[i - 1].number < PropertyRoleIndexSize)
            index[Roles[i - 1].number] = static_cast<std::uint8_t>(i - 1);
    return index;
}
constexpr std::array<std::uint8_t, PropertyRoleIndexSize> PropertyRoleIndex = MakePropertyRoleIndex();
} // namespace

DesignPropertyRole const* DesignPropertyRoles::Find(unsigned number)
{
    // Role numbers are bytes: a larger number has none.
    if (number >= PropertyRoleIndexSize || PropertyRoleIndex[number] == NoPropertyRole)
        return nullptr;
    return &Roles[PropertyRoleIndex[number]];
}

std::span<DesignPropertyRole const> DesignPropertyRoles::All()
{
    return Roles;
}
} // namespace KALTO
