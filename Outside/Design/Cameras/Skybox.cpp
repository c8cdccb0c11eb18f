/*
 * Marks an already existing model as a camera backdrop through its type, ownership flag and
 * properties; an invalid model is left untouched.
 */
#include "Outside/Design/Cameras/Skybox.h"

#include "Outside/Design/Properties/ModelProperty.h"

namespace KALTO
{
Skybox::Skybox(Model const& model) : Model(model) {}

String Skybox::TypeName()
{
    return String("skybox");
}

void Skybox::setupSkybox() const
{
    if (!isValid())
        return;
    setType(TypeName());
    setApplicationOwned(true);
    setProperty(ModelProperty::INTERNAL, true);
    setProperty(ModelProperty::EXPORT_IGNORED, true);
}
} // namespace KALTO
