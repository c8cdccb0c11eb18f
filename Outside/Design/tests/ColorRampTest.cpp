/*
 * Checks a material's colour ramp from three sides: the stored properties with their text forms,
 * the undoable commands that write them, and the parameters that a ramp can be driven by. Command
 * tests build a small scene, register it with a lookup and run each command through that lookup,
 * which finds the target by UUID and keeps the undo history. Results are then read back from the
 * material handle, so a passing check shows that the command reached the same record. The last
 * test walks a model tree and lists its vertex channels as parameters.
 */
#include "Base/Colors/StringStreamColor.h"
#include "Base/Errors/Exception.h"
#include "Base/Units/Unit.h"
#include "Base/Units/UnitCategory.h"
#include "Base/Units/UnitManager.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Parameters/DesignParameterFinder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace KALTO;

namespace
{
constexpr TypeInfo Double3{24, 8, 3, true, false, true};
constexpr TypeInfo Float1{4, 4, 0, true, false, true};

// Copies by pointer and size into a std::string, which the checks can compare directly with a char
// literal.
std::string Str(String const& text)
{
    return std::string(text.c_str(), text.size());
}

/// A scene with one model drawing solids with its own material, held by a lookup.
struct RampFixture
{
    RampFixture() : scene(Model::Create("scene"))
    {
        model = scene.createChild();
        material = model.createChildMaterial(false);
        model.setMaterial(PrimitiveProperty::SOLID, material);
        lookup.addScene(scene, false);
    }

    // Params are a property name, a bar and the value as text, as in "middle_value|0.75". The
    // target may be the material itself or a model that uses it.
    DynamicPointer<DesignCommand> materialCommand(char const* params, UUID const& target)
    {
        auto* command = new ManagedDesignCommand(ManagedDesignCommand::SET_MATERIAL_PROPERTY);
        command->setParams(params);
        command->target_ids = {target};
        return DynamicPointer<DesignCommand>(command);
    }

    // Declared first, so it is constructed before the scene and destroyed after the scene, model
    // and material handles.
    DesignObjectLookup lookup;
    Scene scene;
    Model model;
    Material material;
};
} // namespace

TEST(ColorRamp, PropertiesHaveDefaultsAndTextForms)
{
    Material const material = Model::Create().createChildMaterial(false);
    // The default ramp runs from blue at 0.0 through green at 0.5 to red at 1.0; only the dominant
    // component of each colour is checked.
    EXPECT_EQ(material.rampValue(Material::MINIMUM_VALUE), 0.0);
    EXPECT_EQ(material.rampValue(Material::MIDDLE_VALUE), 0.5);
    EXPECT_EQ(material.rampValue(Material::MAXIMUM_VALUE), 1.0);
    EXPECT_EQ(material.rampColor(Material::MINIMUM_COLOR).b, 255);
    EXPECT_EQ(material.rampColor(Material::MIDDLE_COLOR).g, 255);
    EXPECT_EQ(material.rampColor(Material::MAXIMUM_COLOR).r, 255);
    EXPECT_TRUE(material.colorChannel().isEmpty());

    struct Case
    {
        Material::MaterialProperties property;
        char const* text;
    } const cases[] = {{Material::COLOR_CHANNEL, "color_channel"}, {Material::MINIMUM_COLOR, "minimum_color"},
                       {Material::MIDDLE_COLOR, "middle_color"},   {Material::MAXIMUM_COLOR, "maximum_color"},
                       {Material::MINIMUM_VALUE, "minimum_value"}, {Material::MIDDLE_VALUE, "middle_value"},
                       {Material::MAXIMUM_VALUE, "maximum_value"}};
    for (Case const& c : cases)
    {
        String text;
        StringStream<Material::MaterialProperties>::toString(c.property, text);
        EXPECT_EQ(Str(text), c.text);
        // Starts from a property that is not among the cases, so a parse that leaves the output
        // untouched fails the comparison below.
        Material::MaterialProperties back = Material::TWO_SIDED;
        // The text is written in lower case but must be read in any case, hence the upper-case
        // input here.
        StringStream<Material::MaterialProperties>::fromString(String(c.text).toUpper(), back);
        EXPECT_EQ(back, c.property);
    }
    EXPECT_EQ(material.getUVMode(UVType::DIFFUSE), Material::UVMode::NONE);
    EXPECT_FALSE(material.hasImageData());
}

