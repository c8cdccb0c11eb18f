/*
 * Saves projects with KTOFactory, reads them back into other lookups, and checks bytes, objects,
 * pictures, cameras, logs, warnings and error texts. SmallProject supplies the usual content,
 * KTORequest ties a path to a lookup, and readFile or writeFile does the work. Several tests edit
 * the saved bytes at fixed offsets, so they depend on the header layout that
 * SavedProjectHasTheFixedLayout pins down. The picture store belongs to the process and not to a
 * lookup, which is why tests change pictures between save and read. For failing and interrupted
 * saves the program starts itself again, and g_child_role plays the child's part before main.
 */
#include "Base/Errors/Exception.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Logging/Log.h"
#include "Base/Logging/LogManager.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KTOTestSupport.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "RecordingPipe.h"
#include "TestFolders.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace KALTO;
using namespace KALTO::FormatHubTest;

namespace
{
std::string Data(char const* name)
{
    std::string path = FORMATHUB_TEST_DATA "/kto/";
    path += name;
    return path;
}

std::string Folder()
{
    return Root() + "kto/";
}

// Creates the folder on each call, so a test can run alone or in any order. The file itself is not
// created or removed, and one from an earlier run may still be there.
std::string PathOf(char const* name)
{
    File(Folder().c_str()).create(false);
    return Folder() + name;
}

// Copies the eight bytes instead of casting the pointer, because the offsets need not be aligned.
// The value is taken in the byte order of the machine. At least eight bytes must follow the
// offset, which the callers have to see to.
std::uint64_t U64(std::string const& bytes, std::size_t at)
{
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data() + at, 8);
    return value;
}

// Compares by the English text, so the checks don't depend on the language the program runs in.
std::string Message(Exception const& error)
{
    return error.message().englishTranslation().c_str();
}

std::string Title(Exception const& error)
{
    return error.title().englishTranslation().c_str();
}

/// Adds a 2 × 2 picture of one colour to the process's image store.
void AddPicture(String const& name, std::uint8_t shade)
{
    Buffer<std::uint8_t> rgba;
    // Each of the four pixels gets the same RGBA bytes. For a shade of 10 they are 10, 245, 7 and
    // 255, so pictures of different shades differ in red and green.
    for (int i = 0; i < 4; ++i)
        for (std::uint8_t c : {shade, std::uint8_t(255 - shade), std::uint8_t(7), std::uint8_t(255)})
            rgba.add(c);
    // Tests call this again with a name already in use to replace the picture, and later compare
    // the compressed bytes to see which one the store holds.
    ImageFactory::DefaultFactory().addImageUncompressed(name, rgba, Vector<2, std::uint32_t>(2u, 2u), true);
}

/// The small project: a project scene with an icon, a mesh with a material using a UV image and an
/// image stored with "_0", a camera, and a log message.
struct SmallProject
{
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("Site")};
    Model mesh;
    Material material;
    DynamicPointer<Camera> camera{new Camera()};
    // What write passes as the ids to save: the scene and the camera, in this order. Tests add to
    // it or check that it comes back.
    Buffer<UUID> ids;

    SmallProject()
    {
        // The pictures are put into the shared store first, so every new SmallProject also sets
        // these three names back to their first shades.
        AddPicture("kto_brick", 10);
        AddPicture("kto_bark_0", 60);
        AddPicture("kto_project_icon", 120);
        scene.setType("project");
        scene.setProperty(DesignProperty::ICON, String("kto_project_icon"));
        mesh = scene.createChild();
        mesh.setProperty(DesignProperty::NAME, String("Mesh"));
        Geometry const geometry = mesh.createChildGeometry();
        geometry.setGeometryType(GeometryType(2));
        geometry.setVertexSize(30);
        // A position is three doubles of 8 bytes, 24 bytes in all.
        constexpr TypeInfo double3{24, 8, 3, true, false, true};
        TableColumn& position = geometry.createVertexProperty(VertexProperty::POSITION, double3);
        // The x value is the vertex number, so the largest x must be 29 after a round trip. The
        // rows of the column are addressed from vertexOffset, not from 0.
        for (std::uint32_t v = 0; v < 30; ++v)
        {
            position.set(geometry.vertexOffset() + v, 0u, double(v));
            position.set(geometry.vertexOffset() + v, 1u, double(v % 3));
            position.set(geometry.vertexOffset() + v, 2u, 0.5);
        }
        material = mesh.createChildMaterial(false);
        material.setUVImage(UVType(0), String("kto_brick"));
        // The material says "kto_bark" although the store has the picture as "kto_bark_0". The
        // round trip test depends on this difference in the names.
        material.setUVImage(UVType(6), String("kto_bark"));
        // Bounds computed before the save give the scene trees to store (an auto-save leaves them out).
        (void)scene.getBounds();
        lookup.addScene(scene, false);
        lookup.addCamera(camera);
        // HasLoggedLine searches for this log name and this text, so the three strings must be
        // changed together.
        lookup.logManager()->getLog("KTO TEST")->addMessage("a logged line", 20);
        ids = {scene.uuid(), camera->uuid()};
    }

    /// Writes the project with the default write options and the given changes.
    void write(std::string const& path, bool auto_save = false)
    {
        FactoryParameters parameters = KTORequest(path, &lookup);
        // The defaults replace the whole options object, so the changes to single options have to
        // come after this line.
        parameters.options = KTOFactory::DefaultFactory().defaultWriteOptions(parameters);
        parameters.options.name = "Site notes";
        parameters.options.is_auto_save = auto_save;
        parameters.ids = ids;
        // A failed ASSERT leaves this method but not the test that called it, which goes on with
        // whatever lies at the path.
        ASSERT_TRUE(KTOFactory::DefaultFactory().writeFile(parameters));
    }
};

bool HasLoggedLine(DesignObjectLookup& lookup)
{
    // A log that is missing or of another type gives null here and counts as a line not found,
    // instead of crashing the test.
    auto* log = dynamic_cast<Log*>(lookup.logManager()->getLog("KTO TEST"));
    if (log == nullptr)
        return false;
    for (LogMessage const& message : log->messages())
        if (message.rawMessage() == "a logged line")
            return true;
    return false;
}
} // namespace

TEST(KTOFactory, FormatOptionsAndFeatures)
{
    KTOFactory& factory = KTOFactory::DefaultFactory();
    FileFormat const format = KTOFactory::KTOFormat();
    EXPECT_EQ(format.extension, ".kto");
    EXPECT_EQ(format.id, UUID::CreateUUID("KTO File"));
    EXPECT_EQ(format.name.englishTranslation(), "KALTO Project");
    EXPECT_EQ(format.icon, "Images/kalto_logo");
    EXPECT_TRUE(format.read_supported && format.write_supported && !format.uses_template);
    EXPECT_EQ(factory.name(), "KTOFactory");

    // The extension is compared without regard to case, so a file named "x.KTO" is accepted for
    // reading and writing.
    FileFormat upper = format;
    upper.extension = ".KTO";
    EXPECT_TRUE(factory.canWrite(upper));
    FactoryParameters parameters(File("x.KTO"), upper, "default");
    EXPECT_TRUE(factory.canRead(parameters));
    EXPECT_TRUE(factory.canWrite(parameters));
    // This changes the format inside the parameters, and the same request is then refused because
    // of the extension.
    parameters.format("default").extension = ".csv";
    EXPECT_FALSE(factory.canRead(parameters));

    FactoryOptions const write = factory.defaultWriteOptions(parameters);
    ASSERT_EQ(write.option_groups.count("kto"), 1u);
    // Starts as false so that the check fails if the option text can't be turned into a true
    // value.
    bool write_logs = false;
    StringStream<bool>::fromString(write.option_groups.at("kto").getOption(String("write_logs")).value.get(),
                                   write_logs);
    EXPECT_TRUE(write_logs);
    EXPECT_TRUE(write.use_cameras);
    EXPECT_TRUE(factory.defaultReadOptions(parameters).use_cameras);

    // A file written in clear is never offered as password protected.
    for (bool read : {true, false})
    {
        // The units and advanced options are offered in both directions, but the compression modes
        // just for writing, since a reader has to take the file as it is.
        FactoryFeatures const features = factory.factoryFeatures(parameters, read);
        EXPECT_FALSE(features.owner_password || features.user_password);
        EXPECT_TRUE(features.units && features.advanced);
        EXPECT_EQ(features.compression_modes[5], !read);
        EXPECT_EQ(features.compression_modes[0], !read);
    }

    // The factory has to be enabled before ModelFactory is asked, and the search by extension must
    // then find exactly this format.
    FormatHub::EnableFactory(&factory);
    Buffer<FileFormat> formats;
    ModelFactory::DefaultFactory().getSupportedFormatsForExtension(formats, true, ".kto");
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].id, format.id);
}

TEST(KTOFactory, MinimalFileIsExactlyTheGoldenBytes)
{
    DesignObjectLookup lookup;
    std::string const path = PathOf("minimal.kto");
    FactoryParameters parameters = KTORequest(path, &lookup);
    // No object has this id. The file therefore holds an id but no scenes, which keeps it small
    // and free of values that change from run to run.
    parameters.ids = {UUID::CreateUUID("nothing")};
    ASSERT_TRUE(KTOFactory::DefaultFactory().writeFile(parameters));
    EXPECT_EQ(ReadBytes(path), ReadBytes(Data("minimal.kto")));

    RecordingPipe pipe;
    FactoryParameters reading = KTORequest(path, &lookup);
    reading.setInfoPipe(&pipe);
    ASSERT_TRUE(KTOFactory::DefaultFactory().readFile(reading));
    EXPECT_TRUE(pipe.hasMessage("Finished reading 0 model(s) from the KALTO Project file"));
    // The unmatched id still comes back from the file. That sets this case apart from a file
    // written with no ids, which the reader refuses.
    EXPECT_EQ(reading.ids.size(), 1u);
    EXPECT_TRUE(lookup.getRootObjectIDs(true).isEmpty());

    EXPECT_EQ(KTOFactory::version(File(path.c_str())), KTOFactory::CurrentVersion());
    String extension;
    EXPECT_TRUE(KTOFactory::DefaultFactory().determineExtension(File(path.c_str()), extension));
    // The extension is found from the content, as the wrong check value in
    // HeaderChecksOfEveryReader shows by making the same call fail.
    EXPECT_EQ(extension, ".kto");
}

TEST(KTOFactory, EmptyIdListWritesAFileThatReadsAsHavingNoModels)
{
    DesignObjectLookup lookup;
    std::string const path = PathOf("empty.kto");
    FactoryParameters parameters = KTORequest(path, &lookup);
    // Writing without ids succeeds, and the complaint comes from the reader.
    ASSERT_TRUE(KTOFactory::DefaultFactory().writeFile(parameters));
    FactoryParameters reading = KTORequest(path, &lookup);
    try
    {
        KTOFactory::DefaultFactory().readFile(reading);
        // Reached if readFile returned normally. FAIL doesn't throw, so the handler below doesn't
        // catch it.
        FAIL() << "read an empty project";
    }
    catch (Exception const& error)
    {
        EXPECT_EQ(Title(error), "KTO Validation");
        EXPECT_EQ(Message(error), "No models found in KALTO Project file");
    }
    EXPECT_TRUE(reading.ids.isEmpty());
}

TEST(KTOFactory, SavedProjectHasTheFixedLayout)
{
    SmallProject project;
    // A second id of the same scene adds no second scene entry.
    project.ids.add(project.mesh.uuid());
    std::string const path = PathOf("layout.kto");
    project.write(path);
    std::string const bytes = ReadBytes(path);
    // Must come before the reads at fixed offsets, which would otherwise run past the end of a
    // short file.
    ASSERT_GT(bytes.size(), 169u);
    // The header starts with five 8-byte values: a check value, two version numbers, and two
    // values with all bits set. They fill bytes 0 to 39.
    EXPECT_EQ(U64(bytes, 0), 1949303u);
    EXPECT_EQ(U64(bytes, 8), 1719338180u);
    EXPECT_EQ(U64(bytes, 16), 1719148530u);
    EXPECT_EQ(U64(bytes, 24), ~std::uint64_t(0));
    EXPECT_EQ(U64(bytes, 32), ~std::uint64_t(0));
    // Eight pairs of 16 bytes follow the first 40 bytes and end at 168. This single byte comes
    // next, so the first section starts at 169.
    EXPECT_EQ(bytes[168], 0);
    // Sections follow one another in file order: objects, scenes, images, cameras, file info, icon, logs,
    // strings; the strings end the file.
    std::uint64_t expected = 169;
    // The numbers are the places of the pairs in the header, listed in the order in which the
    // sections lie in the file. Pair 6, for example, is at 136 and 144 and belongs to the cameras,
    // which come before the file info of pair 4.
    for (unsigned pair : {1u, 2u, 3u, 6u, 4u, 5u, 7u, 0u})
    {
        // The start of a section must equal the end of the one before, so there are neither gaps
        // nor overlaps. The pair holds start and end, both counted from the beginning of the file.
        EXPECT_EQ(U64(bytes, 40 + 16 * pair), expected) << "pair " << pair;
        expected = U64(bytes, 48 + 16 * pair);
        // The small project has something for each section, so an empty one here means that
        // content was lost.
        EXPECT_GT(expected, U64(bytes, 40 + 16 * pair)) << "pair " << pair;
    }
    EXPECT_EQ(expected, bytes.size());
    // Offset 72 is 40 + 16 * 2, the start of the scenes section, which opens with a 4-byte count.
    std::uint64_t const scenes = U64(bytes, 72);
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + scenes, 4);
    // The site's scene once, and the camera's own body.
    EXPECT_EQ(count, 2u);
    // After the count come two 8-byte offsets, so the table takes 4 + 2 * 8 = 20 bytes and the
    // nearest scene starts right behind it. Taking the smaller one leaves open which scene is
    // stored first.
    EXPECT_EQ(std::min(U64(bytes, scenes + 4), U64(bytes, scenes + 12)), scenes + 20);
    EXPECT_EQ(KTOFactory::getData(File(path.c_str())), "Site notes");
}

TEST(KTOFactory, ScenesAreStoredOnceInAscendingIdOrder)
{
    DesignObjectLookup lookup;
    Buffer<UUID> ids;
    // The scenes are added out of order, and each is asked for twice, through a child and through
    // its own id. Six ids must still give three scenes.
    for (char const* name : {"\x7F scene", "\x01 scene", "\xF0 scene"})
    {
        Scene scene(TranslatedString("Scene"));
        scene.setProperty(DesignProperty::ID, UUID::CreateUUID(name));
        Model child = scene.createChild();
        lookup.addScene(scene, false);
        ids.add(child.uuid());
        ids.add(scene.uuid());
    }
    std::string const path = PathOf("order.kto");
    FactoryParameters parameters = KTORequest(path, &lookup);
    parameters.ids = ids;
    ASSERT_TRUE(KTOFactory::DefaultFactory().writeFile(parameters));

    DesignObjectLookup read;
    FactoryParameters reading = KTORequest(path, &read);
    ASSERT_TRUE(KTOFactory::DefaultFactory().readFile(reading));
    Buffer<UUID> const roots = read.getRootObjectIDs(true);
    ASSERT_EQ(roots.size(), 3u);
    // memcmp compares the bytes as unsigned values, so a first byte of 0xF0 sorts after 0x7F and
    // not before 0x01.
    EXPECT_LT(std::memcmp(&roots[0], &roots[1], sizeof(UUID)), 0);
    EXPECT_LT(std::memcmp(&roots[1], &roots[2], sizeof(UUID)), 0);
    // Sorting applies to the stored scenes. The list of ids keeps the order and the number of
    // entries it was written with.
    EXPECT_EQ(reading.ids, ids);
}

TEST(KTOFactory, SmallProjectRoundTripsIntoAnEmptyLookup)
{
    for (bool auto_save : {false, true})
    {
        SCOPED_TRACE(auto_save ? "auto-save" : "save");
        SmallProject project;
        std::string const path = PathOf("small.kto");
        // The other form is written first, just for its size. When auto_save is false, the first
        // file is the auto-save form and the second must not be smaller; when it is true, the
        // second must be smaller.
        project.write(path, !auto_save);
        std::size_t const other_size = ReadBytes(path).size();
        project.write(path, auto_save);
        // The auto-save form holds a 4-byte 0 where the trees would be.
        EXPECT_EQ(ReadBytes(path).size() < other_size, auto_save);
        ImageFactory& images = ImageFactory::DefaultFactory();
        // The expected pictures are taken now, while the store still holds what was saved.
        Buffer<std::uint8_t> const brick = images.getCompressed("kto_brick", ".png");
        Buffer<std::uint8_t> const bark = images.getCompressed("kto_bark_0", ".png");
        // The store changes after the save: the read must bring the saved pictures back.
        AddPicture("kto_brick", 200);
        AddPicture("kto_bark", 201);
        AddPicture("kto_project_icon", 202);

        DesignObjectLookup lookup;
        FactoryParameters reading = KTORequest(path, &lookup);
        ASSERT_TRUE(KTOFactory::DefaultFactory().readFile(reading));
        // The two ids written come back in their order, and the camera that was read is added to
        // them. With cameras switched off the third one is missing, as
        // CamerasAreLeftOutWhenNotAskedFor checks.
        ASSERT_EQ(reading.ids.size(), 3u);
        EXPECT_EQ(reading.ids[0], project.scene.uuid());
        EXPECT_EQ(reading.ids[1], project.camera->uuid());
        EXPECT_EQ(reading.ids[2], project.camera->uuid());

        Scene const scene = lookup.scene(project.scene.uuid());
        ASSERT_TRUE(scene.isValid());
        Model const mesh = lookup.model(project.mesh.uuid());
        ASSERT_TRUE(mesh.isValid());
        EXPECT_EQ(mesh.getProperty<String>(DesignProperty::NAME), "Mesh");
        EXPECT_EQ(mesh.getGeometry().vertexCount(), 30u);
        EXPECT_EQ(mesh.getGeometry().getBounds().maximum()[0], 29.0);
        Material const material = lookup.material(project.material.uuid());
        ASSERT_TRUE(material.isValid());
        EXPECT_EQ(material.getUVImage(UVType(0)), "kto_brick");
        // The store held shade 200 before the read, so equal bytes prove that the picture came
        // from the file.
        EXPECT_EQ(images.getCompressed("kto_brick", ".png"), brick);
        // Stored as "kto_bark_0", registered without the ending.
        EXPECT_EQ(images.getCompressed("kto_bark", ".png"), bark);
        EXPECT_TRUE(HasLoggedLine(lookup));
        // Gives the name under which the icon is registered, not the picture itself.
        EXPECT_EQ(KTOFactory::ReadIcon(File(path.c_str()), images), "kto_project_icon");
    }
}

// A project from before pictures were checked at import may hold one too large for PNG: the save keeps
// everything else and names the picture in one warning.
TEST(KTOFactory, PictureTooLargeToStoreIsLeftOutWithOneWarning)
{
    SmallProject project;
    Buffer<std::uint8_t> rgba;
    // One row of 1000001 pixels with 4 bytes each, 4000004 bytes in all. The width is one more
    // than the 1000000 that the warning has to mention.
    rgba.setSize(1000001u * 4u);
    std::memset(rgba.data(), 255, rgba.size());
    ASSERT_TRUE(ImageFactory::DefaultFactory().addImageUncompressed("kto_too_wide", rgba,
                                                                    Vector<2, std::uint32_t>(1000001u, 1u), true));
    project.material.setUVImage(UVType(1), String("kto_too_wide"));
    std::string const path = PathOf("too_wide.kto");
    FactoryParameters parameters = KTORequest(path, &project.lookup);
    parameters.options = KTOFactory::DefaultFactory().defaultWriteOptions(parameters);
    parameters.ids = project.ids;
    // The save must report success: a picture that can't be stored is a warning and not an error.
    ASSERT_TRUE(KTOFactory::DefaultFactory().writeFile(parameters));
    ASSERT_EQ(parameters.warnings.size(), 1u);
    std::string const warning = parameters.warnings[0].message.translation().c_str();
    EXPECT_NE(warning.find("kto_too_wide"), std::string::npos) << warning;
    EXPECT_NE(warning.find("1000000"), std::string::npos) << warning;

    ImageFactory& images = ImageFactory::DefaultFactory();
    Buffer<std::uint8_t> const brick = images.getCompressed("kto_brick", ".png");
    // Replaces the brick picture, so that the comparison after the read shows whether the other
    // pictures were still saved.
    AddPicture("kto_brick", 200);
    DesignObjectLookup lookup;
    FactoryParameters reading = KTORequest(path, &lookup);
    ASSERT_TRUE(KTOFactory::DefaultFactory().readFile(reading));
    Model const mesh = lookup.model(project.mesh.uuid());
    ASSERT_TRUE(mesh.isValid());
    EXPECT_EQ(mesh.getGeometry().vertexCount(), 30u);
    EXPECT_EQ(images.getCompressed("kto_brick", ".png"), brick);
    EXPECT_EQ(KTOFactory::ReadIcon(File(path.c_str()), images), "kto_project_icon");
}

TEST(KTOFactory, ChosenModelsAreWrittenWithTheirParentsAndChildrenOnly)
{
    SmallProject project;
    // The scene now has the children mesh, other and group, while group has inner and left, and
    // inner has a child of its own.
    Model const other = project.scene.createChild();
    other.setProperty(DesignProperty::NAME, String("Other"));
    Model const group = project.scene.createChild();
    group.setProperty(DesignProperty::NAME, String("Group"));
    Model const inner = group.createChild();
    inner.setProperty(DesignProperty::NAME, String("Inner"));
    inner.setProperty(DesignProperty::DESCRIPTION, String("kept"));
    Model const inner_child = inner.createChild();
    Model const left = group.createChild();
    // Taken before the save, to show later that leaving models out of the file didn't remove them
    // from the open project.
    std::uint32_t const children_before = project.scene.getChildren().size();

    std::string const path = PathOf("chosen.kto");
    FactoryParameters parameters = KTORequest(path, &project.lookup);
    parameters.options = KTOFactory::DefaultFactory().defaultWriteOptions(parameters);
    // Of the two chosen models, one hangs directly under the scene and the other one level deeper,
    // so the group has to be written as a parent without being chosen.
    parameters.ids = Buffer<UUID>{project.mesh.uuid(), inner.uuid()};
    ASSERT_TRUE(KTOFactory::DefaultFactory().writeFile(parameters));

    DesignObjectLookup read;
    FactoryParameters reading = KTORequest(path, &read);
    ASSERT_TRUE(KTOFactory::DefaultFactory().readFile(reading));
    Model const mesh = read.model(project.mesh.uuid());
    ASSERT_TRUE(mesh.isValid());
    EXPECT_EQ(mesh.getGeometry().vertexCount(), 30u);
    EXPECT_EQ(mesh.getProperty<String>(DesignProperty::NAME), "Mesh");
    // The material is a child of the mesh and comes along without being named in the ids.
    EXPECT_TRUE(read.material(project.material.uuid()).isValid());
    Model const read_inner = read.model(inner.uuid());
    ASSERT_TRUE(read_inner.isValid());
    EXPECT_EQ(read_inner.getProperty<String>(DesignProperty::DESCRIPTION), String("kept"));
    // The chain from inner through group to the scene keeps its ids, so the model lies at the same
    // place in the tree as before.
    EXPECT_EQ(read_inner.getParent().uuid(), group.uuid());
    EXPECT_EQ(read_inner.getParent().getParent().uuid(), project.scene.uuid());
    EXPECT_TRUE(read.model(inner_child.uuid()).isValid());
    EXPECT_FALSE(read.model(other.uuid()).isValid());
    // The group was written for the sake of inner alone, so its other child must be missing.
    EXPECT_FALSE(read.model(left.uuid()).isValid());

    // The project itself is untouched, and the whole scene still writes everything.
    EXPECT_EQ(project.scene.getChildren().size(), children_before);
    // Now the ids name the whole scene, and the models left out above have to be in the file.
    project.write(path);
    DesignObjectLookup whole;
    FactoryParameters again = KTORequest(path, &whole);
    ASSERT_TRUE(KTOFactory::DefaultFactory().readFile(again));
    for (Model const& each : {other, left, inner_child, project.mesh})
        EXPECT_TRUE(whole.model(each.uuid()).isValid());
}

