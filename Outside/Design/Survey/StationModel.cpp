#include "Outside/Design/Survey/StationModel.h"

#include "Base/Fonts/Font.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Survey/SurveyCells.h"

namespace KALTO
{
void StationModel::setFont(Font const& font) const
{
    if (!isValid())
        return;
    record()->writeCell(SurveyCells::font_cell, font.family);
    updateModifiedTime(Time::SystemTime());
}

String StationModel::fontName() const
{
    String name;
    if (isValid())
        record()->readCell(SurveyCells::font_cell, name);
    return name;
}

void StationModel::invalidateVisuals(void const*) const {}

void StationModel::ensureModelFormat() const {}
} // namespace KALTO