TEST(ColorRamp, MaterialCommandOnAModelTargetSetsItsRootMaterialAndUndoes)
{
    RampFixture f;
    // The target is the model, yet the value lands in the fixture's material because that material
    // is set for the model's solids.
    f.lookup.runCommand(f.materialCommand("middle_value|0.75", f.model.uuid()));
    EXPECT_EQ(f.material.rampValue(Material::MIDDLE_VALUE), 0.75);
    f.lookup.commandManager().undo();
    EXPECT_EQ(f.material.rampValue(Material::MIDDLE_VALUE), 0.5);
    f.lookup.commandManager().redo();
    EXPECT_EQ(f.material.rampValue(Material::MIDDLE_VALUE), 0.75);

    // A material target is written itself; the value may hold "|".
    f.lookup.runCommand(f.materialCommand("color_channel|a|b", f.material.uuid()));
    // Only the first bar separates name from value: "color_channel|a|b" gives the property
    // color_channel and the value "a|b".
    EXPECT_EQ(f.material.colorChannel(), String("a|b"));
    String red;
    StringStream<RGBColor>::toString(RGBColor(200, 10, 10), red);
    // The joined text is a temporary that lives until the end of this statement, so the pointer
    // from c_str() stays valid while the command is built and run.
    f.lookup.runCommand(f.materialCommand(("maximum_color|" + red).c_str(), f.model.uuid()));
    EXPECT_EQ(f.material.rampColor(Material::MAXIMUM_COLOR).r, 200);
    f.lookup.commandManager().undo();
    EXPECT_EQ(f.material.rampColor(Material::MAXIMUM_COLOR).r, 255);

    // An unknown property is refused with a clear error and changes nothing.
    EXPECT_THROW(f.lookup.runCommand(f.materialCommand("glow|1", f.model.uuid())), Exception);
    // Still the value left by the redo above, so the refused command wrote nothing here.
    EXPECT_EQ(f.material.rampValue(Material::MIDDLE_VALUE), 0.75);
}

TEST(ColorRamp, UVModeAndChannelCommandsAreUndoable)
{
    RampFixture f;
    auto mode = ManagedDesignCommand::SetUVMode(UVType::DIFFUSE, Material::UVMode::HIGHLIGHT);
    mode->target_ids = {f.model.uuid()};
    f.lookup.runCommand(mode);
    EXPECT_EQ(f.material.getUVMode(UVType::DIFFUSE), Material::UVMode::HIGHLIGHT);

    // This one command writes two properties, the diffuse UV mode and the channel name.
    auto channel = ManagedDesignCommand::ColorByChannel("distance");
    channel->target_ids = {f.material.uuid()};
    f.lookup.runCommand(channel);
    EXPECT_EQ(f.material.getUVMode(UVType::DIFFUSE), Material::UVMode::COLOR_BY_CHANNEL);
    EXPECT_EQ(f.material.colorChannel(), String("distance"));
    // A single undo must take back both writes: the mode returns to HIGHLIGHT, not to NONE, and
    // the channel is empty again. The next undo then reverts the earlier mode command.
    f.lookup.commandManager().undo();
    EXPECT_EQ(f.material.getUVMode(UVType::DIFFUSE), Material::UVMode::HIGHLIGHT);
    EXPECT_TRUE(f.material.colorChannel().isEmpty());
    f.lookup.commandManager().undo();
    EXPECT_EQ(f.material.getUVMode(UVType::DIFFUSE), Material::UVMode::NONE);
}

