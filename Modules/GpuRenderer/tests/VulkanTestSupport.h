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

/// The log of the test program (the program's user-interface log).
ValidationLog& ProgramLog();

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
/// The fixed states of a test pipeline drawing into a square target: viewport and scissor over the target,
/// filled polygons without culling, one sample, depth test and write with the given compare, one colour
/// attachment writing every channel. The create-info points into this object: keep it alive and in place.
struct TestPipelineStates
{
    TestPipelineStates(std::uint32_t size, VkCompareOp compare, bool depth_bias)
        : viewport{0, 0, float(size), float(size), 0, 1}, scissor{{0, 0}, {size, size}}
    {
        viewportState.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
        viewportState.viewportCount = 1;
        viewportState.pViewports = &viewport;
        viewportState.scissorCount = 1;
        viewportState.pScissors = &scissor;
        raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        raster.cullMode = VK_CULL_MODE_NONE;
        raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
        raster.depthBiasEnable = depth_bias ? VK_TRUE : VK_FALSE;
        raster.lineWidth = 1.0f;
        multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
        depth.depthTestEnable = VK_TRUE;
        depth.depthWriteEnable = VK_TRUE;
        depth.depthCompareOp = compare;
        blendAttachment.colorWriteMask =
            VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
        blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        blend.attachmentCount = 1;
        blend.pAttachments = &blendAttachment;
    }
    TestPipelineStates(TestPipelineStates const&) = delete;
    TestPipelineStates& operator=(TestPipelineStates const&) = delete;

    /// Points the create-info at these states.
    void fill(VkGraphicsPipelineCreateInfo& info) const
    {
        info.pViewportState = &viewportState;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
        info.pDepthStencilState = &depth;
        info.pColorBlendState = &blend;
    }

    VkViewport viewport;
    VkRect2D scissor;
    VkPipelineViewportStateCreateInfo viewportState{};
    VkPipelineRasterizationStateCreateInfo raster{};
    VkPipelineMultisampleStateCreateInfo multisample{};
    VkPipelineDepthStencilStateCreateInfo depth{};
    VkPipelineColorBlendAttachmentState blendAttachment{};
    VkPipelineColorBlendStateCreateInfo blend{};
};
} // namespace KALTO::Testing
