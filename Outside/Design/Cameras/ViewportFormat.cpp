/*
 * Supplies generated names, preset view slots and change detection for viewport formats.
 */
#include "Outside/Design/Cameras/ViewportFormat.h"

#include <atomic>
#include <cmath>

namespace KALTO
{
namespace
{
bool SameComponents(Vector<3, double> const& a, Vector<3, double> const& b) noexcept
{
    for (unsigned i = 0; i < 3; ++i)
    {
        // NaN never equals itself, so a pair of NaN components needs its own test; without it, a
        // format with default position would differ from its own copy.
        if (!(a[i] == b[i]) && !(std::isnan(a[i]) && std::isnan(b[i])))
            return false;
    }
    return true;
}
} // namespace

void ViewportFormat::autoSetName()
{
    static std::atomic<std::uint32_t> counter{0};
    // fetch_add returns the value before the increment, so the first call gives "Camera 1"; being
    // atomic, it hands concurrent callers different numbers.
    name = String("Camera ") + String(counter.fetch_add(1, std::memory_order_relaxed) + 1);
}

ViewportFormat ViewportFormat::PanelPreset(std::uint32_t index)
{
    struct Preset
    {
        char const* name;
        SnapLocation location;
    };
    static Preset const presets[] = {
        {"Top", SnapLocation::TOP}, {"Front", SnapLocation::FRONT}, {"Right", SnapLocation::RIGHT}};
    ViewportFormat format;
    if (index == 0)
        format.name = String("Perspective");
    // Index 1 reads presets[0], "Top"; index 4 is past the three entries and returns a perspective
    // format with an empty name.
    if (index == 0 || index > sizeof(presets) / sizeof(presets[0]))
        return format;
    Preset const& preset = presets[index - 1];
    format.name = String(preset.name);
    format.orthographic = true;
    format.snap_location = preset.location;
    return format;
}

bool ViewportFormat::operator==(ViewportFormat const& other) const noexcept
{
    return camera == other.camera && name == other.name && user_camera == other.user_camera &&
           orthographic == other.orthographic && input_mode == other.input_mode &&
           snap_location == other.snap_location && SameComponents(position, other.position) &&
           SameComponents(orientation, other.orientation);
}
} // namespace KALTO
