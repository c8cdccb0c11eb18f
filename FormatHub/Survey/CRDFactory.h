#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Math/Vertex.h"
#include "Base/Text/BitFlag.h"
#include "Base/Text/String.h"
#include "Base/Time/Time.h"
#include "Base/Units/Unit.h"
#include "FormatHub/Factories/FormatHub.h"

#include <cstdint>

namespace KALTO
{
class File;
class Model;
class ProgressInfo;

/// One record of a coordinate file: a point in model coordinates, its text and its number.
struct CRDPoint
{
    Vertex<3, double> position;
    String description;
    std::uint32_t number = 0;
};
KALTO_RELOCATABLE(CRDPoint);

/// The binary coordinate file ".crd": a 104-byte header holding a date, then 66-byte records of one point,
/// a 32-byte text and a 10-byte decimal number each. Reading gives one "measurement_group" scene of point
/// measurements; writing exports every vertex of the chosen point geometry.
class CRDFactory : public FormatHub
{
  public:
    /// One file in memory. The caller sets the coordinate unit before reading or writing.
    struct CRDInfo
    {
        Buffer<CRDPoint> points;
        ConstPointer<Unit> coordinate_unit;
        Time date;
        BitFlag point_types;
    };

    CRDFactory();
    CRDFactory(CRDFactory const&) = default;
    CRDFactory(CRDFactory&&) = default;
    CRDFactory& operator=(CRDFactory const&) = default;
    CRDFactory& operator=(CRDFactory&&) = default;

    /// Size of the header and of one record, in bytes.
    static constexpr std::uint32_t HeaderSize = 104;
    static constexpr std::uint32_t RecordSize = 66;

    /// Appends the file's records and takes its date. A last record cut short by the end of the file is
    /// dropped with a warning on `warnings` when given.
    static bool ReadCRD(CRDInfo& info, File file, ProgressInfo& progress,
                        Buffer<FileFactoryWarning>* warnings = nullptr);
    static bool WriteCRD(CRDInfo& info, File file, ProgressInfo& progress);
    static bool CreateCRDModel(CRDInfo const& info, Model& model, ProgressInfo& progress);

    void getSupportedFormats(Buffer<FileFormat>& formats, bool is_read) override;
    using FormatHub::getSupportedFormats;
    [[nodiscard]] Buffer<UUID> filterModelsToExport(Buffer<UUID> ids, DesignObjectLookup const* lookup,
                                                    FileFormat const& format) const override;
    [[nodiscard]] String getIcon(File const& file) override;
    [[nodiscard]] FactoryOptions defaultReadOptions(FactoryParameters const& parameters) const override;
    [[nodiscard]] FactoryOptions defaultWriteOptions(FactoryParameters const& parameters) const override;
    [[nodiscard]] FactoryFeatures factoryFeatures(FactoryParameters const& parameters, bool is_read) const override;
    bool readFile(FactoryParameters& params) override;
    bool writeFile(FactoryParameters& params) override;

    /// The format entry: "CRD", ".crd", read and written.
    static FileFormat Format();
};
} // namespace KALTO
