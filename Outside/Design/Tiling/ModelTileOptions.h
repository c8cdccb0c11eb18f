#pragma once
#include "Base/Math/Vector.h"
#include "Base/Settings/INIInterface.h"
#include "Base/Text/String.h"
#include "Outside/Design/Tiling/ModelTiler.h"

#include <array>
#include <cstdint>

namespace KALTO
{
/// How copies of a model are placed along a path: offsets, spacing, fixed angles, alignment and which angles
/// follow the path. Kept in INI files (one snake_case key per field). A field that does not read, a
/// non-finite number or an alignment above 2 reads as its default; other keys are ignored.
class ModelTileOptions : public INIInterface
{
  public:
    ModelTileOptions() = default;

    double horizontal_offset = 0.0;
    double vertical_offset = 0.0;
    double spacing = 5.0;
    /// Angle<double> units (32768 = 180 degrees).
    double inclination = 0.0;
    double heading = 0.0;
    /// The tile's size; NaN when unset.
    Vector<3, double> size{UnsetSize(), UnsetSize(), UnsetSize()};
    /// 0 centre, 1 bottom, 2 top.
    std::uint32_t vertical_alignment = 1;
    /// 0 centre, 1 left, 2 right.
    std::uint32_t horizontal_alignment = 0;
    bool heading_relative_to_path = true;
    bool inclination_relative_to_path = false;
    /// The spacing counts from the end of one copy to the start of the next.
    bool relative_to_length = false;

    /// Spacing relative to the model's length, with no gap.
    void setDefaultRelativeToLength();
    /// The working record of a tiling of the model: tile, flags, spacing pair and local transform; the parent
    /// and copy lists stay empty.
    [[nodiscard]] ModelTiler::TileOptions convert(Model const& tile) const;

    void getINI(INIFactory& factory) override;
    void prepareForINI(INIFactory& factory) override;
    /// Unreadable fields take their defaults; a heading or inclination beyond ±1e6 degrees refuses the whole
    /// text with an Exception and leaves the fields as they were.
    void finishReadingINI(INIFactory& factory) override;

  private:
    static double UnsetSize();
    static constexpr std::size_t FieldCount = 11;
    // The text form of each field while an INI file is read or written.
    std::array<String, FieldCount> m_texts;
};
} // namespace KALTO
