#pragma once

#include "Base/Text/UUID.h"
#include "KALTO/Properties/DesignObjectWidgetInterface.h"

#include <QWidget>

namespace KALTO
{
class QCustomComboBox;
class QCustomLineEdit;

/// Edits the postal address of its targets in four fields: street, city and zip code in line edits, the state
/// in a combo box whose entries come from the "US States" dataset (hidden when no such dataset is registered).
///
/// A refresh only reads: an address model shows its four fields, any other model four empty fields, and
/// nothing is written. The first edit of a target makes it an address model (see PhysicalAddress); every
/// edit in any editor writes all four fields from the editors into every target, under the scene's write
/// lock. A line edit the user is typing in keeps its text through refreshes. Targets that are not models are
/// skipped. With several targets the editors show the last one in table order.
///
/// User-interface thread only.
class AddressWidget : public QWidget, public DesignObjectWidgetInterface
{
    Q_OBJECT

  public:
    explicit AddressWidget(QWidget* parent = nullptr);
    ~AddressWidget() override;

    /// Builds the four editors, their connections and the layout.
    void init();
    /// Sets the placeholders of the three line edits again in the current language.
    void retranslate() const;
    bool event(QEvent* event) override;
    /// Shows the targets' fields; the id is not used.
    void onTargetUpdated(UUID id) override;

  public slots:
    /// Writes the four editors' values into every target.
    void onAddressEditedSlot();

  private:
    QCustomComboBox* m_state_box = nullptr;
    QCustomLineEdit* m_street_edit = nullptr;
    QCustomLineEdit* m_city_edit = nullptr;
    QCustomLineEdit* m_zip_code_edit = nullptr;
};
} // namespace KALTO