TEST(KTOFactory, CamerasAreLeftOutWhenNotAskedFor)
{
    SmallProject project;
    std::string const path = PathOf("cameras.kto");
    project.write(path);
    DesignObjectLookup lookup;
    FactoryParameters reading = KTORequest(path, &lookup);
    // The file has a camera, but the reader is told not to use it. The two ids written come back
    // without the extra one.
    reading.options.use_cameras = false;
    ASSERT_TRUE(KTOFactory::DefaultFactory().readFile(reading));
    EXPECT_EQ(reading.ids.size(), 2u);

    // Written without cameras, the camera id stays an object id only.
    FactoryParameters writing = KTORequest(path, &project.lookup);
    writing.options.use_cameras = false;
    writing.ids = {project.camera->uuid()};
    ASSERT_TRUE(KTOFactory::DefaultFactory().writeFile(writing));
    std::string const bytes = ReadBytes(path);
    // These are the start and end in pair 6, the cameras. Being equal, they describe an empty
    // section.
    EXPECT_EQ(U64(bytes, 136), U64(bytes, 144));
    // Starts at 1 so that the check for 0 proves the value was really copied from the file.
    std::uint32_t scenes = 1;
    std::memcpy(&scenes, bytes.data() + U64(bytes, 72), 4);
    // With cameras, SavedProjectHasTheFixedLayout counts a second scene for the camera's own body.
    // Without them that body must be left out as well.
    EXPECT_EQ(scenes, 0u);
}

TEST(KTOFactory, TheViewsCamerasComeBackWithTheirViewBackgroundAndLight)
{
    SmallProject project;
    Camera const& saved = *project.camera;
    {
        // The layout is changed as a copy and takes effect with updateViewportLayout. The block
        // keeps this copy apart from the ones made later.
        ViewportLayout layout = project.lookup.cameraManager().layout();
        ASSERT_FALSE(layout.formats.isEmpty());
        // Puts the saved camera into the first view. That makes it the camera of a view and not
        // just one more object in the lookup.
        layout.formats[0].camera = saved.uuid();
        project.lookup.cameraManager().updateViewportLayout(layout);
    }
    // The settings from here on are chosen to differ from those of a new camera. Equal values
    // would hide a setting that was not restored.
    saved.setLookat(Vector<3, double>(40.0, 50.0, 101.0));
    saved.setOrientation(Vector<3, double>(8192.0, -4096.0, 0.0));
    saved.setIsOrthographic(true);
    saved.setShowGrid(false);
    RGBColor const background(32, 64, 96);
    saved.setBackgroundColor(background);
    saved.setLightPosition(Vector<3, double>(0.0, -6000.0, 8000.0));
    saved.setLightColor(RGBColor(250, 200, 150));
    saved.setFieldOfView(Vector<2, double>(14000.0, 9000.0));
    std::string const path = PathOf("views.kto");
    project.write(path);

    // Says whether a view exists before the read, whether another project is open, and whether the
    // view should then take over the saved settings.
    struct Case
    {
        char const* what;
        bool view_shown;
        bool project_open; // the file is imported into it
        bool restored;
    };
    for (Case const c : {Case{"opened while a view shows a camera of its own", true, false, true},
                         Case{"opened before the view is made", false, false, true},
                         Case{"imported into an open project", true, true, false}})
    {
        SCOPED_TRACE(c.what);
        DesignObjectLookup lookup;
        if (c.project_open)
        {
            Scene open(TranslatedString("Open"));
            open.setType("project");
            lookup.addScene(open, false);
            // Being in the lookup is not enough: the project has to be the active one for the read
            // to count as an import.
            lookup.setActiveProject(open.uuid());
        }
        // The camera a view brings into the layout's first slot, as the program's views do.
        DynamicPointer<Camera> own;
        auto const make_view = [&]()
        {
            ViewportLayout layout = lookup.cameraManager().layout();
            // The camera is created for the slot in the layout. In the case without a view this
            // happens after the read, and the new camera must still get the settings from the
            // file.
            own = lookup.createCamera(layout.formats[0]);
            lookup.addCamera(own);
            // The window belongs to the view and not to the project, so this size must survive the
            // read.
            own->setWindowSize(Vector<2, std::uint32_t>(640u, 480u));
            layout.formats[0].camera = own->uuid();
            lookup.cameraManager().updateViewportLayout(layout);
        };
        if (c.view_shown)
            make_view();
        // An untouched camera supplies the expected values for the import, where the view must
        // stay as it was.
        Camera const before;
        FactoryParameters reading = KTORequest(path, &lookup);
        ASSERT_TRUE(KTOFactory::DefaultFactory().readFile(reading));
        // No camera of the file enters the lookup: the views keep theirs.
        EXPECT_EQ(lookup.cameraManager().cameraCount(), c.view_shown ? 1u : 0u);
        // The settings move over to the view's own camera, and the saved camera's id must not
        // appear in the lookup.
        EXPECT_FALSE(lookup.hasCamera(saved.uuid()));
        if (!c.view_shown)
            make_view();
        DynamicPointer<Camera> const shown = own;
        EXPECT_EQ(shown->getWindowSize(), (Vector<2, std::uint32_t>(640u, 480u)));
        Camera const& expected = c.restored ? saved : before;
        EXPECT_EQ(shown->getLookat(), expected.getLookat());
        EXPECT_EQ(shown->getOrientation(), expected.getOrientation());
        EXPECT_DOUBLE_EQ(shown->getDistance(), expected.getDistance());
        // The saved camera is orthographic and hides its grid, the opposite of a new one, so both
        // flags follow directly from whether the view was restored.
        EXPECT_EQ(shown->isOrthographic(), c.restored);
        EXPECT_EQ(shown->showGrid(), !c.restored);
        EXPECT_EQ(shown->backgroundColor() == background, c.restored);
        // The light is compared with plain numbers. In the other case the first coordinate must be
        // NaN, which needs isnan because NaN is not equal to itself.
        if (c.restored)
        {
            EXPECT_EQ(shown->lightPosition(), (Vector<3, double>(0.0, -6000.0, 8000.0)));
            EXPECT_EQ(shown->lightColor(), RGBColor(250, 200, 150));
            EXPECT_EQ(shown->getFieldOfView(), (Vector<2, double>(14000.0, 9000.0)));
        }
        else
            EXPECT_TRUE(std::isnan(shown->lightPosition()[0]));
    }
}

