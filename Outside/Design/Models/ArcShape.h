#pragma once
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
/// A model of type "arc_shape". Its geometry is made by the drawing tools; updateGeometry changes nothing here.
class ArcShape : public Model
{
  public:
    ArcShape() noexcept = default;
    ArcShape(Model const& model) : Model(model) {}

    [[nodiscard]] static String TypeName() { return "arc_shape"; }
    void updateGeometry() const;
};
KALTO_RELOCATABLE(ArcShape);
} // namespace KALTO
