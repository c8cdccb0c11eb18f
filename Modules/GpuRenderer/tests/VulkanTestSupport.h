#pragma once
// A Vulkan instance and device on Mesa's CPU driver with the validation layer, whose log fails the running test
// on every validation warning or error.
#include "Base/Containers/DynamicPointer.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/Log.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Modules/GpuRenderer/Device/VulkanDevice.h"
#include "Modules/GpuRenderer/Loader/VulkanInstance.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace KALTO::Testing
{
/// Set by the test program's main: the CPU driver's manifest it selected (empty when none is installed).
extern std::string g_softwareDriverManifest;

/// Keeps every line with its level; a debug-report line (">: ...") at level 2, 50 or 150 fails the test.
class ValidationLog : public Log
{
  public:
    void addMessage(TranslatedString const& message, unsigned char level) override
    {
        note(message.translation(String("en_US")), level);
    }
    void addMessage(char const* const message, unsigned char level) override { note(String(message), level); }
    void addMessage(String const& message, unsigned char level) override { note(message, level); }

    [[nodiscard]] bool hasLine(std::string const& text, int level = -1) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto const& line : m_lines)
            if (line.first.find(text) != std::string::npos && (level < 0 || line.second == level))
                return true;
        return false;
    }
    [[nodiscard]] std::vector<std::pair<std::string, int>> lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

  private:
    void note(String const& text, unsigned char level)
    {
        std::string const line(text.c_str(), text.size());
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.emplace_back(line, level);
        }
        if (line.rfind(">: ", 0) == 0 && (level == 2 || level == 50 || level == 150))
            ADD_FAILURE() << "Vulkan validation (level " << int(level) << "): " << line;
    }

    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, int>> m_lines;
};

/// An initialised instance and device of their own per test, with the validation log.
class VulkanDeviceTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    ValidationLog log;
    DynamicPointer<VulkanInstance> instance;
    DynamicPointer<VulkanDevice> device;
};

/// Fills a message's English text for comparisons.
inline std::string EnglishOf(Exception const& error)
{
    String const text = error.message().translation(String("en_US"));
    return std::string(text.c_str(), text.size());
}
} // namespace KALTO::Testing
