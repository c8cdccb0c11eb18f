#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Math/Vector.h"
#include "Outside/Design/Objects/Model.h"

#include <array>
#include <memory>

namespace KALTO
{
class File;

/// The magnetometer calibration record of an orientation sensor, a model of type "magnetic_calibration": the
/// collected samples (the points of its geometry, so a visible record shows as a point cloud), the hard-iron
/// offset B (the centre of the samples' box) and the soft-iron matrix A (row-major; the diagonal scale that brings
/// each axis's half-range to their mean), and the pair last applied to the sensor. A handle: copies share the
/// record. Callers hold the holding lookup's lock as for any model; every change stamps the modified time.
///
/// The statistics are kept with the handle and shared by its copies: a sample added through them updates them
/// in place, and a read walks no samples (the standard deviation, around a mean that each sample moves, takes one
/// pass over the kept lengths after a change). A change made through another handle is seen by the record's
/// stamps (its own, or its time of changes below for one of its geometry), and the statistics are then computed
/// anew.
class MagneticCalibrationData : public Model
{
  public:
    /// Samples needed, with one in every octant around B, before a calibration counts as sufficient.
    static constexpr std::uint32_t sufficient_samples = 64;
    /// The first line of a calibration file.
    static constexpr char const* FileHeader = "KALTO Magnetic Calibration 1";

    [[nodiscard]] static String TypeName() { return "magnetic_calibration"; }

    /// A new record (held by no lookup) without samples, A the identity and B zero.
    MagneticCalibrationData();
    /// Empty (not valid) unless the model is of the type.
    explicit MagneticCalibrationData(Model const& model);
    // Copies share the record and its statistics; there is no moving, which would leave a handle without them.
    MagneticCalibrationData(MagneticCalibrationData const& other) = default;
    MagneticCalibrationData& operator=(MagneticCalibrationData const& other) = default;
    ~MagneticCalibrationData() override = default;

    /// Adds a sample and computes A and B anew.
    void addSample(Vector<3, double> const& sample) const;
    [[nodiscard]] Buffer<Vector<3, double>> data() const;
    /// Drops the samples; A becomes the identity and B zero.
    void clearData() const;
    /// Drops the samples; A and B go back to the pair last applied.
    void resetToActive() const;
    /// Makes the current A and B the applied pair.
    void markApplied() const;

    [[nodiscard]] Vector<3, double> B() const;
    [[nodiscard]] std::array<double, 9> A() const;
    [[nodiscard]] Vector<3, double> appliedB() const;
    [[nodiscard]] std::array<double, 9> appliedA() const;
    /// The sample corrected: A(s - B).
    [[nodiscard]] Vector<3, double> corrected(Vector<3, double> const& sample) const;

    /// The population standard deviation and the mean of |A(s - B)| over the samples; NaN without any.
    [[nodiscard]] double stdDev() const;
    [[nodiscard]] double meanVectorLength() const;
    /// At least sufficient_samples samples, one in every octant around B.
    [[nodiscard]] bool hasSufficientData() const;
    /// Covered octants / 8 x min(1, samples / sufficient_samples).
    [[nodiscard]] float calibrationPercent() const;

    /// Writes B, A and the samples as text, replacing the file only when complete. The flag is accepted for
    /// callers that pass it and changes nothing. False, and the old file as it was, on a failure.
    bool writeToFile(File& file, bool flag) const;
    /// Reads a file that writeToFile wrote: B, A and the samples replace the record's. Throws FileException
    /// naming the file and the line for a damaged file, leaving the record as it was.
    void readFromFile(File& file, bool flag) const;

  private:
    struct Statistics;

    void setPair(char const* a_key, char const* b_key, std::array<double, 9> const& a,
                 Vector<3, double> const& b) const;
    void stamp() const;
    /// Brings the kept statistics level with the record (its lock held).
    void refreshStatistics(Statistics& statistics) const;
    /// The lengths, sum and octants of all samples under the stored pair (its lock held).
    void measureSamples(Statistics& statistics) const;
    /// Notes the record's state as the one the statistics describe (its lock held).
    void noteState(Statistics& statistics) const;
    /// Forgets the kept statistics: the next read computes them anew.
    void dropStatistics() const;

    std::shared_ptr<Statistics> m_statistics;
};
} // namespace KALTO
