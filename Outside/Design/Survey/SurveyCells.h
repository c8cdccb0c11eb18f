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

// --- Stations, patterns, deployments, lines of sight, measurements and scans (cells 500 to 599) ----------
/// A station's hole number (unsigned 32-bit; 4294967295: none).
constexpr unsigned hole_number_cell = 500;
/// How a station is placed (LocationOperations::LocationType).
constexpr unsigned location_type_cell = 501;
/// The id of the station a relative station stands from.
constexpr unsigned reference_cell = 502;
constexpr unsigned relative_distance_cell = 503;
/// Relative angle component c (roll, incline, heading, in angle units) is in cell relative_angle_cell + c.
constexpr unsigned relative_angle_cell = 504;
constexpr unsigned circular_cell = 507;
/// The orientation source: azimuth type (azimuth_type_cell), typed angle, magnetic angle, the two reference
/// models, the two reference locations (three cells each), the mirrored model and the back flag.
constexpr unsigned specified_angle_cell = 510;
constexpr unsigned magnetic_angle_cell = 511;
constexpr unsigned azimuth_reference_a_cell = 512;
constexpr unsigned azimuth_reference_b_cell = 513;
constexpr unsigned azimuth_location_a_cell = 514;
constexpr unsigned azimuth_location_b_cell = 517;
constexpr unsigned azimuth_mirror_cell = 520;
constexpr unsigned azimuth_back_cell = 521;
/// A deployment segment: its length, direction (roll, depression, heading in angle units), time and quality.
constexpr unsigned segment_length_cell = 530;
constexpr unsigned segment_direction_cell = 531;
constexpr unsigned segment_time_cell = 534;
constexpr unsigned segment_quality_cell = 535;
/// How a deployment is drawn: the model part shown, the tube mode and radius.
constexpr unsigned use_model_cell = 536;
constexpr unsigned tube_mode_cell = 537;
constexpr unsigned tube_radius_cell = 538;
/// Texts of deployments: the probe's name and type.
constexpr unsigned probe_name_cell = 540;
constexpr unsigned probe_type_cell = 541;
// Cell 542 is DesignObject::date_cell.
/// A drill pattern's layout, in HoleLayout's order, and a row's number.
constexpr unsigned layout_row_format_cell = 550;
constexpr unsigned layout_hole_format_cell = 551;
constexpr unsigned layout_row_spacing_cell = 552;
constexpr unsigned layout_hole_spacing_cell = 553;
constexpr unsigned layout_skew_cell = 554;
constexpr unsigned layout_row_count_cell = 555;
constexpr unsigned layout_hole_count_cell = 556;
constexpr unsigned layout_staggered_cell = 557;
constexpr unsigned row_number_cell = 558;
/// A line of sight's stored arguments: offset (3 cells), distances (2), angles (4) and ray counts (2).
constexpr unsigned sight_offset_cell = 560;
constexpr unsigned sight_distance_cell = 563;
constexpr unsigned sight_angle_cell = 565;
constexpr unsigned sight_count_cell = 569;
/// A point measurement's point types (BitFlag bits).
constexpr unsigned point_types_cell = 580;
/// A scan's calibration: head, emitter and lens offsets, beam angle, head and laser tilt; the angle offset
/// (three cells); the scan mode and duration (nanoseconds).
constexpr unsigned scan_calibration_cell = 585;
constexpr unsigned scan_angle_offset_cell = 591;
constexpr unsigned scan_mode_cell = 594;
constexpr unsigned scan_duration_cell = 595;
} // namespace SurveyCells
} // namespace KALTO
