#pragma once
#include "FormatHub/Factories/FormatHub.h"

namespace KALTO
{
/// Writes point, distance and angle measurements as "Measurement CSV": a comma-separated table with the
/// group, number and point of every row in the current units, and for lines and angles their direction and
/// length (with WGS84 latitude and longitude while a coordinate projection is set). Write-only; holds nothing
/// but its name. Cells that hold a comma, a double quote or a line break are quoted, so spreadsheets keep the
/// columns. The file is replaced only once the table is complete.
class AsciiMeasurementFactory : public FormatHub
{
  public:
    AsciiMeasurementFactory();
    AsciiMeasurementFactory(AsciiMeasurementFactory const& other) = default;
    AsciiMeasurementFactory& operator=(AsciiMeasurementFactory const& other) = default;
    AsciiMeasurementFactory& operator=(AsciiMeasurementFactory&& other) = default;
    ~AsciiMeasurementFactory() override;

    /// "Measurement CSV": ".csv", writable only.
    [[nodiscard]] static FileFormat MeasurmentCSVFormat();

    /// Measurement CSV when the ids are or hold measurements.
    void getSupportedFormats(Buffer<FileFormat>& formats, DesignObjectLookup* lookup, Buffer<UUID> const& ids) override;
    using FormatHub::getSupportedFormats;
    void getSupportedFormats(Buffer<FileFormat>& formats, bool is_read) override;
    void getSupportedFormatsByModelType(Buffer<FileFormat>& formats, bool is_read, String const& type) override;
    /// The measurements among the ids and below them, in the filter's order; the format is not looked at.
    [[nodiscard]] Buffer<UUID> filterModelsToExport(Buffer<UUID> models_to_check, DesignObjectLookup const* lookup,
                                                    FileFormat const& export_format) const override;
    [[nodiscard]] FactoryFeatures factoryFeatures(FactoryParameters const& params, bool is_read) const override;
    /// Always false: the format cannot be read.
    bool readFile(FactoryParameters& params) override;
    /// True when the table was written; false, touching nothing, without measurements or for another format.
    bool writeFile(FactoryParameters& params) override;
};
} // namespace KALTO
