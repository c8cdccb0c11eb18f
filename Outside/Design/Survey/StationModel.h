#pragma once
#include "Base/Math/Vector.h"
#include "Outside/Design/Objects/Model.h"

#include <cstdint>

namespace KALTO
{
struct Font;
class DesignObjectLookup;
class DrillPattern;
class TextConstructor;

/// A model of type "station": a surveyed point instruments are set up on. Made from a model it takes the
/// model as it is. Its decoration (its first child, "station_decoration": the marker on the point), title,
/// axis and azimuth are child models ("station_title", "station_axis", "station_azimuth") made on first use;
/// the decoration, axis and azimuth are drawn, each through a material of its own in the station colour. A station with
/// a hole number is a drill hole; its parent is then the pattern row ("drill_pattern_row") under the drill pattern.
class StationModel : public Model
{
  public:
    StationModel() noexcept = default;
    /// The text constructor is accepted for callers that pass the one of their view; titles are plain
    /// child models here, so it is not kept.
    StationModel(Model const& model, TextConstructor* text = nullptr) : Model(model) { (void)text; }

    [[nodiscard]] static String TypeName() { return "station"; }
    /// The hole number of a station that is no drill hole.
    static constexpr std::uint32_t no_hole = 4294967295u;

    /// A new station under the lookup's active project (registered with the lookup); empty without one.
    static StationModel CreateDefault(DesignObjectLookup& lookup);
    /// A new station under the parent, named with the next free number among the parent's stations and
    /// placed at the parent's origin.
    static StationModel CreateDefault(Model const& parent);
    /// The same, the number being the next one free among the stations given; without a valid parent a new
    /// top-level station (not yet registered with a lookup).
    static StationModel CreateDefault(ModelBuffer const& stations, Model const& parent);

    /// Stores the font's family as the label font; stamps the station.
    void setFont(Font const& font) const;
    [[nodiscard]] String fontName() const;
    /// Rebuilds what is drawn, under the write lock keyed by `lock`: the decoration a dot of 12 pixels on the
    /// point, round when the station is circular; the axis three lines of length 1 along the station's x, y
    /// and z; the azimuth a line of length 2 along its y. A colour the user gave a part is kept. The parts are
    /// left out of exports.
    void invalidateVisuals(void const* lock) const;
    /// Gives a station read without what is drawn (as older files hold it) its visuals.
    void ensureModelFormat() const;

    // --- Drill holes ---------------------------------------------------------------------------------
    [[nodiscard]] std::uint32_t getHoleNumber() const;
    void setHoleNumber(std::uint32_t number) const;
    /// The number of the pattern row holding the hole; no_hole when it is in none.
    [[nodiscard]] std::uint32_t getRowNumber() const;
    /// The pattern row holding the hole (its parent of type "drill_pattern_row"); empty when none.
    [[nodiscard]] Model getRow() const;
    /// The drill pattern above the row; empty when none.
    [[nodiscard]] DrillPattern getPattern() const;

    // --- Placement and drawing -----------------------------------------------------------------------
    /// Moves the station so that its origin lies at the location (in its parent's frame), under the write
    /// lock keyed by `lock` (null: none); stamps it.
    void setLocation(Vector<3, double> const& location, void const* lock = nullptr) const;
    /// The location in the parent's frame: the translation of the own transform.
    [[nodiscard]] Vector<3, double> location() const;
    [[nodiscard]] bool isCircular() const;
    void setCircular(bool circular) const;
    /// Rebuilds the visuals and shows or hides the title, the axis and the azimuth as the station options say,
    /// under the write lock keyed by `lock`; stamps what changed.
    void update(void const* lock) const;
    /// The decoration, title, axis and azimuth children, made on first use.
    [[nodiscard]] Model decorationModel() const;
    [[nodiscard]] Model stationTitle() const;
    [[nodiscard]] Model axis() const;
    [[nodiscard]] Model azimuthModel() const;
    /// Distance lines are drawn when the option station_show_distance_lines is on.
    [[nodiscard]] bool isDistanceLineworkVisible() const;
    /// Heading: with the option allow_station_orientation, for a station that is no hole of a pattern (a
    /// pattern turns its holes itself).
    [[nodiscard]] bool allowHeadingAdjustment() const;
    /// Planned deployments: with the option allow_planned_deployments, for stations (not for other types
    /// shown by the station editor).
    [[nodiscard]] bool allowPlannedDeployment() const;
    /// Relative placement: for stations that are no hole of a pattern (a pattern places its holes).
    [[nodiscard]] bool allowRelativePositionAdjustment() const;

  private:
    /// The first live child of that type, made (with the name) when there is none.
    Model decoration(String const& type, String const& name) const;
};
KALTO_RELOCATABLE(StationModel);
} // namespace KALTO
