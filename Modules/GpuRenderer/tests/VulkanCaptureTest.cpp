// The renderer end to end without a window: the module's factories, the session the set-up makes, the graphics
// updater and the capture service draw the test scene on the CPU driver with validation on, read back at
// 256 × 256.
#include "KALTO/ModelManager/QTModelManager.h"
#include "Modules/GpuRenderer/Device/VulkanDevice.h"
#include "Modules/GpuRenderer/Loader/VulkanLoader.h"
#include "Modules/GpuRenderer/Module/GpuRendererModule.h"
#include "Modules/GpuRenderer/Module/VulkanCameraViewFactory.h"
#include "Modules/GpuRenderer/Session/VulkanSession.h"
#include "Modules/GpuRenderer/Windows/VulkanGraphicsWindow.h"
#include "Modules/GpuRenderer/tests/VulkanSceneRig.h"
#include "Modules/GpuRenderer/tests/VulkanTestScene.h"
#include "Modules/GpuRenderer/tests/VulkanTestSupport.h"
#include "Modules/KALTOGraphics/Manager/GraphicsManager.h"
#include "Modules/KALTOGraphics/core/Rendering/GraphicsUpdater.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "ScenePanels/Viewports/ViewportFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace KALTO::Testing
{
namespace
{

bool CaptureNear(QColor const& pixel, double r, double g, double b, double tolerance)
{
    return std::abs(pixel.red() - r) <= tolerance && std::abs(pixel.green() - g) <= tolerance &&
           std::abs(pixel.blue() - b) <= tolerance;
}

bool CaptureNear(QColor const& pixel, RGBColor const& colour, double tolerance)
{
    return CaptureNear(pixel, colour.r, colour.g, colour.b, tolerance);
}

/// Whether any pixel within `radius` of (x, y) has the colour.
bool CaptureNearby(QImage const& image, int x, int y, int radius, RGBColor const& colour, double tolerance)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (image.valid(x + dx, y + dy) && CaptureNear(image.pixelColor(x + dx, y + dy), colour, tolerance))
                return true;
    return false;
}

/// Counts the errors the scene's updater tells and keeps the last one's message.
class UpdateErrors
{
  public:
    explicit UpdateErrors(QTModelManager* models)
    {
        GraphicsUpdater::DefaultUpdater(models, nullptr, GraphicsDevice::DefaultGraphicsDevice())
            ->setExceptionCallback(
                [this](Exception const& exception)
                {
                    String const text = exception.message().translation();
                    std::lock_guard guard(m_mutex);
                    m_message = std::string(text.c_str(), text.size());
                    ++m_count;
                });
    }
    [[nodiscard]] int count() const { return m_count.load(); }
    [[nodiscard]] std::string message() const
    {
        std::lock_guard guard(m_mutex);
        return m_message;
    }

  private:
    std::atomic<int> m_count{0};
    mutable std::mutex m_mutex;
    std::string m_message;
};

std::string CaptureScreenshotPath(char const* name)
{
    QDir().mkpath(QString::fromUtf8(KALTO_SCREENSHOT_DIR));
    return std::string(KALTO_SCREENSHOT_DIR) + name;
}
} // namespace

