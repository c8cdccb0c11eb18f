#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "Outside/Widgets/Buttons/Button.h"

#include <cstdint>

namespace KALTO
{
/// The tool button that opens the properties dialog of its target object, or of the root material of the
/// target model (creating that material first when the model has none).
///
/// Its icon, title and tooltip ("Edit <title> for <object>") follow the property mode; a mode outside the
/// four known ones is kept as given, shows "Properties" and does nothing when clicked. The button is
/// enabled exactly while it has a target and drops the target when the object is deleted.
///
/// User-interface thread only.
class PropertiesButton : public Button
{
    Q_OBJECT

  public:
    /// What a click opens.
    enum PropertyMode : std::uint32_t
    {
        /// The target's properties.
        e_properties = 0,
        /// The properties of the target model's root material for solids.
        e_solid_material = 1,
        /// The properties of the target model's root material for lines.
        e_line_material = 2,
        /// The target's properties, titled as a model's.
        e_model_properties = 3
    };

    PropertiesButton(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    /// Without a target: disabled.
    explicit PropertiesButton(QWidget* parent);
    ~PropertiesButton() override;

    void setTarget(DynamicPointer<QTDesignObject> const& target);
    void setPropertyMode(PropertyMode mode);

    [[nodiscard]] DynamicPointer<QTDesignObject> const& target() const { return m_target; }
    [[nodiscard]] PropertyMode propertyMode() const { return m_property_mode; }

  protected:
    /// Lets a click open the properties (see onClicked).
    void init();
    /// "Edit <title> for <object>", empty without a target.
    void updatePropertiesTooltip();
    /// Opens what the mode names; runs on every click of the button.
    void onClicked() override;

  protected slots:
    void onObjectDeletedSlot();

  private:
    DynamicPointer<QTDesignObject> m_target;
    PropertyMode m_property_mode = e_properties;
};
} // namespace KALTO
