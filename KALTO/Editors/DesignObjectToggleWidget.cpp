/*
 * Ties a toggle button to one boolean of a design object. A click converts the button's state to
 * text and posts it as a command; an update of the object reads the value back under the read lock
 * and sets the button. The link holds the target and its signal connections, and both directions
 * stop early while there is no target or the property is the unbound one.
 */
#include "KALTO/Editors/DesignObjectToggleWidget.h"

#include "Base/Text/StringStream.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Properties/DesignPropertyRoles.h"

namespace KALTO
{
namespace
{
constexpr auto ToggleNoProperty = DesignObject::DesignProperty(39);
constexpr auto ToggleMetadataEntry = DesignObject::DesignProperty(30);
} // namespace

DesignObjectToggleWidget::DesignObjectToggleWidget(QWidget* parent) : Toggle(parent)
{
    setFunction([this](Button*) { sendCommand(); });
}

DesignObjectToggleWidget::~DesignObjectToggleWidget() = default;

void DesignObjectToggleWidget::setTarget(DynamicPointer<QTDesignObject> const& target)
{
    if (!m_link.set(target, this, &DesignObjectToggleWidget::onObjectUpdatedSlot,
                    &DesignObjectToggleWidget::onObjectDeletedSlot))
        return;
    // Reached for a null target too, so clearing greys the button out; the refresh below then
    // returns without touching its state.
    setEnabled(!m_link.target().isNull());
    onObjectUpdatedSlot();
}

void DesignObjectToggleWidget::setTarget(DesignObject::DesignProperty property,
                                         DynamicPointer<QTDesignObject> const& target)
{
    setTarget(target);
    setDesignProperty(property);
}

void DesignObjectToggleWidget::clearTarget()
{
    setTarget(DynamicPointer<QTDesignObject>());
}

void DesignObjectToggleWidget::setDesignProperty(DesignObject::DesignProperty property)
{
    m_property = property;
    // Only the two-argument setupForMetadata() fills m_title, so without it each change of
    // property sets the caption anew.
    if (m_title.isEmpty())
    {
        if (m_property == ToggleMetadataEntry)
        {
            // Formatting changes the string in place, so it works on a copy; m_metadata_key must
            // keep the exact spelling used for lookups.
            String key = m_metadata_key;
            setTitle(TranslatedString(key.formatAsTitleString()));
        }
        else
        {
            TranslatedString display;
            StringStream<DesignObject::DesignProperty>::toDisplayString(m_property, display);
            setTitle(display);
        }
    }
    onObjectUpdatedSlot();
}

void DesignObjectToggleWidget::setupForMetadata(String const& key)
{
    m_metadata_key = key;
    setDesignProperty(ToggleMetadataEntry);
}

void DesignObjectToggleWidget::setupForMetadata(TranslatedString const& title, String key)
{
    // Title and key must both be in place before setDesignProperty(), which tests the one and
    // reads the entry named by the other.
    m_title = title;
    m_metadata_key = std::move(key);
    setDesignProperty(ToggleMetadataEntry);
}

// Needs a target that the caller has checked. A missing object and a missing metadata entry both
// read as false, so the result cannot tell "off" from "not there".
bool DesignObjectToggleWidget::currentState() const
{
    QTModelManager* const manager = m_link.target()->manager();
    // The update thread and imports write the scene meanwhile.
    RLock const lock = manager->readLock();
    DesignObject const object = manager->object(m_link.target()->id());
    if (!object.isValid())
        return false;
    if (m_property == ToggleMetadataEntry)
    {
        if (!object.hasMetaData(m_metadata_key))
            return false;
        bool state = false;
        StringStream<bool>::fromString(object.metaData(m_metadata_key).value(), state);
        return state;
    }
    return object.getProperty<bool>(DesignPropertyRoles::Number(m_property));
}

void DesignObjectToggleWidget::onObjectUpdatedSlot()
{
    if (!m_link.target() || m_property == ToggleNoProperty)
        return;
    setChecked(currentState());
}

void DesignObjectToggleWidget::sendCommand()
{
    if (!m_link.target() || m_property == ToggleNoProperty)
        return;
    bool const state = isChecked();
    String text;
    StringStream<bool>::toString(state, text);
    if (m_property == ToggleMetadataEntry)
    {
        // Posted without comparing: a missing entry reads as false, so a comparison would drop a
        // false that is meant to be written for the first time.
        m_link.target()->postCommand(ManagedDesignCommand::SetMetadata(m_metadata_key, text));
        return;
    }
    // A property is compared first, so a click that ends on the value the object already has posts
    // no command.
    if (currentState() == state)
        return;
    m_link.target()->postCommand(DynamicPointer<DesignCommand>(new ManagedDesignCommand(m_property, text)));
}

void DesignObjectToggleWidget::onObjectDeletedSlot()
{
    // Releases the connections to the deleted object and disables the button through the same path
    // as clearTarget().
    setTarget(DynamicPointer<QTDesignObject>());
}
} // namespace KALTO
