// Arbitrary bytes as a Visual Build file, imported into a fresh lookup. A refused file adds nothing and leaves
// one warning; an accepted one adds exactly one workflow whose actions nest at most 256 levels, and every
// action's label, kind, settings and parameters read back without crashing.
#include "Base/Files/File.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/importer/VSBuildFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>

using namespace KALTO;

namespace
{
void ReadBack(Model const& model, unsigned depth)
{
    if (depth > VSBuildFactory::MaxNesting)
        std::abort();
    BuildActionDefinition const action(model);
    (void)model.getProperty<TranslatedString>(DesignProperty::NAME).translation();
    (void)action.action();
    (void)action.retryCount();
    (void)action.retryWait();
    (void)action.buildProfile();
    (void)action.failureAction();
    (void)action.isDisabled();
    (void)action.startupCriteriaLabel();
    (void)action.startupCriteriaType();
    (void)action.startupCriteriaValue();
    GenericOptionGroup const parameters = action.parameters();
    for (auto const& [name, option] : parameters.options())
        (void)option->value.get();
    for (std::uint32_t i = 1; i < model.childCount(); ++i)
    {
        Model const child = model.getChild(i);
        if (child.isOfType(BuildActionDefinition::TypeName()))
            ReadBack(child, depth + 1);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 65536)
        return 0;
    std::string const path = Fuzzing::ScratchFolder::Path() + "input.bld";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));

    DesignObjectLookup lookup;
    FactoryParameters parameters(File(path.c_str()), FileFormat(), "default");
    parameters.lookup = &lookup;
    bool const read = VSBuildFactory::DefaultFactory()->readFile(parameters);
    Buffer<UUID> const roots = lookup.getRootObjectIDs(true);
    if (!read)
    {
        if (!roots.isEmpty() || parameters.warnings.size() != 1 || !parameters.ids.isEmpty())
            std::abort();
        return 0;
    }
    if (roots.size() != 1 || parameters.ids.size() != 1 || roots[0] != parameters.ids[0])
        std::abort();
    ReadBack(lookup.scene(roots[0]), 0);
    return 0;
}
