#include "KALTO/Projects/ProjectModelAccess.h"

#include "Base/Errors/Exception.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Settings/DesignSettings.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"

namespace KALTO
{
void ProjectModelAccess::Install()
{
    DesignSettings& settings = DesignSettings::defaultSettings();
    settings.setModelGetter(&ProjectModelAccess::GetModel);
    settings.setModelSetter(&ProjectModelAccess::SetModel);
}

bool ProjectModelAccess::GetModel(String const& path, Model& model)
{
    try
    {
        DesignObjectLookup lookup;
        FactoryParameters parameters(File(path), KTOFactory::KTOFormat(), "default");
        parameters.file("default").throwIfNotExist();
        parameters.options.center_model = false;
        parameters.lookup = &lookup;
        if (!ModelFactory::DefaultFactory().readFile(parameters) || parameters.ids.isEmpty())
            return false;
        Model const read = lookup.model(parameters.ids[parameters.ids.size() - 1], false);
        if (!read.isValid())
            return false;
        model = read;
        return true;
    }
    catch (Exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(error, nullptr);
        return false;
    }
}

bool ProjectModelAccess::SetModel(String const& path, Model const& model)
{
    try
    {
        Buffer<Scene> scenes;
        scenes.add(Scene(model));
        return ModelFactory::DefaultFactory().writeScenesToFile(File(path), scenes);
    }
    catch (Exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(error, nullptr);
        return false;
    }
}
} // namespace KALTO
