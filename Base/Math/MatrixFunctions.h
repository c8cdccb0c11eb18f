#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vertex.h"

namespace KALTO
{
/// Solvers for the 4 x 4 transform that carries one list of points onto another, the points paired
/// by index. Nothing is reported or thrown: degenerate input shows as NaN or identity results.
class MatrixFunctions
{
  public:
    struct TransformSolveOptions
    {
        Buffer<Vertex<3, double>> fromPoints;
        /// Point i corresponds to fromPoints[i]; it must hold at least as many points.
        Buffer<Vertex<3, double>> toPoints;
        bool translateXY = true;
        bool translateZ = true;
        bool rotateZ = true;
        bool rotateY = false;
        bool scale = false;
    };

    /// The similarity transform (translation, turns about z and y, uniform scale, each optional) that
    /// best carries the source points onto the target points: Translation * Rotation * Scale. With the
    /// translation blocked in some coordinates the points turn about the target centroid in those.
    /// A target list shorter than the source list gives a matrix of sixteen NaN.
    static Matrix<double, 4, 4> SolveBestFitTransform(TransformSolveOptions const& options);

    /// The general affine transform that maps from onto to with the least squared error. A singular
    /// system gives the identity; a target list shorter than the source list sixteen NaN.
    static Matrix<double, 4, 4> SolveLeastSquaredAffine(Buffer<Vertex<3, double>> const& from,
                                                        Buffer<Vertex<3, double>> const& to);

    /// The planar variant has no solution yet: always sixteen NaN.
    static Matrix<double, 4, 4> Solve2DAffine(Buffer<Vertex<2, double>> const& from,
                                              Buffer<Vertex<2, double>> const& to);
};
} // namespace KALTO
