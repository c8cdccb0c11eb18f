#pragma once
#include "FormatHub/Factories/FormatHub.h"

namespace KALTO
{
/// Writes measured deployments as "Deployment CSV": a comma-separated table of fifteen fixed columns, one
/// summary row for each deployment's collar followed by one row per record, in the export options' units.
/// Write-only; holds nothing but its name. Cells that hold a comma, a double quote or a line break are
/// quoted, so spreadsheets keep the columns. The file is replaced only once the table is complete.
class AsciiDeploymentFactory : public FormatHub
{
  public:
    AsciiDeploymentFactory();
    AsciiDeploymentFactory(AsciiDeploymentFactory const& other) = default;
    AsciiDeploymentFactory(AsciiDeploymentFactory&& other) = default;
    AsciiDeploymentFactory& operator=(AsciiDeploymentFactory const& other) = default;
    ~AsciiDeploymentFactory() override;

    /// "Deployment CSV": ".csv", writable only.
    [[nodiscard]] static FileFormat DeploymentCSVFormat();

    using FormatHub::getSupportedFormats;
    void getSupportedFormats(Buffer<FileFormat>& formats, bool is_read) override;
    void getSupportedFormatsByModelType(Buffer<FileFormat>& formats, bool is_read, String const& type) override;
    /// The measured deployments with records among the ids and below them, unsorted.
    [[nodiscard]] Buffer<UUID> filterModelsToExport(Buffer<UUID> models_to_check, DesignObjectLookup const* lookup,
                                                    FileFormat const& export_format) const override;
    [[nodiscard]] FactoryFeatures factoryFeatures(FactoryParameters const& params, bool is_read) const override;
    /// Always false: the format cannot be read.
    bool readFile(FactoryParameters& params) override;
    /// True when the table was written; false, touching nothing, without deployments or for another format.
    bool writeFile(FactoryParameters& params) override;
};
} // namespace KALTO
