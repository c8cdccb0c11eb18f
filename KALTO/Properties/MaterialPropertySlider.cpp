/*
 * Ties a slider to one numeric material property in both directions. A change to a target comes in
 * through onTargetUpdated, which resolves the id to a material and passes it to
 * refreshFromMaterial to set the slider. A user's edit goes out through postEdit, which changes no
 * material itself but posts a command to the manager. Reads of the material go through the
 * manager's read lock. The three named sliders at the end only fix which property is used.
 */
#include "KALTO/Properties/MaterialPropertySlider.h"

#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"

namespace KALTO
{
MaterialPropertySlider::MaterialPropertySlider(Material::MaterialProperties property, QWidget* parent)
    : QCustomSlider(Qt::Horizontal, parent), m_property(property)
{
    // Runs before the other constructor calls setTarget, so the property's range is already in
    // place when a target arrives.
    init();
}

MaterialPropertySlider::MaterialPropertySlider(DynamicPointer<QTDesignObject> const& target,
                                               Material::MaterialProperties property, QWidget* parent)
    : MaterialPropertySlider(property, parent)
{
    setTarget(target);
}

MaterialPropertySlider::~MaterialPropertySlider() = default;

void MaterialPropertySlider::init()
{
    connect(this, &QCustomSlider::edited, this, [this](double value) { postEdit(value); });
    switch (m_property)
    {
    case Material::PIXEL_THICKNESS:
        setRange(0.1, 10.0);
        QCustomSlider::setToolTip(
            QString::fromUtf8(_td("pixel_thickness_tooltip", "Sets the thickness in pixels").translation().c_str()));
        break;
    case Material::DEPTH_BIAS:
        setRange(-10.0, 10.0);
        QCustomSlider::setToolTip(QString::fromUtf8(
            _td("depth_bias_tooltip", "Sets a rendering bias that can allow the object to be drawn on top of another")
                .translation()
                .c_str()));
        break;
    // Opacity lands here too; this branch sets no tooltip.
    default:
        setRange(0.0, 1.0);
        break;
    }
}

void MaterialPropertySlider::refreshFromMaterial(Material const& material)
{
    double value = 0.0;
    {
        // Another thread may write the material meanwhile.
        QTModelManager* const owner = manager();
        // The lock is declared once for both cases, so the value is read even without a manager.
        // When onTargetUpdated is the caller it already holds a read lock of its own, and this one
        // nests inside it.
        RLock const lock = owner != nullptr ? owner->readLock() : RLock(static_cast<void const*>(nullptr));
        value = material.getProperty<double>(Material::PropertyCell(m_property));
    }
    setValue(value);
}

void MaterialPropertySlider::onObjectDeletedSlot()
{
    setTarget(DynamicPointer<QTDesignObject>());
}

void MaterialPropertySlider::onTargetUpdated(UUID id)
{
    // A value being dragged or typed is not overwritten.
    if (hasFocus())
        return;
    auto const found = targets().find(id);
    if (found == targets().end())
        return;
    DynamicPointer<QTDesignObject> const target = found->second;
    QTModelManager* const lookup = target->manager();
    RLock const lock = lookup->readLock();
    // Materials are tested first; a model or layer stands for its root solid material. An id that
    // is neither leaves the slider as it is.
    if (lookup->hasMaterialID(id))
        refreshFromMaterial(Material(lookup->object(id)));
    else if (Model const model = lookup->modelOrLayer(id, false); model.isValid())
        refreshFromMaterial(model.getRootMaterial(PrimitiveProperty::SOLID));
}

void MaterialPropertySlider::postEdit(double value)
{
    QTModelManager* const lookup = manager();
    if (lookup == nullptr)
        return;
    String params;
    StringStream<Material::MaterialProperties>::toString(m_property, params);
    // The parameter text is the property, a bar and the value, so the second toString has to add
    // to params rather than replace it.
    params.append("|");
    StringStream<double>::toString(value, params);
    auto* const command = new ManagedDesignCommand(ManagedDesignCommand::SET_MATERIAL_PROPERTY);
    command->setParams(params);
    // One command carries all the ids: an edit with three targets posts one command, not three.
    // The ids and parameters are set before posting, because the manager has the command from then
    // on.
    command->target_ids = targetIDs();
    lookup->postCommand(DynamicPointer<DesignCommand>(command));
}

OpacitySlider::OpacitySlider(QWidget* parent) : MaterialPropertySlider(Material::OPACITY, parent) {}

OpacitySlider::OpacitySlider(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : MaterialPropertySlider(target, Material::OPACITY, parent)
{
}

PixelThicknessSlider::PixelThicknessSlider(QWidget* parent) : MaterialPropertySlider(Material::PIXEL_THICKNESS, parent)
{
}

PixelThicknessSlider::PixelThicknessSlider(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : MaterialPropertySlider(target, Material::PIXEL_THICKNESS, parent)
{
}

DepthBiasSlider::DepthBiasSlider(QWidget* parent) : MaterialPropertySlider(Material::DEPTH_BIAS, parent) {}

DepthBiasSlider::DepthBiasSlider(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : MaterialPropertySlider(target, Material::DEPTH_BIAS, parent)
{
}
} // namespace KALTO
