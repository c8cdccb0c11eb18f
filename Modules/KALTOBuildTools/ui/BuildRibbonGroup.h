#pragma once

#include "Modules/KALTOBuildTools/engine/BuildAction.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"

namespace KALTO
{
class Button;
class QTModelManager;

/// The "Developer Tools" page of the ribbon: one sub-group per action category and one button per action
/// kind available when the group is made (availability is not re-read later). A kind's button adds a new
/// stand-alone action of that kind to the project and opens its properties; workflowButton() makes the
/// "Add Workflow" button, which does the same for a new workflow.
///
/// The group must outlive every button it made, since their handlers use its manager. User-interface
/// thread only.
class BuildRibbonGroup : public RibbonGroup
{
  public:
    BuildRibbonGroup(QTModelManager* manager, QWidget* parent);
    ~BuildRibbonGroup() override;

    /// A new parentless "Add Workflow" button; the caller places it.
    [[nodiscard]] Button* workflowButton();

  protected:
    /// The button of one kind, parentless.
    [[nodiscard]] Button* createButton(BuildAction kind);

  private:
    /// Adds a new top-level model of the kind named so and opens its properties beside the button.
    void addNewAction(BuildAction kind, TranslatedString const& name, Button* button) const;

    QTModelManager* m_manager;
};
} // namespace KALTO
