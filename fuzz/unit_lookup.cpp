// Resolves the input as a unit name, detects the unit of it as a typed measurement in every category,
// and reads it as a formula file into a formula tree. Nothing may crash or touch freed memory; every
// unit found must convert a point.
#include "Base/Application/FileResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Formulas/FormulaTree.h"
#include "Base/Units/BasicUnitOption.h"
#include "Base/Units/ScaledUnit.h"
#include "Base/Units/UnitManager.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace KALTO;

namespace
{
UnitManager& Manager()
{
    // Settings folders under the temporary folder, never the user's own.
    static UnitManager* const manager = []
    {
        FileResource::SetPathToUserDynamicResources(File(String(Fuzzing::ScratchFolder::Path().c_str())));
        UnitManager* made = new UnitManager();
        made->setToDefaultMetric(false);
        // An option of a unit of its own, found by its id.
        ConstPointer<Unit> const yards(
            new ScaledUnit("yards_option", TranslatedString("yards"), TranslatedString("yd"), 1.0936132983377078));
        made->addFormatOption(UnitCategory::DISTANCE,
                              ConstPointer<UnitOption>(new BasicUnitOption(yards, TranslatedString())));
        UnitManager::DefaultManager().setToDefaultMetric(false);
        return made;
    }();
    return *manager;
}

void Exercise(ConstPointer<Unit> const& unit)
{
    if (!unit)
        return;
    Vertex<3, double> const p = unit->convertToUnit(Vertex<3, double>(1, 2, 3));
    (void)unit->convertFromUnit(p);
    (void)unit->toString(1.5, true, 0, 3, 0, true, 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    UnitManager& manager = Manager();
    String const text(reinterpret_cast<char const*>(data), static_cast<unsigned int>(size));
    Exercise(manager.unit(text));
    for (std::uint32_t category = 0; category <= 14; ++category)
        Exercise(manager.parseUnit(text, static_cast<UnitCategory>(category)));

    static std::string const path = Fuzzing::ScratchFolder::Path() + "formulas.txt";
    if (std::FILE* out = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
        try
        {
            FormulaTree tree;
            tree.readFile(File(String(path.c_str())));
            for (auto const& group : tree.formulas)
                for (auto const& named : group.second)
                    for (Formula const& formula : named.second)
                        Exercise(formula.unit);
        }
        catch (Exception const&)
        {
        }
        std::remove(path.c_str());
    }
    return 0;
}
