#include "Outside/Design/Models/Text.h"

#include "Base/Fonts/Font.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Survey/SurveyCells.h"

namespace KALTO
{
void Text::readBlockMetaData() const {}

Model Text::textObject() const
{
    ModelBuffer const objects = getChildrenByType("text_object");
    return objects.isEmpty() ? Model() : objects[0];
}

void Text::setFont(Font const& font, bool stamp) const
{
    if (!isValid())
        return;
    record()->writeCell(SurveyCells::font_cell, font.family);
    if (stamp)
        updateModifiedTime(Time::SystemTime());
}

String Text::fontName() const
{
    String name;
    if (isValid())
        record()->readCell(SurveyCells::font_cell, name);
    return name;
}

void Text::update() const
{
    if (isValid())
        updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO
