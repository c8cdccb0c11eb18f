#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"
#include "FormatHub/Factories/FormatHub.h"
#include "FormatHub/Options/AsciiOptions.h"
#include "Outside/Design/Parameters/DesignParameter.h"

#include <cstdint>

namespace KALTO
{
class Model;

/// The column plan the point reader builds from a template: which kinds of column it holds, and per column
/// how its text is used (code), what is read (kind: 0 nothing, 1 text kept for a vertex property, 2 special
/// by code) and which vertex property it fills (-1 for none).
struct ASCIIPointOptions
{
    bool has_normal = false;
    bool has_tangent = false;
    bool has_bitangent = false;
    bool has_color = false;
    bool has_texture = false;
    bool has_polar = false;
    bool has_position = false;
    Buffer<std::uint32_t> column_codes;
    std::int32_t position_property = -1;
    Buffer<std::uint32_t> column_kinds;
    Buffer<std::int32_t> column_properties;
};

/// The factory of delimited text read and written through a user column template: Points ASCII (points
/// and lines) and Station ASCII (stations). It is also the registry's fallback for any request no other
/// factory takes, so `canRead` of a request is true whatever the request. Holds nothing but its name.
///
/// Requests are told apart by their "default" format id alone (Station ASCII or not), never by the file's
/// extension. Writers build the whole text before the file is touched, and the file is replaced only once
/// it is written completely: a cancel or an error leaves the old file as it was.
class AsciiFactory : public FormatHub
{
  public:
    AsciiFactory();
    explicit AsciiFactory(String const& name);
    AsciiFactory(AsciiFactory const& other) = default;
    AsciiFactory& operator=(AsciiFactory const& other) = default;
    ~AsciiFactory() override;

    // --- Formats ---------------------------------------------------------------------------------
    /// "Points ASCII": any extension, readable, writable, column template.
    [[nodiscard]] static FileFormat PointFormat();
    /// "[station_label] ASCII" in the station label current now; the argument has no effect.
    [[nodiscard]] static FileFormat StationFormat(bool is_read);
    /// The template's entry for a column to be skipped ("Ignored").
    [[nodiscard]] static DesignParameter NoneParameter();
    /// The request's "default" format is Station ASCII (same id).
    [[nodiscard]] static bool IsStationRequest(FactoryParameters const& params);
    /// The columns offered for stations, in the dialog's order (with Latitude and Longitude while a
    /// coordinate projection is active).
    [[nodiscard]] static Buffer<DesignParameter> StationColumns();

    using FormatHub::canRead;
    using FormatHub::getSupportedFormats;
    /// Station ASCII (as ".csv") then Points ASCII, for reading and writing alike.
    void getSupportedFormats(Buffer<FileFormat>& formats, bool is_read) override;
    void getSupportedFormatsByModelType(Buffer<FileFormat>& formats, bool is_read, String const& type) override;
    /// Points ASCII: the topmost models holding point or line geometry; Station ASCII: the stations; else none.
    [[nodiscard]] Buffer<UUID> filterModelsToExport(Buffer<UUID> models_to_check, DesignObjectLookup const* lookup,
                                                    FileFormat const& export_format) const override;
    [[nodiscard]] bool canRead(FactoryParameters const& params) override;
    [[nodiscard]] String getIcon(File const& file) override;

    [[nodiscard]] FactoryOptions defaultReadOptions(FactoryParameters const& params) const override;
    [[nodiscard]] FactoryOptions defaultWriteOptions(FactoryParameters const& params) const override;
    [[nodiscard]] FactoryFeatures factoryFeatures(FactoryParameters const& params, bool is_read) const override;

    // --- Reading -----------------------------------------------------------------------------------
    /// False at once without columns; else reads points (or stations for a Station ASCII request) and
    /// answers true. The points of a file are one group named after it: a scene of its own, or a child of the
    /// lookup's active project when there is one. Exceptions (cancel, unreadable file) pass to the caller.
    bool readFile(FactoryParameters& params) override;
    /// Reads the "default" file into target and its children; FileException "No Ascii Parameter Types"
    /// without columns.
    static ASCIIPointOptions ReadPoints(FactoryParameters& params, Model& target, Buffer<DesignParameter>& columns);
    /// Finds or makes the stations the lines name and places them; FileException without columns.
    static void ReadStations(FactoryParameters& params, Buffer<DesignParameter> const& columns);

    // --- Writing -----------------------------------------------------------------------------------
    /// Writes the text of writeToString; with nothing to write, an empty file. True unless an exception
    /// escapes (the old file then stays).
    bool writeFile(FactoryParameters& params) override;
    /// False for Station ASCII: station values are taken from the stations alone.
    [[nodiscard]] virtual bool isRecursiveWrite(FactoryParameters const& params) const;
    /// Appends the text of at most limit models and limit rows; false (nothing appended) when no model
    /// qualifies.
    virtual bool writeToString(String& out, FactoryParameters const& params, unsigned limit) const;
    /// Appends the title row (delimiters inside titles replaced by "_" when the options ask).
    static void WriteHeaders(AsciiOptions const& options, String& out, bool end_line);

  protected:
    /// The station read of the station factory: false without columns, no log line of its own.
    static bool ReadStationsWithOptions(FactoryParameters& params);
};
} // namespace KALTO