TEST(VulkanSceneCaptureTest, TestSceneDrawsHeadlessFromTopAndPerspectiveCameras)
{
    VulkanSceneCapture scene;
    constexpr std::uint32_t CaptureSize = 256;
    GraphicsManager& graphics = *scene.graphics;
    // Offscreen there are no Vulkan windows: no factory makes one, captures work regardless.
    EXPECT_FALSE(VulkanCameraViewFactory().canCreateCameraView(scene.models->getCamera(scene.ids.topCamera),
                                                               scene.models.get()));
    EXPECT_EQ(GraphicsDevice::DefaultGraphicsDevice().get(),
              static_cast<GraphicsDevice*>(VulkanDevice::DefaultVulkanDevice().get()));
    EXPECT_FALSE(graphics.canCapture());
    VulkanGraphicsWindow::SetupVulkanInstance(scene.models.get());
    ASSERT_TRUE(graphics.canCapture());
    auto* session = dynamic_cast<VulkanSession*>(graphics.session(GraphicsDevice::DefaultGraphicsDevice()).get());
    ASSERT_NE(session, nullptr);
    scene.startPump();

    QImage const top = scene.capture(scene.ids.topCamera, CaptureSize, CaptureSize, scene.ids.background);
    QImage const perspective =
        scene.capture(scene.ids.perspectiveCamera, CaptureSize, CaptureSize, scene.ids.background);
    if (top.isNull())
        for (auto const& line : ProgramLog().lines())
            std::cerr << int(line.second) << " " << line.first << "\n";
    ASSERT_EQ(top.size(), QSize(CaptureSize, CaptureSize));
    ASSERT_EQ(perspective.size(), QSize(CaptureSize, CaptureSize));
    QImage both(int(2 * CaptureSize), int(CaptureSize), QImage::Format_RGBA8888);
    {
        QPainter painter(&both);
        painter.drawImage(0, 0, top);
        painter.drawImage(int(CaptureSize), 0, perspective);
    }
    both.save(QString::fromStdString(CaptureScreenshotPath("vulkan_scene.png")));

    // Background at the corners of both.
    for (QImage const* image : {&top, &perspective})
        for (QPoint const corner : {QPoint(0, 0), QPoint(255, 0), QPoint(0, 255), QPoint(255, 255)})
            EXPECT_TRUE(CaptureNear(image->pixelColor(corner), scene.ids.background, 2))
                << corner.x() << "," << corner.y() << " " << image->pixelColor(corner).name().toStdString();

    // Top view: 32 pixels a unit, the origin at the centre, +y up.
    auto at = [](double x, double y) { return QPoint(int(128 + 32 * x), int(128 - 32 * y)); };
    double const factor =
        VulkanTestLightFactor(Vector<3, double>(0, 0, 1), Vector<3, double>(0, 0, 2), scene.ids.light);
    QColor const face = top.pixelColor(at(0.0, 0.0));
    EXPECT_TRUE(CaptureNear(face, scene.ids.cubeColour.r * factor, scene.ids.cubeColour.g * factor,
                            scene.ids.cubeColour.b * factor, 6))
        << face.name().toStdString();
    // The loop's sides and the points at its corners.
    for (QPoint const p : {at(-3, 0), at(3, 0), at(0, -3), at(0, 3)})
        EXPECT_TRUE(CaptureNearby(top, p.x(), p.y(), 1, scene.ids.lineColour, 8)) << p.x() << "," << p.y();
    for (QPoint const p : {at(-3.5, -3.5), at(3.5, 3.5)})
    {
        EXPECT_TRUE(CaptureNear(top.pixelColor(p), scene.ids.pointColour, 8)) << p.x() << "," << p.y();
        // Six pixels wide: three pixels out is background.
        EXPECT_TRUE(CaptureNear(top.pixelColor(p + QPoint(5, 0)), scene.ids.background, 2));
    }
    // The checker's 8 × 8 cells, 4 pixels each: neighbours alternate between the two colours.
    QColor const first = top.pixelColor(at(-2.5, -2.5) + QPoint(2, -2));
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
        {
            QColor const cell = top.pixelColor(at(-2.5, -2.5) + QPoint(4 * i + 2, -(4 * j + 2)));
            bool const same = CaptureNear(cell, first.red(), first.green(), first.blue(), 8);
            EXPECT_EQ(same, (i + j) % 2 == 0) << i << "," << j << " " << cell.name().toStdString();
        }
    bool const whiteFirst = CaptureNear(first, 255, 255, 255, 8);
    EXPECT_TRUE(whiteFirst || CaptureNear(first, 20, 30, 140, 8)) << first.name().toStdString();

    // The perspective camera sees the top, the +x and the −y face, each lit by its own normal.
    struct VisibleFace
    {
        Vector<3, double> normal;
        Vector<3, double> centre;
    };
    for (VisibleFace const& f :
         {VisibleFace{{0, 0, 1}, {0, 0, 2}}, VisibleFace{{1, 0, 0}, {1, 0, 1}}, VisibleFace{{0, -1, 0}, {0, -1, 1}}})
    {
        double const lit = VulkanTestLightFactor(f.normal, f.centre, scene.ids.light);
        int matching = 0;
        for (int y = 0; y < perspective.height(); ++y)
            for (int x = 0; x < perspective.width(); ++x)
                if (CaptureNear(perspective.pixelColor(x, y), scene.ids.cubeColour.r * lit,
                                scene.ids.cubeColour.g * lit, scene.ids.cubeColour.b * lit, 6))
                    ++matching;
        EXPECT_GE(matching, 150) << f.normal[0] << "," << f.normal[1] << "," << f.normal[2];
    }

    // Against the committed picture: at most 1 % of the pixels differ by more than 8 in a channel.
    QImage const golden =
        QImage(QString::fromUtf8(KALTO_TEST_DATA_DIR "/vulkan_scene.png")).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(golden.size(), both.size());
    int differing = 0;
    for (int y = 0; y < both.height(); ++y)
        for (int x = 0; x < both.width(); ++x)
        {
            QColor const a = both.pixelColor(x, y);
            QColor const b = golden.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) > 8 || std::abs(a.green() - b.green()) > 8 ||
                std::abs(a.blue() - b.blue()) > 8)
                ++differing;
        }
    EXPECT_LE(differing, both.width() * both.height() / 100);
}
} // namespace KALTO::Testing

