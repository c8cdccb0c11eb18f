#pragma once
#include "Base/Math/Vertex.h"
#include "Base/Settings/ApplicationOption.h"
#include "Base/Text/StringStreamVertex.h"
#include "Base/Text/TranslatedString.h"

namespace KALTO
{
/// The user options of the measuring stations: the group "Station Options"; the settings dialog resets it
/// as a whole. Defaults: label "Station"; line of sight, custom prism, planned hole control, scene reference
/// and orientation off; custom prism offset and station offset (0, 0, 0); title, distance lines, axes and
/// their texts shown; square decoration; maximum radius 100.
class StationOptions
{
  public:
    StationOptions() = delete;

    /// The group of these options.
    static TranslatedString const& Group();
    /// Sets every option of the group to its default.
    static void ResetOptionsToDefaults();

    /// The user's word for a station.
    static ApplicationOption<TranslatedString> station_label;
    static ApplicationOption<bool> station_line_of_sight;
    static ApplicationOption<bool> enable_custom_prism_offset;
    static ApplicationOption<Vertex<3, double>> custom_prism_offset;
    static ApplicationOption<Vertex<3, double>> station_offset;
    static ApplicationOption<bool> station_show_title;
    static ApplicationOption<bool> station_show_distance_lines;
    static ApplicationOption<bool> station_show_axes;
    static ApplicationOption<bool> station_show_distance_text;
    static ApplicationOption<bool> station_show_axes_text;
    static ApplicationOption<bool> station_circular;
    static ApplicationOption<double> station_max_radius;
    static ApplicationOption<bool> enable_planned_hole_control;
    static ApplicationOption<bool> allow_station_scene_reference;
    static ApplicationOption<bool> allow_station_orientation;
};

/// The user options of deployments: the group "Deployment Options". Defaults: planned deployments allowed,
/// no default end (NaN), planned hole distance 10.
class DeploymentOptions
{
  public:
    DeploymentOptions() = delete;

    static TranslatedString const& Group();
    static ApplicationOption<bool> allow_planned_deployments;
    /// The offset from the collar to the end of a new plan; NaN components: none.
    static ApplicationOption<Vertex<3, double>> default_end_of_deployment;
    static ApplicationOption<double> default_planned_hole_distance;
};
} // namespace KALTO
