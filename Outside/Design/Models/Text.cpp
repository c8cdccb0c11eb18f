/*
 * Keeps a label's text, font and layout in the cells of its model and turns them into drawable
 * glyph outlines when asked. The setters only write cells; update() reads them back through
 * font(), plainText() and layoutOptions(), lets the carried constructor make outlines and writes
 * these as the geometry of the text object, a child made when missing. The camera switches set
 * flags on that same child, so they may create it before any outlines exist. The constructor is a
 * mutable cache, which is how the const update() can replace it.
 */
#include "Outside/Design/Models/Text.h"

#include "Base/Fonts/Font.h"
#include "Base/Logging/TextBlock.h"
#include "Base/Text/StringStreamFont.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Survey/SurveyCells.h"

#include <cmath>
#include <limits>

namespace KALTO
{
Text::Text(Model const& model, DynamicPointer<TextConstructor> const& constructor)
    : Model(model), m_constructor(constructor)
{
    // The constructor pointer may be empty; the text then keeps the font it has stored, and
    // update() makes a constructor when it needs one.
    if (m_constructor)
        storeFontOnce(m_constructor->font());
}

Text::Text(Model const& model, Font const& font) : Model(model), m_constructor(new TextConstructor(font, true))
{
    storeFontOnce(font);
}

// Stores the font only when the form cell cannot be read, so a second handle made with another
// font leaves the stored one alone. The stamp is off: this write neither stamps the text nor
// rebuilds its geometry.
void Text::storeFontOnce(Font const& font) const
{
    // A plain model handed over to be a text becomes one.
    if (isValid() && isOfType(Model::TypeName()))
        setType(TypeName());
    String form;
    if (isValid() && !record()->readCell(font_form_cell, form))
        setFont(font, false);
}

void Text::readBlockMetaData() const {}

Model Text::textObject() const
{
    // Only the first such child counts; update() and the camera switches work on that one.
    ModelBuffer const objects = getChildrenByType("text_object");
    return objects.isEmpty() ? Model() : objects[0];
}

Model Text::ensureTextObject() const
{
    Model object = textObject();
    // An invalid text gets no child, and the invalid Model goes back to the caller, which is why
    // the camera switches test the result.
    if (!object.isValid() && isValid())
    {
        object = createChild();
        object.setType("text_object");
    }
    return object;
}

void Text::setFont(Font const& font, bool stamp) const
{
    if (!isValid())
        return;
    // The family also gets a cell of its own, so fontName() can answer without parsing the full
    // form.
    record()->writeCell(SurveyCells::font_cell, font.family);
    String form;
    StringStream<Font>::toString(font, form);
    record()->writeCell(font_form_cell, form);
    // A stamped change of font shows at once on a text already built; update() stamps it.
    if (stamp && textObject().isValid())
        update();
    else if (stamp)
        updateModifiedTime(Time::SystemTime());
}

String Text::fontName() const
{
    String name;
    if (isValid())
        record()->readCell(SurveyCells::font_cell, name);
    return name;
}

Font Text::font() const
{
    Font font;
    String form;
    if (isValid() && record()->readCell(font_form_cell, form))
        StringStream<Font>::fromString(form, font);
    else if (m_constructor)
        font = m_constructor->font();
    else
        font.family = fontName();
    return font;
}

void Text::setText(String const& text, bool stamp) const
{
    if (!isValid())
        return;
    record()->writeCell(text_cell, text);
    if (stamp)
        updateModifiedTime(Time::SystemTime());
}

void Text::setText(Buffer<TextBlock> const& runs, bool stamp) const
{
    String text;
    // The runs are joined with nothing between them: "ab" and "c" are stored as "abc", so a line
    // break has to be part of a run's text.
    for (TextBlock const& run : runs)
        text += run.text;
    setText(text, stamp);
}

String Text::plainText() const
{
    String text;
    if (isValid())
        record()->readCell(text_cell, text);
    return text;
}

void Text::setConstrainedSize(double width, double height) const
{
    if (!isValid())
        return;
    record()->writeCell(constrained_width_cell, width);
    record()->writeCell(constrained_height_cell, height);
}

void Text::setAlignment(std::uint32_t alignment, bool stamp) const
{
    if (!isValid())
        return;
    record()->writeCell(alignment_cell, alignment);
    if (stamp)
        updateModifiedTime(Time::SystemTime());
}

void Text::setInsertionAlignment(std::uint32_t alignment, bool stamp) const
{
    if (!isValid())
        return;
    record()->writeCell(insertion_alignment_cell, alignment);
    if (stamp)
        updateModifiedTime(Time::SystemTime());
}

void Text::setCursor(std::uint32_t position) const
{
    if (isValid())
        record()->writeCell(cursor_cell, position);
}

TextLayoutOptions Text::layoutOptions() const
{
    TextLayoutOptions options;
    if (!isValid())
        return options;
    // Cells never written keep the defaults.
    record()->readCell(alignment_cell, options.alignment);
    record()->readCell(insertion_alignment_cell, options.insertion_alignment);
    record()->readCell(constrained_width_cell, options.width);
    record()->readCell(constrained_height_cell, options.height);
    record()->readCell(cursor_cell, options.cursor);
    return options;
}

void Text::setScaleToCamera(bool on) const
{
    Model const object = ensureTextObject();
    if (!object.isValid())
        return;
    object.setParentMatrixFlag(ParentMatrixFlags::SCALE_WITH_DISTANCE, on);
    object.setProperty(camera_bound_property, !on);
    // The enum value is a bit position, not a mask: bit 5 for facing the camera gives the mask 32.
    bool const face = (object.parentMatrixFlags() & (1u << unsigned(ParentMatrixFlags::FACE_CAMERA))) != 0;
    setProperty(listed_in_choosers_property, !(face || on));
    setProperty(camera_bound_property, face || on);
}

void Text::setFaceCamera(bool on) const
{
    Model const object = ensureTextObject();
    if (!object.isValid())
        return;
    object.setParentMatrixFlag(ParentMatrixFlags::FACE_CAMERA, on);
    bool const scale = (object.parentMatrixFlags() & (1u << unsigned(ParentMatrixFlags::SCALE_WITH_DISTANCE))) != 0;
    object.setProperty(listed_in_choosers_property, !(on || scale));
    object.setProperty(camera_bound_property, on || scale);
}

void Text::update() const
{
    if (!isValid())
        return;
    if (TextConstructor::Available())
    {
        Font const stored = font();
        // The constructor is reused from one update to the next as long as its font equals the
        // stored one. Replacing it changes this handle's pointer only; a constructor shared with
        // other texts is not altered.
        if (!m_constructor || !(m_constructor->font() == stored))
            m_constructor = DynamicPointer<TextConstructor>(new TextConstructor(stored, true));
        TextOutlines const outlines = m_constructor->outlines(plainText(), layoutOptions());

        Model const object = ensureTextObject();
        Geometry geometry = object.getGeometry();
        if (!geometry.isValid())
            geometry = object.createChildGeometry();
        geometry.setGeometryType(GeometryType::CONCAVE_POLYGONS);
        std::uint32_t const count = outlines.points.size();
        geometry.setupVertexTable(count, 5, 0, 0, 0, 0, 0, 0);
        TableColumn& positions = geometry.column(VertexProperty::POSITION);
        // The geometry's vertices need not begin at row 0 of the column. With an offset of 100,
        // point 3 goes to row 103.
        std::uint32_t const offset = geometry.vertexOffset();
        for (std::uint32_t i = 0; i < count; ++i)
        {
            positions.set(offset + i, 0, outlines.points[i][0]);
            positions.set(offset + i, 1, outlines.points[i][1]);
            positions.set(offset + i, 2, 0.0);
        }
        // Points and outline rings are in place before the fill is calculated, and the column
        // updates and the dropping of the old bounds come after the last write.
        geometry.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::LINE_STRIP_RESTART, outlines.outline);
        geometry.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, Matrix<double, 4, 4>::Identity());
        geometry.updateVertexColumns(true, true);
        geometry.updatePrimitiveColumns(true);
        geometry.invalidateBounds();
        // One time serves both, so the geometry and its text object carry equal stamps. The text
        // model is stamped separately below, even when no outlines could be made.
        Time const now = Time::SystemTime();
        geometry.updateModifiedTime(now);
        object.updateModifiedTime(now);
    }
    updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO
