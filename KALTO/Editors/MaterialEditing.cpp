/*
 * Finds the material that an appearance pane edits for its target, and turns a property change
 * into a design command for that material. A pane looks the material up under the manager's lock
 * and passes its id on for posting; no state is kept between the two.
 */
#include "KALTO/Editors/MaterialEditing.h"

#include "Base/Text/StringStream.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"

namespace KALTO
{
Material EditedMaterialOf(QTDesignObject const* target, PrimitiveProperty primitive, PrimitiveProperty const* fallback)
{
    if (target == nullptr || target->manager() == nullptr)
        return Material();
    QTModelManager* const lookup = target->manager();
    UUID const id = target->id();
    // A target that is itself a material ends here, so the primitive kind and the fallback count
    // only for models and layers.
    if (lookup->hasMaterialID(id))
        return Material(lookup->object(id));
    Model const model = lookup->modelOrLayer(id, false);
    if (!model.isValid())
        return Material();
    Material material = model.getRootMaterial(primitive);
    if (!material.isValid() && fallback != nullptr)
        material = model.getRootMaterial(*fallback);
    return material;
}

void PostMaterialProperty(QTModelManager* lookup, UUID const& material, Material::MaterialProperties property,
                          String const& value)
{
    if (lookup == nullptr || material == UUID())
        return;
    String params;
    StringStream<Material::MaterialProperties>::toString(property, params);
    params.append("|");
    params.append(value);
    auto* const command = new ManagedDesignCommand(ManagedDesignCommand::SET_MATERIAL_PROPERTY);
    command->setParams(params);
    command->target_ids.add(material);
    // The command is a bare pointer until this line wraps it, so an early return added above would
    // leak it.
    lookup->postCommand(DynamicPointer<DesignCommand>(command));
}
} // namespace KALTO
