/*
 * Turns tiling options into the record a tiling works from, and carries the same options to and
 * from INI text. convert measures the tile's box after its own transform and the fixed rotation,
 * then derives the step and the placement from the extents. For INI files each field passes
 * through a slot of m_texts: prepareForINI fills the slots from the fields, getINI registers them
 * under their keys, and finishReadingINI parses them back. These three methods rely on one shared
 * slot order.
 */
#include "Outside/Design/Tiling/ModelTileOptions.h"

#include "Base/Errors/Exception.h"
#include "Base/Math/Angle.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Settings/INIObject.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
// The position of a key is its slot in m_texts. prepareForINI and finishReadingINI use these
// positions as plain numbers, so moving or inserting a key means changing them and FieldCount too.
constexpr char const* TileOptionKeys[] = {
    "horizontal_offset",
    "vertical_offset",
    "spacing",
    "inclination",
    "heading",
    "size",
    "vertical_alignment",
    "horizontal_alignment",
    "heading_relative_to_path",
    "inclination_relative_to_path",
    "relative_to_length",
};

/// The largest heading or inclination a file may hold, in degrees.
constexpr double MaximumAngle = 1e6;

String TileNumberText(double value)
{
    // The text of a NaN can carry a sign or a suffix on some platforms; this keeps it to one
    // spelling.
    if (std::isnan(value))
        return String("nan");
    char buffer[64];
    // Without a format argument to_chars writes the shortest text that reads back as the same
    // double, in any locale. That takes at most 24 characters, so 64 suffice.
    auto const result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return String(buffer, static_cast<unsigned int>(result.ptr - buffer));
}

/// A whole finite number and nothing else (surrounding blanks aside).
bool ReadTileNumber(char const*& at, char const* end, double& out)
{
    while (at < end && (*at == ' ' || *at == '\t'))
        ++at;
    // from_chars does not accept a leading '+', so it is skipped here.
    if (at < end && *at == '+')
        ++at;
    double value = 0.0;
    auto const result = std::from_chars(at, end, value);
    // from_chars also accepts "inf" and "nan"; the finite test turns them down, and out keeps its
    // old value.
    if (result.ec != std::errc() || !std::isfinite(value))
        return false;
    // Leaves the caller at the next unread character, so that several numbers can be read in a
    // row. Whether the text ends here is for the caller to check.
    at = result.ptr;
    while (at < end && (*at == ' ' || *at == '\t'))
        ++at;
    out = value;
    return true;
}

bool ReadTileDouble(String const& text, double& out)
{
    char const* at = text.c_str();
    char const* const end = at + text.size();
    double value = 0.0;
    // "5 " passes because trailing blanks are consumed, while "5 m" stops at the 'm' and fails.
    if (!ReadTileNumber(at, end, value) || at != end)
        return false;
    out = value;
    return true;
}

bool ReadTileBool(String const& text, bool& out)
{
    // Exact spellings only: blanks are not trimmed and "tRUE" fails. A failure leaves out
    // untouched.
    std::string_view const view(text.c_str(), text.size());
    if (view == "1" || view == "true" || view == "True" || view == "TRUE")
        out = true;
    else if (view == "0" || view == "false" || view == "False" || view == "FALSE")
        out = false;
    else
        return false;
    return true;
}

Bounds<3, double> EncloseTransformedBox(Bounds<3, double> const& box, Matrix<double, 4, 4> const& matrix)
{
    if (!box.isValid())
        return box;
    double const inf = std::numeric_limits<double>::infinity();
    // Starts inside out, so that the first corner replaces both limits.
    Vertex<3, double> low(inf, inf, inf), high(-inf, -inf, -inf);
    for (int corner = 0; corner < 8; ++corner)
    {
        // Bits 0, 1 and 2 of corner pick the x, y and z side: corner 5 is maximum x, minimum y,
        // maximum z. All eight are needed, as a rotation can make any of them the outermost.
        Vertex<3, double> const point = matrix * Vertex<3, double>((corner & 1) ? box.maximum()[0] : box.minimum()[0],
                                                                   (corner & 2) ? box.maximum()[1] : box.minimum()[1],
                                                                   (corner & 4) ? box.maximum()[2] : box.minimum()[2]);
        for (int axis = 0; axis < 3; ++axis)
        {
            low[axis] = std::min(low[axis], point[axis]);
            high[axis] = std::max(high[axis], point[axis]);
        }
    }
    return Bounds<3, double>(low, high);
}
} // namespace

