/*
 * Offers a colour channel or a solid colour for a material, model or layer, and keeps a colour
 * button in step with the scene. setTarget() ties the target's update signal to
 * updateFromTargetSlot(), which reads the scene under the read lock and lets updateFromMaterial()
 * set the button's colour and visibility. The other way, updateFromColor() takes the button's
 * colour, reads the UV mode and the owners' ids under the read lock, and posts commands chosen by
 * that mode after releasing it. InvalidColor() fills the button while there is no target, and
 * updateFromColor() refuses to send it.
 */
#include "KALTO/Editors/MaterialWidget.h"

#include "Base/Colors/StringStreamColor.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/ColorChannelCombo.h"
#include "KALTO/Properties/PropertiesButton.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Properties/ModelProperty.h"
#include "Outside/Widgets/Buttons/ColorChooserButton.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"

#include <QHBoxLayout>

namespace KALTO
{
namespace
{
/// The model-colour command: model property 12 set to the colour.
DynamicPointer<DesignCommand> MaterialWidgetModelColorCommand(RGBColor const& color)
{
    // The parameter text is the property's text form, "|" and the colour's text form, the same
    // pattern that PostMaterialProperty() uses.
    String params;
    StringStream<ModelProperty>::toString(static_cast<ModelProperty>(12), params);
    params += "|";
    String value;
    StringStream<RGBColor>::toString(color, value);
    params += value;
    // No target id is set here: updateFromColor() either hands the command to the target's
    // postCommand() or names one object itself through post_alone.
    auto* const command = new ManagedDesignCommand(ManagedDesignCommand::SET_MODEL_PROPERTY);
    command->setParams(params);
    return DynamicPointer<DesignCommand>(command);
}
} // namespace

RGBColor MaterialWidget::InvalidColor()
{
    RGBColor color;
    color.r = 255;
    color.g = 255;
    color.b = 254;
    color.a = 0;
    return color;
}

MaterialWidget::MaterialWidget(QWidget* parent)
    : QWidget(parent), m_combo(new QCustomComboBox(nullptr)), m_color_button(new ColorChooserButton(nullptr)),
      m_properties_button(new PropertiesButton(nullptr))
{
    setup();
}

// Delegating first lets setup() create the channel combo, which setTarget() dereferences without a
// test.
MaterialWidget::MaterialWidget(DynamicPointer<QTDesignObject> const& target, QWidget* parent) : MaterialWidget(parent)
{
    setTarget(target);
}

MaterialWidget::~MaterialWidget() = default;

void MaterialWidget::setup()
{
    auto* const layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // m_target is still empty here, as setup() runs before a target can be set; setTarget() later
    // passes the real one to both the channel combo and the properties button.
    m_color_channel = new ColorChannelCombo(m_target, m_combo);
    m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_combo);

    m_color_button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_color_button->setButtonState(Button::e_icon_only);
    // The option is set ahead of updateItems(), so that this call already finds it on.
    m_color_channel->show_solid_option = true;
    m_color_channel->updateItems();
    m_color_button->setVisible(false);
    layout->addWidget(m_color_button);

    connect(m_color_button, &ColorChooserButton::colorEdited, this, [this]() { updateFromColor(); });
    // A click posts the colour on show even when no other colour is picked, which can move the
    // target to a solid colour.
    connect(m_color_button, &QAbstractButton::clicked, this, [this](bool) { updateFromColor(); });
    connect(m_color_channel, &ColorChannelCombo::solidColorChosenSignal, this,
            [this]()
            {
                // The refresh comes first because updateFromMaterial() may hide the button,
                // depending on the mode it reads; the animation after it then has the last word
                // and shows the button.
                updateFromTargetSlot();
                ResizeVisibleAnimation::run(m_color_button, true, false, -1, 0);
                emit solidColorChosenSignal();
            });
    connect(m_color_channel, &ColorChannelCombo::computedColorChosenSignal, this,
            [this]()
            {
                ResizeVisibleAnimation::run(m_color_button, false, false, -1, 0);
                emit computedColorChosenSignal();
            });
    connect(m_color_channel, &ColorChannelCombo::colorChannelChosenSignal, this,
            [this]()
            {
                ResizeVisibleAnimation::run(m_color_button, false, false, -1, 0);
                emit colorChannelChosenSignal();
            });

    m_properties_button->setTarget(m_target);
    m_properties_button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_properties_button->setButtonState(Button::e_icon_only);
    m_properties_button->setPropertyMode(PropertiesButton::e_solid_material);
    layout->addWidget(m_properties_button);

    // The combo and both buttons were created without a parent; installing the layout makes them
    // children of this widget, which then owns them.
    setLayout(layout);
    // There is no target yet, so this puts the widget in its disabled state until setTarget()
    // supplies one.
    updateFromTargetSlot();
}

void MaterialWidget::setTarget(DynamicPointer<QTDesignObject> const& target)
{
    // Without this, updates of the former target would go on refreshing the widget. The handle is
    // then reset, so that an empty new target leaves no old connection behind for the next call to
    // test.
    if (m_update_connection)
        disconnect(m_update_connection);
    m_update_connection = QMetaObject::Connection();
    m_target = target;
    m_color_channel->setTarget(m_target);
    m_properties_button->setTarget(m_target);
    if (m_target)
        m_update_connection =
            connect(m_target.get(), &QTDesignObject::updatedSignal, this, &MaterialWidget::updateFromTargetSlot);
    updateFromTargetSlot();
}

