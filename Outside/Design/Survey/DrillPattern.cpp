/*
 * Lays out drill holes as a tree of child models, the pattern holding rows and each row holding
 * stations, and names them from format strings. The wanted layout is kept in the pattern's own
 * cells, where getLayout reads it back over the defaults. layoutPattern matches the present
 * children to the wanted counts by position, while addRow and addCollar append single ones; these
 * methods find what exists through rows(), so the type set on a new child is what makes it part of
 * the pattern.
 */
#include "Outside/Design/Survey/DrillPattern.h"

#include "Base/Time/Time.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Settings/DesignSettings.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Design/Survey/SurveyCells.h"

#include <cmath>

namespace KALTO
{
namespace
{
String PatternNumberText(std::uint32_t number)
{
    return String::NumberString(double(number), false, 0, 0);
}

// Overwrites only the translation column, so a turned row or hole keeps its rotation. The position
// is relative to the parent, and z becomes 0 whatever it was before.
void PlaceModel(Model const& model, double x, double y)
{
    Matrix<double, 4, 4> transform = model.getTransform();
    transform(0, 3) = x;
    transform(1, 3) = y;
    transform(2, 3) = 0.0;
    model.setTransform(transform);
    model.invalidateBounds();
}
} // namespace

// The planned depth lives in this object and not in the model's cells, so it only affects layouts
// run through this object or a copy of it.
DrillPattern::DrillPattern(Model const& model, double planned_depth) : Model(model), m_planned_depth(planned_depth)
{
    if (isValid() && !isOfType(TypeName()))
        setType(TypeName());
}

String DrillPattern::LetterOf(std::uint32_t index)
{
    std::string letters;
    // Widened to 64 bits so that adding 1 to the largest index does not wrap to 0, which would
    // give no letters.
    std::uint64_t n = std::uint64_t(index) + 1;
    while (n > 0)
    {
        // There is no zero digit, hence the decrement before each digit. Index 27 starts as n =
        // 28: 27 % 26 = 1 gives B, n becomes 1, then 0 gives A in front, so the result is "AB".
        --n;
        letters.insert(letters.begin(), char('A' + n % 26));
        n /= 26;
    }
    return String(letters.c_str());
}

String DrillPattern::FormatName(TranslatedString const& format, std::uint32_t row, std::uint32_t hole)
{
    // The English text is preferred and the translation is used only when that is empty. With
    // "[row_letter][hole_number]", row 0 and hole 2 give "A3".
    String name = format.englishTranslation().isEmpty() ? format.translation() : format.englishTranslation();
    name.replace(String("[row_letter]"), LetterOf(row));
    name.replace(String("[row_number]"), PatternNumberText(row + 1));
    name.replace(String("[hole_letter]"), LetterOf(hole));
    name.replace(String("[hole_number]"), PatternNumberText(hole + 1));
    return name;
}

DrillPattern::HoleLayout DrillPattern::getLayout() const
{
    // The defaults go in first, so that a field whose cell was never written keeps its default
    // through the reads below.
    HoleLayout layout;
    DesignSettings& settings = DesignSettings::defaultSettings();
    layout.row_name_format = settings.default_row_name_format.get();
    layout.hole_name_format = settings.default_hole_name_format.get();
    double const spacing = DeploymentOptions::default_planned_hole_distance.value.get();
    layout.row_spacing = spacing;
    layout.hole_spacing = spacing;
    layout.row_count = 1;
    layout.hole_count = 1;
    if (!isValid())
        return layout;
    DesignObjectBase const& cells = *record();
    cells.readCell(SurveyCells::layout_row_format_cell, layout.row_name_format);
    cells.readCell(SurveyCells::layout_hole_format_cell, layout.hole_name_format);
    cells.readCell(SurveyCells::layout_row_spacing_cell, layout.row_spacing);
    cells.readCell(SurveyCells::layout_hole_spacing_cell, layout.hole_spacing);
    cells.readCell(SurveyCells::layout_skew_cell, layout.skew);
    cells.readCell(SurveyCells::layout_row_count_cell, layout.row_count);
    cells.readCell(SurveyCells::layout_hole_count_cell, layout.hole_count);
    cells.readCell(SurveyCells::layout_staggered_cell, layout.staggered);
    return layout;
}

ModelBuffer DrillPattern::rows() const
{
    return getChildrenByType(RowTypeName());
}

ModelBuffer DrillPattern::holes() const
{
    ModelBuffer all;
    for (Model const& row : rows())
        for (Model const& hole : row.getChildrenByType(StationModel::TypeName()))
            all.add(hole);
    return all;
}

Model DrillPattern::addRow(String const& name) const
{
    if (!isValid())
        return Model();
    // Counted before the child is made, so that the new row does not count itself: the first row
    // gets 0.
    std::uint32_t const number = rows().size();
    Model const row = createChild();
    row.setType(RowTypeName());
    row.setProperty(DesignObjectBase::name_cell, name);
    row.record()->writeCell(SurveyCells::row_number_cell, number);
    return row;
}

DrillHole DrillPattern::addCollar(std::uint32_t number) const
{
    // The other overload numbers the hole by count; the number asked for then replaces that one.
    DrillHole const hole = addCollar(PatternNumberText(number));
    hole.setHoleNumber(number);
    return hole;
}

DrillHole DrillPattern::addCollar(String const& name) const
{
    if (!isValid())
        return DrillHole();
    ModelBuffer const existing = rows();
    Model const row = existing.isEmpty() ? addRow(PatternNumberText(1)) : existing[existing.size() - 1];
    DrillHole const hole(row.createChild());
    hole.setType(StationModel::TypeName());
    hole.setProperty(DesignObjectBase::name_cell, name);
    hole.setTransform(Matrix<double, 4, 4>::Identity());
    // The type is already set, so holes() includes the new hole and the numbers start at 1: the
    // third hole of the pattern gets 3.
    hole.setHoleNumber(holes().size());
    return hole;
}

void DrillPattern::layoutPattern(HoleLayout const& layout, ModelBuffer& created, ModelBuffer& removed) const
{
    if (!isValid())
        return;
    DesignObjectBase& cells = *record();
    cells.writeCell(SurveyCells::layout_row_format_cell, layout.row_name_format);
    cells.writeCell(SurveyCells::layout_hole_format_cell, layout.hole_name_format);
    cells.writeCell(SurveyCells::layout_row_spacing_cell, layout.row_spacing);
    cells.writeCell(SurveyCells::layout_hole_spacing_cell, layout.hole_spacing);
    cells.writeCell(SurveyCells::layout_skew_cell, layout.skew);
    cells.writeCell(SurveyCells::layout_row_count_cell, layout.row_count);
    cells.writeCell(SurveyCells::layout_hole_count_cell, layout.hole_count);
    cells.writeCell(SurveyCells::layout_staggered_cell, layout.staggered);

    // Rows and the holes of each row are reused in their present order.
    ModelBuffer const old_rows = rows();
    // A NaN or infinite distance places things as if it were 0, though the cells above keep the
    // value as given.
    double const row_spacing = std::isfinite(layout.row_spacing) ? layout.row_spacing : 0.0;
    double const hole_spacing = std::isfinite(layout.hole_spacing) ? layout.hole_spacing : 0.0;
    double const skew = std::isfinite(layout.skew) ? layout.skew : 0.0;
    // Runs on through all rows: with 4 holes a row, the second row starts at 5.
    std::uint32_t number = 1;
    for (std::uint32_t r = 0; r < layout.row_count; ++r)
    {
        Model row;
        if (r < old_rows.size())
            row = old_rows[r];
        else
        {
            row = createChild();
            row.setType(RowTypeName());
            created.add(row);
        }
        // A row has no hole of its own, so a hole placeholder in the row format reads as the first
        // hole, "A" or 1.
        row.setProperty(DesignObjectBase::name_cell, FormatName(layout.row_name_format, r, 0));
        row.record()->writeCell(SurveyCells::row_number_cell, r);
        PlaceModel(row, 0.0, double(r) * row_spacing);
        // Staggering takes precedence over skew. With a hole spacing of 10, odd rows shift by 5;
        // unstaggered with a skew of 2, row 3 shifts by 6.
        double const offset = layout.staggered ? (r % 2 == 1 ? hole_spacing / 2.0 : 0.0) : double(r) * skew;
        ModelBuffer const old_holes = row.getChildrenByType(StationModel::TypeName());
        for (std::uint32_t h = 0; h < layout.hole_count; ++h, ++number)
        {
            DrillHole hole;
            if (h < old_holes.size())
                hole = DrillHole(old_holes[h]);
            else
            {
                hole = DrillHole(row.createChild());
                hole.setType(StationModel::TypeName());
                hole.setTransform(Matrix<double, 4, 4>::Identity());
                // Only a new hole gets a plan; a reused one keeps its deployments untouched.
                if (std::isfinite(m_planned_depth) && m_planned_depth > 0)
                {
                    Deployment const plan(hole.createChild());
                    // Called without its default segment, because the segment added next carries
                    // this pattern's depth, straight down.
                    plan.setupAsDefaultPlanned(false);
                    plan.addSegment(
                        m_planned_depth,
                        Vector<3, Angle<double>>(Angle<double>(0.0), Angle<double>(16384.0), Angle<double>(0.0)), false,
                        true);
                }
                created.add(hole);
            }
            hole.setProperty(DesignObjectBase::name_cell, FormatName(layout.hole_name_format, r, h));
            hole.setHoleNumber(number);
            PlaceModel(hole, double(h) * hole_spacing + offset, 0.0);
        }
        // Walks the list taken before any hole was made, so with 5 old holes and a count of 3,
        // those at 3 and 4 go.
        for (std::uint32_t h = layout.hole_count; h < old_holes.size(); ++h)
        {
            removed.add(old_holes[h]);
            old_holes[h].deleteModel(false, false);
        }
    }
    // Rows beyond the layout go with their holes.
    for (std::uint32_t r = layout.row_count; r < old_rows.size(); ++r)
    {
        // The holes are listed while the row still has them. The row itself is not reported in
        // removed, whereas new rows do appear in created.
        for (Model const& hole : old_rows[r].getChildrenByType(StationModel::TypeName()))
            removed.add(hole);
        old_rows[r].deleteModel(false, false);
    }
    updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO
