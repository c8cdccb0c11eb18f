#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Commands/DesignCommand.h"

namespace KALTO
{
class DesignObject;

/// Shows or hides models and layers, undoably. Hiding turns off only the targets' own flags; showing also
/// turns on every hidden ancestor and the ancestors' own layers, up to the first model that is visible.
/// Undo turns back exactly the flags that the last forward run changed.
class VisibleCommand : public DesignCommand
{
  public:
    VisibleCommand(bool visible, Buffer<UUID> const& targets);
    ~VisibleCommand() override;

    /// Runs under the lookup's write lock.
    void execute(DesignObjectLookup* lookup) override;
    [[nodiscard]] TranslatedString name() const override;
    [[nodiscard]] String icon() const override;

    /// The object's own visible flag (its hidden cell inverted), whatever its ancestors and layer say.
    [[nodiscard]] static bool IsOwnVisible(DesignObject const& object);

    [[nodiscard]] Buffer<UUID> const& changed() const { return m_changed; }
    [[nodiscard]] bool visible() const { return m_visible; }

  private:
    Buffer<UUID> m_changed;
    bool m_visible;
};
} // namespace KALTO
