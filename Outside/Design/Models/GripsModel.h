#pragma once
#include "Base/Colors/RGBColor.h"
#include "Outside/Design/Objects/Model.h"

#include <cstdint>

namespace KALTO
{
/// A model of type "grips_model", drawn by the editing tools.
class GripsModel : public Model
{
  public:
    GripsModel() noexcept = default;
    GripsModel(Model const& model) : Model(model) {}

    [[nodiscard]] static String TypeName() { return "grips_model"; }

    /// The edit handles a grips model marks; bit n of the edit controller's grip flags is mode n.
    enum GripMode : std::uint8_t
    {
        NO_GRIP = 0,
        VERTEX = 1,
        SCALE = 2,
        OFFSET = 3,
        OFFSET_AXIS = 4,
        ROTATE = 5,
        DEFAULT = 6
    };
    /// The colour of a mode's handles; the invalid colour (255, 255, 254, alpha 0) for one without handles.
    [[nodiscard]] static RGBColor GripColor(GripMode mode);
    [[nodiscard]] static RGBColor InvalidGripColor();
};
KALTO_RELOCATABLE(GripsModel);
} // namespace KALTO
