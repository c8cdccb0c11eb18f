#pragma once

#include "Base/Colors/RGBColor.h"
#include "Base/Containers/DynamicPointer.h"
#include "KALTO/ModelManager/QTDesignObject.h"

#include <QMetaObject>
#include <QWidget>

namespace KALTO
{
class ColorChannelCombo;
class ColorChooserButton;
class Material;
class Model;
class PropertiesButton;
class QCustomComboBox;

/// The compact colour chooser of one material, model or layer: a combo of colour channels, a colour button
/// shown while the chosen mode takes a colour, and a button that opens the material's properties. A picked
/// colour goes to the target at once as design commands; the widget refreshes on every update of the target.
/// Without a target the widget is disabled and the button holds the invalid colour, which is never sent.
class MaterialWidget : public QWidget
{
    Q_OBJECT

  public:
    /// The colour that stands for none (red 255, green 255, blue 254, alpha 0).
    [[nodiscard]] static RGBColor InvalidColor();

    explicit MaterialWidget(QWidget* parent);
    MaterialWidget(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~MaterialWidget() override;

    void setTarget(DynamicPointer<QTDesignObject> const& target);

    [[nodiscard]] DynamicPointer<QTDesignObject> const& target() const { return m_target; }
    [[nodiscard]] QCustomComboBox* comboBox() const { return m_combo; }
    [[nodiscard]] ColorChannelCombo* colorChannelCombo() const { return m_color_channel; }
    [[nodiscard]] ColorChooserButton* colorButton() const { return m_color_button; }
    [[nodiscard]] PropertiesButton* propertiesButton() const { return m_properties_button; }

  signals:
    void computedColorChosenSignal();
    void solidColorChosenSignal();
    void colorChannelChosenSignal();

  protected:
    void setup();
    void updateFromMaterial(Model const& model, Material const& material);
    void updateFromColor();

  private slots:
    void updateFromTargetSlot();

  private:
    QCustomComboBox* m_combo;
    DynamicPointer<QTDesignObject> m_target;
    ColorChannelCombo* m_color_channel = nullptr;
    ColorChooserButton* m_color_button;
    PropertiesButton* m_properties_button;
    QMetaObject::Connection m_update_connection;
};
} // namespace KALTO
