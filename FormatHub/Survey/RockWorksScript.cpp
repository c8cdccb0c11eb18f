/*
 * Produces files for two outside programs: a RockWorks script that builds a solid model, and node
 * values with an optional header for SlicerDicer. The complete content of a file is assembled in a
 * String and then passed to rockScriptWrite. For the script, the paths and names from the setup go
 * through rockScriptCheck before the first line is built, and DEFINE lines must stand ahead of the
 * EXECUTE line that uses them. For SlicerDicer, the data file is written first, and the header
 * then describes its type, place and dimensions.
 */
#include "Base/Errors/FileException.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/StringStreamFile.h"
#include "Base/Text/Translator.h"
#include "FormatHub/Survey/RockWorksFactory.h"

#include <cstdio>
#include <cstring>

namespace KALTO
{
namespace
{
String rockScriptFileText(File const& file)
{
    String text;
    StringStream<File>::toString(file, text);
    return text;
}

String rockScriptName(File const& file)
{
    return file.getPath(File::NAME | File::EXTENSION);
}

String rockScriptNumber(unsigned value)
{
    String text;
    StringStream<unsigned>::toString(value, text);
    return text;
}

/// Refuses text that would end a script line early: RockWorks executes every line it reads.
void rockScriptCheck(String const& text, File const& script)
{
    for (unsigned i = 0; i < text.size(); ++i)
    {
        // The cast keeps bytes from 0x80 up positive: 0xC3, the first UTF-8 byte of many accented
        // letters, is 195 and passes, while as a signed char it would be -61 and be refused. Tabs
        // are refused along with line breaks.
        auto const c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f)
            throw FileException(script, _t("A path or name of the script holds a control character"),
                                FileException::INVALID_FILE);
    }
}

// Appends one line in fixed columns, starting with its own line feed, so the script must already
// hold its first line. Nothing is cut: a section may have at most 16 characters and a key at most
// 27 to stay apart from what follows.
void rockScriptDefine(String& script, char const* section, char const* key, String const& value)
{
    script += "\nDEFINE: ";
    String padded_section(section);
    while (padded_section.size() < 17)
        padded_section += " ";
    String padded_key(key);
    while (padded_key.size() < 27)
        padded_key += " ";
    // A key that fills its column exactly would touch the value: ISOMESH_HORIZONTAL_INTERVAL has
    // 27 characters, and this space parts it from its "1".
    if (padded_key.size() == 27 && std::strlen(key) == 27)
        padded_key += " ";
    script += padded_section;
    script += padded_key;
    script += value;
}

void rockScriptWrite(File file, String const& text, File::OpenMode mode)
{
    std::FILE* stream = file.open(mode);
    // The length is passed explicitly because float data can contain zero bytes. A null stream
    // skips the write, and close still runs.
    if (stream != nullptr && text.size() > 0)
        std::fwrite(text.c_str(), 1, text.size(), stream);
    file.close();
}
} // namespace

