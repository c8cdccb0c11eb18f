#pragma once
#include "Base/Math/Vector.h"
#include "Base/Time/Time.h"
#include "FormatHub/Factories/FormatHub.h"
#include "Outside/Design/Survey/Deployment.h"

namespace KALTO
{
class JSONNode;

/// The down-the-hole drill file ".dth": a JSON document of the measured holes of the chosen objects, each
/// with its collar and its straight segments (azimuth, inclination, length). Offered for writing only.
class DTHFactory : public FormatHub
{
  public:
    DTHFactory();
    DTHFactory(DTHFactory const&) = default;
    DTHFactory& operator=(DTHFactory const&) = default;

    /// The format entry: "DTH", ".dth", written only.
    static FileFormat Format();
    /// The "Date" text of a document as a time: ISO forms with and without a fraction (UTC), "/Date(n)/"
    /// seconds since 1970, else the text form of `Time`.
    static Time ReadDate(String const& text);
    /// Azimuth and inclination in degrees of a direction in the global frame.
    static double Azimuth(Vector<3, double> const& direction);
    static double Inclination(Vector<3, double> const& direction);
    /// The document of the deployments, in their order, dated so (local "YYYY-MM-DD").
    static JSONNode CreateDocument(Buffer<Deployment> const& deployments, Time const& date, CancelInfo* cancel);

    void getSupportedFormats(Buffer<FileFormat>& formats, bool is_read) override;
    using FormatHub::getSupportedFormats;
    void getSupportedFormatsByModelType(Buffer<FileFormat>& formats, bool is_read, String const& type) override;
    [[nodiscard]] Buffer<UUID> filterModelsToExport(Buffer<UUID> ids, DesignObjectLookup const* lookup,
                                                    FileFormat const& format) const override;
    [[nodiscard]] FactoryFeatures factoryFeatures(FactoryParameters const& parameters, bool is_read) const override;
    /// Parses the file and takes its date, but yields no models: always false.
    bool readFile(FactoryParameters& params) override;
    bool writeFile(FactoryParameters& params) override;
};
} // namespace KALTO
