#pragma once
#include "Base/Text/String.h"

#include <QFrame>

class QAction;
class QMenu;

namespace KALTO
{
class Button;

/// One row of the modules list: icon, name, version and description of a registered module, and a menu
/// with the on/off switch, the licence text and the website when the module offers them.
/// Invariant: `active_action` is null exactly when the module offers no switch.
class ModuleWidget : public QFrame
{
    Q_OBJECT

  public:
    /// Builds the row of the module registered under the name (an unknown name shows an empty row).
    explicit ModuleWidget(String const& module_name);

    /// Builds the row's menu button.
    [[nodiscard]] Button* createToolButton();
    /// Records the switch in memory and asks whether to restart now; "Restart Now" saves the module
    /// settings and requests an exit with relaunch.
    void setModuleActivated(bool active);

    [[nodiscard]] String const& moduleName() const { return module_name; }
    [[nodiscard]] QMenu* moduleMenu() const { return menu; }
    [[nodiscard]] QAction* activeAction() const { return active_action; }

  private:
    void showLicense();

    String module_name;
    QMenu* menu = nullptr;
    QAction* active_action = nullptr;
};
} // namespace KALTO