TEST(KTOFactory, ReadingTwiceAddsARenumberedCopyAndCountsNothing)
{
    SmallProject project;
    std::string const path = PathOf("twice.kto");
    project.write(path);
    DesignObjectLookup lookup;
    FactoryParameters first = KTORequest(path, &lookup);
    ASSERT_TRUE(KTOFactory::DefaultFactory().readFile(first));
    RecordingPipe pipe;
    FactoryParameters second = KTORequest(path, &lookup);
    second.setInfoPipe(&pipe);
    ASSERT_TRUE(KTOFactory::DefaultFactory().readFile(second));
    // The number in the message covers what was added under its own id. The ids of the second read
    // are already taken, so it is 0 although a copy was made.
    EXPECT_TRUE(pipe.hasMessage("Finished reading 0 model(s) from the KALTO Project file"));
    // Two roots show that the second read neither replaced the first scene nor was dropped.
    EXPECT_EQ(lookup.getRootObjectIDs(true).size(), 2u);
}

TEST(KTOFactory, EveryPrefixIsRefusedAndChangesNothing)
{
    SmallProject project;
    std::string const path = PathOf("whole.kto");
    project.write(path);
    std::string const whole = ReadBytes(path);
    ImageFactory& images = ImageFactory::DefaultFactory();
    // Changes the picture after the save. If a cut file brought its pictures in before it was
    // refused, the store would go back to the saved shade.
    AddPicture("kto_brick", 33);
    Buffer<std::uint8_t> const marker = images.getCompressed("kto_brick", ".png");

    DesignObjectLookup lookup;
    // Gives the lookup one root whose number must not change, and an id to find again in the
    // request.
    UUID const kept = lookup.setupDefaultScene();
    std::string const cut = PathOf("cut.kto");
    // Tries every proper prefix, so the cut falls into the header and into each section. The cost
    // grows with the square of the file size, which is a reason to keep the project small.
    for (std::size_t size = 0; size < whole.size(); ++size)
    {
        WriteBytes(cut, whole.substr(0, size));
        FactoryParameters reading = KTORequest(cut, &lookup);
        reading.ids = {kept};
        try
        {
            KTOFactory::DefaultFactory().readFile(reading);
            ADD_FAILURE() << "a prefix of " << size << " bytes was read";
        }
        catch (Exception const& error)
        {
            // ASSERT stops at the first wrong answer, so a fault common to all prefixes isn't
            // reported thousands of times.
            ASSERT_EQ(Title(error), "Corrupted File") << size << " bytes: " << Message(error);
            ASSERT_EQ(Message(error), "This file appears to be corrupted or only partially transferred.");
        }
        // The same lookup and store serve all rounds, so a single prefix that left something
        // behind is caught here at once.
        ASSERT_EQ(reading.ids.size(), 1u);
        ASSERT_EQ(lookup.getRootObjectIDs(true).size(), 1u);
        ASSERT_EQ(images.getCompressed("kto_brick", ".png"), marker);
        // The light readers refuse the same prefixes or find nothing in them; they never crash.
        try
        {
            (void)KTOFactory::getData(File(cut.c_str()));
        }
        catch (Exception const&)
        {
        }
    }
}

