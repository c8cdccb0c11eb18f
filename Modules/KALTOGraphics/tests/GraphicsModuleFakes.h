#pragma once
// A session of the graphics core's fakes whose pipelines write a per-camera colour into the grab image,
// row by row (optionally after a delay), and then tell the window the frame is finished.
#include "KALTO/ModelManager/QTModelManager.h"
#include "Modules/KALTOGraphics/Manager/GraphicsManager.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsSession.h"
#include "Modules/KALTOGraphics/core/Images/Image.h"
#include "Modules/KALTOGraphics/core/Rendering/GraphicsUpdater.h"
#include "Modules/KALTOGraphics/core/tests/GraphicsFakes.h"
#include "Outside/Design/Input/WindowInstance.h"
#include "Outside/Design/Objects/Model.h"

#include <QColor>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace KALTO::GraphicsTesting
{
/// The colour a fake pipeline draws for a camera: from the id's first bytes, opaque.
inline QColor CameraColour(UUID const& camera)
{
    std::uint8_t const* bytes = reinterpret_cast<std::uint8_t const*>(&camera);
    return QColor(bytes[0] | 0x10, bytes[1] | 0x10, bytes[2] | 0x10, 255);
}

class GrabbingPipeline : public RecordingPipeline
{
  public:
    explicit GrabbingPipeline(DynamicPointer<GraphicsDevice> device) : RecordingPipeline(std::move(device))
    {
        onRender = [this](GraphicsUpdateArguments& args) { draw(args); };
    }

    /// Milliseconds before the copy.
    std::atomic<int> delayMs{0};
    std::atomic<int> grabs{0};

  private:
    void draw(GraphicsUpdateArguments& args)
    {
        if (Image* image = args.grabImage)
        {
            if (int const delay = delayMs.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            QColor const colour = CameraColour(args.camera);
            Vector<2, std::uint32_t> const size = image->imageSize();
            for (std::uint32_t row = 0; row < size[1]; ++row)
                if (std::uint8_t* data = image->rowData(int(row)))
                    for (std::uint32_t x = 0; x < size[0]; ++x)
                    {
                        data[4 * x + 0] = std::uint8_t(colour.red());
                        data[4 * x + 1] = std::uint8_t(colour.green());
                        data[4 * x + 2] = std::uint8_t(colour.blue());
                        data[4 * x + 3] = 255;
                    }
            ++grabs;
        }
        if (WindowInstance* window = surface.load())
            window->finishFrame(args);
    }
};

class FakeSession : public GraphicsSession
{
  public:
    explicit FakeSession(DynamicPointer<GraphicsDevice> device) : m_device(std::move(device)) {}

    void readShader(String const& name) override
    {
        std::lock_guard const lock(mutex);
        shaders.push_back(std::string(name.c_str()));
    }
    void createRenderObject(Scene const&, Model const& model, Material const&, Geometry const&,
                            PrimitiveProperty) override
    {
        std::lock_guard const lock(mutex);
        drawn.push_back(model.uuid());
    }
    DynamicPointer<GraphicsPipeline> createRenderPipeline() override
    {
        auto* pipeline = new GrabbingPipeline(m_device);
        pipeline->delayMs = delayMs.load();
        {
            std::lock_guard const lock(mutex);
            pipelines.push_back(pipeline);
        }
        return DynamicPointer<GraphicsPipeline>(pipeline);
    }
    UUID deviceID() const override { return m_device->id(); }
    bool drawCamera(GraphicsUpdateArguments&) override { return true; }
    void updateCameraUniform(GraphicsUpdateArguments&) override {}
    void updateUniformBuffer(GraphicsUpdateArguments&) override {}
    bool createPipeline(GraphicsUpdateArguments& args) override
    {
        args.setModelRecreation(false);
        return true;
    }
    DynamicPointer<GraphicsDevice> const& device() override { return m_device; }
    DynamicPointer<GraphicsDevice> const& device() const override { return m_device; }
    bool hasPendingWork() override { return false; }
    void render(GraphicsUpdateArguments&) override {}
    void ensureLastRenderComplete() override {}
    void cleanup() override {}
    void setupSurface(WindowInstance*) override {}
    void releaseSurface() override {}
    void init(GraphicsUpdateArguments&) override {}

    /// Given to every pipeline made afterwards.
    std::atomic<int> delayMs{0};
    std::mutex mutex;
    std::vector<std::string> shaders;
    /// The model of every render object made, in order.
    std::vector<UUID> drawn;
    /// Owned by the renderers that use them.
    std::vector<GrabbingPipeline*> pipelines;

  private:
    DynamicPointer<GraphicsDevice> m_device;
};
/// A model manager with a graphics manager, and an update pump. The model manager does not free its graphics
/// manager: the fixture does, before the scene goes.
class GraphicsSceneTest : public ::testing::Test
{
  protected:
    void openScene()
    {
        models = std::make_unique<QTModelManager>();
        graphics = new GraphicsManager(models.get());
        models->setGraphicsManager(graphics);
    }
    void closeScene()
    {
        if (models && graphics)
        {
            models->setGraphicsManager(nullptr);
            delete graphics;
            graphics = nullptr;
        }
        models.reset();
    }
    /// Delivers updates as the scene's update thread does, so that frames can check out.
    void startPump(DynamicPointer<GraphicsDevice> const& device)
    {
        if (pump.joinable())
            return;
        GraphicsUpdater* updater = GraphicsUpdater::DefaultUpdater(models.get(), nullptr, device);
        pump = std::thread(
            [this, updater]
            {
                while (!stopping.load())
                {
                    updater->update(models.get(), Time::SystemTime());
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
    }
    void stopPump()
    {
        stopping = true;
        if (pump.joinable())
            pump.join();
    }

    std::unique_ptr<QTModelManager> models;
    GraphicsManager* graphics = nullptr;
    std::thread pump;
    std::atomic<bool> stopping{false};
};
} // namespace KALTO::GraphicsTesting
