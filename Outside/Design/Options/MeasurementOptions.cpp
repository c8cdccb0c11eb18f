/*
 * Defines the two leader options of measuring, both on by default. Group holds its title in a
 * function-local static, so the title is built when the first option's initializer asks for it,
 * whatever the order of static construction.
 */
#include "Outside/Design/Options/MeasurementOptions.h"

#include "Base/Text/Translator.h"

namespace KALTO
{
namespace
{
TranslatedString MeasurementOptionText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}
} // namespace

TranslatedString const& MeasurementOptions::Group()
{
    static TranslatedString const group(Translator::DefaultLabel("Measurement Options"), "Measurement Options");
    return group;
}

ApplicationOption<bool> MeasurementOptions::use_point_leaders(Group(), MeasurementOptionText("Use Point Leaders"),
                                                              true);
ApplicationOption<bool> MeasurementOptions::use_line_leaders(Group(), MeasurementOptionText("Use Line Leaders"), true);
} // namespace KALTO
