/*
 * Turns the camera it follows into the fixed-layout record the shaders read. An update looks the
 * camera up, computes a fresh record without the lock, then compares and stores it under the write
 * lock keyed by the address of the changed flag. Updates set that flag but do not clear it, so a
 * record still waiting for upload keeps marking the camera for drawing. Coordinates are held
 * relative to an offset of whole hundreds near the camera position, and the view transform adds
 * that offset back.
 */
#include "Modules/KALTOGraphics/core/Cameras/GraphicsCameraManager.h"

#include "Base/Math/Matrix.h"
#include "Base/Text/String.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/TimeSpan.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsUpdateArguments.h"
#include "Outside/Database/Tables/ValueConversion.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace KALTO
{
namespace
{
constexpr float CameraUniformNaN = std::numeric_limits<float>::quiet_NaN();

/// The default light turns about (1, 1, 0) at this many radians per second from its epoch.
constexpr double CameraLightTurnRate = 0.125;
constexpr float CameraLightDistance = 10000.0f;
// Also stored as the fourth origin component, so the record carries the step its offset was
// rounded with.
constexpr std::int32_t CameraOriginStep = 100;
} // namespace

// The origin filler cannot come from a camera: computed origins are multiples of 100, and even the
// lowest 32-bit value is rounded to -2147483600.
CameraUniformObject CameraUniformObject::Default()
{
    CameraUniformObject record;
    Matrix<double, 4, 4> const identity = Matrix<double, 4, 4>::Identity();
    for (unsigned i = 0; i < 16; ++i)
        record.transform[i] = static_cast<float>(identity.data()[i]);
    for (unsigned i = 0; i < 4; ++i)
    {
        record.origin[i] = std::numeric_limits<std::int32_t>::min();
        record.light[i] = CameraUniformNaN;
        record.eye[i] = CameraUniformNaN;
        record.background[i] = 0;
    }
    record.pixelScale = 1.0f;
    return record;
}

// Floats are tested as !(a == b), so a NaN on either side makes the records differ. The default
// record holds NaN and does not even equal itself, so the first update after construction stores
// its result.
bool CameraUniformObject::operator==(CameraUniformObject const& other) const
{
    for (unsigned i = 0; i < 16; ++i)
        if (!(transform[i] == other.transform[i]))
            return false;
    for (unsigned i = 0; i < 4; ++i)
        if (origin[i] != other.origin[i] || !(light[i] == other.light[i]) || !(eye[i] == other.eye[i]) ||
            background[i] != other.background[i])
            return false;
    return pixelScale == other.pixelScale;
}

// The default light turns slowly about (1, 1, 0), so that no side of the scene stays dark.
Vector<4, float> GraphicsCameraManager::DefaultLight(Time const& now)
{
    // The calendar date itself: read as text with "dd" the day would not be read.
    Time const epoch(2019, 3, 1, 0, 0, 0, false);
    // An invalid time becomes NaN here and runs through sine and cosine into x, y and z, while w
    // stays 0.
    double const seconds =
        epoch.isValid() && now.isValid() ? TimeSpan(epoch, now).seconds() : std::numeric_limits<double>::quiet_NaN();
    double const angle = seconds * CameraLightTurnRate;
    // Rodrigues' rotation of (0, 0, 1) about the unit axis (1, 1, 0) / sqrt(2).
    double const across = std::sin(angle) / std::numbers::sqrt2;
    // The axis is perpendicular to +z, so only the sine and cosine terms remain. At angle 0 the
    // light is at (0, 0, 10000); a quarter turn, about 12.6 seconds later, puts it near (7071,
    // -7071, 0).
    return Vector<4, float>(static_cast<float>(across) * CameraLightDistance,
                            static_cast<float>(-across) * CameraLightDistance,
                            static_cast<float>(std::cos(angle)) * CameraLightDistance, 0.0f);
}

GraphicsCameraManager::GraphicsCameraManager() : m_uniform(CameraUniformObject::Default()) {}

// The copy needs its own device objects and its own upload, so neither the record nor the flags
// that track them are taken over.
GraphicsCameraManager::GraphicsCameraManager(GraphicsCameraManager const& other)
    : m_use_camera_position(other.m_use_camera_position), m_needs_pipeline_setup(true),
      m_use_camera_material(other.m_use_camera_material), m_uniform_changed(false),
      m_uniform(CameraUniformObject::Default()), m_camera(other.m_camera),
      m_override_material(other.m_override_material)
{
}

GraphicsCameraManager& GraphicsCameraManager::operator=(GraphicsCameraManager const& other) = default;

GraphicsCameraManager::~GraphicsCameraManager() = default;

CameraUniformObject GraphicsCameraManager::getCameraUniformObject(Camera const& camera, GraphicsUpdateArguments&) const
{
    CameraUniformObject record = CameraUniformObject::Default();
    Vector<3, double> position(0.0, 0.0, 0.0);
    if (m_use_camera_position)
        position = camera.getPosition();

    // The offset keeps the numbers the shaders see small: the position truncated to whole hundreds.
    double origin[3];
    for (unsigned axis = 0; axis < 3; ++axis)
    {
        // fmod keeps the sign of its first argument, so the origin moves toward zero and cannot
        // overflow: 1234.5 gives whole 1234, rest 34 and origin 1200; -250 gives rest -50 and
        // origin -200.
        std::int32_t const whole = ValueConversion::Truncate<std::int32_t>(position[axis]);
        auto const rest = static_cast<std::int32_t>(std::fmod(static_cast<double>(whole), double(CameraOriginStep)));
        record.origin[axis] = whole - rest;
        origin[axis] = record.origin[axis];
    }
    record.origin[3] = CameraOriginStep;

    // Elements 12 to 14 are the translation column. The product is formed in double, so large
    // translations cancel before the result is narrowed to float.
    Matrix<double, 4, 4> offset = Matrix<double, 4, 4>::Identity();
    offset.data()[12] = origin[0];
    offset.data()[13] = origin[1];
    offset.data()[14] = origin[2];
    Matrix<double, 4, 4> const view = camera.getLookatTransform() * camera.getTransform() * offset;
    for (unsigned i = 0; i < 16; ++i)
        record.transform[i] = static_cast<float>(view.data()[i]);

    Vector<3, double> const lightPosition = camera.lightPosition();
    float const light[3] = {static_cast<float>(lightPosition[0]), static_cast<float>(lightPosition[1]),
                            static_cast<float>(lightPosition[2])};
    // One NaN component is enough to select the turning light. That light depends on the system
    // time, so the record then changes as time passes and the camera is marked for drawing again.
    if (!std::isnan(light[0]) && !std::isnan(light[1]) && !std::isnan(light[2]))
    {
        // The camera's light counts from the camera position: with position 1234.5, origin 1200
        // and light 10 the record gets 44.5.
        for (unsigned axis = 0; axis < 3; ++axis)
            record.light[axis] = static_cast<float>(double(light[axis]) + position[axis] - origin[axis]);
    }
    else
    {
        Vector<4, float> const turning = DefaultLight(Time::SystemTime());
        for (unsigned axis = 0; axis < 3; ++axis)
            record.light[axis] = turning[axis];
    }
    record.light[3] = 0.0f;

    // The longer window side counts: 1600 by 900 with a reference size of 800 gives a ratio of 4.
    Vector<2, std::uint32_t> const window = camera.windowSize();
    double const ratio =
        static_cast<float>(double(std::max(window[0], window[1])) / camera.calculatedReferenceSize()) * 2.0f;
    double extent;
    if (camera.isOrthographic())
    {
        Vector<2, double> const extents = camera.orthographicExtents();
        extent = std::max(extents[0], extents[1]);
    }
    else
    {
        Vector<2, double> const angles = camera.getFieldOfView();
        // The factors map 32768 to pi, so an angle of 8192 becomes about 0.785.
        extent = std::max(angles[0], angles[1]) * std::ldexp(1.0, -15) * std::numbers::pi;
    }
    // For thickness 1, ratio 4 and extent 10 this is 4 * 0.04 * 10 = 1.6.
    record.pixelScale =
        static_cast<float>(camera.pixelThickness()) * static_cast<float>(ratio * 0.04f * static_cast<float>(extent));

    for (unsigned axis = 0; axis < 3; ++axis)
        record.eye[axis] = static_cast<float>(position[axis] - origin[axis]);
    record.eye[3] = 0.0f;

    RGBColor const background = camera.backgroundColor();
    record.background[0] = background.r;
    record.background[1] = background.g;
    record.background[2] = background.b;
    record.background[3] = background.a;
    return record;
}

void GraphicsCameraManager::updateUniformBuffer(GraphicsUpdateArguments& args)
{
    // Both early exits come before the record, the material state and the pipeline request are
    // touched.
    if (!args.lookup || !args.lookup->cameraManager().hasCamera(m_camera))
    {
        args.setModelRecreation(true);
        return;
    }
    DynamicPointer<Camera> const camera = args.lookup->cameraManager().getCamera(m_camera);
    if (!camera)
    {
        args.setModelRecreation(true);
        return;
    }
    CameraUniformObject const record = getCameraUniformObject(*camera, args);
    bool changed;
    {
        WLock lock(uniformLockKey());
        if (!(record == m_uniform))
        {
            m_uniform = record;
            m_uniform_changed = true;
        }
        // Read under the same lock as the store, so a change from an earlier update that is not
        // yet uploaded counts even when this record is equal.
        changed = m_uniform_changed;
    }
    if (changed)
        args.screenDraw.add(m_camera, true);

    // A camera without a solid material leaves the override state as it was. Only a flip of the
    // flag records the material id and stamps the scene as changed at this update's time.
    if (camera->hasMaterial(PrimitiveProperty::SOLID))
    {
        bool const use = camera->materialOverride();
        if (use != m_use_camera_material)
        {
            m_use_camera_material = use;
            m_override_material = camera->getMaterial(PrimitiveProperty::SOLID).uuid();
            args.sceneChangeTime = args.time;
        }
    }

    if (m_needs_pipeline_setup)
        args.setPipelineRecreationNeeded();
}
} // namespace KALTO