namespace KALTO::Testing
{
TEST(VulkanSceneCaptureTest, CopiesWithoutContentDrawTheGeometryTheyLinkToAtTheirOwnPlaces)
{
    // Two copies of the cube made without content: they hold no geometry of their own and show the cube's.
    Vector<3, double> const places[2] = {{2.5, 2.5, 0.0}, {-2.5, 2.5, 0.0}};
    VulkanSceneCapture scene(
        [&](VulkanTestSceneIds const& ids)
        {
            for (Vector<3, double> const& place : places)
            {
                Model const copy = ids.scene.createChild();
                copy.copyFrom(ids.cube, false, false, true);
                copy.setTransform(Matrix<double, 4, 4>::Translation(place));
                ASSERT_FALSE(copy.getGeometry().isValid());
            }
        });
    VulkanGraphicsWindow::SetupVulkanInstance(scene.models.get());
    ASSERT_TRUE(scene.graphics->canCapture());
    scene.startPump();
    QImage const top = scene.capture(scene.ids.topCamera, 256, 256, scene.ids.background);
    ASSERT_EQ(top.size(), QSize(256, 256));
    top.save(QString::fromStdString(CaptureScreenshotPath("vulkan_linked_copies.png")));

    auto at = [](double x, double y) { return QPoint(int(128 + 32 * x), int(128 - 32 * y)); };
    RGBColor const& colour = scene.ids.cubeColour;
    for (Vector<3, double> const centre : {Vector<3, double>(0.0, 0.0, 0.0), places[0], places[1]})
    {
        double const lit = VulkanTestLightFactor(Vector<3, double>(0, 0, 1),
                                                 Vector<3, double>(centre[0], centre[1], 2.0), scene.ids.light);
        QColor const face = top.pixelColor(at(centre[0], centre[1] - 0.5));
        EXPECT_TRUE(CaptureNear(face, colour.r * lit, colour.g * lit, colour.b * lit, 6))
            << centre[0] << "," << centre[1] << " " << face.name().toStdString();
    }
    // Between the cube and the copies nothing is drawn.
    EXPECT_TRUE(CaptureNear(top.pixelColor(at(0.0, 2.5)), scene.ids.background, 2));
}
} // namespace KALTO::Testing

namespace KALTO::Testing
{
TEST(VulkanSceneCaptureTest, TurningWireframeAndTwoSidedOnAndOffKeepsDrawingWithoutAnError)
{
    VulkanSceneCapture scene;
    VulkanGraphicsWindow::SetupVulkanInstance(scene.models.get());
    ASSERT_TRUE(scene.graphics->canCapture());
    UpdateErrors const errors(scene.models.get());
    scene.startPump();
    auto at = [](double x, double y) { return QPoint(int(128 + 32 * x), int(128 - 32 * y)); };
    // Inside the top face, away from its edges and its diagonal.
    QPoint const inside = at(0.5, -0.25);
    QPoint const edge = at(1.0, 0.0);
    // The model dock's toggles, one after the other on the cube; each picture is a new capture (another
    // background keeps it from the capture cache).
    struct Step
    {
        char const* params;
        bool filled;
    } const steps[] = {{"WIREFRAME|true", false},
                       {"TWO_SIDED|true", false},
                       {"WIREFRAME|false", true},
                       {"TWO_SIDED|false", true},
                       {"WIREFRAME|true", false}};
    std::uint8_t shade = 30;
    for (Step const& step : steps)
    {
        SCOPED_TRACE(step.params);
        auto* command = new ManagedDesignCommand(ManagedDesignCommand::SET_MATERIAL_PROPERTY);
        command->setParams(String(step.params));
        command->target_ids = {scene.ids.cube.uuid()};
        scene.models->runCommand(DynamicPointer<DesignCommand>(command));
        RGBColor const background(++shade, 40, 60);
        QImage const picture = scene.capture(scene.ids.topCamera, 256, 256, background);
        ASSERT_EQ(picture.size(), QSize(256, 256));
        if (step.filled)
            EXPECT_FALSE(CaptureNear(picture.pixelColor(inside), background, 2));
        else
        {
            picture.save(QString::fromStdString(CaptureScreenshotPath("vulkan_wireframe.png")));
            EXPECT_TRUE(CaptureNear(picture.pixelColor(inside), background, 2))
                << picture.pixelColor(inside).name().toStdString();
        }
        // The cube's outline is drawn either way.
        EXPECT_TRUE(CaptureNearby(picture, edge.x(), edge.y(), 1, scene.ids.cubeColour, 120));
        EXPECT_EQ(errors.count(), 0) << errors.message();
    }
}

namespace
{
/// Stands in for the driver's pipeline creation: makes every pipeline but those `failing` picks, which come back
/// empty with an error, as a driver answers that cannot make them.
struct RefusingPipelines
{
    using Pick = bool (*)(VkGraphicsPipelineCreateInfo const&);
    static inline PFN_vkCreateGraphicsPipelines real = nullptr;
    static inline std::atomic<Pick> failing{nullptr};
    static inline std::atomic<int> refused{0};

