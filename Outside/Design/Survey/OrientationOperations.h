#pragma once
#include "Base/Math/Vector.h"
#include "Outside/Design/Objects/Model.h"

#include <cstdint>

namespace KALTO
{
class DesignObjectLookup;

/// How one orientation component of a station, calibration or deployment is found: the component (0 roll,
/// 1 pitch, 2 heading) is fixed when the operations are made; the source is the azimuth type. Angles are in
/// angle units (pi/32768 radians). Every setter takes the lookup's lock pointer last (null: no lock).
class OrientationOperations
{
  public:
    enum AzimuthType : std::uint32_t
    {
        NO_AZIMUTH = 0,
        TYPED_AZIMUTH = 1,
        MAGNETIC_AZIMUTH = 2,
        FRONT_BACK_AZIMUTH = 3,
        COPIED_AZIMUTH = 4
    };

    OrientationOperations(std::uint32_t component, Model const& model) : m_mode(component), m_model(model) {}

    [[nodiscard]] Model const& model() const noexcept { return m_model; }
    [[nodiscard]] std::uint32_t component() const noexcept { return m_mode; }

    /// Sets the model's azimuth type to the operations' number when it differs, and stamps the model then
    /// (the fix-up of models saved before the type was stored).
    void autoUpdateAzimuthType() const;
    [[nodiscard]] std::uint32_t azimuthType() const;
    [[nodiscard]] std::uint32_t aziType() const { return azimuthType(); }
    void setAziType(std::uint32_t type, void const* lock = nullptr) const;

    /// The typed angle; NaN when unset.
    [[nodiscard]] double specifiedAngle() const;
    void setSpecifiedAngle(double angle, void const* lock = nullptr) const;
    /// The angle of the magnetic reference; NaN when there is none.
    [[nodiscard]] double magneticAngle() const;
    void setMagneticAngle(double angle, void const* lock = nullptr) const;

    /// The front (A) and back (B) reference models (unset ids when none) and typed points (NaN when none).
    [[nodiscard]] UUID aziReferenceA() const;
    [[nodiscard]] UUID aziReferenceB() const;
    [[nodiscard]] Vector<3, double> aziLocationA() const;
    [[nodiscard]] Vector<3, double> aziLocationB() const;
    void setReferenceModels(UUID const& front, UUID const& back, void const* lock = nullptr) const;
    /// With stamp, the model is stamped.
    void setFrontReferenceModel(UUID const& front, bool stamp, void const* lock = nullptr) const;
    void setBackReferenceModel(UUID const& back, bool stamp, void const* lock = nullptr) const;
    void setFrontLocation(Vector<3, double> const& point, void const* lock = nullptr) const;
    void setBackLocation(Vector<3, double> const& point, void const* lock = nullptr) const;
    void setReferencePoints(Vector<3, double> const& front, Vector<3, double> const& back,
                            void const* lock = nullptr) const;
    /// The model whose angle is copied (type 4); kept as reference A.
    void setMirrorFromAzimuth(UUID const& source, void const* lock = nullptr) const;

    /// Recomputes the component from the source and rewrites the model's transform (its location and scale
    /// kept); stamps the model. A source without a value (NaN angle, missing references or points at the
    /// same place) changes nothing. Returns whether the transform was rewritten.
    bool updateAzimuth(DesignObjectLookup* lookup) const;
    bool updateAzimuth(DesignObjectLookup& lookup) const { return updateAzimuth(&lookup); }

    /// The rotation angles (roll, pitch, heading; angle units) of a transform built as heading after pitch
    /// after roll.
    [[nodiscard]] static Vector<3, double> RotationAngles(Matrix<double, 4, 4> const& transform);

  private:
    [[nodiscard]] Vector<3, double> readPoint(unsigned cell) const;
    void writePoint(unsigned cell, Vector<3, double> const& point) const;
    /// Where reference A or B stands: the model's world origin when the lookup holds it, else the point.
    [[nodiscard]] Vector<3, double> referenceLocation(DesignObjectLookup* lookup, UUID const& id,
                                                      Vector<3, double> const& point) const;

    std::uint32_t m_mode;
    Model m_model;
};
} // namespace KALTO
