#pragma once
#include "FormatHub/Delimited/AsciiFactory.h"

namespace KALTO
{
/// The factory of stations in column-template delimited text: the Station ASCII format alone, offered as
/// ".csv". It reads through the station reader and writes through the template writer of `AsciiFactory`.
///
/// Unlike its base (the registry's fallback), it claims only Station ASCII requests: registered ahead of
/// the fallback and the project factory, it must not take their reads.
class AsciiStationFactory : public AsciiFactory
{
  public:
    AsciiStationFactory();
    AsciiStationFactory(AsciiStationFactory const& other) = default;
    AsciiStationFactory& operator=(AsciiStationFactory const& other) = default;
    ~AsciiStationFactory() override;

    using AsciiFactory::StationFormat;

    using AsciiFactory::getSupportedFormats;
    /// Station ASCII with the extension ".csv", for reading and writing alike.
    void getSupportedFormats(Buffer<FileFormat>& formats, bool is_read) override;
    /// For the station type (exact text): Station ASCII as ".csv", then as ".*".
    void getSupportedFormatsByModelType(Buffer<FileFormat>& formats, bool is_read, String const& type) override;
    using AsciiFactory::canRead;
    /// True only for a Station ASCII request.
    [[nodiscard]] bool canRead(FactoryParameters const& params) override;
    /// The name and the three position components, whatever the request.
    [[nodiscard]] FactoryOptions defaultWriteOptions(FactoryParameters const& params) const override;
    /// The station columns, with the orientation setting shown.
    [[nodiscard]] FactoryFeatures factoryFeatures(FactoryParameters const& params, bool is_read) const override;
    /// False at once without columns; else reads the stations and answers true.
    bool readFile(FactoryParameters& params) override;
};
} // namespace KALTO
