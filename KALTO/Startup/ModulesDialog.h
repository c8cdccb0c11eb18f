#pragma once
#include <QWidget>

class QGridLayout;

namespace KALTO
{
class QCustomScrollArea;

/// The list of registered modules grouped by type ("Applications", "Utilities", "Libraries", "General"),
/// one ModuleWidget per module; two columns, one while the interface is touch-optimised. Rebuilt whole
/// on every change of the widget mode.
class ModulesDialog : public QWidget
{
    Q_OBJECT

  public:
    ModulesDialog();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    [[nodiscard]] QGridLayout* moduleLayout() const { return module_layout; }

  private:
    void init();
    void fillLayout();

    QGridLayout* module_layout = nullptr;
    QCustomScrollArea* scroll_area = nullptr;
};
} // namespace KALTO
