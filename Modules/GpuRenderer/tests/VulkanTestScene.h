#pragma once
// The scene the renderer's end-to-end checks draw: a lit coloured cube, a closed line loop, square points of pixel
// thickness 6, a quad textured with a 64 × 64 checker from the image store, and two cameras with an explicit light:
// a top orthographic one and a perspective one.
#include "Base/Containers/Buffer.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Cameras/ViewportFormat.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Objects/Scene.h"

#include <cmath>
#include <cstdint>
#include <functional>

namespace KALTO::Testing
{
/// What the checks look for in the scene.
struct VulkanTestSceneIds
{
    Scene scene;
    Model cube;
    UUID topCamera;
    UUID perspectiveCamera;
    /// The cube's colour and that of the line loop, the points and the background.
    RGBColor cubeColour{200, 80, 40};
    RGBColor lineColour{20, 200, 40};
    RGBColor pointColour{250, 230, 20};
    RGBColor background{30, 40, 60};
    /// Where the light stands (far above, a little towards +x and −y).
    Vector<3, double> light{300.0, -200.0, 1000.0};
    /// Half the orthographic camera's height in scene units.
    double orthographicHalfHeight = 4.0;
};

inline String VulkanTestCheckerName()
{
    return String("vulkan_test_checker");
}

/// 64 × 64, cells of 8: white at even cell sums, dark blue at odd ones.
inline void AddVulkanTestChecker()
{
    Buffer<std::uint8_t> rgba;
    rgba.setSize(64 * 64 * 4);
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
        {
            bool const even = ((x / 8) + (y / 8)) % 2 == 0;
            std::uint8_t* p = rgba.data() + (y * 64 + x) * 4;
            p[0] = even ? 255 : 20;
            p[1] = even ? 255 : 30;
            p[2] = even ? 255 : 140;
            p[3] = 255;
        }
    ImageFactory::DefaultFactory().addImageUncompressed(VulkanTestCheckerName(), rgba, Vector<2, std::uint32_t>(64, 64),
                                                        true);
}

inline void SetVulkanTestColumn(Geometry const& geometry, VertexProperty property, std::uint32_t vertex, double x,
                                double y, double z)
{
    TableColumn& column = geometry.column(property);
    std::uint32_t const row = geometry.vertexOffset() + vertex;
    column.set(row, 0u, x);
    column.set(row, 1u, y);
    column.set(row, 2u, z);
}

/// The vertex table of every geometry of the scene: position, normal and texture coordinates (the columns are the
/// scene's, so every geometry names the same ones).
inline void SetupVulkanTestVertices(Geometry const& geometry, std::uint32_t count)
{
    geometry.setupVertexTable(count, 5, 5, 0, 4, 0, 0, 0);
    for (std::uint32_t i = 0; i < count; ++i)
        SetVulkanTestColumn(geometry, VertexProperty::NORMAL, i, 0.0, 0.0, 1.0);
}

/// A unit cube from (−1, −1, 0) to (1, 1, 2): 24 vertices with face normals, 12 triangles.
inline void BuildVulkanTestCube(Geometry const& geometry)
{
    SetupVulkanTestVertices(geometry, 24);
    struct Face
    {
        double n[3];
        double corners[4][3];
    };
    Face const faces[6] = {{{0, 0, 1}, {{-1, -1, 2}, {1, -1, 2}, {1, 1, 2}, {-1, 1, 2}}},
                           {{0, 0, -1}, {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}}},
                           {{1, 0, 0}, {{1, -1, 0}, {1, 1, 0}, {1, 1, 2}, {1, -1, 2}}},
                           {{-1, 0, 0}, {{-1, -1, 0}, {-1, -1, 2}, {-1, 1, 2}, {-1, 1, 0}}},
                           {{0, 1, 0}, {{-1, 1, 0}, {-1, 1, 2}, {1, 1, 2}, {1, 1, 0}}},
                           {{0, -1, 0}, {{-1, -1, 0}, {1, -1, 0}, {1, -1, 2}, {-1, -1, 2}}}};
    Buffer<std::uint32_t> indices;
    for (std::uint32_t f = 0; f < 6; ++f)
    {
        for (std::uint32_t c = 0; c < 4; ++c)
        {
            SetVulkanTestColumn(geometry, VertexProperty::POSITION, f * 4 + c, faces[f].corners[c][0],
                                faces[f].corners[c][1], faces[f].corners[c][2]);
            SetVulkanTestColumn(geometry, VertexProperty::NORMAL, f * 4 + c, faces[f].n[0], faces[f].n[1],
                                faces[f].n[2]);
        }
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            indices.add(f * 4 + i);
    }
    geometry.setPrimitiveIndices(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES, indices);
}

/// The light factor of the shaders for a face normal at a point: 0.35 + 0.65 · max(N · L, 0).
inline double VulkanTestLightFactor(Vector<3, double> const& normal, Vector<3, double> const& at,
                                    Vector<3, double> const& light)
{
    Vector<3, double> const l = (light - at).normalized();
    return 0.35 + 0.65 * std::max(0.0, normal.dot(l));
}

