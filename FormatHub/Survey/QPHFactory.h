#pragma once
#include "FormatHub/Factories/FormatHub.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Design/Survey/DrillPattern.h"

namespace KALTO
{
/// The quarry drill-plan file ".qph" in its semicolon-separated text encoding: a project header, then one
/// block per hole with its planned path and its survey records. Reading builds one drill pattern; writing
/// exports the measured deployments among the chosen models.
class QPHFactory : public FormatHub
{
  public:
    QPHFactory();
    QPHFactory(QPHFactory const&) = default;
    QPHFactory(QPHFactory&&) = default;
    QPHFactory& operator=(QPHFactory const&) = default;
    QPHFactory& operator=(QPHFactory&&) = default;

    static FileFormat AsciiFormat();
    static FileFormat BinaryFormat();
    /// Azimuth and dip in degrees of a vector in model coordinates, as the file gives directions.
    static double Azimuth(Vector<3, double> const& v);
    static double Dip(Vector<3, double> const& v);

    void getSupportedFormats(Buffer<FileFormat>& formats, bool is_read) override;
    using FormatHub::getSupportedFormats;
    void getSupportedFormatsByModelType(Buffer<FileFormat>& formats, bool is_read, String const& type) override;
    [[nodiscard]] Buffer<UUID> filterModelsToExport(Buffer<UUID> ids, DesignObjectLookup const* lookup,
                                                    FileFormat const& format) const override;
    [[nodiscard]] FactoryOptions defaultWriteOptions(FactoryParameters const& parameters) const override;
    [[nodiscard]] FactoryFeatures factoryFeatures(FactoryParameters const& parameters, bool is_read) const override;
    bool readFile(FactoryParameters& params) override;
    bool writeFile(FactoryParameters& params) override;

    /// Reads the text encoding into the pattern. Counts are never trusted past the end of the data: a file
    /// that ends early adds the warning "file ends before hole k" and keeps what was read.
    static bool readQPHAscii(DrillPattern& pattern, FactoryParameters& params);
    /// Writes the text encoding, lines ending in CR LF, through a temporary that replaces the file when
    /// complete.
    static bool writeQPHAscii(Buffer<Deployment> const& deployments, FactoryParameters& params);

    /// Reads the binary encoding (versions before "12" without, from "12" on with the dated fields) into the
    /// pattern. Counts and string lengths never run past the end of the data: the reading stops there with
    /// the warning "file ends before hole k".
    static bool readQPHBinary(DrillPattern& pattern, FactoryParameters& params);
    /// Writes the binary encoding, version "10", through a temporary that replaces the file when complete.
    static bool writeQPHBinary(Buffer<Deployment> const& deployments, FactoryParameters& params);
    /// The distance unit a file's unit code names (1 metres, 2 feet, 3 US survey feet, 4 millimetres); any
    /// other code keeps the given unit.
    static ConstPointer<Unit> FileUnit(std::int64_t code, ConstPointer<Unit> const& otherwise);
};
} // namespace KALTO
