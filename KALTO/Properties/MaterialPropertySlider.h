#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/UUID.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/Properties/DesignObjectWidgetInterface.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Widgets/Inputs/QCustomSlider.h"

namespace KALTO
{
/// A slider bound to one numeric property of the material of its targets: the opacity (property 2), the
/// pixel thickness of lines and points (8, 0.1 to 10) or the depth bias (28, -10 to 10); any other
/// property spans 0 to 1. A target is a material, or a model or layer whose root solid material is meant.
///
/// The slider shows the value of the target that was added or updated last, except while it has the
/// keyboard focus. A user's move posts one material-property command naming every target to the first
/// target's manager (which resolves a model's material); without targets nothing is written. The property
/// is fixed at construction; the values are the material's own, unscaled.
///
/// Declares no signals or slots of its own. User-interface thread only.
class MaterialPropertySlider : public QCustomSlider, public DesignObjectWidgetInterface
{
  public:
    MaterialPropertySlider(Material::MaterialProperties property, QWidget* parent);
    MaterialPropertySlider(DynamicPointer<QTDesignObject> const& target, Material::MaterialProperties property,
                           QWidget* parent);
    ~MaterialPropertySlider() override;

    [[nodiscard]] Material::MaterialProperties property() const { return m_property; }

    /// Shows the material's value of the property, also while the slider has the focus.
    void refreshFromMaterial(Material const& material);
    /// Drops every target; the slider keeps its last value.
    void onObjectDeletedSlot();
    /// Shows the target's value unless the slider has the focus.
    void onTargetUpdated(UUID id) override;

  protected:
    /// Connects the user's moves and sets the range and tooltip of the property.
    void init();

  private:
    void postEdit(double value);

    Material::MaterialProperties m_property;
};

/// The opacity of the targets' materials, 0 to 1.
class OpacitySlider : public MaterialPropertySlider
{
  public:
    explicit OpacitySlider(QWidget* parent = nullptr);
    OpacitySlider(DynamicPointer<QTDesignObject> const& target, QWidget* parent = nullptr);
};

/// The pixel thickness of lines and points of the targets' materials, 0.1 to 10.
class PixelThicknessSlider : public MaterialPropertySlider
{
  public:
    explicit PixelThicknessSlider(QWidget* parent = nullptr);
    PixelThicknessSlider(DynamicPointer<QTDesignObject> const& target, QWidget* parent = nullptr);
};

/// The depth bias of the targets' materials, -10 to 10.
class DepthBiasSlider : public MaterialPropertySlider
{
  public:
    explicit DepthBiasSlider(QWidget* parent = nullptr);
    DepthBiasSlider(DynamicPointer<QTDesignObject> const& target, QWidget* parent = nullptr);
};
} // namespace KALTO