double ModelTileOptions::UnsetSize()
{
    // NaN differs from every number, itself included, so an unset size has to be tested with isnan
    // and not with ==.
    return std::numeric_limits<double>::quiet_NaN();
}

void ModelTileOptions::setDefaultRelativeToLength()
{
    // With no gap, the step in convert becomes the tile's own x extent.
    relative_to_length = true;
    spacing = 0.0;
}

ModelTiler::TileOptions ModelTileOptions::convert(Model const& tile) const
{
    ModelTiler::TileOptions result;
    result.tile = tile;
    // Both flags have to be copied: the record's own default for inclination_relative_to_path is
    // true, the one here is false.
    result.heading_relative_to_path = heading_relative_to_path;
    result.inclination_relative_to_path = inclination_relative_to_path;

    Matrix<double, 4, 4> const rotation = Matrix<double, 4, 4>::RotationMatrix(
        Vector<3, Angle<double>>(Angle<double>(0.0), Angle<double>(inclination), Angle<double>(heading)));
    // The box is wrapped twice, first around the tile's complete transform and then around the
    // rotation. Each pass encloses a box and not the vertices, so the extents can exceed the
    // model's: a 2 by 2 square turned by 45 degrees measures about 2.83 each way.
    Bounds<3, double> box = tile.isValid() ? tile.getBounds() : Bounds<3, double>();
    if (tile.isValid())
        box = EncloseTransformedBox(box, tile.getCompleteTransform());
    box = EncloseTransformedBox(box, rotation);
    // Stays zero for an invalid box, which leaves only the offsets and the spacing to act.
    Vector<3, double> extent(0.0, 0.0, 0.0);
    if (box.isValid())
        for (int axis = 0; axis < 3; ++axis)
            extent[axis] = box.maximum()[axis] - box.minimum()[axis];

    // Alignment moves the tile sideways by half its y extent. With offset 0 and a y extent of 2,
    // alignment 1 gives -1, 2 gives +1 and 0 stays at 0.
    double horizontal = std::isfinite(horizontal_offset) ? horizontal_offset : 0.0;
    if (horizontal_alignment == 1)
        horizontal -= extent[1] / 2;
    else if (horizontal_alignment == 2)
        horizontal += extent[1] / 2;
    // With offset 0 and a z extent of 3, alignment 0 gives -1.5, 2 gives -3 and 1 stays at 0.
    double vertical = std::isfinite(vertical_offset) ? vertical_offset : 0.0;
    if (vertical_alignment == 0)
        vertical -= extent[2] / 2;
    else if (vertical_alignment == 2)
        vertical -= extent[2];

    double const gap = std::isfinite(spacing) ? spacing : 0.0;
    // The step is kept positive and at least 0.001, so copies always advance. For an x extent of
    // 4, a relative gap of 1 gives 5 and a gap of -6 gives 2; without the flag a spacing of -5
    // gives 5.
    double const step = std::max(0.001, std::fabs(relative_to_length ? gap + extent[0] : gap));
    result.spacing_from = Vector<3, double>(0.0, 0.0, 0.0);
    result.spacing_to = Vector<3, double>(step, 0.0, 0.0);
    // The rotation acts first and the shift second, so the shift runs along the unrotated axes,
    // the same ones along which the extents were measured.
    result.local_transform =
        Matrix<double, 4, 4>::Translation(Vector<3, double>(extent[0] / 2, horizontal, vertical)) * rotation;
    return result;
}

