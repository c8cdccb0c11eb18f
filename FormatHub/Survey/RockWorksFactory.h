#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Files/File.h"
#include "Base/Math/Vector.h"
#include "Base/Units/Unit.h"
#include "FormatHub/Factories/FormatHub.h"

#include <cstdint>

namespace KALTO
{
class Model;

/// One RockWorks solid model in memory: a regular grid of node values, x varying fastest, then y, then z.
struct RockworksSolidModInfo
{
    File file;
    Vector<3, double> minimum{0.0, 0.0, 0.0};
    Vector<3, double> maximum{0.0, 0.0, 0.0};
    Vector<3, double> spacing{0.0, 0.0, 0.0};
    Vector<3, std::uint32_t> node_counts{0u, 0u, 0u};
    Buffer<double, std::uint64_t> values;
    double value_scale = 1.0;
    ConstPointer<Unit> coordinate_unit;
};

/// The parameters of a RockWorks script that builds a solid model from an XYZG text file of points.
struct RockWorksSetup
{
    std::uint32_t algorithm = 0;
    File script_file;
    File project_folder;
    File model_file;
    File input_file;
    /// An empty path: the solid is not exported.
    File export_file;
    std::uint32_t horizontal_density = 0;
    std::uint32_t vertical_density = 0;
    bool halt = false;
};

/// Where and how the node values of a solid model are written for SlicerDicer.
struct SlicerOutputOptions
{
    /// An empty path: no header is written.
    File header_file;
    File data_file;
    bool ascii = false;
};

/// Imports RockWorks solid models (".mod"): a point cloud of the grid nodes carrying their values as
/// "intensity", coloured by it, with a statistics report as the model's description. Never writes.
class RockWorksFactory : public FormatHub
{
  public:
    RockWorksFactory();
    RockWorksFactory(RockWorksFactory const&) = default;
    RockWorksFactory& operator=(RockWorksFactory const&) = default;

    /// The format entry: "RockWorks MOD", ".mod", read only.
    static FileFormat Format();
    /// Reads the grid. A count that is no whole number in [0, 2^31), or a grid larger than the values the
    /// file can still hold, throws FileException "Invalid RockWorks solid model". Values missing at the end
    /// are NaN.
    static RockworksSolidModInfo ReadSolidModFile(File file);
    /// Sets the description to the statistics report and builds the point geometry of the grid.
    static void UpdateModel(Model& model, RockworksSolidModInfo const& info);
    /// The statistics report of the grid.
    static String CreateDescription(RockworksSolidModInfo const& info);

    /// Writes the script that makes RockWorks build (and, with an export file, export) the solid. A path or
    /// name holding a control character throws FileException before anything is written: RockWorks would
    /// run it as commands of its own.
    static void WriteGenerateSolidScript(RockWorksSetup const& setup);
    /// Writes the node values (text or 32-bit floats) and, with a header path, the "GM 2" header.
    static void OutputForSlicerDicer(SlicerOutputOptions const& options, RockworksSolidModInfo const& info);

    void getSupportedFormats(Buffer<FileFormat>& formats, bool is_read) override;
    using FormatHub::getSupportedFormats;
    [[nodiscard]] Buffer<UUID> filterModelsToExport(Buffer<UUID> ids, DesignObjectLookup const* lookup,
                                                    FileFormat const& format) const override;
    [[nodiscard]] FactoryFeatures factoryFeatures(FactoryParameters const& parameters, bool is_read) const override;
    bool readFile(FactoryParameters& params) override;
    /// Nothing is written: false.
    bool writeFile(FactoryParameters& params) override;
};
} // namespace KALTO
