#pragma once
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
/// Places copies of a tile model along lines and at points.
class ModelTiler
{
  public:
    /// The working record of one tiling.
    struct TileOptions
    {
        /// The scene that receives the copies.
        Model parent;
        /// The model that is copied.
        Model tile;
        /// Copies left from the previous tiling, taken from the end.
        ModelBuffer free_copies;
        /// Copies created by this tiling.
        ModelBuffer new_copies;
        /// Maps the current geometry's vertices to world coordinates.
        Matrix<double, 4, 4> geometry_transform = Matrix<double, 4, 4>::Identity();
        /// Placement of the tile relative to one tile position.
        Matrix<double, 4, 4> local_transform = Matrix<double, 4, 4>::Identity();
        /// The spacing vector; its x extent is the spacing.
        Vector<3, double> spacing_from{0.0, 0.0, 0.0};
        Vector<3, double> spacing_to{0.0, 0.0, 0.0};
        bool heading_relative_to_path = true;
        bool inclination_relative_to_path = true;
    };
};
} // namespace KALTO
