#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Types/UVType.h"

#include <QWidget>

class Ui_LightingValueUI;

namespace KALTO
{
class AerialImageSettings;
class ColorChannelCombo;
class FileChooserDialog;
class RGBColor;

/// Edits one texture channel (one UV type) of the material its target stands for: whether the channel is
/// used (the checkable group box), what fills it (the mode combo) and that mode's settings on one page of a
/// stack: a colour, a colour scale, an image, or nothing.
///
/// The material is the target itself when it is a material, else the root material for solids of the target
/// as a model or layer. Mode changes and colours are posted as design commands for the target, stamped now;
/// a chosen image file is first read into the process's image store and then named by the channel; the
/// aerial settings are written into the material directly. Every direct write holds the lookup's write lock
/// and stamps what it changed.
///
/// refreshWidget() shows the material's mode and colour without posting anything and never re-enters
/// itself. User-interface thread only.
class UVChannelEditWidget : public QWidget
{
    Q_OBJECT

  public:
    /// Made without a parent (the argument is not used): its owner places it in a layout.
    UVChannelEditWidget(DynamicPointer<QTDesignObject> const& target, UVType type, QWidget* parent);
    ~UVChannelEditWidget() override;

    [[nodiscard]] UVType uvType() const { return m_type; }
    [[nodiscard]] DynamicPointer<QTDesignObject> const& target() const { return m_target; }
    [[nodiscard]] Ui_LightingValueUI* form() const { return m_ui; }
    [[nodiscard]] ColorChannelCombo* channelCombo() const { return m_channel_combo; }
    /// The image chooser and the aerial window; null until first shown.
    [[nodiscard]] FileChooserDialog* imageChooser() const { return m_image_chooser; }
    [[nodiscard]] AerialImageSettings* aerialDialog() const { return m_aerial_dialog; }

  public slots:
    void showImageDialog();
    void showAerialImageDialog();
    void showDataDialog();
    void showVectorColorDialog();
    void clearTexture();
    /// Does nothing.
    void updateIntensity();
    void refreshWidget();
    void onDelete();
    void useChannel(bool use_channel);
    /// The material of the channel; empty when the target stands for none.
    Q_INVOKABLE KALTO::Material material();

  private:
    void post(DynamicPointer<DesignCommand> const& command);
    void showColor(RGBColor const& color);
    void checkForImage();
    void applyChosenImage();
    void applyAerialImage();

    Ui_LightingValueUI* m_ui;
    DynamicPointer<QTDesignObject> m_target;
    FileChooserDialog* m_image_chooser = nullptr;
    AerialImageSettings* m_aerial_dialog = nullptr;
    ColorChannelCombo* m_channel_combo = nullptr;
    UVType m_type;
    bool m_refreshing = false;
};
} // namespace KALTO
