/*
 * Keeps a combo box and one text value of a design object in step. An update of the object leads
 * to a fresh read under the manager's read lock and from there into the box; a user's edit leads
 * to a command posted to the object, never to a direct write. Target, property and metadata key
 * can be set separately, as each setter ends in a refresh, and refresh and send both do nothing
 * while the target or the property is unset.
 */
#include "KALTO/Editors/DesignObjectComboWidget.h"

#include "Base/Text/RegexFunctions.h"
#include "Base/Text/StringStream.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Properties/DesignPropertyRoles.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"

namespace KALTO
{
namespace
{
// The header starts m_property at this same number, so a new combo stays unbound until a property
// is set.
constexpr auto ComboNoProperty = DesignObject::DesignProperty(39);
constexpr auto ComboMetadataEntry = DesignObject::DesignProperty(30);
constexpr auto ComboFileProperty = DesignObject::DesignProperty(21);
} // namespace

DesignObjectComboWidget::DesignObjectComboWidget(QWidget* parent) : QCustomComboBox(parent)
{
    connect(this, &QCustomComboBox::edited, this, &DesignObjectComboWidget::sendCommand);
}

DesignObjectComboWidget::~DesignObjectComboWidget() = default;

void DesignObjectComboWidget::setTarget(DynamicPointer<QTDesignObject> const& target)
{
    // Setting the target already held stops here, without a second connection or refresh. A null
    // target always passes, so clearing disables the box even when nothing was bound.
    if (!m_link.set(target, this, &DesignObjectComboWidget::onObjectUpdatedSlot,
                    &DesignObjectComboWidget::onObjectDeletedSlot))
        return;
    setEnabled(!m_link.target().isNull());
    onObjectUpdatedSlot();
}

void DesignObjectComboWidget::setTarget(DesignObject::DesignProperty property,
                                        DynamicPointer<QTDesignObject> const& target)
{
    setTarget(target);
    setDesignProperty(property);
}

void DesignObjectComboWidget::clearTarget()
{
    setTarget(DynamicPointer<QTDesignObject>());
}

void DesignObjectComboWidget::applyDefaultCaption()
{
    String caption;
    if (m_property == ComboMetadataEntry)
        caption = m_metadata_key;
    else
        StringStream<DesignObject::DesignProperty>::toString(m_property, caption);
    caption.formatAsTitleString();
    setWindowTitle(QString::fromUtf8(caption.c_str()));
}

void DesignObjectComboWidget::setDesignProperty(DesignObject::DesignProperty property)
{
    m_property = property;
    // A title given through setTitle() outlives property changes; only without one does the
    // caption follow the property.
    if (m_title.isEmpty())
        applyDefaultCaption();
    QCustomValidator validator;
    // Starts from the pattern in use, so a change of property keeps it unless the file property
    // replaces it below.
    if (QCustomValidator const* const current = customValidator())
        validator.setRegex(current->regex());
    onObjectUpdatedSlot();
    if (m_property == ComboFileProperty)
        validator.setRegex(RegexFunctions::FileRegex());
    setCustomValidator(validator);
}

void DesignObjectComboWidget::setupForMetadata(String const& key)
{
    // The key must be stored first: setDesignProperty() already reads it for the caption and the
    // refresh.
    m_metadata_key = key;
    setDesignProperty(ComboMetadataEntry);
}

void DesignObjectComboWidget::setTitle(TranslatedString const& title)
{
    m_title = title;
    if (!title.translation().isEmpty())
        setWindowTitle(QString::fromUtf8(title.translation().c_str()));
    else
        applyDefaultCaption();
}

// Callers must have checked the target, which is dereferenced here unchecked. The object is looked
// up by id on each call, and an id that no longer resolves gives an empty string.
String DesignObjectComboWidget::currentText() const
{
    QTModelManager* const manager = m_link.target()->manager();
    // The update thread and imports write the scene meanwhile.
    RLock const lock = manager->readLock();
    DesignObject const object = manager->object(m_link.target()->id());
    if (!object.isValid())
        return String();
    if (m_property == ComboMetadataEntry)
    {
        if (!object.hasMetaData(m_metadata_key))
            return String();
        return object.metaData(m_metadata_key).value();
    }
    return object.getProperty<String>(DesignPropertyRoles::Number(m_property));
}

void DesignObjectComboWidget::onObjectUpdatedSlot()
{
    if (!m_link.target() || m_property == ComboNoProperty)
        return;
    String const text = currentText();
    // An empty result, which also stands for a missing object or metadata entry, leaves the box as
    // it is.
    if (!text.isEmpty())
        setValue(text);
}

void DesignObjectComboWidget::sendCommand()
{
    if (!m_link.target() || m_property == ComboNoProperty)
        return;
    String const text = getValue();
    if (m_property == ComboMetadataEntry)
    {
        m_link.target()->postCommand(ManagedDesignCommand::SetMetadata(m_metadata_key, text));
        return;
    }
    // Committing the text the object already has posts nothing. The read lock taken inside
    // currentText() is released again before the command is posted.
    if (currentText() == text)
        return;
    m_link.target()->postCommand(DynamicPointer<DesignCommand>(new ManagedDesignCommand(m_property, text)));
}

void DesignObjectComboWidget::onObjectDeletedSlot()
{
    setTarget(DynamicPointer<QTDesignObject>());
}
} // namespace KALTO