void RockWorksFactory::WriteGenerateSolidScript(RockWorksSetup const& setup)
{
    String const folder = rockScriptFileText(setup.project_folder);
    String const model = rockScriptName(setup.model_file);
    String const input = rockScriptFileText(setup.input_file);
    bool const exporting = !setup.export_file.getPath().isEmpty();
    String const exported = exporting ? rockScriptName(setup.export_file) : String();
    // Without an export file the last text is empty and passes. The other values below are fixed
    // text or formatted numbers, so a new path or name from the setup has to join this list.
    for (String const* text : {&folder, &model, &input, &exported})
        rockScriptCheck(*text, setup.script_file);

    String script("PROJECT: ");
    // Drops the last character, which has to be the folder's closing separator: "C:\work\" becomes
    // "C:\work". The size test keeps an empty text away from size() - 1.
    script += folder.size() > 0 ? folder.substr(0, folder.size() - 1) : String();
    script += "\nDEFINE: SYS SHOW_HELP False";
    struct Entry
    {
        char const* section;
        char const* key;
        char const* value;
    };
    auto define = [&script](char const* section, char const* key, String const& value)
    { rockScriptDefine(script, section, key, value); };
    define("XYZG_INPUT", "X_COLUMN", "1");
    define("XYZG_INPUT", "Y_COLUMN", "2");
    define("XYZG_INPUT", "Z_COLUMN", "3");
    define("XYZG_INPUT", "G_COLUMN", "4");
    define("GENERIC_SOLID", "NEW_MODEL", "True");
    define("GENERIC_SOLID", "NEW_MODEL_NAME", model);
    define("XYZG_INPUT", "TYPE_OF_INPUT", "2");
    define("XYZG_INPUT", "ASCII_FILE", input);
    define("XYZG_INPUT", "ASCII_X_COLUMN", "1");
    define("XYZG_INPUT", "ASCII_Y_COLUMN", "2");
    define("XYZG_INPUT", "ASCII_Z_COLUMN", "3");
    define("XYZG_INPUT", "ASCII_G_COLUMN", "4");
    define("XYZG_INPUT", "ASCII_DELIMITER", "3");
    define("SPATIAL_FILTER", "ACTIVE", "False");
    define("PROJECT", "HARDWIRE_DIMENSIONS", "0");
    define("SOLID_RESOLUTION", "HORIZONTAL_DENSITY", rockScriptNumber(setup.horizontal_density));
    define("SOLID_RESOLUTION", "VERTICAL_DENSITY", rockScriptNumber(setup.vertical_density));
    define("PROJECT", "CONFIRM_DIMENSIONS", "0");
    define("MOD", "ALGORITHM", rockScriptNumber(setup.algorithm));
    static Entry const modelling[] = {
        {"MOD", "IDW_HORIZONTAL_EXPONENT", "2"},
        {"MOD", "IDW_VERTICAL_EXPONENT", "2"},
        {"MOD", "IDW_ALL_POINTS", "0"},
        {"MOD", "IDW_MAX_POINTS", "64"},
        {"MOD", "IDW_MAX_POINTS_BH", "32"},
        {"MOD", "IDW_SEARCH_RADIUS_MODE", "1"},
        {"MOD", "IDW_SEARCH_RADIUS_PERCENT", "10"},
        {"MOD", "IDW_SEARCH_RADIUS_DISTANCE", "1000"},
        {"MOD", "IDW_HOR_INCREMENT", "90"},
        {"MOD", "IDW_VERT_INCREMENT", "90"},
        {"TABLES", "IDWTB_SECTOR_TABLE", "undefined"},
        {"MOD", "IDWTB_MINIMUM_POINTS", "3"},
        {"MOD", "IDWTB_DISTANCE_MULTIPLIER", "1"},
        {"MOD", "IDWTB_WEIGHTING_EXPONENT", "2"},
        {"MOD", "DWEIGHT_DIRECTION", "45"},
        {"MOD", "DWEIGHT_STRENGTH", "2"},
        {"MODEL_TILTING", "TILT", "0"},
        {"MODEL_TILTING", "DIP_DIRECTION", "0"},
        {"MODEL_TILTING", "DIP_AMOUNT", "0"},
        {"MODEL_WARPING", "WARP", "0"},
    };
    for (Entry const& entry : modelling)
        define(entry.section, entry.key, entry.value);
    // Written by hand because the key has no value: rockScriptDefine would leave padding after it.
    // Four spaces bring the 13-character section to the usual 17 columns.
    script += "\nDEFINE: MODEL_WARPING    GRID_NAME";
    static Entry const finishing[] = {
        {"MOD", "LOGARITHMIC", "0"},
        {"SOLID", "SMOOTH", "0"},
        {"SOLID_SMOOTH", "HORIZONTAL_SIZE", "1"},
        {"SOLID_SMOOTH", "VERTICAL_SIZE", "1"},
        {"SOLID_SMOOTH", "ITERATIONS", "1"},
        {"SOLID_SMOOTH", "REPLACE_NULLS", "0"},
        {"MOD", "HIGH_FIDELITY", "0"},
        {"MOD", "G_EQUALS_COLOR", "0"},
    };
    for (Entry const& entry : finishing)
        define(entry.section, entry.key, entry.value);
    define("GENERIC_SOLID", "OLD_MODEL_NAME", model);
    static Entry const diagram[] = {
        {"BLOCK_DIAGRAM", "INCLUDE_BLOCK_DIAGRAM", "False"},
        {"BLOCK_DIAGRAM", "VOXEL_STYLE", "1"},
        {"BLOCK_DIAGRAM", "ISOSURFACE", "True"},
        {"BLOCK_DIAGRAM", "ISOMESH", "False"},
        {"BLOCK_DIAGRAM", "ISOMESH_CUTOFF_LEVEL", "0.0"},
        {"BLOCK_DIAGRAM", "ISOMESH_COLOR", "0"},
        {"BLOCK_DIAGRAM", "ISOMESH_THICKNESS", "3"},
        {"BLOCK_DIAGRAM", "ISOMESH_SMOOTHING_PASSES", "1"},
        {"BLOCK_DIAGRAM", "ISOMESH_HORIZONTAL_INTERVAL", "1"},
        {"BLOCK_DIAGRAM", "ISOMESH_VERTICAL_INTERVAL", "1"},
        {"CAGE", "PLOT_CAGE", "False"},
    };
    for (Entry const& entry : diagram)
        define(entry.section, entry.key, entry.value);
    script += "\nEXECUTE: solid_model";

    if (exporting)
    {
        // The export follows solid_model because it takes the solid built there, under the same
        // model name.
        define("SOLID_EXPORT", "SOLID_NAME", model);
        define("SOLID_EXPORT", "OUTPUT_NAME", exported);
        static Entry const exporting_entries[] = {
            {"SOLID_EXPORT", "EXPORT_NULLS", "True"},
            {"SOLID_EXPORT", "REPLACE_NULLS", "False"},
            {"SOLID_EXPORT", "NULL_REPLACEMENT", "0.0"},
            {"SOLID_EXPORT", "ASCII_DELIMITER", "32"},
            {"SOLID_EXPORT", "ASCII_XYZ_DECIMALS", "2"},
            {"SOLID_EXPORT", "ASCII_G_DECIMALS", "2"},
            {"SOLID_EXPORT", "ASCII_HEADER", "False"},
            {"SOLID_EXPORT", "NOESYS_FILTER", "False"},
            {"SOLID_EXPORT", "NOESYS_LOWER_THRESHOLD", "0.0"},
            {"SOLID_EXPORT", "NOESYS_LOWER_REPLACEMENT", "0.0"},
            {"SOLID_EXPORT", "NOESYS_UPPER_THRESHOLD", "250.0"},
            {"SOLID_EXPORT", "NOESYS_UPPER_REPLACEMENT", "250.0"},
            {"SOLID_EXPORT", "EXECUTE_NOESYS", "True"},
            {"SOLID_EXPORT", "NOESYS_PATH", "\\FORTNER\\T3D\\T3D.EXE"},
            {"SOLID_EXPORT", "OUTPUT_FORMAT", "3"},
            {"SOLID_EXPORT", "SLICER_FILTER", "False"},
            {"SOLID_EXPORT", "SLICER_LOWER_THRESHOLD", "0.0"},
            {"SOLID_EXPORT", "SLICER_LOWER_REPLACEMENT", "0.0"},
            {"SOLID_EXPORT", "SLICER_UPPER_THRESHOLD", "1.0"},
            {"SOLID_EXPORT", "SLICER_UPPER_REPLACEMENT", "1.0"},
            {"SOLID_EXPORT", "SLICER_VARIABLE_NAME", "g"},
            {"SOLID_EXPORT", "EXECUTE_SLICER", "False"},
            {"SOLID_EXPORT", "EXECUTE_VOXEL", "True"},
            {"SOLID_EXPORT", "VOXEL_PATH", "C:\\"},
        };
        for (Entry const& entry : exporting_entries)
            define(entry.section, entry.key, entry.value);
        script += "\nEXECUTE: solid_export";
    }
    if (setup.halt)
        script += "\nHALT:";
    // Written whole through a temporary beside the target, so a failure leaves the old script in place.
    rockScriptWrite(setup.script_file, script, File::WRITE_TEXT_REPLACE);
}

