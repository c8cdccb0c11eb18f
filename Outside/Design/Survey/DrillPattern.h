#pragma once
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Survey/DrillHole.h"

#include <cstdint>
#include <limits>

namespace KALTO
{
/// A model of type "drill_pattern": rows (child models of type "drill_pattern_row") of drill holes (stations
/// with a hole number). Rows run along the pattern's y axis, holes along x; row r stands at r × row spacing,
/// hole h of a row at h × hole spacing plus the row's offset (half a hole spacing on odd rows when staggered,
/// else r × skew).
class DrillPattern : public Model
{
  public:
    /// The layout the pattern is made from, in the order the editors show it.
    struct HoleLayout
    {
        TranslatedString row_name_format;
        TranslatedString hole_name_format;
        double row_spacing = 0.0;
        double hole_spacing = 0.0;
        double skew = 0.0;
        std::uint32_t row_count = 0;
        std::uint32_t hole_count = 0;
        bool staggered = false;

        bool operator==(HoleLayout const&) const = default;
    };

    DrillPattern() noexcept = default;
    /// Turns a valid model into a drill pattern when it is not one already. planned_depth is the length of
    /// the planned deployment given to each hole the pattern makes (NaN: holes get none).
    DrillPattern(Model const& model, double planned_depth = std::numeric_limits<double>::quiet_NaN());

    [[nodiscard]] static String TypeName() { return "drill_pattern"; }
    [[nodiscard]] static String RowTypeName() { return "drill_pattern_row"; }

    /// The stored layout; a pattern never laid out gives the design settings' formats, 1 row of 1 hole and
    /// the default planned hole distance as both spacings.
    [[nodiscard]] HoleLayout getLayout() const;
    /// Lays the pattern out: rows, and the holes of each row, are reused in order (renamed, renumbered and
    /// moved); missing rows and holes are made and appended to `created`; surplus holes are deleted and
    /// appended to `removed` (a surplus row is deleted with its holes). The layout is stored.
    void layoutPattern(HoleLayout const& layout, ModelBuffer& created, ModelBuffer& removed) const;
    /// Appends a row with that name (its number is its place, from 0).
    Model addRow(String const& name) const;
    /// Appends a hole to the last row (a row is made when there is none), numbered or named so.
    DrillHole addCollar(std::uint32_t number) const;
    DrillHole addCollar(String const& name) const;
    [[nodiscard]] ModelBuffer rows() const;
    /// The holes of every row, row by row.
    [[nodiscard]] ModelBuffer holes() const;

    /// The name a format gives the hole (row and hole from 0): "[row_letter]" A, B, ... Z, AA ...,
    /// "[row_number]" from 1, "[hole_letter]" and "[hole_number]" likewise.
    [[nodiscard]] static String FormatName(TranslatedString const& format, std::uint32_t row, std::uint32_t hole);
    /// The letters of a 0-based index: A ... Z, AA, AB ...
    [[nodiscard]] static String LetterOf(std::uint32_t index);

  private:
    double m_planned_depth = std::numeric_limits<double>::quiet_NaN();
};
KALTO_RELOCATABLE(DrillPattern);
} // namespace KALTO
