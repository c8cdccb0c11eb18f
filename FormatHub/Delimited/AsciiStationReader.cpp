/*
 * Reads delimited text into survey stations, one per line, updating stations that already exist
 * under the same name and creating the others. The columns are first turned into roles, the open
 * stations are indexed by name, and then the lines are parsed and applied one at a time under the
 * write lock. New patterns, rows and stations enter the same index, so later lines find them. New
 * top-level models wait in a list until the file is done and are then placed under the active
 * project. The two AsciiFactory entry points differ in how they treat an empty column list.
 */
#include "Base/Errors/CancelException.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/BufferedScanner.h"
#include "Base/Files/Scanner.h"
#include "Base/Math/Angle.h"
#include "Base/Math/Vertex.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "FormatHub/Delimited/AsciiFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Design/Survey/DrillPattern.h"
#include "Outside/Design/Survey/StationModel.h"

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <unordered_map>

namespace KALTO
{
namespace
{
// Marks a value the file did not give. It has to be tested with std::isnan, since NaN compares
// unequal even to itself.
constexpr double StationReaderNaN = std::numeric_limits<double>::quiet_NaN();

// What a column feeds in the line being read. SCALE and NONE both leave the station unchanged, but
// a scale number still counts as data on its line, while a NONE cell is skipped unread.
enum class StationRole : std::uint8_t
{
    NONE,
    NAME,
    ROW,
    PATTERN,
    POSITION,
    ROTATION,
    BOTTOM,
    LENGTH,
    SCALE
};

// Matches by the hash of the upper-cased name, so "ROW" and "row" give the same role. Several
// names may share one role: "Offset" is read as a position and "parent_name" as a row. An unlisted
// name becomes NONE and its cells are passed over.
StationRole StationRoleOf(DesignParameter const& column)
{
    std::uint64_t const hash = column.parameterName().hashUpper();
    auto is = [hash](char const* listed) { return hash == String(listed).hashUpper(); };
    if (is("Name"))
        return StationRole::NAME;
    if (is("Row") || is("parent_name") || is("parent_path"))
        return StationRole::ROW;
    if (is("Pattern"))
        return StationRole::PATTERN;
    if (is("Position") || is("Offset"))
        return StationRole::POSITION;
    if (is("Rotation"))
        return StationRole::ROTATION;
    if (is("deployment_bottom"))
        return StationRole::BOTTOM;
    if (is("Length"))
        return StationRole::LENGTH;
    if (is("Scale"))
        return StationRole::SCALE;
    return StationRole::NONE;
}

// Gate for applying a vector: one missing component is enough to leave the whole vector unused.
bool StationReaderAllNumbers(Vector<3, double> const& v)
{
    return !std::isnan(v[0]) && !std::isnan(v[1]) && !std::isnan(v[2]);
}

/// The name of an object as the user sees it.
String StationReaderNameOf(Model const& model)
{
    // An invalid model yields an empty name, which the index keys can take as it is.
    if (!model.isValid())
        return String();
    return TranslatedString(model.getProperty<String>(DesignProperty::NAME)).translation();
}

// Leaves the read by exception. From inside the line loop this skips the closing step, so new
// top-level models are not added to the project, while edits already made to matched stations have
// been applied.
void StationReaderCancelCheck(FactoryParameters const& params)
{
    if (params.cancel.cancelRequested())
        throw CancelException(_t("Requested Cancel"));
}

// Compares the translated texts, so the answer holds in whichever language the label is shown.
bool StationLabelIsHole()
{
    return StationOptions::station_label.value.get().translation() == _t("Hole").translation();
}

/// The line's values of one station file, reset at the start of every line.
struct StationLine
{
    String name;
    String row;
    String pattern;
    // Starts at zero, unlike the other vectors, so a file with only X and Y still gives a full
    // point: 5 and 7 become (5, 7, 0). A cell that reads as NaN overwrites the zero, and the
    // position is then not applied.
    Vector<3, double> position{0.0, 0.0, 0.0};
    Vector<3, double> rotation{StationReaderNaN, StationReaderNaN, StationReaderNaN};
    // Stays NaN until read, so a bottom with two of its three components is ignored rather than
    // completed with zero.
    Vector<3, double> bottom{StationReaderNaN, StationReaderNaN, StationReaderNaN};
    double length = StationReaderNaN;
};

// Does the whole read. The caller makes sure there are columns; `roles` runs parallel to
// `columns`, so both are indexed by the same number.
void StationReaderRead(FactoryParameters& params, Buffer<DesignParameter> const& columns)
{
    File file = params.file("default");
    FactoryOptions const& options = params.options;
    AsciiOptions const& ascii = options;

    // Roles and the marks they set for the whole read; the last position column with a unit of its own
    // decides the coordinate unit.
    Buffer<StationRole> roles;
    // Decides how stations are keyed and where new ones go: under patterns and rows when such a
    // column exists, otherwise by name alone at the top level.
    bool grouped = false;
    bool has_position = false;
    bool has_rotation = false;
    bool deployment = false;
    ConstPointer<Unit> coordinate_unit = options.units.unit(UnitCategory::COORDINATE);
    for (DesignParameter const& column : columns)
    {
        StationRole const role = StationRoleOf(column);
        roles.add(role);
        switch (role)
        {
        case StationRole::ROW:
        case StationRole::PATTERN:
            grouped = true;
            break;
        case StationRole::POSITION:
            has_position = true;
            if (column.unit())
                coordinate_unit = column.unit();
            break;
        case StationRole::ROTATION:
            has_rotation = true;
            deployment = true;
            break;
        case StationRole::BOTTOM:
        case StationRole::LENGTH:
            deployment = true;
            break;
        default:
            break;
        }
    }

    std::unique_ptr<Scanner> scanner;
    // Sizes just below 2^32 and above use the plain scanner; smaller files get the buffered one.
    // The rest of the read works through the common Scanner interface.
    if (file.fileSize() < 4294967294ull)
        scanner = std::make_unique<BufferedScanner>(file, ascii.delimiter, File::READ_TEXT_SHARED);
    else
        scanner = std::make_unique<Scanner>(file, ascii.delimiter, File::READ_TEXT_SHARED);
    // Passes over the leading lines. With start_line 2, two lines are consumed here and the main
    // loop begins at the third.
    for (std::uint32_t i = 0; i < ascii.start_line; ++i)
        scanner->nextLine();

    TranslatedString const label = StationOptions::station_label.value.get();
    if (params.progress.isValid())
    {
        TranslatedString reading = _t("Reading [station_label]...");
        reading.replace("[station_label]", label);
        params.progress.addMessage(reading, 10);
        StationReaderCancelCheck(params);
    }

    DesignObjectLookup* const lookup = params.lookup;
    void const* const lock = lookup != nullptr ? lookup->lockPtr() : nullptr;
    // One map holds several kinds of key. Grouped, pattern "P1", row "A" and station "7" are
    // stored as "P1", "P1@@A" and "P1@@A@@7"; ungrouped, the station is stored under "7". The
    // lookups in the line loop must build their keys in exactly the same way. Without a lookup the
    // map starts empty, and matches come only from earlier lines.
    std::unordered_map<String, Model> index;
    ModelBuffer stations;
    if (lookup != nullptr)
    {
        RLock const guard(lock);
        for (Model const& model : lookup->getModelsByType(StationModel::TypeName()))
        {
            if (model.isDeleted())
                continue;
            StationModel const station(model);
            String const name = StationReaderNameOf(station);
            if (grouped)
            {
                Model const row = station.getRow();
                DrillPattern const pattern = station.getPattern();
                String const pattern_name = pattern.isValid() ? StationReaderNameOf(pattern) : String();
                // A station without a row gets the key "P1@@", the same text that a line with an
                // empty row cell produces.
                String const row_key = pattern_name + "@@" + (row.isValid() ? StationReaderNameOf(row) : String());
                if (pattern.isValid())
                    index[pattern_name] = pattern;
                if (row.isValid())
                    index[row_key] = row;
                // emplace keeps the first entry, so among open stations with the same key the
                // first one found receives the file's values.
                index.emplace(row_key + "@@" + name, station);
            }
            else
                index.emplace(name, station);
            stations.add(station);
        }
    }

    ConstPointer<Unit> const orientation_unit = options.units.unit(UnitCategory::ORIENTATION);
    ConstPointer<Unit> const distance_unit = options.units.unit(UnitCategory::DISTANCE);
    ConstPointer<Unit> const options_coordinate_unit = options.units.unit(UnitCategory::COORDINATE);
    // Starting rotation of a line. With rotation columns it is the zero rotation expressed in the
    // file's unit, because the whole vector is converted back later: if that unit shows zero as
    // 90, a missing component must start at 90 to come back as 0. Without such columns it stays
    // NaN and no tilt is taken from it.
    Vector<3, double> rotation_reset{StationReaderNaN, StationReaderNaN, StationReaderNaN};
    if (has_rotation)
        rotation_reset = orientation_unit ? Vector<3, double>(orientation_unit->convertToUnit(
                                                Vertex<3, double>(Vector<3, double>{0.0, 0.0, 0.0})))
                                          : Vector<3, double>{0.0, 0.0, 0.0};
    String const file_title = file.getPath(File::NAME);
    bool const circular = StationLabelIsHole();

    ModelBuffer new_top;
    // end_line counts from the start of the file, so start 2 and end 10 allow 8 lines. An end at
    // or before the start, such as 0, means no practical limit.
    std::uint32_t const line_limit =
        ascii.end_line > ascii.start_line ? ascii.end_line - ascii.start_line : 4294967295u;
    std::uint32_t lines_read = 0;
    while (lines_read < line_limit && scanner->nextLine())
    {
        // Counted before the line is examined, so blank lines use up the limit too.
        ++lines_read;
        StationLine line;
        line.rotation = rotation_reset;
        // Turns true once a cell gives a number or a non-empty text. Lines where it stays false
        // create and change nothing.
        bool data = false;
        for (unsigned c = 0; c < columns.size(); ++c)
        {
            DesignParameter const& column = columns[c];
            // The cell still has to be consumed, or the columns after it would read their
            // neighbour's value.
            if (column.isIgnored())
            {
                scanner->skip();
                continue;
            }
            if (ascii.ignore_white_space)
                scanner->skipWhiteSpace();
            // A short line ends here, and the columns it lacks keep the defaults of StationLine.
            if (!scanner->hasNext())
                break;
            std::uint32_t const component = column.component();
            auto read_number = [&](Vector<3, double>* target)
            {
                double const value = scanner->getNext<double>();
                data = data || !std::isnan(value);
                // A whole-value parameter names no component and writes none.
                if (target != nullptr && component <= 2)
                    (*target)[component] = value;
                return value;
            };
            auto read_text = [&](String& target)
            {
                target = scanner->getNext<String>();
                data = data || !target.isEmpty();
            };
            switch (roles[c])
            {
            case StationRole::NAME:
                read_text(line.name);
                break;
            case StationRole::ROW:
                read_text(line.row);
                break;
            case StationRole::PATTERN:
                read_text(line.pattern);
                break;
            case StationRole::POSITION:
                read_number(&line.position);
                break;
            case StationRole::ROTATION:
                read_number(&line.rotation);
                break;
            case StationRole::BOTTOM:
                read_number(&line.bottom);
                break;
            case StationRole::LENGTH:
                line.length = read_number(nullptr);
                break;
            // Read to move past the cell and to set the data mark; the value itself is dropped.
            case StationRole::SCALE:
                (void)read_number(nullptr);
                break;
            case StationRole::NONE:
                scanner->skip();
                break;
            }
        }
        if (!data)
            continue;

        {
            // Held for a single line and released before the progress update and the cancel check
            // below.
            WLock const guard(lock);
            StationModel station;
            if (grouped)
            {
                // Lines without a pattern are gathered under one named after the file.
                if (line.pattern.isEmpty())
                    line.pattern = file_title;
                String const row_key = line.pattern + "@@" + line.row;
                String const full_key = row_key + "@@" + line.name;
                // An unnamed line never matches, so it makes a new station each time. A repeated
                // name finds the station of the earlier line and updates it instead of adding a
                // second one.
                auto const found = line.name.isEmpty() ? index.end() : index.find(full_key);
                if (found != index.end())
                    station = StationModel(found->second);
                else
                {
                    Model pattern;
                    auto const found_pattern = index.find(line.pattern);
                    if (found_pattern != index.end())
                        pattern = found_pattern->second;
                    else
                    {
                        Scene const scene{TranslatedString(line.pattern), nullptr};
                        pattern = DrillPattern(scene, StationReaderNaN);
                        index.emplace(line.pattern, pattern);
                        // Only the pattern is listed, since the rows and stations created below it
                        // travel with it. Stations added to a pattern that was already open are
                        // not listed and so do not appear in params.ids.
                        new_top.add(pattern);
                    }
                    if (!line.row.isEmpty())
                    {
                        Model row;
                        auto const found_row = index.find(row_key);
                        if (found_row != index.end())
                            row = found_row->second;
                        else
                        {
                            // Indexed right after creation so that the next line of the same row
                            // joins it instead of adding another.
                            row = DrillPattern(pattern).addRow(line.row);
                            index.emplace(row_key, row);
                        }
                        station = StationModel::CreateDefault(row);
                    }
                    else
                        station = StationModel::CreateDefault(pattern);
                    if (!line.name.isEmpty())
                        station.setProperty(DesignProperty::NAME, line.name);
                    stations.add(station);
                    index.emplace(full_key, station);
                }
            }
            else
            {
                auto const found = line.name.isEmpty() ? index.end() : index.find(line.name);
                if (found != index.end())
                    station = StationModel(found->second);
                else
                {
                    station = StationModel::CreateDefault(stations, Model());
                    if (!line.name.isEmpty())
                        station.setProperty(DesignProperty::NAME, line.name);
                    stations.add(station);
                    index.emplace(line.name, station);
                    // An ungrouped station has no pattern to carry it, so it is itself a top-level
                    // model to be placed at the end.
                    new_top.add(station);
                }
            }

            // Only ever switched on; under another label the station keeps the setting it has.
            if (circular)
                station.setCircular(true);

            // The column mark is needed because the position defaults to zero: without it, a file
            // of names and lengths would move matched stations to the origin. The position is set
            // before the deployment, whose bottom is measured in the plan's frame.
            if (has_position && StationReaderAllNumbers(line.position))
            {
                Vector<3, double> const point =
                    coordinate_unit
                        ? Vector<3, double>(coordinate_unit->convertFromUnit(Vertex<3, double>(line.position)))
                        : line.position;
                station.updateTransform(Matrix<double, 4, 4>::Translation(point), nullptr);
            }

            // A rotation alone does not pass this test, so a line needs a length or a full bottom
            // before a plan is created or changed.
            if (deployment && (!std::isnan(line.length) || StationReaderAllNumbers(line.bottom)))
            {
                Deployment plan = Deployment::GetAssociatedPlan(station);
                if (!plan.isValid())
                {
                    plan = Deployment(station.createChild());
                    plan.setupAsDefaultPlanned(true);
                }
                // A full bottom point takes precedence: length and tilt are both derived from it,
                // and the line's own length and rotation are not used.
                if (StationReaderAllNumbers(line.bottom))
                {
                    Vector<3, double> const bottom = options_coordinate_unit
                                                         ? Vector<3, double>(options_coordinate_unit->convertFromUnit(
                                                               Vertex<3, double>(line.bottom)))
                                                         : line.bottom;
                    // Brings the bottom into the plan's own frame, so length and angles are
                    // measured from its origin. The products read the matrix with its translation
                    // in elements 12 to 14, and dividing by p[3] completes the homogeneous
                    // transform.
                    Matrix<double, 4, 4> const inverse = plan.getCompleteTransform().invert();
                    double p[4];
                    for (unsigned r = 0; r < 4; ++r)
                        p[r] = inverse[r] * bottom[0] + inverse[4 + r] * bottom[1] + inverse[8 + r] * bottom[2] +
                               inverse[12 + r];
                    double const x = p[0] / p[3];
                    double const y = p[1] / p[3];
                    double const z = p[2] / p[3];
                    double const horizontal = std::sqrt(x * x + y * y);
                    // Converts radians to angle units in which half a turn is 32768 and a full
                    // turn 65536.
                    double const to_units = 32768.0 / std::numbers::pi;
                    // The second angle is positive downwards. With an unturned frame at (100, 200,
                    // 50) and a bottom at (100, 200, 20), the local point is (0, 0, -30): the
                    // length is 30, the second angle is +16384, a quarter turn down, and the third
                    // is 0.
                    Vector<3, Angle<double>> const tilt{Angle<double>(0.0),
                                                        Angle<double>(-std::atan2(z, horizontal) * to_units),
                                                        Angle<double>(std::atan2(y, x) * to_units)};
                    plan.adjustLength(0, std::sqrt(x * x + y * y + z * z));
                    if (!std::isnan(tilt[1].value()) && !std::isnan(tilt[2].value()))
                        plan.adjustTilt(0, tilt);
                }
                else
                {
                    plan.adjustLength(0, distance_unit ? distance_unit->convertFromUnit(line.length, 0) : line.length);
                    // Fails when the file has no rotation columns or a rotation cell read as NaN;
                    // the length is then changed and the tilt left alone.
                    if (StationReaderAllNumbers(line.rotation))
                    {
                        Vector<3, double> turned =
                            orientation_unit
                                ? Vector<3, double>(orientation_unit->convertFromUnit(Vertex<3, double>(line.rotation)))
                                : line.rotation;
                        // Flips the sign to agree with the bottom branch: a converted value of
                        // -16384, straight down in the file, becomes the +16384 used there.
                        turned[1] = -turned[1];
                        plan.adjustTilt(0, Vector<3, Angle<double>>{Angle<double>(turned[0]), Angle<double>(turned[1]),
                                                                    Angle<double>(turned[2])});
                    }
                }
            }
            // Runs once per data line, after the name, position and deployment have been set.
            station.update(nullptr);
        }

        if (params.progress.isValid())
            params.progress.setProgress(params.progress.id(), scanner->getFilePercent());
        StationReaderCancelCheck(params);
    }

    // New stations and patterns belong to the open project: each goes under it as read, where the world has
    // the file's coordinates whatever the project's place.
    Model project;
    // This guard ends with the block; the loop below takes its own write lock for a model placed
    // under the project.
    if (lookup != nullptr && !new_top.isEmpty())
    {
        WLock const guard = lookup->writeLock();
        project = lookup->activeProjectModel();
    }
    for (Model const& model : new_top)
    {
        // With no lookup there is nowhere to add the models, so only their ids are handed back
        // through params.
        if (lookup == nullptr)
        {
            params.ids.add(model.uuid());
            continue;
        }
        // With no active project the model is added directly, keeping the transform it was read
        // with.
        if (!project.isValid())
        {
            lookup->addModel(model);
            params.ids.add(model.uuid());
            continue;
        }
        WLock const guard = lookup->writeLock();
        Model const placed = project.createChild();
        placed.copyFrom(model, true, true, true);
        // The child's transform is relative to the project, so the project's frame is taken out
        // first. With the project moved to (1000, 0, 0), a station read at (1200, 50, 0) is stored
        // at (200, 50, 0), and the two together give the file's point again.
        Matrix<double, 4, 4> const frame = project.getCompleteTransform();
        if (!(frame == Matrix<double, 4, 4>::Identity()))
            placed.setTransform(frame.invert() * model.getTransform());
        lookup->addModel(placed);
        // Reports the copy under the project, not the model built during reading, because the copy
        // is the one added to the lookup.
        params.ids.add(placed.uuid());
    }
}
} // namespace

// Entry for a caller that supplies its own columns. An empty list is an error here and throws,
// whereas ReadStationsWithOptions reports it by returning false.
void AsciiFactory::ReadStations(FactoryParameters& params, Buffer<DesignParameter> const& columns)
{
    if (params.progress.isValid())
        params.progress.addMessage(_t("Reading Stations"), 10);
    if (columns.isEmpty())
        throw FileException(params.file("default"), _t("No Ascii Parameter Types"),
                            FileException::GENERIC_FILE_EXCEPTION);
    StationReaderRead(params, columns);
}

// Takes the columns from the request's options. True means the read ran to its end, even if no
// line held data; a cancel leaves by exception instead.
bool AsciiFactory::ReadStationsWithOptions(FactoryParameters& params)
{
    if (params.options.parameters.isEmpty())
        return false;
    Buffer<DesignParameter> const columns = params.options.parameters;
    StationReaderRead(params, columns);
    return true;
}
} // namespace KALTO
