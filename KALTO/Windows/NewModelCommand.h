#pragma once

#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Commands/DesignCommand.h"

#include <functional>

namespace KALTO
{
class Model;

/// The undoable command that adds a new, empty project scene. Forward it makes the scene (or, on a
/// repeat, restores it or makes it again under its recorded id), runs the set-up before and the added
/// step after the scene joins the lookup (again after a restore), all under the lookup's write lock. Undo
/// closes the scene when it is the active project and erases the targets, keeping them: run forward again
/// (a redo) it brings back the same scene with the objects made in it, those undone before it left out.
class NewModelCommand : public DesignCommand
{
  public:
    NewModelCommand(TranslatedString const& name, std::function<void(Model&)> setup,
                    std::function<void(Model&)> on_added);
    ~NewModelCommand() override;

    void execute(DesignObjectLookup* lookup) override;
    /// "New".
    [[nodiscard]] TranslatedString name() const override;
    /// "new".
    [[nodiscard]] String icon() const override;

  private:
    /// Makes a scene, runs the set-up, gives it the id (when set), adds it and runs the added step.
    void addScene(DesignObjectLookup* lookup, UUID const& id);

    std::function<void(Model&)> m_setup;
    std::function<void(Model&)> m_on_added;
    TranslatedString m_name;
    /// The objects in the targets that were already undone (deleted) when the targets were undone.
    Buffer<UUID> m_undone_before;
};
} // namespace KALTO