TEST(KTOFactory, HeaderChecksOfEveryReader)
{
    std::string golden = ReadBytes(Data("minimal.kto"));
    std::string const path = PathOf("header.kto");
    DesignObjectLookup lookup;
    // Reads whatever lies at the path and returns title and text in one string, or "read" if
    // nothing was thrown. Each check below thus needs a single comparison.
    auto titleOfRead = [&]
    {
        FactoryParameters reading = KTORequest(path, &lookup);
        try
        {
            KTOFactory::DefaultFactory().readFile(reading);
        }
        catch (Exception const& error)
        {
            return Title(error) + ": " + Message(error);
        }
        return std::string("read");
    };

    std::string wrong = golden;
    // The check value 1949303 is 0x1DBE77, stored with its low byte 0x77 first. Writing 0x78 there
    // raises it by one and leaves the rest of the file intact.
    wrong[0] = 0x78;
    WriteBytes(path, wrong);
    EXPECT_EQ(titleOfRead(), "KTO Validation: Invalid KALTO Project File. Check Value incorrect.");
    EXPECT_THROW((void)KTOFactory::getData(File(path.c_str())), Exception);
    EXPECT_EQ(KTOFactory::version(File(path.c_str())), ~std::uint64_t(0));
    // Filled beforehand to show that a failed call leaves the caller's text alone.
    String extension = "kept";
    EXPECT_FALSE(KTOFactory::DefaultFactory().determineExtension(File(path.c_str()), extension));
    EXPECT_EQ(extension, "kept");

    // 127 bytes are never a project file; a missing one gives all bits set.
    WriteBytes(path, golden.substr(0, 127));
    EXPECT_FALSE(KTOFactory::DefaultFactory().determineExtension(File(path.c_str()), extension));
    EXPECT_EQ(KTOFactory::version(File((Folder() + "missing.kto").c_str())), ~std::uint64_t(0));
    EXPECT_EQ(KTOFactory::ReadIcon(File((Folder() + "missing.kto").c_str()), ImageFactory::DefaultFactory()), "kalto");

    // Files too old to carry their sections are refused before anything is read.
    std::string old = golden;
    // Goes to offset 8, the version that the reader checks, and lies far below the 1719338180 of a
    // current file.
    std::uint64_t const ancient = 1531171348;
    std::memcpy(old.data() + 8, &ancient, 8);
    WriteBytes(path, old);
    EXPECT_EQ(titleOfRead(), "KTO Validation: This project file version is not supported.");

    // A section pair that runs past the file is corruption, not a read past the end.
    std::string broken = golden;
    std::uint64_t const far = 1u << 20;
    // Offset 64 is the end in pair 1, the objects section. The new value, 1048576, lies far beyond
    // the end of this small file.
    std::memcpy(broken.data() + 64, &far, 8);
    WriteBytes(path, broken);
    EXPECT_EQ(titleOfRead(), "Corrupted File: This file appears to be corrupted or only partially transferred.");

    // An object count that the section cannot hold.
    std::string counted = golden;
    std::uint32_t const many = 2;
    // The objects section starts at 169 with its count. The size of the section stays the same, so
    // the reader has to notice that two objects don't fit.
    std::memcpy(counted.data() + 169, &many, 4);
    WriteBytes(path, counted);
    EXPECT_EQ(titleOfRead(), "Corrupted File: This file appears to be corrupted or only partially transferred.");
}

TEST(KTOFactory, NewerFileReadsWithAWarningButItsIconIsRefused)
{
    SmallProject project;
    std::string const path = PathOf("newer.kto");
    project.write(path);
    std::string bytes = ReadBytes(path);
    // Both version numbers in the header are raised. The rest keeps the present layout, so a
    // reader that goes on in spite of the version finds valid sections.
    std::uint64_t const future = KTOFactory::CurrentVersion() + 1000;
    std::memcpy(bytes.data() + 8, &future, 8);
    std::memcpy(bytes.data() + 16, &future, 8);
    WriteBytes(path, bytes);

    DesignObjectLookup lookup;
    FactoryParameters reading = KTORequest(path, &lookup);
    ASSERT_TRUE(KTOFactory::DefaultFactory().readFile(reading));
    // The read succeeds, and the warning is the one sign that the file comes from a newer program.
    ASSERT_EQ(reading.warnings.size(), 1u);
    try
    {
        // The same file is refused here: the icon reader throws where the full reader warns.
        KTOFactory::ReadIcon(File(path.c_str()), ImageFactory::DefaultFactory());
        FAIL() << "icon of a newer file read";
    }
    catch (Exception const& error)
    {
        EXPECT_EQ(Title(error), "File Version");
        EXPECT_EQ(Message(error), "File Version too new to be read. Consider upgrading to latest version");
    }
}

TEST(KTOFactory, OldHeaderLayoutsOfTheLightReaders)
{
    // Written between the size-width byte and the log pair: the width byte sits at 152, after the camera
    // pair; the file info follows at 153.
    struct Case
    {
        std::uint8_t width;
        std::uint64_t version;
    };
    // The cases differ in the width byte alone. The old text must be found with either value.
    for (Case const& c : {Case{0, 1612000000u}, Case{1, 1612000000u}})
    {
        SCOPED_TRACE(int(c.width));
        std::string const path = PathOf("old.kto");
        {
            BinaryFile file(File(path.c_str()));
            file.cachedOpen(false);
            file.write<std::uint64_t>(1949303);
            file.write<std::uint64_t>(c.version);
            file.write<std::uint64_t>(1600000000);
            file.write<std::uint64_t>(~std::uint64_t(0));
            file.write<std::uint64_t>(~std::uint64_t(0));
            // Five values of 8 bytes come before this, 40 bytes. Fourteen more make the seven
            // pairs of the old header and end at 152, where the width byte belongs.
            for (int i = 0; i < 14; ++i)
                file.write<std::uint64_t>(0);
            file.write<std::uint8_t>(c.width);
            // Has to follow the width byte and precede the compressed text, because the byte tells
            // the reader how that text was written.
            file.setUseLargeCompression(c.width != 0);
            std::uint64_t const start = file.position();
            file.writeCompressed(String("Old notes"), CompressionMode::BEST_SPEED);
            std::uint64_t const end = file.position();
            // Offset 104 is 40 + 16 * 4, the file info pair. It is filled in afterwards because
            // start and end are known just after the text has been written.
            file.seek(104);
            file.write<std::uint64_t>(start);
            file.write<std::uint64_t>(end);
            file.close();
        }
        EXPECT_EQ(KTOFactory::getData(File(path.c_str())), "Old notes");
        // The icon pair was left at zero, so the reader falls back to the name it also gives for a
        // missing file.
        EXPECT_EQ(KTOFactory::ReadIcon(File(path.c_str()), ImageFactory::DefaultFactory()), "kalto");
    }
}

TEST(KTOFactory, SetupCallbacksRunForEveryModelAndNullIsIgnored)
{
    static int calls = 0;
    // Registered by its address and called by later reads, so it has to outlive this test. A
    // static object does, and the lambda can reach calls without a capture because that is static
    // too.
    static KTOSetupCallback counter([](Model&) { ++calls; });
    KTOFactory::AddSetupCallback(nullptr);
    KTOFactory::AddSetupCallback(&counter);
    SmallProject project;
    std::string const path = PathOf("callbacks.kto");
    project.write(path);
    DesignObjectLookup lookup;
    FactoryParameters reading = KTORequest(path, &lookup);
    // Set back right before the read, so the result doesn't depend on what ran earlier.
    calls = 0;
    ASSERT_TRUE(KTOFactory::DefaultFactory().readFile(reading));
    EXPECT_EQ(calls, 2); // the mesh and the project scene
    counter.callback = [](Model&) { ++calls; };
}