void ModelTileOptions::prepareForINI(INIFactory& factory)
{
    INIInterface::prepareForINI(factory);
    m_texts[0] = TileNumberText(horizontal_offset);
    m_texts[1] = TileNumberText(vertical_offset);
    m_texts[2] = TileNumberText(spacing);
    m_texts[3] = TileNumberText(inclination);
    m_texts[4] = TileNumberText(heading);
    m_texts[5] = TileNumberText(size[0]);
    // Three numbers separated by single blanks. An unset size becomes "nan nan nan", which does
    // not read as finite numbers and so comes back as the unset default.
    m_texts[5].append(' ').append(TileNumberText(size[1])).append(' ').append(TileNumberText(size[2]));
    m_texts[6] = String(vertical_alignment);
    m_texts[7] = String(horizontal_alignment);
    m_texts[8] = String(heading_relative_to_path ? "true" : "false");
    m_texts[9] = String(inclination_relative_to_path ? "true" : "false");
    m_texts[10] = String(relative_to_length ? "true" : "false");
}

void ModelTileOptions::getINI(INIFactory& factory)
{
    for (std::size_t field = 0; field < FieldCount; ++field)
        factory.addINIOption(TileOptionKeys[field], new INIFactory::INIObject<String>(m_texts[field]));
}

void ModelTileOptions::finishReadingINI(INIFactory& factory)
{
    INIInterface::finishReadingINI(factory);
    // An angle this large has no meaning and turns into no finite rotation: the file is refused before any
    // field changes.
    for (std::size_t const field : {std::size_t(3), std::size_t(4)})
    {
        double angle = 0.0;
        // Exactly 1000000 is accepted. Text that does not read, such as "inf", is not refused here
        // but takes the default below.
        if (ReadTileDouble(m_texts[field], angle) && std::fabs(angle) > MaximumAngle)
        {
            TranslatedString message(
                "tile_options_angle_range",
                "The [angle] of the tiling options must lie between -1000000 and 1000000 degrees.");
            message.replace("[angle]", String(TileOptionKeys[field]));
            throw Exception(TranslatedString("tile_options_invalid", "Invalid Tiling Options"), message);
        }
    }
    // A fresh object supplies the defaults, so the initialisers in the class are their only
    // source.
    ModelTileOptions const defaults;
    // Both lists follow slots 0 to 4; an entry out of place would load one field with another's
    // text.
    double* const numbers[] = {&horizontal_offset, &vertical_offset, &spacing, &inclination, &heading};
    double const number_defaults[] = {defaults.horizontal_offset, defaults.vertical_offset, defaults.spacing,
                                      defaults.inclination, defaults.heading};
    for (std::size_t field = 0; field < 5; ++field)
        if (!ReadTileDouble(m_texts[field], *numbers[field]))
            *numbers[field] = number_defaults[field];

    size = defaults.size;
    {
        char const* at = m_texts[5].c_str();
        char const* const end = at + m_texts[5].size();
        // The size is taken whole or not at all: "1 2" fails on the third number and "1 2 3 4"
        // leaves text over, and both keep the default.
        Vector<3, double> read = defaults.size;
        bool good = true;
        for (int axis = 0; axis < 3 && good; ++axis)
            good = ReadTileNumber(at, end, read[axis]);
        if (good && at == end)
            size = read;
    }

    std::uint32_t* const alignments[] = {&vertical_alignment, &horizontal_alignment};
    std::uint32_t const alignment_defaults[] = {defaults.vertical_alignment, defaults.horizontal_alignment};
    for (std::size_t i = 0; i < 2; ++i)
    {
        String const& text = m_texts[6 + i];
        std::string_view const view(text.c_str(), text.size());
        *alignments[i] = alignment_defaults[i];
        // Just one digit from 0 to 2 counts: "3", "01" and " 1" give the default. The length is
        // tested first so that view[0] exists.
        if (view.size() == 1 && view[0] >= '0' && view[0] <= '2')
            *alignments[i] = static_cast<std::uint32_t>(view[0] - '0');
    }

    bool* const flags[] = {&heading_relative_to_path, &inclination_relative_to_path, &relative_to_length};
    bool const flag_defaults[] = {defaults.heading_relative_to_path, defaults.inclination_relative_to_path,
                                  defaults.relative_to_length};
    // Slots 8 to 10, in the order of flags.
    for (std::size_t i = 0; i < 3; ++i)
        if (!ReadTileBool(m_texts[8 + i], *flags[i]))
            *flags[i] = flag_defaults[i];
}
} // namespace KALTO
