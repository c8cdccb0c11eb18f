#pragma once
#include "FormatHub/Factories/FormatHub.h"

namespace KALTO
{
/// Imports the triangulated surfaces of a LandXML file as one scene with one mesh model per surface. It
/// scans the lines for the tags it needs, so it expects each point and each face on a line of its own.
class LandXMLFactory : public FormatHub
{
  public:
    LandXMLFactory();
    LandXMLFactory(LandXMLFactory const&) = default;
    LandXMLFactory& operator=(LandXMLFactory const&) = default;

    /// The format entry: "LandXML", ".xml", read only.
    static FileFormat Format();

    void getSupportedFormats(Buffer<FileFormat>& formats, bool is_read) override;
    using FormatHub::canRead;
    using FormatHub::getSupportedFormats;
    /// An ".xml" file whose first namespace declaration among its first six lines names LandXML.
    [[nodiscard]] bool canRead(File const& file) override;
    [[nodiscard]] String getIcon(File const& file) override;
    [[nodiscard]] FactoryOptions defaultReadOptions(FactoryParameters const& parameters) const override;
    [[nodiscard]] FactoryFeatures factoryFeatures(FactoryParameters const& parameters, bool is_read) const override;
    /// A face naming a point id its surface does not define throws FileException with the line, and a file
    /// of no surface throws FileException "No surface found"; nothing is added then.
    bool readFile(FactoryParameters& params) override;
    /// Nothing is written: false.
    bool writeFile(FactoryParameters& params) override;
};
} // namespace KALTO