/// Builds the scene in the lookup (which must accept additions on the calling thread) and its two cameras;
/// `extend`, when set, adds to the scene before the lookup takes it.
inline VulkanTestSceneIds BuildVulkanTestScene(DesignObjectLookup& lookup,
                                               std::function<void(VulkanTestSceneIds const&)> const& extend = {})
{
    VulkanTestSceneIds ids;
    AddVulkanTestChecker();
    Scene const scene(TranslatedString("Vulkan Test Scene"));
    ids.scene = scene;

    // The cube, lit.
    Model const cube = scene.createChild();
    Material const cubeMaterial = cube.createChildMaterial(PrimitiveProperty::SOLID, true);
    cubeMaterial.setShadingModel(Material::ShadingModel::GOURAUD);
    cubeMaterial.setUVMode(UVType(0), Material::UVMode::SOLID_COLOR);
    cubeMaterial.setUVColor(UVType(0), ids.cubeColour);
    BuildVulkanTestCube(cube.createChildGeometry());

    // A closed line loop around the cube on the ground.
    Model const loop = scene.createChild();
    Material const lineMaterial = loop.createChildMaterial(PrimitiveProperty::LINES, true);
    lineMaterial.setShadingModel(Material::ShadingModel::CONSTANT);
    lineMaterial.setUVMode(UVType(0), Material::UVMode::SOLID_COLOR);
    lineMaterial.setUVColor(UVType(0), ids.lineColour);
    Geometry const loopGeometry = loop.createChildGeometry();
    SetupVulkanTestVertices(loopGeometry, 4);
    double const ring[4][2] = {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}};
    for (std::uint32_t i = 0; i < 4; ++i)
        SetVulkanTestColumn(loopGeometry, VertexProperty::POSITION, i, ring[i][0], ring[i][1], 0.0);
    loopGeometry.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::LINES, {0, 1, 1, 2, 2, 3, 3, 0});

    // Square points of pixel thickness 6 at the loop's corners, a little outside.
    Model const points = scene.createChild();
    Material const pointMaterial = points.createChildMaterial(PrimitiveProperty::LINES, true);
    pointMaterial.setShadingModel(Material::ShadingModel::CONSTANT);
    pointMaterial.setUVMode(UVType(0), Material::UVMode::SOLID_COLOR);
    pointMaterial.setUVColor(UVType(0), ids.pointColour);
    pointMaterial.setPropertyText(Material::PIXEL_THICKNESS, String("6"));
    Geometry const pointGeometry = points.createChildGeometry();
    SetupVulkanTestVertices(pointGeometry, 4);
    double const spots[4][2] = {{-3.5, -3.5}, {3.5, -3.5}, {3.5, 3.5}, {-3.5, 3.5}};
    for (std::uint32_t i = 0; i < 4; ++i)
        SetVulkanTestColumn(pointGeometry, VertexProperty::POSITION, i, spots[i][0], spots[i][1], 0.0);
    pointGeometry.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::POINTS, {0, 1, 2, 3});

    // A textured quad on the ground beside the cube, unlit.
    Model const quad = scene.createChild();
    Material const quadMaterial = quad.createChildMaterial(PrimitiveProperty::SOLID, true);
    quadMaterial.setShadingModel(Material::ShadingModel::CONSTANT);
    quadMaterial.setUVMode(UVType(0), Material::UVMode::IMAGE);
    quadMaterial.setUVImage(UVType(0), VulkanTestCheckerName());
    quadMaterial.setPropertyText(Material::TWO_SIDED, String("1"));
    Geometry const quadGeometry = quad.createChildGeometry();
    SetupVulkanTestVertices(quadGeometry, 4);
    double const corners[4][2] = {{-2.5, -2.5}, {-1.5, -2.5}, {-1.5, -1.5}, {-2.5, -1.5}};
    double const uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (std::uint32_t i = 0; i < 4; ++i)
    {
        SetVulkanTestColumn(quadGeometry, VertexProperty::POSITION, i, corners[i][0], corners[i][1], 0.01);
        TableColumn& uv = quadGeometry.column(VertexProperty::TEXTURE);
        uv.set(quadGeometry.vertexOffset() + i, 0u, uvs[i][0]);
        uv.set(quadGeometry.vertexOffset() + i, 1u, uvs[i][1]);
    }
    quadGeometry.setPrimitiveIndices(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES, {0, 1, 2, 0, 2, 3});

    ids.cube = cube;
    if (extend)
        extend(ids);
    lookup.addScene(scene, false);

    // A top orthographic camera and a perspective one, both lit from the same explicit light.
    DynamicPointer<Camera> const top = lookup.createCamera(ViewportFormat(false));
    top->setPosition(Vector<3, double>(0.0, 0.0, 50.0));
    top->setLookat(Vector<3, double>(0.0, 0.0, 0.0));
    top->setIsOrthographic(true);
    top->setOrthographicWeight(1.0);
    top->setOrthographicHeight(2.0 * ids.orthographicHalfHeight);
    top->setBackgroundColor(ids.background);
    top->setLightPosition(ids.light);
    lookup.addCamera(top);
    ids.topCamera = top->uuid();

    DynamicPointer<Camera> const perspective = lookup.createCamera(ViewportFormat(false));
    perspective->setPosition(Vector<3, double>(7.0, -9.0, 8.0));
    perspective->setLookat(Vector<3, double>(0.0, 0.0, 0.5));
    perspective->setIsOrthographic(false);
    perspective->setOrthographicWeight(0.0);
    perspective->setBackgroundColor(ids.background);
    perspective->setLightPosition(ids.light);
    lookup.addCamera(perspective);
    ids.perspectiveCamera = perspective->uuid();
    return ids;
}
} // namespace KALTO::Testing