    static VKAPI_ATTR VkResult VKAPI_CALL Create(VkDevice device, VkPipelineCache cache, std::uint32_t count,
                                                 VkGraphicsPipelineCreateInfo const* infos,
                                                 VkAllocationCallbacks const* allocator, VkPipeline* pipelines)
    {
        Pick const fails = failing.load();
        std::vector<VkGraphicsPipelineCreateInfo> made;
        std::vector<std::uint32_t> places;
        for (std::uint32_t i = 0; i < count; ++i)
        {
            pipelines[i] = VK_NULL_HANDLE;
            if (fails != nullptr && fails(infos[i]))
            {
                ++refused;
                continue;
            }
            VkGraphicsPipelineCreateInfo info = infos[i];
            // Made apart from the refused ones: none derives from another of the batch.
            info.flags &= ~VkPipelineCreateFlags(VK_PIPELINE_CREATE_DERIVATIVE_BIT);
            info.basePipelineIndex = -1;
            info.basePipelineHandle = VK_NULL_HANDLE;
            made.push_back(info);
            places.push_back(i);
        }
        std::vector<VkPipeline> out(made.size(), VK_NULL_HANDLE);
        VkResult const result =
            made.empty() ? VK_SUCCESS
                         : real(device, cache, std::uint32_t(made.size()), made.data(), allocator, out.data());
        for (std::size_t j = 0; j < places.size(); ++j)
            pipelines[places[j]] = out[j];
        return result == VK_SUCCESS && made.size() < count ? VK_ERROR_OUT_OF_DEVICE_MEMORY : result;
    }
    static bool Triangles(VkGraphicsPipelineCreateInfo const& info)
    {
        VkPrimitiveTopology const topology = info.pInputAssemblyState->topology;
        return topology == VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST || topology == VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP ||
               topology == VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN;
    }
    /// Faces drawn as their edges.
    static bool WireFaces(VkGraphicsPipelineCreateInfo const& info)
    {
        return Triangles(info) && info.pRasterizationState->polygonMode == VK_POLYGON_MODE_LINE;
    }
    /// Filled faces seen from the front only.
    static bool OneSidedFaces(VkGraphicsPipelineCreateInfo const& info)
    {
        return Triangles(info) && info.pRasterizationState->polygonMode == VK_POLYGON_MODE_FILL &&
               info.pRasterizationState->cullMode == VK_CULL_MODE_BACK_BIT;
    }
};

/// Puts the driver's pipeline creation back when the test ends.
class RefusingPipelinesInstalled
{
  public:
    RefusingPipelinesInstalled() : m_slot(VulkanGlobalEntryPoint("vkCreateGraphicsPipelines"))
    {
        if (m_slot == nullptr || *m_slot == nullptr)
            return;
        m_saved = *m_slot;
        RefusingPipelines::real = reinterpret_cast<PFN_vkCreateGraphicsPipelines>(m_saved);
        *m_slot = reinterpret_cast<PFN_vkVoidFunction>(&RefusingPipelines::Create);
    }
    ~RefusingPipelinesInstalled()
    {
        RefusingPipelines::failing = nullptr;
        if (m_saved != nullptr)
            *m_slot = m_saved;
    }
    [[nodiscard]] bool installed() const { return m_saved != nullptr; }

