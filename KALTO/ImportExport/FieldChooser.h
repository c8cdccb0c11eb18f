#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/TypeInfo.h"
#include "Outside/Design/Parameters/DesignParameter.h"

#include <QWidget>

namespace Ui
{
class FieldChooserUI;
}

namespace KALTO
{
struct Unit;

/// The panel with which the user picks the data field of one column of a delimited text file: the
/// parameter, its component and the default value written or assumed when a value is missing. The owner
/// fills the available fields and units, calls updateFieldLists and setField per column and listens to the
/// three signals; it reads and writes the members and the form directly.
///
/// Invariants: a typed field name never holds "|" or "," (the column templates split their entries at
/// them); setting a field from code emits nothing; the component buttons are never shown. User-interface
/// thread only.
class FieldChooser : public QWidget
{
    Q_OBJECT

  public:
    explicit FieldChooser(QWidget* parent = nullptr);
    ~FieldChooser() override;
    FieldChooser(FieldChooser const&) = delete;
    FieldChooser& operator=(FieldChooser const&) = delete;

    /// Rebuilds the name and type combos from the available fields.
    void updateFieldLists();
    /// Makes the field current and keeps the value type; a default value being typed stays.
    void setField(DesignParameter field, TypeInfo type);
    /// The type and dimension combos and the component texts for the current field.
    void updateTypeWidgets();
    /// Hides the dimension widget and the component buttons (animated while visible).
    void updateDimensionWidgets();
    void clearDimensionButtons();

    /// The current field; "none" when new.
    DesignParameter field{String("none")};
    /// The value type given with the field; the chooser keeps it, never changes it.
    TypeInfo value_type{};
    Ui::FieldChooserUI* ui;
    /// Names not in the list may be typed, and the type and dimension combos are enabled.
    bool custom_fields = true;
    Buffer<DesignParameter> available_fields;
    /// Their axis abbreviations label the components of a "position" or "rotation" field.
    ConstPointer<Unit> position_unit;
    ConstPointer<Unit> rotation_unit;

  signals:
    void accepted();
    void cleared();
    void edited();

  public slots:
    void onDelete();
    void onAccepted();
    void clearButtonClicked();
    void stopClearSignalTimer();
    void channelEditedSlot();
    void dimensionsEditedSlot();
    void typeEditedSlot();
    void defaultValueEditedSlot();
    void dimensionIndexEdited();

  private:
    void checkComponentButton(std::uint32_t component);
    [[nodiscard]] int animationDuration() const;
};
} // namespace KALTO