void MaterialWidget::updateFromTargetSlot()
{
    if (!m_target)
    {
        if (!(m_color_button->color.get() == InvalidColor()))
            m_color_button->color.set(InvalidColor());
        setEnabled(false);
        return;
    }
    setEnabled(true);
    QTModelManager* const lookup = m_target->manager();
    UUID const id = m_target->id();
    // The update thread and imports write the scene meanwhile.
    RLock const lock = lookup->readLock();
    // For a material target an empty model is passed on, which makes updateFromMaterial() hide the
    // button in modes 4 and 9, where the colour belongs to a model or layer.
    if (lookup->hasMaterialID(id))
    {
        DesignObject const object = lookup->object(id);
        Material const material = object.isValid() ? Material(object) : Material();
        updateFromMaterial(Model(), material);
        return;
    }
    Model const found = lookup->modelOrLayer(id, false);
    // An id that is neither a material nor a model or layer leaves the button as it was.
    if (!found.isValid())
        return;
    DesignObject const object = lookup->object(id);
    Model const model = object.isValid() ? Model(object) : Model();
    updateFromMaterial(model, model.getRootMaterial(PrimitiveProperty::SOLID));
    updateFromMaterial(model, model.getRootMaterial(PrimitiveProperty::LINES));
}

void MaterialWidget::updateFromMaterial(Model const& model, Material const& material)
{
    // Runs under the read lock that updateFromTargetSlot() holds.
    auto const mode = static_cast<unsigned>(material.getUVMode(UVType::DIFFUSE));
    RGBColor const background = m_target->manager()->cameraManager().defaultCameraBackgroundColor();
    RGBColor const shown = material.constantColor(model, background, UVType::DIFFUSE);
    if (!(m_color_button->color.get() == shown))
        m_color_button->color.set(shown);
    // Modes 1 and 7 show the button for any target, modes 4 and 9 only when there is a model to
    // take the colour, and the rest hide it.
    if (mode == 1 || mode == 7)
        ResizeVisibleAnimation::run(m_color_button, true, false, -1, 0);
    else if (mode == 4 || mode == 9)
        ResizeVisibleAnimation::run(m_color_button, model.isValid(), false, -1, 0);
    else
    {
        // While hidden, the button holds the material's own UV colour in place of the computed one
        // set above.
        ResizeVisibleAnimation::run(m_color_button, false, false, -1, 0);
        m_color_button->color.set(material.getUVColor(UVType::DIFFUSE));
    }
}

void MaterialWidget::updateFromColor()
{
    RGBColor const color = m_color_button->color.get();
    if (color == InvalidColor() || !m_target)
        return;
    QTModelManager* const lookup = m_target->manager();
    UUID const id = m_target->id();
    // These are filled inside the block below and used after it, so that the read lock is gone
    // before the first command is posted.
    bool is_material = false;
    unsigned mode = 0;
    UUID root_material_model;
    UUID layer;
    {
        RLock const lock = lookup->readLock();
        is_material = lookup->hasMaterialID(id);
        if (!is_material)
        {
            if (!lookup->modelOrLayer(id, false).isValid())
                return;
            DesignObject const object = lookup->object(id);
            Model const model = object.isValid() ? Model(object) : Model();
            mode = static_cast<unsigned>(model.getRootMaterial(PrimitiveProperty::SOLID).getUVMode(UVType::DIFFUSE));
            root_material_model = model.getRootMaterialModel(PrimitiveProperty::SOLID).uuid();
            // A layer target counts as its own layer; any other model gives the layer it lies in.
            layer = model.isLayer() ? model.uuid() : model.getLayer().uuid();
        }
    }
    if (is_material)
    {
        // A material has no model colour to keep in step, so the UV colour is the only command.
        m_target->postCommand(ManagedDesignCommand::SetUVColor(color));
        return;
    }
    // The colour of a root material model or a layer goes to that object alone, without a time stamp.
    auto const post_alone = [lookup](DynamicPointer<DesignCommand> const& command, UUID const& target)
    {
        command->target_ids.clear();
        command->target_ids.add(target);
        lookup->postCommand(command);
    };
    // The mode decides who gets the colour. In modes 1, 7 and 10 the target takes it as UV colour
    // and as model colour; in mode 4 the model that supplies the root material takes the model
    // colour, and in mode 9 the layer does.
    if (mode == 1 || mode == 7 || mode == 10)
    {
        m_target->postCommand(ManagedDesignCommand::SetUVColor(color));
        m_target->postCommand(MaterialWidgetModelColorCommand(color));
    }
    else if (mode == 4)
        post_alone(MaterialWidgetModelColorCommand(color), root_material_model);
    else if (mode == 9)
        post_alone(MaterialWidgetModelColorCommand(color), layer);
    else
    {
        // Any other mode is first switched to mode 1 for all three UV types, and the colours
        // follow. A target in mode 2, for example, gets five commands: three modes, the UV colour
        // and the model colour.
        m_target->postCommand(ManagedDesignCommand::SetUVMode(UVType::DIFFUSE, Material::UVMode(1)));
        m_target->postCommand(ManagedDesignCommand::SetUVMode(UVType::SPECULAR, Material::UVMode(1)));
        m_target->postCommand(ManagedDesignCommand::SetUVMode(UVType::AMBIENT, Material::UVMode(1)));
        m_target->postCommand(ManagedDesignCommand::SetUVColor(color));
        m_target->postCommand(MaterialWidgetModelColorCommand(color));
    }
}
} // namespace KALTO