  private:
    PFN_vkVoidFunction* m_slot;
    PFN_vkVoidFunction m_saved = nullptr;
};
} // namespace

TEST(VulkanSceneCaptureTest, APipelineThatCannotBeMadeIsToldOnceItsToggleGoesBackAndDrawingGoesOn)
{
    // The model dock's toggle asks for faces the driver cannot draw: one error, the material gets back what it
    // drew with, and the cube is drawn so.
    struct Case
    {
        char const* name;
        char const* before;
        RefusingPipelines::Pick refuses;
        char const* toggle;
        unsigned property;
        bool restored;
    } const cases[] = {
        {"Wireframe on", nullptr, &RefusingPipelines::WireFaces, "WIREFRAME|true", Material::WIREFRAME, false},
        {"Two-Sided off", "TWO_SIDED|true", &RefusingPipelines::OneSidedFaces, "TWO_SIDED|false", Material::TWO_SIDED,
         true},
    };
    auto at = [](double x, double y) { return QPoint(int(128 + 32 * x), int(128 - 32 * y)); };
    QPoint const inside = at(0.5, -0.25);
    std::uint8_t shade = 30;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        VulkanSceneCapture scene;
        VulkanGraphicsWindow::SetupVulkanInstance(scene.models.get());
        ASSERT_TRUE(scene.graphics->canCapture());
        RefusingPipelinesInstalled const refusing;
        ASSERT_TRUE(refusing.installed());
        UpdateErrors const errors(scene.models.get());
        scene.startPump();
        auto toggle = [&](char const* params)
        {
            auto* command = new ManagedDesignCommand(ManagedDesignCommand::SET_MATERIAL_PROPERTY);
            command->setParams(String(params));
            command->target_ids = {scene.ids.cube.uuid()};
            scene.models->runCommand(DynamicPointer<DesignCommand>(command));
        };
        auto filled = [&]
        {
            RGBColor const background(++shade, 40, 60);
            QImage const picture = scene.capture(scene.ids.topCamera, 256, 256, background);
            return picture.size() == QSize(256, 256) && !CaptureNear(picture.pixelColor(inside), background, 2);
        };
        if (c.before != nullptr)
            toggle(c.before);
        ASSERT_TRUE(filled());

        RefusingPipelines::refused = 0;
        RefusingPipelines::failing = c.refuses;
        toggle(c.toggle);
        // Views draw what the updates made: a picture brings the update that meets the refusal.
        (void)filled();
        Material const solid = scene.ids.cube.getRootMaterial(PrimitiveProperty::SOLID);
        unsigned const cell = Material::PropertyCell(c.property);
        EXPECT_TRUE(QTest::qWaitFor([&] { return solid.getProperty<bool>(cell) == c.restored; }, 20000));
        EXPECT_GT(RefusingPipelines::refused.load(), 0);
        for (int picture = 0; picture < 3; ++picture)
            EXPECT_TRUE(filled()) << picture;
        EXPECT_EQ(errors.count(), 1) << errors.message();
        EXPECT_NE(errors.message().find("Create pipelines"), std::string::npos) << errors.message();
    }
}

TEST(VulkanSceneCaptureTest, ColourByPositionReadsWhereTheVertexIsDrawn)
{
    // A cube stored from z 0 to 2, placed 10 lower by its model and coloured by its height (named as the colour
    // mode list names it) from -9 (blue) through -8 (green) to -7 (red): its top face, drawn at -8, is green,
    // whatever its stored height.
    VulkanSceneCapture scene(
        [&](VulkanTestSceneIds const& ids)
        {
            Model const lowered = ids.scene.createChild();
            lowered.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(2.5, 2.5, -10.0)));
            Material const ramp = lowered.createChildMaterial(PrimitiveProperty::SOLID, true);
            ramp.setShadingModel(Material::ShadingModel::CONSTANT);
            ramp.setUVMode(UVType(0), Material::UVMode::COLOR_BY_CHANNEL);
            struct Setting
            {
                Material::MaterialProperties property;
                char const* text;
            } const settings[] = {{Material::COLOR_CHANNEL, "v0:2"},
                                  {Material::MINIMUM_VALUE, "-9"},
                                  {Material::MIDDLE_VALUE, "-8"},
                                  {Material::MAXIMUM_VALUE, "-7"}};
            for (Setting const& setting : settings)
                ASSERT_TRUE(ramp.setPropertyText(setting.property, String(setting.text)));
            BuildVulkanTestCube(lowered.createChildGeometry());
        });
    VulkanGraphicsWindow::SetupVulkanInstance(scene.models.get());
    ASSERT_TRUE(scene.graphics->canCapture());
    scene.startPump();
    QImage const top = scene.capture(scene.ids.topCamera, 256, 256, scene.ids.background);
    ASSERT_EQ(top.size(), QSize(256, 256));
    top.save(QString::fromStdString(CaptureScreenshotPath("vulkan_colour_by_height.png")));
    QColor const face = top.pixelColor(int(128 + 32 * 2.5), int(128 - 32 * 2.5));
    EXPECT_TRUE(CaptureNear(face, 0, 255, 0, 8)) << face.name().toStdString();
}
} // namespace KALTO::Testing

