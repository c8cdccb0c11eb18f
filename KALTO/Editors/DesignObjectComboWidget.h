#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "KALTO/Editors/DesignObjectTargetLink.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"

#include <QMetaObject>

namespace KALTO
{
/// A combo box bound to one text value of one design object: a property (a column of its property table)
/// or, in metadata mode (property 30), one metadata entry by key. It refreshes on every update of the object,
/// lets go of it when the object is deleted, and changes it only by posting a design command. Property 39
/// binds nothing: the combo shows and sends nothing; property 21 (a file path) takes the file-name validator.
class DesignObjectComboWidget : public QCustomComboBox
{
    Q_OBJECT

  public:
    explicit DesignObjectComboWidget(QWidget* parent = nullptr);
    ~DesignObjectComboWidget() override;

    void setTarget(DynamicPointer<QTDesignObject> const& target);
    void setTarget(DesignObject::DesignProperty property, DynamicPointer<QTDesignObject> const& target);
    void clearTarget();
    void setDesignProperty(DesignObject::DesignProperty property);
    void setupForMetadata(String const& key);
    void setTitle(TranslatedString const& title);

    [[nodiscard]] DynamicPointer<QTDesignObject> const& target() const { return m_link.target(); }
    [[nodiscard]] DesignObject::DesignProperty designProperty() const { return m_property; }

  protected slots:
    void onObjectDeletedSlot();
    void sendCommand();
    void onObjectUpdatedSlot();

  private:
    void applyDefaultCaption();
    [[nodiscard]] String currentText() const;

    DesignObject::DesignProperty m_property = DesignObject::DesignProperty(39);
    DesignObjectTargetLink m_link;
    String m_metadata_key;
    TranslatedString m_title;
};
} // namespace KALTO
