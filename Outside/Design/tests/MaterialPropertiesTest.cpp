/*
 * Checks how a material stores and reports its drawing properties: defaults read by cell number,
 * names and text forms, commands that set a property, colours and images for each UV type, and the
 * colour and slot it draws with. PropertyCell turns a property into a cell number, so the numbered
 * reads, the raw table columns and the typed getters can be compared over the same cells. Tests
 * that need commands or a parent model share a fixture whose lookup finds the material by uuid;
 * others make a bare material. The image store outlives a single test, unlike the scenes built
 * here.
 */
#include "Base/Colors/StringStreamColor.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace KALTO;

namespace
{
// Copies by pointer and length, so a null character inside the text would be kept, and gives gtest
// a std::string it can compare with literals and print.
std::string MaterialText(String const& text)
{
    return std::string(text.c_str(), text.size());
}

// The colour getUVColor is expected to give for a UV type that has none set.
constexpr RGBColor NoColor = RGBColor::CreateRGBA32BitColor(0xFFFFFE00u);

/// A model drawing solids with its own material, held by a lookup.
struct MaterialFixture
{
    // Only the scene is made in the initialiser list; model and material start as default handles
    // and are filled in the body, since each is created from the one before.
    MaterialFixture() : scene(Model::Create("scene"))
    {
        model = scene.createChild();
        material = model.createChildMaterial(false);
        // Putting the material in the SOLID slot is what the drawing-kind test later reads back
        // through defaultRenderProperty.
        model.setMaterial(PrimitiveProperty::SOLID, material);
        // A command names its target by uuid only, so the scene has to be in the lookup before run
        // is called.
        lookup.addScene(scene, false);
    }

    // Takes "name|value", for example "opacity|0.35", and applies it to the fixture's material.
    // Callers read the result straight after the call and can take it back through the lookup's
    // commandManager.
    void run(char const* params)
    {
        // The raw pointer is handed to a DynamicPointer below, so nothing here deletes it.
        auto* command = new ManagedDesignCommand(ManagedDesignCommand::SET_MATERIAL_PROPERTY);
        command->setParams(params);
        command->target_ids = {material.uuid()};
        lookup.runCommand(DynamicPointer<DesignCommand>(command));
    }

    // Declared first, so it is constructed before the handles below and destroyed after them.
    DesignObjectLookup lookup;
    Model scene;
    Model model;
    Material material;
};
} // namespace

TEST(MaterialProperties, NewMaterialReadsTheRendererDefaultsByNumberFromItsTable)
{
    // The parent handle is a temporary that ends with this statement, while the material is used
    // through the whole test.
    Material const material = Model::Create().createChildMaterial(false);
    struct Case
    {
        Material::MaterialProperties property;
        TypeInfo type;
        double value;
    } const cases[] = {
        {Material::OPACITY, ColumnTypes::Float, 1.0},          {Material::SHININESS, ColumnTypes::Float, 1.0},
        {Material::PIXEL_THICKNESS, ColumnTypes::Float, 1.0},  {Material::DEPTH_BIAS, ColumnTypes::Float, 0.0},
        {Material::GRID_FADE_START, ColumnTypes::Float, 99.9}, {Material::GRID_FADE_END, ColumnTypes::Float, 500.0},
        {Material::SHADING_MODEL, ColumnTypes::UInt32, 0.0},   {Material::GRID_LINE_MODE, ColumnTypes::UInt32, 0.0},
        {Material::WRITE_DEPTH, ColumnTypes::Bool, 1.0},       {Material::IGNORE_DEPTH, ColumnTypes::Bool, 0.0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.property);
        unsigned const number = Material::PropertyCell(c.property);
        // Integer and boolean cells are read as float too, so one table serves all types:
        // WRITE_DEPTH is true and compares as 1.0, IGNORE_DEPTH is false and compares as 0.0.
        EXPECT_FLOAT_EQ(material.getProperty<float>(number), float(c.value));
        // Asked for by number, the column has the property's own type, so a typed write lands in it.
        TableColumn& column = material.propertyTable().get(material.propertyColumn(number));
        EXPECT_EQ(column.type(), c.type);
    }
    // Writes the cell through its column, without setProperty. Reading 0.25 back by number then
    // shows that both ways reach the same row and column.
    material.propertyTable()
        .get(material.propertyColumn(Material::PropertyCell(Material::OPACITY)))
        .set(DesignObject::propertyRow(), 0.25f);
    EXPECT_FLOAT_EQ(material.getProperty<float>(Material::PropertyCell(Material::OPACITY)), 0.25f);
    // A material left at its defaults reports no opacity, so the 0.25 written above is what turns
    // this true.
    EXPECT_TRUE(material.hasOpacity());
    // Unset grid values read as NaN, which compares unequal even to itself, hence isnan.
    EXPECT_TRUE(std::isnan(material.gridValues()[0]));
}

