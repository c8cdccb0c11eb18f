/*
 * Defines the coordinate options as static objects, each built from the translated group title,
 * its own label and a default. The identifiers start unset, the declination at zero.
 */
#include "Outside/Design/Options/CoordinateOptions.h"

#include "Base/Text/Translator.h"

namespace KALTO
{
namespace
{
TranslatedString Text(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}
} // namespace

TranslatedString const& CoordinateOptions::Group()
{
    // Built at the first call, which comes from the option initializers below, so the title exists
    // before the first option needs it.
    static TranslatedString const group = Text("Coordinate Options");
    return group;
}

ApplicationOption<bool> CoordinateOptions::use_projection(Group(), Text("Use Projection"), false);
ApplicationOption<UUID> CoordinateOptions::current_projection(Group(), Text("Current Projection"), UUID());
ApplicationOption<UUID> CoordinateOptions::default_projection(Group(), Text("Default Projection"), UUID());
ApplicationOption<Angle<double>> CoordinateOptions::magnetic_declination(Group(), Text("Magnetic Declination"),
                                                                         Angle<double>(0.0));
ApplicationOption<bool> CoordinateOptions::allow_gnss_readings(Group(), Text("Allow GNSS Readings"), false);
} // namespace KALTO
