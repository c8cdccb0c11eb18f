#pragma once
#include "FormatHub/Factories/FormatHub.h"

namespace KALTO
{
/// Opens a picture file as an image object of the project and saves the picture of one image object. The
/// formats, decoders and encoders are the image store's; the factory only turns requests into its calls.
class ImageModelFactory : public FormatHub
{
  public:
    ImageModelFactory();
    ImageModelFactory(ImageModelFactory const&) = default;
    ImageModelFactory& operator=(ImageModelFactory const&) = default;

    /// One entry per picture format of the store: its name, id from "Image " and the name, its usual
    /// extension, icon "image" and the store's read and write flags.
    static Buffer<FileFormat> ImageFormats();

    void getSupportedFormats(Buffer<FileFormat>& formats, DesignObjectLookup* lookup, Buffer<UUID> const& ids) override;
    void getSupportedFormats(Buffer<FileFormat>& formats, bool is_read) override;
    using FormatHub::getSupportedFormats;
    [[nodiscard]] Buffer<UUID> filterModelsToExport(Buffer<UUID> ids, DesignObjectLookup const* lookup,
                                                    FileFormat const& format) const override;
    using FormatHub::canRead;
    using FormatHub::canWrite;
    [[nodiscard]] bool canRead(FactoryParameters const& parameters) override;
    [[nodiscard]] bool canWrite(FactoryParameters const& parameters) override;
    [[nodiscard]] FactoryFeatures factoryFeatures(FactoryParameters const& parameters, bool is_read) const override;
    bool readFile(FactoryParameters& params) override;
    bool writeFile(FactoryParameters& params) override;
};
} // namespace KALTO
