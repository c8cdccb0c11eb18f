/*
 * Checks two parts of Geometry: the parity computed from a transform, and the thickness settings
 * and parents of a geometry made under a model. The parity cases run through a table of matrices
 * and need no scene, while the other test builds a scene, a model and a child geometry.
 */
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace KALTO;

TEST(GeometryCells, ParityFollowsTheSignOfTheDeterminant)
{
    using M = Matrix<double, 4, 4>;
    M mirrored = M::Identity();
    // Scaling x by -2 makes the determinant -2, which gives parity 1.
    mirrored(0, 0) = -2.0;
    M turned = M::Identity();
    // Half a turn about z keeps the handedness.
    turned(0, 0) = -1.0;
    // With two axes negated the determinant is (-1) * (-1) = 1, so the parity stays 0.
    turned(1, 1) = -1.0;
    M hostile = M::Identity();
    // A NaN entry must give parity 0, not count as mirrored.
    hostile(1, 1) = std::nan("");
    struct Case
    {
        M matrix;
        std::uint8_t parity;
    } const cases[] = {{M::Identity(), 0}, {mirrored, 1}, {turned, 0}, {hostile, 0}, {M(), 0}};
    for (Case const& c : cases)
        EXPECT_EQ(Geometry::parity(c.matrix, PrimitiveMode::TRIANGLES), c.parity);
}

TEST(GeometryCells, ThicknessModeAndParents)
{
    Scene scene(TranslatedString("s"));
    Model const model = scene.createChild();
    Geometry const geometry = model.createChildGeometry();
    EXPECT_EQ(geometry.thicknessMode(), Geometry::no_thickness);
    geometry.setThicknessMode(Geometry::tube_thickness);
    geometry.setThickness(0.25);
    EXPECT_EQ(geometry.thicknessMode(), Geometry::tube_thickness);
    EXPECT_EQ(geometry.thickness(), 0.25);
    ModelBuffer const parents = geometry.getParents();
    ASSERT_EQ(parents.size(), 1u);
    EXPECT_EQ(parents[0], model);
    // A default-made geometry answers with an empty buffer instead of failing.
    EXPECT_TRUE(Geometry().getParents().isEmpty());
}
