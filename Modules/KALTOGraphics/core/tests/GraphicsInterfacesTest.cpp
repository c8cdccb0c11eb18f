/*
 * Checks the base behaviour of the graphics core's interface types without a working device:
 * session bookkeeping, update arguments, exception texts and a plain image. The session tests use
 * a subclass whose pipeline calls do nothing, so the results come from the base class. Its one
 * recording override notes each render object that scene setup asks for, and the test then
 * compares that list with the materials it assigned. Each test builds its own objects and depends
 * on no other.
 */
#include "Base/Text/TranslatedString.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsSession.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsUpdateArguments.h"
#include "Modules/KALTOGraphics/core/Images/Image.h"
#include "Modules/KALTOGraphics/core/tests/GraphicsFakes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"

#include <gtest/gtest.h>
#include <vector>

using namespace KALTO;
using namespace KALTO::GraphicsTesting;

namespace
{
/// A session that records the render objects it is asked to make.
class RecordingSession : public GraphicsSession
{
  public:
    // Keeps ids instead of references, so an entry can still be compared whatever happens to the
    // objects passed in. The property tells which material slot the object was made for.
    struct Made
    {
        UUID scene;
        UUID model;
        UUID material;
        PrimitiveProperty property;
    };

    bool drawCamera(GraphicsUpdateArguments&) override { return true; }
    void updateCameraUniform(GraphicsUpdateArguments&) override {}
    void updateUniformBuffer(GraphicsUpdateArguments&) override {}
    bool createPipeline(GraphicsUpdateArguments&) override { return true; }
    DynamicPointer<GraphicsDevice> const& device() override { return m_device; }
    DynamicPointer<GraphicsDevice> const& device() const override { return m_device; }
    bool hasPendingWork() override { return false; }
    void render(GraphicsUpdateArguments&) override {}
    void ensureLastRenderComplete() override {}
    void cleanup() override {}
    void setupSurface(WindowInstance*) override {}
    void releaseSurface() override {}
    void init(GraphicsUpdateArguments&) override {}
    void readShader(String const&) override {}
    void createRenderObject(Scene const& scene, Model const& model, Material const& material, Geometry const&,
                            PrimitiveProperty property) override
    {
        made.push_back(Made{scene.uuid(), model.uuid(), material.uuid(), property});
    }
    DynamicPointer<GraphicsPipeline> createRenderPipeline() override { return {}; }
    UUID deviceID() const override { return UUID(); }

    std::vector<Made> made;

  private:
    // Left default-constructed and never assigned, so the session must be tested along paths that
    // do not use the device.
    DynamicPointer<GraphicsDevice> m_device;
};

// Counts repeats too, which is what exposes a second object made for the same model and material.
int CountFor(std::vector<RecordingSession::Made> const& made, UUID const& model)
{
    int count = 0;
    for (auto const& entry : made)
        count += entry.model == model ? 1 : 0;
    return count;
}
} // namespace

TEST(GraphicsSession, AddAndRemoveKeepCountsCamerasAndTheSetupFlag)
{
    RecordingSession session;
    EXPECT_TRUE(session.needsSetup());
    EXPECT_FALSE(session.cleared());
    UUID const camera = UUID::CreateUUID();
    session.addCamera(camera);
    // The flag is lowered by hand so that the next add can show whether it raises it again. Adding
    // a known camera must change neither the flag nor the list.
    session.setNeedsSetup(false);
    session.addCamera(camera);
    EXPECT_FALSE(session.needsSetup());
    EXPECT_EQ(session.cameras().size(), 1u);
    // An id that was never added: removing it changes nothing, so no new setup may be requested.
    // The removal after it does change the list and raises the flag.
    session.removeCamera(UUID::CreateUUID());
    EXPECT_FALSE(session.needsSetup());
    session.removeCamera(camera);
    EXPECT_TRUE(session.needsSetup());
    EXPECT_TRUE(session.cameras().isEmpty());

    UUID const model = UUID::CreateUUID();
    session.addModel(model);
    session.setNeedsSetup(false);
    // The same id goes in as a model and then as a scene. One entry with a count of 1 is expected
    // after both adds, and a single removal takes it out whatever way it was added.
    session.addScene(model);
    EXPECT_TRUE(session.needsSetup());
    EXPECT_EQ(session.pending().at(model), 1u);
    session.removeModel(model);
    EXPECT_TRUE(session.pending().empty());
    session.postClearAll();
    EXPECT_TRUE(session.cleared());

    // The cleared state has to survive copying, or the copy would not know that a clear is still
    // due.
    RecordingSession copy(session);
    EXPECT_TRUE(copy.cleared());
}

