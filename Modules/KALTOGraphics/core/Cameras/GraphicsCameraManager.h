#pragma once
#include "Base/Math/Vector.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"

#include <cstddef>
#include <cstdint>

namespace KALTO
{
class Camera;
class GraphicsUpdateArguments;

/// The camera record the shaders read: 120 bytes, little-endian, at fixed offsets. The back end uploads
/// exactly these bytes.
struct CameraUniformObject
{
    /// The view transform, in the element order of Matrix<double, 4, 4> (row r, column c at 4c + r).
    float transform[16];
    /// The scene offset: x, y, z of the camera position truncated to whole hundreds, then 100.
    std::int32_t origin[4];
    /// The light position relative to the offset; w = 0.
    float light[4];
    /// The camera position relative to the offset; w = 0.
    float eye[4];
    /// Turns pixel thicknesses into scene units.
    float pixelScale;
    /// The camera's background colour: red, green, blue, alpha.
    std::uint8_t background[4];

    /// The record before any camera: identity, origin all 0x80000000, light and eye NaN, scale 1, background 0.
    [[nodiscard]] static CameraUniformObject Default();
    /// Field by field; a float that is not a number never compares equal.
    [[nodiscard]] bool operator==(CameraUniformObject const& other) const;
};
static_assert(sizeof(CameraUniformObject) == 120, "the shaders read a 120-byte camera record");
static_assert(offsetof(CameraUniformObject, transform) == 0);
static_assert(offsetof(CameraUniformObject, origin) == 64);
static_assert(offsetof(CameraUniformObject, light) == 80);
static_assert(offsetof(CameraUniformObject, eye) == 96);
static_assert(offsetof(CameraUniformObject, pixelScale) == 112);
static_assert(offsetof(CameraUniformObject, background) == 116);

/// The per-camera state a session draws with: the camera followed, its uniform record, whether the record
/// changed since the back end last uploaded it, and whether the camera's material overrides the scene's.
/// The back end derives one per camera of a session, uploads the record when it changed and clears the
/// flag, holding the write lock keyed by uniformLockKey(); updateUniformBuffer stores under the same lock.
class GraphicsCameraManager
{
  public:
    GraphicsCameraManager();
    /// Copies the flags and the ids; the record is the default, needsPipelineSetup is set and
    /// uniformChanged clear.
    GraphicsCameraManager(GraphicsCameraManager const& other);
    /// Copies every member.
    GraphicsCameraManager& operator=(GraphicsCameraManager const& other);
    virtual ~GraphicsCameraManager();

    void setCamera(UUID const& camera) { m_camera = camera; }
    [[nodiscard]] UUID const& camera() const noexcept { return m_camera; }
    /// The material of the camera model, recorded when useCameraMaterial last changed.
    [[nodiscard]] UUID const& overrideMaterial() const noexcept { return m_override_material; }
    [[nodiscard]] bool useCameraMaterial() const noexcept { return m_use_camera_material; }
    [[nodiscard]] CameraUniformObject const& uniformObject() const noexcept { return m_uniform; }

    /// False: the camera position counts as (0, 0, 0) in the record.
    [[nodiscard]] bool useCameraPosition() const noexcept { return m_use_camera_position; }
    void setUseCameraPosition(bool use) noexcept { m_use_camera_position = use; }
    /// While set, every update asks for pipeline recreation; the back end clears it once it has created its
    /// device objects for this camera.
    [[nodiscard]] bool needsPipelineSetup() const noexcept { return m_needs_pipeline_setup; }
    void setNeedsPipelineSetup(bool needs) noexcept { m_needs_pipeline_setup = needs; }
    [[nodiscard]] bool uniformChanged() const noexcept { return m_uniform_changed; }
    void setUniformChanged(bool changed) noexcept { m_uniform_changed = changed; }
    /// The address keying the lock under which the record is stored and uploaded.
    [[nodiscard]] void const* uniformLockKey() const noexcept { return &m_uniform_changed; }

    /// Recomputes the record of the camera; a changed record sets uniformChanged and marks the camera in
    /// the arguments' screen-draw table. A camera the scene no longer holds asks for model recreation and
    /// leaves the record. Follows the camera's material override flag.
    void updateUniformBuffer(GraphicsUpdateArguments& args);

    /// The default light at that time: 10000 units from the offset, turning about (1, 1, 0) at 0.125 radians
    /// per second from 2019-03-01 00:00 UTC, starting on +z; w = 0. NaN for the invalid time.
    [[nodiscard]] static Vector<4, float> DefaultLight(Time const& now);

  protected:
    /// The record of a camera as it is now; the arguments are not read.
    [[nodiscard]] CameraUniformObject getCameraUniformObject(Camera const& camera, GraphicsUpdateArguments& args) const;

    bool m_use_camera_position = true;
    bool m_needs_pipeline_setup = true;
    bool m_use_camera_material = false;
    bool m_uniform_changed = false;
    CameraUniformObject m_uniform;
    UUID m_camera;
    UUID m_override_material;
};
} // namespace KALTO
