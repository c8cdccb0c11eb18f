/*
 * Defines two separate groups of options, one for measuring stations and one for deployments, as
 * static objects with their labels and defaults. Both groups take their labels from the same
 * helper. The initializers run at load from top to bottom, so the constants they use stand above
 * them, while the group titles are built on demand.
 */
#include "Outside/Design/Options/StationOptions.h"

#include "Base/Settings/ApplicationOptions.h"
#include "Base/Text/Translator.h"

#include <limits>

namespace KALTO
{
namespace
{
// The English text serves twice: as the source of the translation label and as the wording itself.
TranslatedString StationOptionText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

// Must be defined above the offsets that take it as their default, because construction follows
// the order of definition.
Vertex<3, double> const StationOptionsOrigin(0.0, 0.0, 0.0);
} // namespace

TranslatedString const& StationOptions::Group()
{
    static TranslatedString const group(Translator::DefaultLabel("Station Options"), "Station Options");
    return group;
}

void StationOptions::ResetOptionsToDefaults()
{
    // Resets the station group only; the deployment options carry another group title and keep
    // their values.
    ApplicationOptions::UserOptions().setToDefaults(Group());
}

// The value is itself a translated text, so the default brings its translation label along with
// the English word.
ApplicationOption<TranslatedString> StationOptions::station_label(Group(), StationOptionText("Station Label"),
                                                                  StationOptionText("Station"));
ApplicationOption<bool> StationOptions::station_line_of_sight(Group(), StationOptionText("Line Of Sight"), false);
ApplicationOption<bool> StationOptions::enable_custom_prism_offset(Group(), StationOptionText("Custom Prism"), false);
// The offset is an option apart from the flag that enables it, so each has a value of its own.
ApplicationOption<Vertex<3, double>>
    StationOptions::custom_prism_offset(Group(), StationOptionText("Custom Prism Offset"), StationOptionsOrigin);
ApplicationOption<Vertex<3, double>> StationOptions::station_offset(Group(), StationOptionText("Station Offset"),
                                                                    StationOptionsOrigin);
ApplicationOption<bool> StationOptions::station_show_title(Group(), StationOptionText("Show Title"), true);
ApplicationOption<bool> StationOptions::station_show_distance_lines(Group(), StationOptionText("Range Lines"), true);
ApplicationOption<bool> StationOptions::station_show_axes(Group(), StationOptionText("Show Axes"), true);
ApplicationOption<bool> StationOptions::station_show_distance_text(Group(), StationOptionText("Range Labels"), true);
ApplicationOption<bool> StationOptions::station_show_axes_text(Group(), StationOptionText("Axes Labels"), true);
ApplicationOption<bool> StationOptions::station_circular(Group(), StationOptionText("Circular Decoration"), false);
ApplicationOption<double> StationOptions::station_max_radius(Group(), StationOptionText("Max Station Radius"), 100.0);
ApplicationOption<bool> StationOptions::enable_planned_hole_control(Group(), StationOptionText("Planned Hole Control"),
                                                                    false);
ApplicationOption<bool>
    StationOptions::allow_station_scene_reference(Group(), StationOptionText("Station Scene Reference"), false);
ApplicationOption<bool> StationOptions::allow_station_orientation(Group(), StationOptionText("Station Orientation"),
                                                                  false);

TranslatedString const& DeploymentOptions::Group()
{
    static TranslatedString const group(Translator::DefaultLabel("Deployment Options"), "Deployment Options");
    return group;
}

// Group() here means DeploymentOptions::Group(): the initializer of a static member looks names up
// in that member's class first. Moving such a definition to another class would silently change
// its group.
ApplicationOption<bool>
    DeploymentOptions::allow_planned_deployments(Group(), StationOptionText("Allow Planned Deployments"), true);
// NaN stands for "no default" because (0, 0, 0) is a real offset, an end at the collar itself.
// Test it with an is-NaN check: NaN compares unequal even to itself, so == cannot find it.
ApplicationOption<Vertex<3, double>> DeploymentOptions::default_end_of_deployment(
    Group(), StationOptionText("Default End Of Deployment"),
    Vertex<3, double>(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::quiet_NaN()));
ApplicationOption<double>
    DeploymentOptions::default_planned_hole_distance(Group(), StationOptionText("Default Planned Hole Distance"), 10.0);
} // namespace KALTO