// Two pending models of one scene draw the scene once and leave it counted twice; unknown entries go.
TEST(GraphicsSession, SetupDrawsEachSceneOnceWithOneObjectPerDistinctMaterial)
{
    DesignObjectLookup lookup;
    Scene scene(TranslatedString("scene"));
    Model const first = scene.createChild();
    Model const second = scene.createChild();
    first.createChildGeometry();
    second.createChildGeometry();
    Material const solid = first.createChildMaterial(PrimitiveProperty::SOLID, true);
    Material const lines = first.createChildMaterial(PrimitiveProperty::LINES, true);
    first.setMaterial(PrimitiveProperty::SOLID, solid);
    first.setMaterial(PrimitiveProperty::LINES, lines);
    // The legacy slot repeats the solid material: no third object.
    first.setMaterial(PrimitiveProperty::LEGACY, solid);
    Material const own = second.createChildMaterial(PrimitiveProperty::SOLID, true);
    second.setMaterial(PrimitiveProperty::SOLID, own);
    // The session holds bare ids and finds their objects through args.lookup, so the scene has to
    // be registered before setupScene runs.
    lookup.addScene(scene, false);

    RecordingSession session;
    session.addModel(first.uuid());
    session.addModel(second.uuid());
    session.addModel(UUID::CreateUUID());
    GraphicsUpdateArguments args;
    args.lookup = &lookup;
    session.setupScene(args);

    ASSERT_EQ(session.pending().size(), 1u);
    EXPECT_EQ(session.pending().at(scene.uuid()), 2u);
    // The first model fills three slots with two distinct materials and so gets two objects; the
    // second fills one slot and gets one.
    EXPECT_EQ(CountFor(session.made, first.uuid()), 2);
    EXPECT_EQ(CountFor(session.made, second.uuid()), 1);
    for (auto const& entry : session.made)
    {
        EXPECT_EQ(entry.scene, scene.uuid());
        // The solid material sits in both the SOLID and the LEGACY slot. Its object must be
        // recorded under SOLID, which is also what lets the check below derive the expected
        // material from the property.
        EXPECT_NE(entry.property, PrimitiveProperty::LEGACY);
        if (entry.model == first.uuid())
        {
            EXPECT_EQ(entry.material, entry.property == PrimitiveProperty::SOLID ? solid.uuid() : lines.uuid());
        }
    }
}

