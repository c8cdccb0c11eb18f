/*
 * Turns a click into a properties dialog for the held target and keeps the button's look in step
 * with it. setTarget and setPropertyMode are the two inputs, and both end by rebuilding the
 * tooltip, which combines the title with the object's name. onClicked either lets the target show
 * its own dialog or, in the material modes, finds or creates the model's root material and opens
 * that by id. Scene locks are held only around the lookups and are released before a dialog opens.
 */
#include "KALTO/Properties/PropertiesButton.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

namespace KALTO
{
PropertiesButton::PropertiesButton(DynamicPointer<QTDesignObject> const& target, QWidget* parent) : Button(parent)
{
    init();
    // The mode goes first because it sets the title that setTarget puts into the tooltip.
    setPropertyMode(e_properties);
    setTarget(target);
}

PropertiesButton::PropertiesButton(QWidget* parent) : Button(parent)
{
    init();
    setPropertyMode(e_properties);
    // setTarget returns early when both pointers are null, so the disabled state is set directly.
    setEnabled(false);
}

PropertiesButton::~PropertiesButton() = default;

void PropertiesButton::init()
{
    // The button calls onClicked on every click before its function; a function calling it as well would
    // open the dialog twice.
    setFunction(nullptr);
}

void PropertiesButton::setTarget(DynamicPointer<QTDesignObject> const& target)
{
    if (target.get() == m_target.get())
        return;
    // The old object has to be disconnected before m_target changes; otherwise its later deletion
    // would clear the new target.
    if (m_target)
        disconnect(m_target.get(), &QTDesignObject::deletedSignal, this, &PropertiesButton::onObjectDeletedSlot);
    m_target = target;
    if (m_target)
        connect(m_target.get(), &QTDesignObject::deletedSignal, this, &PropertiesButton::onObjectDeletedSlot);
    setEnabled(!m_target.isNull());
    updatePropertiesTooltip();
}

void PropertiesButton::setPropertyMode(PropertyMode mode)
{
    m_property_mode = mode;
    switch (mode)
    {
    case e_solid_material:
    case e_line_material:
        setIconName("material_settings");
        setTitle(_t("Material Properties"));
        break;
    case e_model_properties:
        setIconName("edit_options");
        setTitle(_t("Model Properties"));
        break;
    default:
        setIconName("edit_options");
        setTitle(_t("Properties"));
        break;
    }
    updatePropertiesTooltip();
}

void PropertiesButton::updatePropertiesTooltip()
{
    if (!m_target)
    {
        setToolTip(TranslatedString());
        return;
    }
    TranslatedString name;
    {
        RLock const lock = m_target->manager()->readLock();
        name = m_target->displayName();
    }
    // With the title "Model Properties" and an object named "Pit" this gives "Edit Model
    // Properties for Pit". The title is filled in first, so a name that itself contains
    // [title_name] stays as typed.
    TranslatedString tooltip = _td("properties_button_tooltip", "Edit [title_name] for [model_name]");
    tooltip.replace("[title_name]", title());
    tooltip.replace("[model_name]", name);
    setToolTip(tooltip);
}

void PropertiesButton::onClicked()
{
    Button::onClicked();
    if (!m_target)
        return;
    PopupInfo popup(this);
    // Placed as the ribbon places the dialogs its buttons open.
    popup.setFlag(PopupInfo::e_first);
    if (m_property_mode == e_properties || m_property_mode == e_model_properties)
    {
        m_target->showProperties(popup);
        return;
    }
    // Past this point the mode is one of the two material modes, which the choice of primitive
    // below relies on.
    if (m_property_mode != e_solid_material && m_property_mode != e_line_material)
        return;

    QTModelManager* const manager = m_target->manager();
    UUID const id = m_target->id();
    bool is_material = false;
    bool is_model = false;
    {
        RLock const lock = manager->readLock();
        is_material = manager->hasMaterialID(id);
        is_model = !is_material && manager->modelOrLayer(id, false).isValid();
    }
    // A target that is itself a material opens directly, whichever of the two material modes is
    // set.
    if (is_material)
    {
        m_target->showProperties(popup);
        return;
    }
    if (!is_model)
        return;
    PrimitiveProperty const primitive =
        m_property_mode == e_solid_material ? PrimitiveProperty::SOLID : PrimitiveProperty::LINES;
    UUID material_id;
    {
        // Made, set up and announced in one go, so no other thread sees a half-made material.
        WLock const lock = manager->writeLock();
        Model const model = manager->object(id);
        // Tested under the write lock, not the earlier read lock, so two threads cannot both find
        // the material missing and each create one.
        if (!model.getRootMaterial(primitive).isValid())
        {
            Material const material = model.createChildMaterial(primitive, false);
            material.setupAsDefault();
            model.updateModifiedTime(Time::SystemTime());
            manager->addMaterial(material);
        }
        material_id = model.getRootMaterial(primitive).uuid();
    }
    // Only the id leaves the locked block; opening the dialog inside it would keep the scene
    // locked meanwhile.
    ShowPropertiesSettings settings(material_id, popup);
    settings.setupForStyle(DesignDialogStyle(0));
    manager->ShowProperties(settings);
}

void PropertiesButton::onObjectDeletedSlot()
{
    setTarget(DynamicPointer<QTDesignObject>());
}
} // namespace KALTO
