#pragma once
#include "Modules/GpuRenderer/Session/VulkanSession.h"

namespace KALTO
{
/// The session of the program's views: a VulkanSession whose shaders come from the program's resources, six
/// SPIR-V variants per shader name ("Shaders/<name>/<variant>.spv").
class QtVulkanSession : public VulkanSession
{
  public:
    explicit QtVulkanSession(DynamicPointer<VulkanDevice> const& device);

    /// Reads every variant the resolvers find into the shader manager's slot of its index. A variant that is
    /// not found, cannot be read whole or is no SPIR-V leaves its slot as it was.
    void readShader(String const& name) override;

  protected:
    /// Writes the toggles on the user-interface thread under the scene's write lock, stamping each material
    /// changed, so that its views and panels follow; dropped when the lookup is gone first. Not an edit of its
    /// own: the history keeps the user's change, whose undo finds the material as it was before it.
    void putBackToggles(std::vector<DrawnToggles> const& toggles, DesignObjectLookup* lookup) override;
};
} // namespace KALTO