TEST(GraphicsUpdateArguments, FilterRecreationFlagsAndCopies)
{
    GraphicsUpdateArguments args;
    UUID const shown = UUID::CreateUUID();
    UUID const other = UUID::CreateUUID();
    // With no filter set, an unknown id is drawn. Once a filter exists the default turns round: an
    // id must be present and true, and a missing one counts as hidden.
    EXPECT_TRUE(args.shouldDraw(other));
    args.drawFilter = DynamicPointer<Dictionary<UUID, bool>>(new Dictionary<UUID, bool>());
    args.drawFilter->add(shown, true);
    args.drawFilter->add(other, false);
    EXPECT_TRUE(args.shouldDraw(shown));
    EXPECT_FALSE(args.shouldDraw(other));
    EXPECT_FALSE(args.shouldDraw(UUID::CreateUUID()));

    // Fresh arguments ask for recreation. Lowering the model flag alone does not end the request;
    // it takes finishPipelineRecreation, after which it can be raised again.
    EXPECT_TRUE(args.needsPipelineRecreation());
    args.setModelRecreation(false);
    EXPECT_TRUE(args.needsPipelineRecreation());
    args.finishPipelineRecreation();
    EXPECT_FALSE(args.needsPipelineRecreation());
    args.setPipelineRecreationNeeded();
    EXPECT_TRUE(args.needsPipelineRecreation());

    // Both entries start as false, so the call below has to rewrite existing entries for the
    // checks to pass.
    args.screenDraw.add(shown, false);
    args.screenDraw.add(other, false);
    args.setScreenDrawAll(true);
    EXPECT_TRUE(args.screenDraw.at(shown));
    EXPECT_TRUE(args.screenDraw.at(other));

    // Nothing above has touched these fields, so they still show their defaults. Size and slots
    // start at the largest 32-bit value, not at zero, and must be set before being used as an
    // extent or index.
    EXPECT_EQ(args.camera, UUID());
    EXPECT_EQ(args.pixelSize[0], 0xFFFFFFFFu);
    EXPECT_EQ(args.frameSlots[1], 0xFFFFFFFFu);
    EXPECT_EQ(args.background[3], 0xFF);
    EXPECT_FALSE(args.isDrawing());

    GraphicsUpdateArguments copy(args);
    // The copy points to the same filter dictionary, so a later edit of the filter is seen through
    // both.
    EXPECT_EQ(copy.drawFilter.get(), args.drawFilter.get());
    EXPECT_EQ(copy.screenDraw.size(), 2u);
    // Self-assignment must keep the entries; an operator that cleared its target before copying
    // would leave none.
    copy = copy;
    EXPECT_EQ(copy.screenDraw.size(), 2u);
}

TEST(GraphicsException, TypesTitlesAndMessage)
{
    // Each type is built with and without a source. A given source becomes the category, and the
    // title changes from "General Graphics Error" to "Graphics Error".
    GraphicsException const general(TranslatedString("failed"));
    GraphicsException const sourced(TranslatedString("failed"), TranslatedString("Vulkan Pipeline"));
    DeviceLostException const lost(TranslatedString("gone"));
    DeviceLostException const lostSourced(TranslatedString("gone"), TranslatedString("Vulkan Device"));
    EXPECT_EQ(general.type(), GraphicsExceptionType::General);
    EXPECT_EQ(sourced.type(), GraphicsExceptionType::General);
    EXPECT_EQ(lost.type(), GraphicsExceptionType::DeviceLost);
    EXPECT_EQ(lostSourced.type(), GraphicsExceptionType::DeviceLost);
    EXPECT_EQ(general.title().englishTranslation(), String("General Graphics Error"));
    EXPECT_EQ(general.category().englishTranslation(), String("Graphics Error"));
    EXPECT_EQ(sourced.title().englishTranslation(), String("Graphics Error"));
    EXPECT_EQ(sourced.category().englishTranslation(), String("Vulkan Pipeline"));
    EXPECT_EQ(lost.category().englishTranslation(), String("Graphics Device Lost Error"));
    // Nothing is thrown in this test, so the stack trace must be taken on construction.
    EXPECT_FALSE(general.stackTrace().isEmpty());

    GraphicsException withDevices(TranslatedString("failed"));
    // The text is put into a larger message that also lists the devices, which is why the checks
    // search for parts instead of comparing the whole.
    withDevices.setMessage(TranslatedString("the draw failed"));
    String const text = withDevices.message().translation();
    EXPECT_EQ(withDevices.message().translationID(), String("graphics_exception_message"));
    EXPECT_NE(text.indexOf("the draw failed"), String::npos);
    EXPECT_NE(text.indexOf("Graphics Devices:"), String::npos);
    // Finding the placeholder would mean that the device list was never filled in.
    EXPECT_EQ(text.indexOf("[devices]"), String::npos);
}

TEST(GraphicsImage, BaseAnswers)
{
    Image image;
    // A plain image has no pixels, yet its reported size is the largest 32-bit value on both axes.
    // Callers must check the row pointer before they loop over that size.
    EXPECT_EQ(image.rowData(0), nullptr);
    EXPECT_EQ(image.bytesPerPixel(), 4u);
    EXPECT_EQ(image.imageSize()[0], 0xFFFFFFFFu);
    EXPECT_EQ(image.imageSize()[1], 0xFFFFFFFFu);
}
