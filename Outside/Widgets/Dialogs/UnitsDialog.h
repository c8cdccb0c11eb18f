#pragma once

#include "Base/Units/UnitCategory.h"

#include <QWidget>
#include <vector>

class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace KALTO
{
class QTResourceListener;
class UnitManager;

/// Picks the unit of each kind of quantity of a unit manager: one row per category that offers unit
/// options, showing the option the current unit belongs to. A pick sets the category's unit; rows follow
/// changes made elsewhere and every text follows a language change. User-interface thread only; the manager must
/// outlive the dialog.
///
/// By default a row also offers the sub-units of its option (the forms of one unit, such as degrees with
/// minutes and seconds) in a second choice and a button that restores the category's default unit; the
/// coordinate and distance rows show the axes of their unit in a spatial label; and the rows sit in a scroll
/// area of the dialog's own. Each of these can be switched off for a form that embeds the dialog.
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
    /// Hides or shows the angle, surface-area and volume rows together.
    void setAngleAndMeasureRowsVisible(bool visible);

    /// Whether a row offers the sub-units of its option. Without them a pick takes the option's own unit.
    void setAllowSubUnits(bool allow);
    [[nodiscard]] bool allowsSubUnits() const { return m_allow_sub_units; }
    /// Whether each row has a button that sets its category to the metric default unit.
    void setDefaultButtonsVisible(bool visible);
    [[nodiscard]] bool defaultButtonsVisible() const { return m_default_buttons; }
    /// Whether the coordinate and distance rows show the axes of their unit.
    void setSpatialLabelsVisible(bool visible);
    [[nodiscard]] bool spatialLabelsVisible() const { return m_spatial_labels; }
    /// Whether the rows sit in a scroll area of the dialog's own (off where the form scrolls already).
    void setUseScrollArea(bool use);
    [[nodiscard]] bool usesScrollArea() const { return m_use_scroll_area; }

    /// The sub-unit choice of the category's row; null when it has none.
    [[nodiscard]] QComboBox* subUnitComboFor(UnitCategory category) const;
    /// The default button of the category's row; null when it has none.
    [[nodiscard]] QPushButton* defaultButtonFor(UnitCategory category) const;
    /// The spatial label of the category's row; null when it has none.
    [[nodiscard]] QLabel* spatialLabelFor(UnitCategory category) const;

  signals:
    /// The user picked a unit.
    void edited();

  private:
    struct Row
    {
        UnitCategory category;
        QComboBox* combo;
        QComboBox* sub_combo;
        QPushButton* default_button;
        QLabel* spatial_label;
        bool visible;
    };

    void fillLabels(Row const& row);
    void showCurrent(Row const& row);
    void showSubUnits(Row const& row);
    void showSpatialLabel(Row const& row);
    void applyRowParts(Row const& row);
    void onPicked(UnitCategory category, int index);
    void onSubUnitPicked(UnitCategory category, int index);
    void setToDefault(UnitCategory category);
    void retranslateButtons();
    Row const* rowFor(UnitCategory category) const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    UnitManager& m_manager;
    QWidget* m_rows_widget = nullptr;
    QFormLayout* m_form = nullptr;
    QScrollArea* m_scroll = nullptr;
    std::vector<Row> m_rows;
    std::vector<QTResourceListener*> m_listeners;
    bool m_autosize = false;
    bool m_allow_sub_units = true;
    bool m_default_buttons = true;
    bool m_spatial_labels = true;
    bool m_use_scroll_area = true;
};
} // namespace KALTO
