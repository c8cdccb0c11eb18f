#pragma once

#include "Outside/Widgets/Buttons/Button.h"

#include <functional>

namespace KALTO
{
class UpdateChecker;

/// A button that asks an update checker for a newer version: a click hands the checker's install action
/// to the update callback when there is one, else says that no update is available in a box on the button.
class UpdateButton : public Button
{
    Q_OBJECT

  public:
    explicit UpdateButton(QWidget* parent = nullptr);

    /// Not owned; it must outlive the button or be replaced first.
    void setUpdateChecker(UpdateChecker* checker) { m_checker = checker; }
    [[nodiscard]] bool hasChecker() const { return m_checker != nullptr; }
    void setUpdateCallback(std::function<void(std::function<void()>)> callback) { m_callback = std::move(callback); }

  protected:
    void onClicked() override;

  private:
    UpdateChecker* m_checker = nullptr;
    std::function<void(std::function<void()>)> m_callback;
};
} // namespace KALTO
