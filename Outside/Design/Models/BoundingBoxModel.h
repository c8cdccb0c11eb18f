#pragma once
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
/// A model of type "bounding_box", drawn by the editing tools.
class BoundingBoxModel : public Model
{
  public:
    BoundingBoxModel() noexcept = default;
    BoundingBoxModel(Model const& model) : Model(model) {}

    [[nodiscard]] static String TypeName() { return "bounding_box"; }
};
KALTO_RELOCATABLE(BoundingBoxModel);
} // namespace KALTO
