#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "KALTO/Editors/DesignObjectTargetLink.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "Outside/Widgets/Buttons/Toggle.h"

#include <QMetaObject>

namespace KALTO
{
/// A toggle bound to one boolean value of one design object: a property or, in metadata mode (property 30),
/// one metadata entry by key read as a boolean. It refreshes on every update of the object, lets go of it
/// when the object is deleted, and changes it only by posting a design command. Property 39 binds nothing.
class DesignObjectToggleWidget : public Toggle
{
    Q_OBJECT

  public:
    explicit DesignObjectToggleWidget(QWidget* parent = nullptr);
    ~DesignObjectToggleWidget() override;

    void setTarget(DynamicPointer<QTDesignObject> const& target);
    void setTarget(DesignObject::DesignProperty property, DynamicPointer<QTDesignObject> const& target);
    void clearTarget();
    void setDesignProperty(DesignObject::DesignProperty property);
    void setupForMetadata(String const& key);
    /// The title only keeps the default caption off; the button keeps the title it shows.
    void setupForMetadata(TranslatedString const& title, String key);

    [[nodiscard]] DynamicPointer<QTDesignObject> const& target() const { return m_link.target(); }
    [[nodiscard]] DesignObject::DesignProperty designProperty() const { return m_property; }

  protected slots:
    void onObjectDeletedSlot();
    void sendCommand();
    void onObjectUpdatedSlot();

  private:
    [[nodiscard]] bool currentState() const;

    DesignObject::DesignProperty m_property = DesignObject::DesignProperty(39);
    DesignObjectTargetLink m_link;
    String m_metadata_key;
    TranslatedString m_title;
};
} // namespace KALTO
