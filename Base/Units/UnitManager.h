#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Settings/INIInterface.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/String.h"
#include "Base/Units/CustomUnit.h"
#include "Base/Units/Unit.h"
#include "Base/Units/UnitCategory.h"
#include "Base/Units/UnitOption.h"

namespace KALTO
{
class BasicResourceListener;

/// The current unit of every kind of quantity, each an observable value that displays follow; the unit
/// choices offered per category; the custom units of features; the look-up of units by name and their
/// detection in typed text; and the settings file "application_units.ini" in the user settings folder.
///
/// A new manager has its option lists but no units: its owner sets them (the metric or imperial
/// defaults, a settings file, an assignment or a tie) before they are used. The manager takes no locks:
/// it is changed on one thread, and listeners are told on the thread that changes a unit.
class UnitManager : public INIInterface
{
  public:
    /// Lets the application replace the built-in default orientation unit: while it holds a unit, the
    /// metric and imperial defaults take it. Never destroyed, so it may be used until the process ends.
    static Resource<ConstPointer<Unit>>& default_orientation_space_unit;

    UnitManager();
    /// Shares the other's units (without its listeners), options and custom units; no tie.
    UnitManager(UnitManager const& other);
    /// Takes each of the other's units that differs (telling that unit's listeners), then its options
    /// and custom units. Listeners and the tie stay.
    UnitManager& operator=(UnitManager const& other);
    /// Ends the tie; does not write the settings file.
    ~UnitManager() override;

    /// The application's manager: made on the first call, from any thread, and never destroyed.
    static UnitManager& DefaultManager();

    // --- Current units --------------------------------------------------------------------------
    /// Empty for a category that has no unit of its own.
    ConstPointer<Unit> unit(UnitCategory category) const;
    /// A category without a unit of its own gets the distance resource.
    Resource<ConstPointer<Unit>>& unitResource(UnitCategory category);
    /// Takes a different unit object and tells the listeners; nothing for a category without a unit.
    void setUnit(UnitCategory category, ConstPointer<Unit> const& unit);
    /// The temperature unit, which serves no category: the defaults, the settings file, assignment and
    /// ties set it.
    [[nodiscard]] ConstPointer<Unit> temperatureUnit() const { return m_temperature.get(); }
    [[nodiscard]] Resource<ConstPointer<Unit>>& temperatureResource() { return m_temperature; }
    /// Takes a different unit object and tells the listeners.
    void setTemperatureUnit(ConstPointer<Unit> const& unit) { m_temperature.set(unit); }
    /// Degrees, latitude and longitude in degrees, minutes and seconds, the default orientation, metres
    /// and the other metric units; keep_coordinate_space keeps the axis order of the coordinate unit.
    void setToDefaultMetric(bool keep_coordinate_space);
    /// As setToDefaultMetric with feet and the other imperial units.
    void setToDefaultImperial(bool keep_coordinate_space);
    /// Moves the current coordinate unit onto another length unit in the same axis order (ENH when its
    /// space is not among the options). An empty base changes nothing.
    void updateCoordinateBase(ConstPointer<Unit> const& base);
    /// The orientation unit without wrapping, to show orientation offsets with their sign; empty while
    /// the orientation unit is empty or no angle unit.
    ConstPointer<Unit> orientationOffsetUnit() const;
    /// False for names holding an imperial unit word ("feet", "inch", "gallon", ...).
    bool canBeMetric(ConstPointer<Unit> const& unit) const;
    /// False for names holding "meter", "liter" or "metric ton".
    bool canBeImperial(ConstPointer<Unit> const& unit) const;

    // --- Look-up and detection ------------------------------------------------------------------
    /// The unit of an option id, a keyword or alias ("m", "feet", "US gallons"), a catalogue unit's
    /// name, or a composite name (ENH:meters, LATLONALT:degrees minutes seconds,
    /// N:CW:decimal degrees:90:UP) built anew; empty when nothing matches.
    ConstPointer<Unit> unit(String const& text) const;
    /// The unit of a typed measurement ("12.5 m", "10°20'"), detected from its unit marks.
    ConstPointer<Unit> parseUnit(String const& text, UnitCategory category) const;
    /// The unit of one to three unit marks; the category steers the one-mark case.
    ConstPointer<Unit> determineUnit(Buffer<String> const& marks, UnitCategory category) const;

    // --- Option lists ---------------------------------------------------------------------------
    Buffer<ConstPointer<UnitOption>> const& angleUnitOptions() const { return m_angle_options; }
    Buffer<ConstPointer<UnitOption>> const& latLonUnitOptions() const { return m_lat_lon_options; }
    Buffer<ConstPointer<UnitOption>> const& distanceUnitOptions() const { return m_distance_options; }
    Buffer<ConstPointer<UnitOption>> const& areaUnitOptions() const { return m_area_options; }
    Buffer<ConstPointer<UnitOption>> const& volumeUnitOptions() const { return m_volume_options; }
    Buffer<ConstPointer<UnitOption>> const& weightUnitOptions() const { return m_weight_options; }
    Buffer<ConstPointer<UnitOption>> const& coordinateSpaceFormatOptions() const { return m_coordinate_options; }