TEST(MaterialProperties, OtherObjectsKeepTheirOwnCellsAtTheNumbersOfTheMaterialList)
{
    // A model's cell numbered like a material property holds what it is given (a text cell of a text model).
    Model const model = Model::Create();
    // The number comes from the material's list but is used on a plain model, where that list must
    // not decide the type of the cell.
    unsigned const number = Material::PropertyCell(Material::TWO_SIDED);
    model.record()->writeCell(number, String("kept"));
    String text;
    EXPECT_TRUE(model.record()->readCell(number, text));
    EXPECT_EQ(text, String("kept"));
    // The column has the type of the string that was written.
    EXPECT_EQ(model.propertyTable().get(model.propertyColumn(number)).type(), ColumnTypes::Text);
}

// Each row goes both ways: the property is turned into its name, then a command with that name
// sets the value and propertyText reads it back. All rows change the same material, so the checks
// after the loop see what the last command for each property left.
TEST(MaterialProperties, KindFourCommandsReachEveryIndexByItsName)
{
    MaterialFixture f;
    struct Case
    {
        char const* name;
        // A UV intensity sits at UV_INTENSITY plus its type, so offset 2 must carry the name
        // ambient_intensity and be read back through UVType::AMBIENT.
        Material::MaterialProperties property;
        char const* value;
        // Text read back is normalised: "0.35" becomes "0.350000", "true" becomes "T", and the
        // mode name "lines" becomes its number "1", while a plain "2" is accepted as well.
        char const* expected;
    } const cases[] = {
        {"shading_model", Material::SHADING_MODEL, "3", "3"},
        {"opacity", Material::OPACITY, "0.35", "0.350000"},
        {"shininess", Material::SHININESS, "1000", "1000.000000"},
        {"round_points", Material::ROUND_POINTS, "true", "T"},
        {"pixel_thickness", Material::PIXEL_THICKNESS, "2.5", "2.500000"},
        {"grid_values", Material::GRID_VALUES, "10,0.25,NaN,-3", "10,0.25,NaN,-3"},
        {"grid_line_mode", Material::GRID_LINE_MODE, "lines", "1"},
        {"grid_line_mode", Material::GRID_LINE_MODE, "2", "2"},
        {"model_coordinates", Material::MODEL_COORDINATES, "true", "T"},
        {"draw_on_top", Material::DRAW_ON_TOP, "true", "T"},
        {"write_depth", Material::WRITE_DEPTH, "false", "F"},
        {"depth_bias", Material::DEPTH_BIAS, "0.5", "0.500000"},
        {"grid_fade_end", Material::GRID_FADE_END, "250", "250.000000"},
        {"texture_coordinate_mode", Material::TEXTURE_COORDINATE_MODE, "5", "5"},
        {"ambient_intensity", Material::MaterialProperties(Material::UV_INTENSITY + 2), "0.3", "0.300000"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        String name;
        StringStream<Material::MaterialProperties>::toString(c.property, name);
        EXPECT_EQ(MaterialText(name), c.name);
        f.run((std::string(c.name) + "|" + c.value).c_str());
        String text;
        // Stops the test on failure, because the text would then have nothing worth comparing.
        ASSERT_TRUE(f.material.propertyText(c.property, text));
        EXPECT_EQ(MaterialText(text), c.expected);
    }
    // The numbers sent as text must arrive as the typed values: 3 is BLINN and 5 is GEOGRAPHIC.
    EXPECT_EQ(f.material.getShadingModel(), Material::ShadingModel::BLINN);
    EXPECT_EQ(f.material.getTextureCoordinateMode(), Material::TextureCoordMode::GEOGRAPHIC);
    // The third component was sent as NaN, so an equality check on it would fail even when it is
    // stored correctly.
    Vector<4, double> const grid = f.material.gridValues();
    EXPECT_EQ(grid[0], 10.0);
    EXPECT_EQ(grid[3], -3.0);
    EXPECT_TRUE(f.material.hasUVIntensity(UVType::AMBIENT));
    EXPECT_FLOAT_EQ(f.material.getUVIntensity(UVType::AMBIENT), 0.3f);

    // The colour of UV type t is index 60 + t and is undone like any other property.
    String blue;
    // The command gets the colour in the form its own StringStream writes, so the test does not
    // depend on how that text looks.
    StringStream<RGBColor>::toString(RGBColor(0, 0, 200), blue);
    f.run(("diffuse_color|" + blue).c_str());
    EXPECT_EQ(f.material.getUVColor(UVType::DIFFUSE), RGBColor(0, 0, 200));
    // DIFFUSE is type 0, so its colour is at 60 + 0.
    EXPECT_EQ(f.material.getProperty<RGBColor>(Material::PropertyCell(60)), RGBColor(0, 0, 200));
    // Takes back only the last command. No diffuse colour was set before it, so the type returns
    // to having none.
    f.lookup.commandManager().undo();
    EXPECT_FALSE(f.material.hasUVColor(UVType::DIFFUSE));
}

TEST(MaterialProperties, EnumerationsHaveTextForms)
{
    for (std::uint32_t value = 0; value <= 12; ++value)
    {
        String text;
        StringStream<Material::ShadingModel>::toString(Material::ShadingModel(value), text);
        // 99 lies outside the tested range 0 to 12, so a fromString that left the value alone
        // would be noticed.
        Material::ShadingModel back = Material::ShadingModel(99);
        // Upper-casing the text first shows that parsing ignores case.
        StringStream<Material::ShadingModel>::fromString(text.toUpper(), back);
        EXPECT_EQ(back, Material::ShadingModel(value)) << MaterialText(text);
        TranslatedString display;
        StringStream<Material::ShadingModel>::toDisplayString(Material::ShadingModel(value), display);
        EXPECT_FALSE(display.translation().isEmpty());
    }
    String text;
    StringStream<Material::TileTextureMode>::toString(Material::TileTextureMode::CLAMP_TO_EDGE, text);
    EXPECT_EQ(MaterialText(text), "clamp_to_edge");
    // Starts from a value other than the expected one, so the parse of "solid" has to change it.
    Material::GridLineMode mode = Material::GridLineMode::NONE;
    StringStream<Material::GridLineMode>::fromString("solid", mode);
    EXPECT_EQ(mode, Material::GridLineMode::SOLID);
    StringStream<Material::GridLineMode>::fromString("bright", mode);
    EXPECT_EQ(mode, Material::GridLineMode::SOLID) << "unknown text leaves the value";
}

TEST(MaterialProperties, UVQueriesTellWhatEachTypeHolds)
{
    Material const material = Model::Create().createChildMaterial(false);
    EXPECT_FALSE(material.hasUVColor(UVType::SPECULAR));
    EXPECT_EQ(material.getUVColor(UVType::SPECULAR), NoColor);
    EXPECT_FALSE(material.hasUVIntensity(UVType::SPECULAR));
    // With no intensity held, the getter still gives 1.0; only hasUVIntensity tells a default from
    // a set value.
    EXPECT_FLOAT_EQ(material.getUVIntensity(UVType::SPECULAR), 1.0f);
    EXPECT_FALSE(material.hasUVColor(UVType(9))) << "a type past the last has nothing";
    // Storing NaN counts as holding no intensity.
    material.setUVIntensity(UVType::SPECULAR, std::nanf(""));
    EXPECT_FALSE(material.hasUVIntensity(UVType::SPECULAR));

    // An image counts only while the type draws it and the store holds it. The store is the process's and
    // keeps what earlier runs of this test added: each run names an image of its own.
    static int run = 0;
    std::string const image = "material_properties_test_bump_" + std::to_string(++run);
    material.setUVImage(UVType::BUMP, image.c_str());
    material.setUVMode(UVType::BUMP, Material::UVMode::IMAGE);
    // The name and the IMAGE mode are both set, but the store has no such image yet.
    EXPECT_FALSE(material.hasActiveUVImage(UVType::BUMP));
    Buffer<std::uint8_t> pixel;
    // Four bytes make up the single pixel of the 1 by 1 image added below.
    for (std::uint8_t byte : {10, 20, 30, 255})
        pixel.add(byte);
    ASSERT_TRUE(ImageFactory::DefaultFactory().addImageUncompressed(image.c_str(), pixel,
                                                                    Vector<2, std::uint32_t>(1u, 1u), true));
    EXPECT_TRUE(material.hasActiveUVImage(UVType::BUMP));
    EXPECT_TRUE(material.hasActiveImage());
    // The image stays named and stored; changing the mode alone ends its use. No other type draws
    // an image here, so hasActiveImage turns false for the whole material.
    material.setUVMode(UVType::BUMP, Material::UVMode::SOLID_COLOR);
    EXPECT_FALSE(material.hasActiveImage());

    EXPECT_FALSE(material.hasOpacity());
    // The mode of the OPACITY type is enough: no image is named for it and the opacity value is
    // untouched.
    material.setUVMode(UVType::OPACITY, Material::UVMode::IMAGE);
    EXPECT_TRUE(material.hasOpacity());

    material.setShadingModel(Material::ShadingModel::CONSTANT);
    EXPECT_TRUE(material.isSupportedByShadingModel(UVType::DIFFUSE));
    EXPECT_FALSE(material.isSupportedByShadingModel(UVType::SPECULAR));
    // Support depends on the current shading model: SPECULAR is refused under CONSTANT and
    // accepted under PHONG.
    material.setShadingModel(Material::ShadingModel::PHONG);
    EXPECT_TRUE(material.isSupportedByShadingModel(UVType::SPECULAR));
    EXPECT_FALSE(material.isSupportedByShadingModel(UVType(7)));

    Vector<3, Material::TileTextureMode> modes = material.getTileTextureMode();
    EXPECT_EQ(modes[2], Material::TileTextureMode::REPEAT);
    // This changes a local vector; the material gets it through setTileTextureMode.
    modes[1] = Material::TileTextureMode::MIRRORED_REPEAT;
    material.setTileTextureMode(modes);
    EXPECT_EQ(material.getTileTextureMode()[1], Material::TileTextureMode::MIRRORED_REPEAT);
    EXPECT_EQ(material.palette().size(), 3u);
    EXPECT_EQ(material.palette()[0], material.rampColor(Material::MINIMUM_COLOR));
}

// The model, its layer, the material and the background each have a different colour, so the
// result shows which source a mode picked. VERTEX_COLORS and HIGHLIGHT have no single colour to
// give and fall back to the background.
TEST(MaterialProperties, ConstantColorFollowsTheModeOfTheType)
{
    MaterialFixture f;
    RGBColor const background(20, 20, 20);
    Model const layer = f.scene.createSceneLayer(TranslatedString("Layer"));
    f.model.setLayer(layer);
    f.model.setProperty(ModelProperty::STATUS_COLOR, RGBColor(1, 2, 3));
    layer.setProperty(ModelProperty::STATUS_COLOR, RGBColor(4, 5, 6));
    f.material.setUVColor(UVType::DIFFUSE, RGBColor(7, 8, 9));
    struct Case
    {
        Material::UVMode mode;
        RGBColor expected;
    } const cases[] = {
        {Material::UVMode::SOLID_COLOR, RGBColor(7, 8, 9)}, {Material::UVMode::BY_ENTITY, RGBColor(1, 2, 3)},
        {Material::UVMode::BY_LAYER, RGBColor(4, 5, 6)},    {Material::UVMode::VERTEX_COLORS, background},
        {Material::UVMode::HIGHLIGHT, background},
    };
    for (Case const& c : cases)
    {
        f.material.setUVMode(UVType::DIFFUSE, c.mode);
        // The mode is a scoped enumeration, so it is cast to int to be printed on failure.
        EXPECT_EQ(f.material.constantColor(f.model, background, 0u), c.expected) << int(c.mode);
    }
    // Without a model (a material on its own) the entity modes show the background.
    f.material.setUVMode(UVType::DIFFUSE, Material::UVMode::BY_ENTITY);
    EXPECT_EQ(f.material.constantColor(Model(), background, 0u), background);
}

TEST(MaterialProperties, DefaultSetupAndDrawingKind)
{
    MaterialFixture f;
    f.material.setupAsDefault();
    EXPECT_EQ(f.material.getShadingModel(), Material::ShadingModel::GOURAUD);
    EXPECT_EQ(f.material.uvMode(UVType::DIFFUSE), Material::UVMode::SOLID_COLOR);
    EXPECT_TRUE(f.material.hasUVColor(UVType::DIFFUSE));
    EXPECT_FALSE(f.material.hasOpacity());
    EXPECT_GT(f.material.getModifiedTime(), Time(0));
    EXPECT_EQ(MaterialText(f.material.appearanceName()), "Material");
    f.material.setUVImage(UVType::DIFFUSE, "brick");
    // The diffuse image's name replaces the general "Material"; no image called "brick" is added
    // to the store here.
    EXPECT_EQ(MaterialText(f.material.appearanceName()), "brick");

    // The answer follows the slot in which the parent model uses the material: SOLID from the
    // fixture, LINES for the outline below.
    EXPECT_EQ(f.material.defaultRenderProperty(), PrimitiveProperty::SOLID);
    Material const outline = f.model.createChildMaterial(false);
    f.model.setMaterial(PrimitiveProperty::LINES, outline);
    EXPECT_EQ(outline.defaultRenderProperty(), PrimitiveProperty::LINES);
    // Wireframe faces are still the model's faces, drawn through its solid slot.
    f.material.setProperty(Material::PropertyCell(Material::WIREFRAME), true);
    EXPECT_EQ(f.material.defaultRenderProperty(), PrimitiveProperty::SOLID);
}
