#pragma once
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
/// A model of type "grips_model", drawn by the editing tools.
class GripsModel : public Model
{
  public:
    GripsModel() noexcept = default;
    GripsModel(Model const& model) : Model(model) {}

    [[nodiscard]] static String TypeName() { return "grips_model"; }
};
KALTO_RELOCATABLE(GripsModel);
} // namespace KALTO