    /// A copy of the category's list; empty for a category without one.
    Buffer<ConstPointer<UnitOption>> unitOptions(UnitCategory category) const;
    /// Enters the option under its id (an id already present keeps its first option), then appends it to
    /// the category's list.
    void addFormatOption(UnitCategory category, ConstPointer<UnitOption> const& option);
    /// Takes the option's id out of the options by id, and the last occurrence of the option object out of
    /// the category's list.
    void removeFormatOption(UnitCategory category, ConstPointer<UnitOption> const& option);
    void clearUnitOptions(UnitCategory category);
    void setUnitOptions(UnitCategory category, Buffer<ConstPointer<UnitOption>> const& options);
    /// One option per unit, with the title built from the unit.
    void setUnitOptions(UnitCategory category, Buffer<ConstPointer<Unit>> const& units);
    /// Rebuilds the category's list from its default table; LATLON mirrors the current angle list.
    void setUnitOptionsToDefault(UnitCategory category);
    /// The first option of the list that the unit is a member of; empty when none is.
    static ConstPointer<UnitOption> ActiveOption(Buffer<ConstPointer<UnitOption>> const& options,
                                                 ConstPointer<Unit> const& unit);

    // --- Special units --------------------------------------------------------------------------
    /// Appends the custom unit; an id already present keeps its first custom unit for look-ups.
    void addSpecialUnit(DynamicPointer<CustomUnit> const& unit);
    /// The current unit of the custom unit with that id; std::out_of_range for an unknown id.
    ConstPointer<Unit> specialUnit(String const& id);
    /// The unit resource of the custom unit with that id; std::out_of_range for an unknown id.
    Resource<ConstPointer<Unit>>& specialUnitResource(String const& id);
    bool hasSpecialUnit(String const& id) const;
    Buffer<DynamicPointer<CustomUnit>> const& specialUnits() const { return m_special_units; }

    // --- Ties -----------------------------------------------------------------------------------
    /// Makes this manager take the source's nine units now and whenever one of them changes. The tie
    /// ends when this manager is destroyed or tied again; a source destroyed first simply ends it.
    void tieToManager(UnitManager const& source);

    // --- Settings file --------------------------------------------------------------------------
    /// Binds the nine unit names and the custom units' names.
    void getINI(INIFactory& factory) override;
    /// Takes the names of the current units (empty for a unit that is not set).
    void prepareForINI(INIFactory& factory) override;
    /// Sets each unit whose name was read and resolves; the others keep their units.
    void finishReadingINI(INIFactory& factory) override;

    // --- Default option tables ------------------------------------------------------------------
    void setupDefaultAngleUnitOptions();
    void setupDefaultDistanceOptions();
    void setupDefaultCoordinateSpaceOptions();
    void setupDefaultVolumeOptions();
    void setupDefaultAreaOptions();
    void setupDefaultWeightOptions();
    /// Mirrors the current angle list on latitude and longitude units.
    void setupDefaultLatLonOptions();

  private:
    /// The unit marks of a typed measurement: runs of characters between the digits, "." and ",", with
    /// leading blanks skipped; empty runs are not marks.
    static Buffer<String> UnitMarks(String const& text);
    Resource<ConstPointer<Unit>>* resourceOf(UnitCategory category);
    Resource<ConstPointer<Unit>> const* resourceOf(UnitCategory category) const;
    Buffer<ConstPointer<UnitOption>>* optionsOf(UnitCategory category);
    Buffer<ConstPointer<UnitOption>> const* optionsOf(UnitCategory category) const;
    void setToDefault(bool imperial, bool keep_coordinate_space);
    void followTie(UnitManager const& source);
    ConstPointer<Unit> compositeUnit(String const& text) const;
    ConstPointer<Unit> oneMarkUnit(String const& mark, UnitCategory category) const;

    Resource<ConstPointer<Unit>> m_angle;
    Resource<ConstPointer<Unit>> m_orientation;
    Resource<ConstPointer<Unit>> m_distance;
    Resource<ConstPointer<Unit>> m_coordinate;
    Resource<ConstPointer<Unit>> m_surface_area;
    Resource<ConstPointer<Unit>> m_volume;
    Resource<ConstPointer<Unit>> m_weight;
    Resource<ConstPointer<Unit>> m_temperature;
    Resource<ConstPointer<Unit>> m_lat_lon;

    Buffer<ConstPointer<UnitOption>> m_angle_options;
    Buffer<ConstPointer<UnitOption>> m_lat_lon_options;
    Buffer<ConstPointer<UnitOption>> m_distance_options;
    Buffer<ConstPointer<UnitOption>> m_area_options;
    Buffer<ConstPointer<UnitOption>> m_volume_options;
    Buffer<ConstPointer<UnitOption>> m_weight_options;
    Buffer<ConstPointer<UnitOption>> m_coordinate_options;

    Dictionary<String, ConstPointer<UnitOption>> m_options_by_id;
    Buffer<DynamicPointer<CustomUnit>> m_special_units;
    Dictionary<String, DynamicPointer<CustomUnit>> m_special_units_by_id;

    String m_angle_name;
    String m_orientation_name;
    String m_coordinate_name;
    String m_distance_name;
    String m_surface_area_name;
    String m_volume_name;
    String m_temperature_name;
    String m_weight_name;
    String m_lat_lon_name;

    /// Owned here alone: the source's resources only detach from it.
    BasicResourceListener* m_tie_listener = nullptr;
};
} // namespace KALTO
