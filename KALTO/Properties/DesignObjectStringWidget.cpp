/*
 * Shows one text property or metadata entry of a design object in a line edit and writes edits
 * back as commands. Changes of target, property or key, like the object's own update signal, end
 * in onObjectUpdatedSlot, which reads the scene under the read lock and touches the field only
 * after releasing it. An ended edit takes the other way through sendCommand. Both depend on
 * m_property, m_target and m_metadata_key, so these must be set before a refresh is asked for.
 */
#include "KALTO/Properties/DesignObjectStringWidget.h"

#include "Base/Text/RegexFunctions.h"
#include "Base/Text/StringStream.h"
#include "Base/Threads/RLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Properties/DesignPropertyRoles.h"

namespace KALTO
{
namespace
{
/// The properties whose empty value on a model is taken from the nearest design parent that has one.
bool IsInheritedTextProperty(DesignProperty property)
{
    return property == DesignProperty::AUTHOR || property == DesignProperty(14) || property == DesignProperty::CATEGORY;
}

/// The first non-empty value of the property on the object or its design parents, nearest first.
TranslatedString NearestParentValue(DesignObject object, unsigned number)
{
    // The walk starts at the object itself. With an empty value on the model and on its parent,
    // and "Survey" on the grandparent, the result is "Survey". A parent index of 0xFFFFFFFF ends
    // the walk, and an empty text is returned if nothing was found.
    while (object.isValid())
    {
        TranslatedString const value = object.getProperty<TranslatedString>(number);
        if (!value.translation().isEmpty())
            return value;
        if (object.getDesignParentIndex() == 0xFFFFFFFFu)
            break;
        object = object.getDesignParent();
    }
    return TranslatedString();
}
} // namespace

DesignObjectStringWidget::DesignObjectStringWidget(QWidget* parent) : QCustomLineEdit(parent)
{
    connect(this, &QCustomLineEdit::editingFinishedSignal, this, &DesignObjectStringWidget::sendCommand);
}

DesignObjectStringWidget::~DesignObjectStringWidget() = default;

void DesignObjectStringWidget::setTarget(DynamicPointer<QTDesignObject> const& target)
{
    // Handles are compared, not ids. A null target on a field that has none also returns here,
    // leaving the enabled state and the text as they were.
    if (target.get() == m_target.get())
        return;
    if (m_target)
    {
        disconnect(m_target.get(), &QTDesignObject::updatedSignal, this,
                   &DesignObjectStringWidget::onObjectUpdatedSlot);
        disconnect(m_target.get(), &QTDesignObject::deletedSignal, this,
                   &DesignObjectStringWidget::onObjectDeletedSlot);
    }
    m_target = target;
    if (m_target)
    {
        connect(m_target.get(), &QTDesignObject::updatedSignal, this, &DesignObjectStringWidget::onObjectUpdatedSlot);
        connect(m_target.get(), &QTDesignObject::deletedSignal, this, &DesignObjectStringWidget::onObjectDeletedSlot);
    }
    setEnabled(!m_target.isNull());
    // Runs for a null target as well, which clears the text left by the former object.
    onObjectUpdatedSlot();
}

void DesignObjectStringWidget::setTarget(DesignObject::DesignProperty property,
                                         DynamicPointer<QTDesignObject> const& target)
{
    // A new target is first shown with the old property; the refresh inside setDesignProperty then
    // settles what the field displays.
    setTarget(target);
    setDesignProperty(property);
}

void DesignObjectStringWidget::clearTarget()
{
    setTarget(DynamicPointer<QTDesignObject>());
}

void DesignObjectStringWidget::setDesignProperty(DesignObject::DesignProperty property)
{
    // Must come before the title and the refresh, as both read m_property.
    m_property = property;
    if (title().isEmpty())
        setWindowTitle(QString::fromUtf8(propertyText(true).translation().c_str()));
    onObjectUpdatedSlot();
    if (m_property == DesignProperty::FILE)
        customValidator()->setRegex(RegexFunctions::FileRegex());
}

void DesignObjectStringWidget::setupForMetadata(TranslatedString title, String const& key)
{
    // The base class is called directly because this class's own setTitle would replace the given
    // text with one derived from the property or key.
    QCustomLineEdit::setTitle(title);
    m_metadata_key = key;
    setDesignProperty(MetadataEntry);
}

void DesignObjectStringWidget::setupForMetadata(String const& key)
{
    // The key is stored first, since setDesignProperty refreshes at once and looks the entry up by
    // it.
    m_metadata_key = key;
    setDesignProperty(MetadataEntry);
}

void DesignObjectStringWidget::setTitle(TranslatedString const& title)
{
    QCustomLineEdit::setTitle(title.isEmpty() ? TranslatedString() : propertyText(m_property == MetadataEntry));
}

TranslatedString DesignObjectStringWidget::propertyText(bool as_title) const
{
    if (m_property == MetadataEntry)
    {
        String key = m_metadata_key;
        return TranslatedString(key.formatAsTitleString());
    }
    TranslatedString display;
    StringStream<DesignProperty>::toDisplayString(m_property, display);
    if (!as_title)
        return display;
    String text = display.translation();
    return TranslatedString(text.formatAsTitleString());
}

// Picks the placeholder in order of preference: the field's title, then a value derived from the
// object, then the property's text. It takes no lock and does not check the target, so the caller
// must hold the read lock and have a bound object.
TranslatedString DesignObjectStringWidget::emptyValuePlaceholder(bool& value_like) const
{
    value_like = false;
    if (!title().isEmpty())
        return title();
    QTModelManager* const manager = m_target->manager();
    UUID const id = m_target->id();
    if (m_property == DesignProperty::NAME)
    {
        Model const model = manager->modelOrLayer(id, false);
        // Assumes that a display name will be found; the flag is taken back below if the id
        // belongs to neither a model or layer nor a material.
        value_like = true;
        if (model.isValid())
            return TranslatedString(model.displayName());
        if (manager->hasMaterialID(id))
            return TranslatedString(manager->material(id).displayName());
        value_like = false;
        return propertyText(false);
    }
    if (IsInheritedTextProperty(m_property))
    {
        // An object that is neither a model nor a layer gets the plain property text and no search
        // through parents.
        if (!manager->modelOrLayer(id, false).isValid())
            return propertyText(false);
        value_like = true;
        // The object's own value is empty here, so the search moves on to its parents. If they
        // have none either, the placeholder is empty but still flagged as a value.
        return NearestParentValue(manager->object(id), DesignPropertyRoles::Number(m_property));
    }
    // A metadata entry shows its key as a title; any other property its display text.
    return propertyText(m_property == MetadataEntry);
}

void DesignObjectStringWidget::onObjectUpdatedSlot()
{
    if (!m_target || hasNoProperty())
    {
        // With no property there is no text to name the field by, so the placeholder is emptied;
        // with only the target missing, the property's title remains.
        setPlaceholderValue(hasNoProperty() ? TranslatedString() : propertyText(true), false);
        forceValue(String());
        return;
    }
    TranslatedString value;
    TranslatedString placeholder;
    bool value_like = false;
    {
        // The update thread and imports write the scene meanwhile.
        RLock const lock = m_target->manager()->readLock();
        if (m_property == MetadataEntry)
        {
            DesignObject const object = m_target->get();
            if (object.hasMetaData(m_metadata_key))
                value = TranslatedString(object.metaData(m_metadata_key).value());
        }
        else
            value = m_target->manager()
                        ->object(m_target->id())
                        .getProperty<TranslatedString>(DesignPropertyRoles::Number(m_property));
        // The placeholder is worked out inside the lock because it may read the object's parents.
        if (value.translation().isEmpty())
            placeholder = emptyValuePlaceholder(value_like);
    }

    if (!value.translation().isEmpty())
    {
        // The placeholder is renewed even while the user types; only the text itself is held back
        // by the focus check below.
        setPlaceholderValue(!title().isEmpty() ? title() : propertyText(m_property == MetadataEntry), false);
        if (!take_values_while_focused && hasUserFocus())
            return;
        // A person reads the text in the current language; the stored form stays in the object.
        _setText(value.translation(), true);
        return;
    }
    setPlaceholderValue(placeholder, value_like);
    forceValue(String());
}

void DesignObjectStringWidget::sendCommand()
{
    // An unbound field, or one without a property, has nothing to write to.
    if (!m_target || hasNoProperty())
        return;
    String const text = getValue(false);
    if (m_property == MetadataEntry)
    {
        m_target->runCommand(ManagedDesignCommand::SetMetadata(m_metadata_key, text));
        return;
    }
    String current;
    String shown;
    {
        // The lock is confined to this block, so it is released before the command runs.
        RLock const lock = m_target->manager()->readLock();
        DesignObject const object = m_target->manager()->object(m_target->id());
        unsigned const number = DesignPropertyRoles::Number(m_property);
        current = object.getProperty<String>(number);
        shown = object.getProperty<TranslatedString>(number).translation();
    }
    // The field shows the translation of a stored text form: unchanged, it keeps that form.
    if (current == text || shown == text)
        return;
    m_target->runCommand(DynamicPointer<DesignCommand>(new ManagedDesignCommand(m_property, text)));
}

void DesignObjectStringWidget::onObjectDeletedSlot()
{
    setTarget(DynamicPointer<QTDesignObject>());
}
} // namespace KALTO
