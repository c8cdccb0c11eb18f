#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "Outside/Design/Objects/DesignObject.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"

namespace KALTO
{
/// A line edit bound to one text property, or one metadata entry, of one design object.
///
/// The field shows the object's value and follows its updates; an empty value shows a helpful placeholder
/// instead (the display name for the name, the nearest parent's value for the author, creation software and
/// category of models). When an edit ends, the text becomes a design command run at once on the object's
/// manager: for a property only when the text differs from the stored value, for a metadata entry always.
///
/// Property 30 stands for the metadata entry named by the key, and the "no property" value (39 and above)
/// reads nothing and writes nothing. Text the user is typing is never replaced by an update unless the
/// force flag (take_values_while_focused) is set. The field is enabled exactly while it has a target, once
/// it has been given one or been cleared. Every read of the scene holds the manager's read lock.
///
/// User-interface thread only.
class DesignObjectStringWidget : public QCustomLineEdit
{
    Q_OBJECT

  public:
    /// The marker of a metadata entry in place of a property.
    static constexpr DesignProperty MetadataEntry = DesignProperty(30);

    explicit DesignObjectStringWidget(QWidget* parent = nullptr);
    ~DesignObjectStringWidget() override;

    // --- Binding -------------------------------------------------------------------------------------
    /// Binds to another object and refreshes; the same object again changes nothing.
    void setTarget(DynamicPointer<QTDesignObject> const& target);
    void setTarget(DesignObject::DesignProperty property, DynamicPointer<QTDesignObject> const& target);
    void clearTarget();
    /// Chooses the property shown and refreshes; property 21 (a file path) takes the file path pattern.
    void setDesignProperty(DesignObject::DesignProperty property);
    /// Shows the metadata entry under the key, titled so.
    void setupForMetadata(TranslatedString title, String const& key);
    void setupForMetadata(String const& key);

    /// Keeps the title's presence: a non-empty title gives the field the title of its property (the key as a
    /// title for a metadata entry), an empty one leaves it untitled.
    void setTitle(TranslatedString const& title) override;

    // --- Queries -------------------------------------------------------------------------------------
    [[nodiscard]] DesignObject::DesignProperty designProperty() const { return m_property; }
    [[nodiscard]] DynamicPointer<QTDesignObject> const& target() const { return m_target; }
    [[nodiscard]] String const& metadataKey() const { return m_metadata_key; }

  protected slots:
    void onObjectDeletedSlot();
    /// Writes the text to the object when an edit ends.
    void sendCommand();
    /// Shows the object's value, or a placeholder for an empty one.
    void onObjectUpdatedSlot();

  private:
    [[nodiscard]] bool hasNoProperty() const { return m_property >= DesignProperty::NONE; }
    /// The property's display text ("Author"), or the metadata key as a title.
    [[nodiscard]] TranslatedString propertyText(bool as_title) const;
    /// The placeholder of an empty value; value_like tells whether it stands for a value.
    [[nodiscard]] TranslatedString emptyValuePlaceholder(bool& value_like) const;

    DesignObject::DesignProperty m_property = DesignProperty::NONE;
    DynamicPointer<QTDesignObject> m_target;
    String m_metadata_key;
};
} // namespace KALTO