namespace
{
/// A pipe that throws when the writer reaches the mapping of the scenes.
class ThrowingPipe : public RecordingPipe
{
  public:
    using RecordingPipe::addMessage;
    void addMessage(char const* const message, unsigned char level) override
    {
        // Matches the exact text that the writer reports. If that wording changes, nothing is
        // thrown and FailedSaveLeavesTheOldFile fails.
        if (std::strcmp(message, "Mapping Data and Trees to File") == 0)
            throw Exception("Mapping failed");
        RecordingPipe::addMessage(message, level);
    }
};

// A save that failed must clean up after itself, so a file ending in ".tmp" next to the project
// counts as a leftover.
bool HasTemporaryBeside(std::string const& folder)
{
    for (File const& child : File(folder.c_str()).getChildren())
        if (child.getPath().endsWith(".tmp"))
            return true;
    return false;
}
} // namespace

namespace
{
/// Starts this test program again as a child that plays `role` on the path, without waiting for it.
pid_t StartChild(char const* role, std::string const& path)
{
    char buffer[4096];
    // readlink doesn't end the text with a zero, so one byte is kept free for it.
    ssize_t const n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return -1;
    buffer[n] = 0;
    pid_t const pid = fork();
    if (pid == 0)
    {
        // Set after the fork and so in the child alone. The parent must not see these variables in
        // its own environment.
        setenv("KTO_CHILD_ROLE", role, 1);
        setenv("KTO_CHILD_PATH", path.c_str(), 1);
        char* argv[] = {buffer, nullptr};
        // Returns just on failure. The child then leaves with _exit, so it neither runs on as a
        // second copy of the tests nor flushes the parent's buffered output again.
        execv(buffer, argv);
        _exit(127);
    }
    return pid;
}

/// The child's part, played before any test starts: "limit" saves under a file size limit of 64 bytes and
/// exits 0 when that raised a FileException; "loop" saves until it is killed.
struct ChildRole
{
    ChildRole()
    {
        char const* role = std::getenv("KTO_CHILD_ROLE");
        char const* path = std::getenv("KTO_CHILD_PATH");
        // The normal start of the test program: without both variables there is no role, and the
        // tests run as usual.
        if (role == nullptr || path == nullptr)
            return;
        // The parent accepts 0 alone. 1 means that the save went through despite the limit, 2 that
        // something other than the expected exception was thrown.
        int code = 3;
        try
        {
            SmallProject project;
            FactoryParameters parameters = KTORequest(path, &project.lookup);
            parameters.ids = project.ids;
            parameters.options.name = "bigger than before";
            if (std::strcmp(role, "limit") == 0)
            {
                // By default this signal ends the process when the limit is exceeded. Ignored, it
                // lets the write fail with an error that the program can handle.
                std::signal(SIGXFSZ, SIG_IGN);
                // 64 bytes are fewer than the header of 169, so the save can't finish. The limit
                // is set after the project has been built.
                rlimit limit{64, 64};
                setrlimit(RLIMIT_FSIZE, &limit);
                try
                {
                    KTOFactory::DefaultFactory().writeFile(parameters);
                    code = 1;
                }
                catch (FileException const&)
                {
                    code = 0;
                }
            }
            else
            {
                for (;;)
                    KTOFactory::DefaultFactory().writeFile(parameters);
            }
        }
        catch (...)
        {
            code = 2;
        }
        // Leaves before main starts, so the child runs no tests and starts no children of its own.
        _exit(code);
    }
};
// A namespace-scope object, so that its constructor runs while the program starts up.
ChildRole const g_child_role;
} // namespace

TEST(KTOFactory, FailedSaveLeavesTheOldFile)
{
    std::string const folder = Root() + "kto_fail/";
    File(folder.c_str()).create(false);
    std::string const path = folder + "keep.kto";
    SmallProject project;
    project.write(path);
    // The full bytes and not just the size, since both failed saves below would write different
    // notes.
    std::string const before = ReadBytes(path);

    ThrowingPipe pipe;
    FactoryParameters parameters = KTORequest(path, &project.lookup);
    parameters.ids = project.ids;
    parameters.setInfoPipe(&pipe);
    parameters.options.name = "different";
    // The exception comes from the pipe in the middle of the save and must reach the caller.
    EXPECT_THROW(KTOFactory::DefaultFactory().writeFile(parameters), Exception);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_FALSE(HasTemporaryBeside(folder));

    // A disk that takes no more than a few bytes: the writer throws and the old file stays.
    pid_t const child = StartChild("limit", path);
    // StartChild gives -1 when it could not start a child, and waitpid would take -1 to mean any
    // child.
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that was ended by a signal has no exit code, so this must hold before the code is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_FALSE(HasTemporaryBeside(folder));
}

TEST(KTOFactory, SaveKilledAtAnyMomentLeavesAFileThatReads)
{
    std::string const folder = Root() + "kto_kill/";
    File(folder.c_str()).create(false);
    std::string const path = folder + "loop.kto";
    SmallProject project;
    // Puts a complete file at the path first, so there is something to read even if the child is
    // killed before its first save is done.
    project.write(path);
    for (int round = 0; round < 4; ++round)
    {
        pid_t const child = StartChild("loop", path);
        ASSERT_GT(child, 0);
        // The waits are 20, 35, 50 and 65 milliseconds, so the kill hits different moments of
        // starting up and saving.
        usleep(static_cast<useconds_t>(20000 + 15000 * round));
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so that nothing writes to the path during the read
        // and no zombie is left.
        waitpid(child, &status, 0);
        DesignObjectLookup lookup;
        FactoryParameters reading = KTORequest(path, &lookup);
        // Either the old or the new content is fine. What must not happen is an exception, which a
        // half-written file would cause.
        EXPECT_NO_THROW(KTOFactory::DefaultFactory().readFile(reading)) << "round " << round;
    }
}
