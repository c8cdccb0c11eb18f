#pragma once

namespace KALTO
{
/// Cells of the survey models' own state, outside the numbered range.
namespace SurveyCells
{
constexpr unsigned planned_cell = 220;
constexpr unsigned font_cell = 221;
constexpr unsigned azimuth_type_cell = 222;
/// The active prism's index (signed 32-bit; negative: none).
constexpr unsigned active_prism_cell = 229;
/// Prism i's offset component c is in cell prism_cell + 3 * i + c (i below prism_count).
constexpr unsigned prism_cell = 230;
constexpr unsigned prism_count = 10;
} // namespace SurveyCells
} // namespace KALTO
