#pragma once
#include "Modules/GpuRenderer/Device/VulkanDevice.h"

#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <volk.h>

namespace KALTO
{
/// A process-wide table of one Vulkan object per logical device (set layouts, pipeline layouts, placeholder
/// textures) shared by all users of that device. An entry is made on first request under the table's write lock
/// after a second look; the device's clean-up destroys and forgets it before the device goes, so no child object
/// outlives its device and a later device reusing the handle value starts afresh.
template <class T> class VulkanDeviceTable
{
  public:
    using Destroy = std::function<void(VkDevice, T const&)>;
    explicit VulkanDeviceTable(Destroy destroy) : m_destroy(std::move(destroy)) {}
    VulkanDeviceTable(VulkanDeviceTable const&) = delete;
    VulkanDeviceTable& operator=(VulkanDeviceTable const&) = delete;

    /// The entry of the device, made by make(device) when it has none.
    template <class Make> T get(VulkanDevice& device, Make&& make)
    {
        VkDevice const key = device.device();
        {
            std::shared_lock<std::shared_mutex> read(m_mutex);
            auto const found = m_entries.find(key);
            if (found != m_entries.end())
                return found->second;
        }
        std::unique_lock<std::shared_mutex> write(m_mutex);
        auto const found = m_entries.find(key);
        if (found != m_entries.end())
            return found->second;
        T value = make(device);
        m_entries.emplace(key, value);
        // A lost device's entries are only forgotten: nothing of it may be destroyed.
        VulkanDevice* const owner = &device;
        device.addCleanupCallback([this, key, owner]() { forget(key, owner->isValid()); });
        return value;
    }

    [[nodiscard]] bool contains(VkDevice device) const
    {
        std::shared_lock<std::shared_mutex> read(m_mutex);
        return m_entries.count(device) != 0;
    }

    /// Removes the device's entry, destroying it when asked.
    void forget(VkDevice device, bool destroy)
    {
        T value{};
        {
            std::unique_lock<std::shared_mutex> write(m_mutex);
            auto const found = m_entries.find(device);
            if (found == m_entries.end())
                return;
            value = found->second;
            m_entries.erase(found);
        }
        if (destroy && m_destroy)
            m_destroy(device, value);
    }

  private:
    Destroy m_destroy;
    mutable std::shared_mutex m_mutex;
    std::map<VkDevice, T> m_entries;
};
} // namespace KALTO
