#pragma once
#include "Base/Containers/Buffer.h"
#include "Modules/KALTOGraphics/core/Buffers/GraphicsBuffer.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsDevice.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsPipeline.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsUpdateArguments.h"
#include "Outside/Design/Input/WindowInstance.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace KALTO::GraphicsTesting
{
/// A device with settable answers.
class FakeDevice : public GraphicsDevice
{
  public:
    FakeDevice();
    UUID id() const override { return m_id; }
    bool isValid() const override { return valid; }
    std::uint32_t maxSampleCount() const override { return maxSamples; }
    void initialize() override;
    std::uint8_t& readyFlag() override { return m_ready_flag; }
    bool requiresCheckout() const override { return checkoutRequired; }
    bool isReady() const override { return ready.load(); }

    bool valid = true;
    std::uint32_t maxSamples = 8;
    bool checkoutRequired = false;
    std::atomic<bool> ready{true};
    std::atomic<int> initializations{0};

  private:
    UUID m_id;
    std::uint8_t m_ready_flag = 0;
};

/// A pipeline that records what it is asked; createPipeline can fail a number of times and render can
/// throw.
class RecordingPipeline : public GraphicsPipeline
{
  public:
    explicit RecordingPipeline(DynamicPointer<GraphicsDevice> device) : m_device(std::move(device)) {}

    bool drawCamera(GraphicsUpdateArguments&) override { return true; }
    void updateCameraUniform(GraphicsUpdateArguments&) override {}
    void updateUniformBuffer(GraphicsUpdateArguments& args) override;
    bool createPipeline(GraphicsUpdateArguments& args) override;
    DynamicPointer<GraphicsDevice> const& device() override { return m_device; }
    DynamicPointer<GraphicsDevice> const& device() const override { return m_device; }
    bool hasPendingWork() override { return false; }
    void render(GraphicsUpdateArguments& args) override;
    void ensureLastRenderComplete() override { ++waits; }
    void cleanup() override { ++cleanups; }
    void setupSurface(WindowInstance* window) override
    {
        surface = window;
        ++surfaceSetups;
    }
    void releaseSurface() override { ++surfaceReleases; }
    void init(GraphicsUpdateArguments&) override { ++inits; }

    /// createPipeline answers false this many times first.
    std::atomic<int> failCreations{0};
    /// Every update asks for recreation again.
    std::atomic<bool> keepRecreating{false};
    /// render throws a DeviceLostException (1) or a GraphicsException (2).
    std::atomic<int> renderThrows{0};
    /// Called inside render.
    std::function<void(GraphicsUpdateArguments&)> onRender;
    std::function<void(GraphicsUpdateArguments&)> onUpdate;

    std::atomic<int> creations{0};
    std::atomic<int> updates{0};
    std::atomic<int> renders{0};
    std::atomic<int> waits{0};
    std::atomic<int> cleanups{0};
    std::atomic<int> surfaceSetups{0};
    std::atomic<int> surfaceReleases{0};
    std::atomic<int> inits{0};
    std::atomic<WindowInstance*> surface{nullptr};
    /// Times of the updates each frame drew.
    std::mutex mutex;
    std::vector<std::uint64_t> drawnTimes;

  private:
    DynamicPointer<GraphicsDevice> m_device;
};

/// A window whose visibility and exit request are set by the test.
class FakeWindow : public WindowInstance
{
  public:
    FakeWindow();
    bool visible() const override { return isVisible.load(); }
    bool shouldExit() const override { return exitRequested.load(); }

    std::atomic<bool> isVisible{true};
    std::atomic<bool> exitRequested{false};
};

/// A buffer whose device memory is a byte array of the host; mappings are checked to stay inside it and
/// not to nest.
class HostBuffer : public GraphicsBuffer
{
  public:
    explicit HostBuffer(String const& label = String("Host Buffer")) : GraphicsBuffer(label) {}

    void setSize(std::uint32_t rows) override;
    void insertRows(std::uint32_t at, std::uint32_t count) override;
    void releaseDeviceBuffer() override;
    void copyFrom(TableColumn const& source, bool copyType) override;
    void moveToHostMemory(bool keepContents) override;
    void moveToDeviceMemory(bool keepContents) override;
    void* mapMemory(std::uint64_t offset, std::uint64_t size) override;
    void unmapMemory() override;
    void copyRows(TableColumn const& source, std::uint32_t first, std::uint32_t count) override;

    [[nodiscard]] Buffer<std::uint8_t, std::uint64_t> const& bytes() const { return m_memory; }
    int mappings = 0;
    int moves = 0;
    std::uint64_t lastMapOffset = 0;
    std::uint64_t lastMapSize = 0;

  private:
    Buffer<std::uint8_t, std::uint64_t> m_memory;
    bool m_mapped = false;
};
} // namespace KALTO::GraphicsTesting
