#pragma once

#include "Base/Units/UnitCategory.h"

#include <QWidget>
#include <vector>

class QComboBox;

namespace KALTO
{
class QTResourceListener;
class UnitManager;

/// Picks the unit of each kind of quantity of a unit manager: one row per category that offers unit
/// options, showing the option the current unit belongs to. A pick sets the category's unit; rows follow
/// changes made elsewhere and every text follows a language change. User-interface thread only; the manager must
/// outlive the dialog.
class UnitsDialog : public QWidget
{
    Q_OBJECT

  public:
    explicit UnitsDialog(UnitManager& manager, QWidget* parent = nullptr);
    ~UnitsDialog() override;

    /// Whether the dialog takes its size hint whenever its rows change.
    void setAutosize(bool autosize);
    [[nodiscard]] bool isAutosize() const { return m_autosize; }
    /// Sets every unit to its metric default.
    void resetToDefaultUnits();
    /// The combo of the category's row; null when it has none.
    [[nodiscard]] QComboBox* comboFor(UnitCategory category) const;
    /// Shows the unit manager's current units again.
    void refreshUnitsDialog();
    /// Shows or hides the category's row (for example the angle, surface and volume rows where a form
    /// does not use them).
    void setCategoryVisible(UnitCategory category, bool visible);

  signals:
    /// The user picked a unit.
    void edited();

  private:
    struct Row
    {
        UnitCategory category;
        QComboBox* combo;
    };

    void fillLabels(Row const& row);
    void showCurrent(Row const& row);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    UnitManager& m_manager;
    std::vector<Row> m_rows;
    std::vector<QTResourceListener*> m_listeners;
    bool m_autosize = false;
};
} // namespace KALTO