void RockWorksFactory::OutputForSlicerDicer(SlicerOutputOptions const& options, RockworksSolidModInfo const& info)
{
    // A copy is needed because expanding changes the File and options is const; the header below
    // then quotes the expanded path.
    File data_file = options.data_file;
    data_file.expandEnvironmentalVars();
    if (options.ascii)
    {
        String text;
        for (double value : info.values)
        {
            // The loop relies on toString appending, as text gathers one line per value in grid
            // order.
            StringStream<double>::toString(value, text);
            text += "\n";
        }
        rockScriptWrite(data_file, text, File::WRITE_TEXT_REPLACE);
    }
    else
    {
        String bytes;
        for (double value : info.values)
        {
            // Each value takes four bytes in the machine's byte order and keeps about 7
            // significant digits; 1000 values give 4000 bytes.
            float const narrowed = static_cast<float>(value);
            char raw[sizeof(float)];
            std::memcpy(raw, &narrowed, sizeof(float));
            bytes.append(raw, sizeof(float));
        }
        // Binary mode matters on Windows, where text mode would put a carriage return before a
        // 0x0A byte inside a float and shift the values after it.
        rockScriptWrite(data_file, bytes, File::WRITE_BINARY_REPLACE);
    }

    if (options.header_file.getPath().isEmpty())
        return;
    File header_file = options.header_file;
    header_file.expandEnvironmentalVars();
    String header("\"GM 2\"\n\"");
    // A bare name lets the two files move together. The folders are compared as text, so two
    // spellings of one folder give the full path.
    bool const same_folder = data_file.getParentDirectory().getPath() == header_file.getParentDirectory().getPath();
    header += same_folder ? data_file.getPath(File::NAME | File::EXTENSION) : data_file.getPath();
    header += "\"\n";
    // The type word must match the branch above that wrote the data.
    header += options.ascii ? "\"text\" \", \" '\"'\n" : "\"float\" \", \" '\"'\n";
    header += "1 0\n\"g\"\n3\n";
    // Dimensions go from slowest to fastest, since x varies fastest in the values: a grid of 4 x 3
    // x 2 nodes in x, y and z writes 2, 3, 4. Another order would assign the values to the wrong
    // axes.
    header += "\"ELEVATION\" " + rockScriptNumber(info.node_counts[2]) + " 0 0\n";
    header += "\"NORTHING\" " + rockScriptNumber(info.node_counts[1]) + " 0 0\n";
    header += "\"EASTING\" " + rockScriptNumber(info.node_counts[0]) + " 0 0\n";
    rockScriptWrite(header_file, header, File::WRITE_TEXT_REPLACE);
}
} // namespace KALTO