TEST(ColorRamp, CleanupForgetsMissingImagesAndRestoresNaNValues)
{
    Material const material = Model::Create().createChildMaterial(false);
    material.setUVImage(UVType::DIFFUSE, "missing_image_name");
    // Writes the cell on the record directly to plant a NaN for the cleanup to find. The 7.0
    // beside it is an ordinary number outside the default range and must survive.
    material.record()->writeCell(Material::PropertyCell(Material::MINIMUM_VALUE), std::nan(""));
    material.record()->writeCell(Material::PropertyCell(Material::MAXIMUM_VALUE), 7.0);
    material.cleanupMaterial();
    EXPECT_TRUE(material.getUVImage(UVType::DIFFUSE).isEmpty());
    EXPECT_EQ(material.rampValue(Material::MINIMUM_VALUE), 0.0);
    EXPECT_EQ(material.rampValue(Material::MAXIMUM_VALUE), 7.0);
    EXPECT_NE(material.getModifiedTime(), Time(0));

    Material const untouched = Model::Create().createChildMaterial(false);
    untouched.cleanupMaterial();
    // With nothing to repair, cleanup must not touch the modified time, which stays at Time(0) for
    // a new material.
    EXPECT_EQ(untouched.getModifiedTime(), Time(0));
}

TEST(ColorRamp, ParameterNamesAndUnits)
{
    // Components 0, 1 and 2 display as X, Y and Z. Named channels have underscores turned into
    // spaces and each word capitalised, so "scan_time" shows as "Scan Time".
    struct Case
    {
        DesignParameter parameter;
        char const* display;
    } const cases[] = {{DesignParameter(VertexProperty::POSITION, 0), "Position X"},
                       {DesignParameter(VertexProperty::POSITION, 2), "Position Z"},
                       {DesignParameter(VertexProperty::NORMAL, 1), "Normal Y"},
                       {DesignParameter("scan_time"), "Scan Time"},
                       {DesignParameter("distance"), "Distance"}};
    for (Case const& c : cases)
        EXPECT_EQ(Str(c.parameter.displayName().translation()), c.display);
    DesignParameter named("distance");
    named.setCustomDisplayName(TranslatedString("Range"));
    EXPECT_EQ(Str(named.displayName().translation()), "Range");

    // The default manager is shared, so the unit system is set here before any unit is looked up.
    UnitManager::DefaultManager().setToDefaultMetric(false);
    EXPECT_TRUE(DesignParameter(VertexProperty::POSITION, 0).defaultUnit());
    EXPECT_TRUE(DesignParameter("distance").defaultUnit());
    // Compares pointers: the parameter must return the manager's own time unit, not an equal copy.
    EXPECT_EQ(DesignParameter("scan_time").defaultUnit().get(),
              UnitManager::DefaultManager().unit(UnitCategory::TIME).get());
    EXPECT_TRUE(DesignParameter("pitch").defaultUnit());
    EXPECT_TRUE(DesignParameter("roll").defaultUnit());
    EXPECT_FALSE(DesignParameter("intensity").defaultUnit());
    EXPECT_EQ(DesignParameter("x").component(), DesignParameter::AllComponents);
}

TEST(ColorRamp, FinderListsEveryChannelOnceInFirstSeenOrder)
{
    Model const root = Model::Create();
    // Builds the same three properties twice, once on the root and once on a child, so the finder
    // meets ten channels but may list only five.
    for (int copy = 0; copy < 2; ++copy)
    {
        Geometry geometry = (copy == 0 ? root : root.createChild()).createChildGeometry();
        geometry.setVertexSize(2);
        (void)geometry.createVertexProperty(VertexProperty::POSITION, Double3);
        (void)geometry.createVertexProperty(VertexProperty::COLOR, ColumnTypes::Color);
        (void)geometry.createVertexProperty(String("distance"), Float1);
    }
    DesignParameterFinder finder;
    finder.parseAll(root);
    Buffer<DesignParameter> const& found = finder.parameters();
    // Stops the test on a wrong count, since the lines below index up to 4.
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[0], DesignParameter(VertexProperty::POSITION, 0));
    EXPECT_EQ(found[1], DesignParameter(VertexProperty::POSITION, 1));
    EXPECT_EQ(found[2], DesignParameter(VertexProperty::POSITION, 2));
    // The colour property yields one entry, unlike the position, which yields one per component.
    EXPECT_EQ(found[3], DesignParameter("color.X"));
    EXPECT_EQ(found[4], DesignParameter("distance"));
}
