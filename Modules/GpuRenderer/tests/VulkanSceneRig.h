#pragma once
// The test scene in a model manager with its graphics manager, the module's factories, an update pump standing
// in for the scene's update thread, and captures through the capture service.
#include "KALTO/ModelManager/QTModelManager.h"
#include "Modules/GpuRenderer/Module/GpuRendererModule.h"
#include "Modules/GpuRenderer/tests/VulkanTestScene.h"
#include "Modules/KALTOGraphics/Manager/GraphicsManager.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsDevice.h"
#include "Modules/KALTOGraphics/core/Rendering/GraphicsUpdater.h"

#include <QImage>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace KALTO::Testing
{
/// The module's factories once per program: the view factory joins the registry and the default graphics
/// device becomes the Vulkan device.
inline void VulkanRigModuleFactories()
{
    static bool const done = []
    {
        GpuRendererSetupFactoriesForKALTO();
        return true;
    }();
    (void)done;
}

/// A model manager with its graphics manager, the test scene, and an update pump standing in for the scene's
/// update thread.
class VulkanSceneCapture
{
  public:
    explicit VulkanSceneCapture(std::function<void(VulkanTestSceneIds const&)> const& extend = {})
    {
        VulkanRigModuleFactories();
        models = std::make_unique<QTModelManager>();
        graphics = new GraphicsManager(models.get());
        models->setGraphicsManager(graphics);
        ids = BuildVulkanTestScene(*models, extend);
        EXPECT_TRUE(QTest::qWaitFor([&] { return models->hasSceneID(ids.scene.uuid(), false); }, 2000));
    }
    ~VulkanSceneCapture()
    {
        stopping = true;
        if (pump.joinable())
            pump.join();
        models->setGraphicsManager(nullptr);
        delete graphics;
        models.reset();
    }
    void startPump()
    {
        GraphicsUpdater* updater =
            GraphicsUpdater::DefaultUpdater(models.get(), nullptr, GraphicsDevice::DefaultGraphicsDevice());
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
    /// The camera's picture on that background through the capture service; empty after 20 s without one.
    QImage capture(UUID const& camera, std::uint32_t width, std::uint32_t height, RGBColor background)
    {
        std::atomic<bool> answered{false};
        QImage result;
        DynamicPointer<CaptureRequest> request(new CaptureRequest());
        request->size = Vector<2, std::uint32_t>(width, height);
        request->referenceSize = double(std::max(width, height));
        request->object = camera;
        request->background = (std::uint32_t(background.a) << 24) | (std::uint32_t(background.r) << 16) |
                              (std::uint32_t(background.g) << 8) | background.b;
        request->id = UUID::CreateUUID();
        request->callback = [&](QImage const& image)
        {
            result = image.copy();
            answered = true;
        };
        graphics->requestCapture(request);
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered.load(); }, 20000));
        return result.convertToFormat(QImage::Format_RGBA8888);
    }

    std::unique_ptr<QTModelManager> models;
    GraphicsManager* graphics = nullptr;
    VulkanTestSceneIds ids;
    std::thread pump;
    std::atomic<bool> stopping{false};
};

} // namespace KALTO::Testing
