#pragma once

#include "KALTO/Editors/Editor.h"

#include <functional>
#include <memory>

namespace Ui
{
class BuildActionItemsUI;
}

namespace KALTO
{
class BuildActionDefinition;

/// The "Triggers" tab of a build action: disabled flag, build profile and start condition, success and
/// failure keywords, retries with a pause, the failure action and the action executed on failure. Each
/// control writes its setting into the action as soon as the user edits it; every update of the action
/// refreshes the controls. User-interface thread only.
class BuildActionItemsWidget : public Editor
{
    Q_OBJECT

  public:
    BuildActionItemsWidget(DynamicPointer<QTDesignObject> const& target, QWidget* parent = nullptr);
    explicit BuildActionItemsWidget(QWidget* parent = nullptr);
    ~BuildActionItemsWidget() override;

    void updateValues() override;
    [[nodiscard]] bool fullscreenTouch() const override { return true; }
    void setTarget(DynamicPointer<QTDesignObject> const& target) override;

    /// The form's widgets (for the dialog and tests).
    [[nodiscard]] Ui::BuildActionItemsUI* form() const { return m_form.get(); }

  public slots:
    /// Writes the start condition from its three fields.
    void updateRunIfSlot();

  private:
    void init();
    /// Runs the setter on the target under the scene's write lock and stamps the modified time.
    void write(std::function<void(BuildActionDefinition const&)> const& setter);
    void writeDisabled(bool disabled);

    std::unique_ptr<Ui::BuildActionItemsUI> m_form;
};
} // namespace KALTO