namespace KALTO::Testing
{
TEST(VulkanSceneCaptureTest, PlanarTextureCoordinatesComeFromWhereTheSurfaceIsDrawn)
{
    // A square surface in a scene of its own, its vertices only positions about their middle and its geometry's
    // own transform placing it (as a surface read from LandXML is), textured with the checker in planar mode; the
    // material's matrix lays the image once over the square: the capture shows the checker's cells across it.
    VulkanSceneCapture scene;
    double const low[2] = {1.6, -2.8};
    double const side = 1.2;
    Scene const terrain(TranslatedString("Terrain"));
    {
        Model const surface = terrain.createChild();
        Material const material = surface.createChildMaterial(PrimitiveProperty::SOLID, true);
        material.setShadingModel(Material::ShadingModel::CONSTANT);
        material.setUVMode(UVType(0), Material::UVMode::IMAGE);
        material.setUVImage(UVType(0), VulkanTestCheckerName());
        material.setTextureCoordinateMode(Material::TextureCoordMode::PLANAR);
        material.setPropertyText(Material::TWO_SIDED, String("1"));
        Matrix<double, 4, 4> image = Matrix<double, 4, 4>::Translation(Vector<3, double>(low[0], low[1], 0.0));
        for (unsigned axis = 0; axis < 3; ++axis)
            image(axis, axis) = side;
        material.setTransform(image);
        Geometry const geometry = surface.createChildGeometry();
        geometry.setupVertexTable(4, 5, 0, 0, 0, 0, 0, 0);
        double const half = side / 2;
        double const corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        for (std::uint32_t i = 0; i < 4; ++i)
            SetVulkanTestColumn(geometry, VertexProperty::POSITION, i, corners[i][0], corners[i][1], 0.0);
        geometry.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(low[0] + half, low[1] + half, 0.01)));
        geometry.setPrimitiveIndices(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES, {0, 1, 2, 0, 2, 3});
    }
    scene.models->addScene(terrain, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.models->hasSceneID(terrain.uuid(), false); }, 2000));
    VulkanGraphicsWindow::SetupVulkanInstance(scene.models.get());
    ASSERT_TRUE(scene.graphics->canCapture());
    scene.startPump();
    QImage const top = scene.capture(scene.ids.topCamera, 256, 256, scene.ids.background);
    ASSERT_EQ(top.size(), QSize(256, 256));
    top.save(QString::fromStdString(CaptureScreenshotPath("vulkan_planar_texture.png")));

    // 32 pixels a unit: each of the checker's 8 × 8 cells is 4.8 pixels wide; their middles alternate.
    auto at = [](double x, double y) { return QPoint(int(std::lround(128 + 32 * x)), int(std::lround(128 - 32 * y))); };
    double const cell = side / 8;
    QColor const first = top.pixelColor(at(low[0] + cell / 2, low[1] + cell / 2));
    bool const white = CaptureNear(first, 255, 255, 255, 8);
    EXPECT_TRUE(white || CaptureNear(first, 20, 30, 140, 8)) << first.name().toStdString();
    int wrong = 0;
    std::string first_wrong;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
        {
            QColor const middle = top.pixelColor(at(low[0] + cell * (i + 0.5), low[1] + cell * (j + 0.5)));
            bool const odd = (i + j) % 2 == 1;
            // Drawn opaque, in the image's own colours.
            if (CaptureNear(middle, white != odd ? RGBColor(255, 255, 255) : RGBColor(20, 30, 140), 8) &&
                middle.alpha() == 255)
                continue;
            if (wrong++ == 0)
                first_wrong =
                    std::to_string(i) + "," + std::to_string(j) + " " + middle.name(QColor::HexArgb).toStdString();
        }
    EXPECT_EQ(wrong, 0) << "first: cell " << first_wrong;
}
} // namespace KALTO::Testing
