// The model library: scanning the folder, loading objects, adding them with a rendered icon, removing,
// archives and the PNG export.
#include "KALTO/Library/LibraryManager.h"

#include "Base/Application/FileResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/LogManager.h"
#include "Base/Text/StringStream.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Graphics/GraphicsManagerBase.h"
#include "KALTO/tests/GalleryTestSupport.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Objects/Geometry.h"
#include "fuzz/library_scan.h"

#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{
std::string Text(UUID const& id)
{
    String text;
    StringStream<UUID>::toString(id, text);
    return text.c_str();
}

void WriteBytes(std::string const& path, std::string const& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadBytes(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Gives the model a geometry of two points spanning the box.
void AddBox(Model const& model, Vector<3, double> const& low, Vector<3, double> const& high)
{
    Geometry const geometry = model.createChildGeometry();
    geometry.setGeometryType(GeometryType(2));
    geometry.setVertexSize(2);
    constexpr TypeInfo double3{24, 8, 3, true, false, true};
    TableColumn& position = geometry.createVertexProperty(VertexProperty::POSITION, double3);
    for (unsigned axis = 0; axis < 3; ++axis)
    {
        position.set(geometry.vertexOffset(), axis, low[axis]);
        position.set(geometry.vertexOffset() + 1u, axis, high[axis]);
    }
}

class LibraryManagerTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        graphics.answer_at_once = true;
        ModelManagerTest::SetUp();
        static bool const registered = []
        {
            ModelFactory::DefaultFactory().addFactory(&KTOFactory::DefaultFactory());
            return true;
        }();
        (void)registered;
        // Other fixtures empty the active list when they finish.
        ModelFactory::DefaultFactory().enableFactory(&KTOFactory::DefaultFactory());
        folder = FileResource::PathToUserLibrary();
        path = folder.getPath().c_str();
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        library = std::make_unique<LibraryManager>(manager.get(), folder);
        project = Scene(TranslatedString("Project"));
        manager->addScene(project, false);
    }

    void TearDown() override
    {
        graphics.join();
        library.reset();
        manager->setGraphicsManager(nullptr);
        std::filesystem::remove_all(std::filesystem::path(path).parent_path().parent_path());
        ModelManagerTest::TearDown();
    }

    /// A model of the open project with a name, category and search terms.
    Model addProjectModel(char const* name, char const* category, char const* terms)
    {
        Model model = project.createChild();
        model.setProperty(DesignProperty::NAME, String(name));
        model.setProperty(DesignProperty::CATEGORY, String(category));
        model.setProperty(DesignProperty::SEARCH_TERMS, String(terms));
        AddBox(model, Vector<3, double>(-2.0, 4.0, 10.0), Vector<3, double>(2.0, 8.0, 13.0));
        return model;
    }

    /// A project file placed by hand: one scene of that id with one child, described so.
    void writeByHand(std::string const& file, UUID const& id, char const* description)
    {
        DesignObjectLookup temporary;
        Scene scene(TranslatedString("Hand"));
        scene.setProperty(DesignProperty::ID, id);
        (void)scene.createChild();
        temporary.addScene(scene, false);
        FactoryParameters request(File(file.c_str()), KTOFactory::KTOFormat(), "default");
        request.lookup = &temporary;
        request.options = KTOFactory::DefaultFactory().defaultWriteOptions(request);
        request.options.name = description;
        request.ids = {id};
        ASSERT_TRUE(KTOFactory::DefaultFactory().writeFile(request));
    }

    std::string objectPath(UUID const& id) const { return path + Text(id) + ".kto"; }

    File folder;
    std::string path;
    std::unique_ptr<LibraryManager> library;
    Scene project;
    Testing::RecordingGraphicsManager graphics;
};

std::set<UUID, decltype(&QTModelManager::IDLess)> Set(Buffer<UUID> const& ids)
{
    return std::set<UUID, decltype(&QTModelManager::IDLess)>(ids.begin(), ids.end(), &QTModelManager::IDLess);
}
} // namespace

TEST_F(LibraryManagerTest, MissingOrEmptyFolderIsAnEmptyLibrary)
{
    std::filesystem::remove_all(path);
    for (int pass = 0; pass < 2; ++pass)
    {
        library->updateFromArchive();
        EXPECT_TRUE(library->getIDs().isEmpty());
        EXPECT_TRUE(library->getTypes().isEmpty());
        EXPECT_TRUE(library->getCategories().isEmpty());
        EXPECT_EQ(library->modelCount(), 0u);
        EXPECT_FALSE(library->loadObject(UUID::CreateUUID(), true).isValid());
        std::filesystem::create_directories(path);
    }
    // The model manager's library sits on the user library folder and is made once.
    std::filesystem::remove_all(path);
    DynamicPointer<LibraryManager> const first = manager->libraryManager();
    EXPECT_EQ(first.get(), manager->libraryManager().get());
    EXPECT_EQ(first->folder().getPath(), FileResource::PathToUserLibrary().getPath());
    EXPECT_EQ(first->manager(), manager.get());
    EXPECT_FALSE(std::filesystem::exists(path)) << "the library folder is never made by the manager";
}

TEST_F(LibraryManagerTest, ScanListsObjectFilesAndLoadsThemCentredOnTheirCategoryLayer)
{
    UUID const a = UUID::CreateUUID();
    UUID const b = UUID::CreateUUID();
    Model const valve = addProjectModel("Valve DN50", "Valves", "gate");
    library->addToLibrary(valve.uuid(), a);
    EXPECT_EQ(KTOFactory::getData(File(objectPath(a).c_str())), "Model|Valve DN50|Valves|gate");
    std::string const pump_path = path + "Pump.kto";
    UUID const pump = UUID::CreateUUID(pump_path.c_str());
    writeByHand(pump_path, pump, "Layer|Pump||");
    WriteBytes(path + "notes.txt", "not a library object");
    WriteBytes(path + Text(b) + ".png", "\x89PNG but no picture");

    library->updateFromArchive();
    Buffer<UUID> const ids = library->getIDs();
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(Set(ids), Set({a, pump, b}));
    // The listing is ordered by name bytes, so every scan gives the same order.
    library->updateFromArchive();
    EXPECT_EQ(library->getIDs(), ids);
    EXPECT_TRUE(library->hasID(a));
    EXPECT_TRUE(library->hasID(pump));
    EXPECT_FALSE(library->hasID(b));
    EXPECT_THROW((void)library->getName(b), std::out_of_range);
    EXPECT_EQ(library->modelCount(), 4u);
    EXPECT_EQ(library->getTypes(), Buffer<String>({"Layer", "Model"}));
    EXPECT_EQ(library->getCategories(), Buffer<TranslatedString>({TranslatedString(""), TranslatedString("Valves")}));
    EXPECT_EQ(library->getIDsByCategory(TranslatedString("Valves")), Buffer<UUID>({a}));
    EXPECT_EQ(library->getName(a).translation(), "Valve DN50");
    EXPECT_EQ(library->getType(pump), "Layer");
    EXPECT_EQ(library->getSearchTerms(a).translation(), "gate");
    EXPECT_EQ(library->getIcon(a), String(objectPath(a).c_str()));

    Model const loaded = library->loadObject(a, true);
    ASSERT_TRUE(loaded.isValid());
    EXPECT_EQ(loaded.uuid(), a);
    EXPECT_EQ(loaded.getProperty<UUID>(DesignProperty::LIBRARY_ID), a);
    Matrix<double, 4, 4> const transform = loaded.getTransform();
    EXPECT_NEAR(transform(0, 3), 0.0, 1e-9);
    EXPECT_NEAR(transform(1, 3), -6.0, 1e-9);
    EXPECT_NEAR(transform(2, 3), -10.0, 1e-9);
    ASSERT_TRUE(loaded.hasLayer());
    EXPECT_EQ(loaded.getLayer().getProperty<String>(DesignProperty::NAME), "Valves");
    // Loaded once, handed out again.
    EXPECT_EQ(library->loadObject(a, false), loaded);

    Model const hand_placed = library->loadObject(pump, false);
    ASSERT_TRUE(hand_placed.isValid());
    EXPECT_EQ(hand_placed.uuid(), pump);
    // An empty category is still a category: the object gets a layer of that (empty) name.
    ASSERT_TRUE(hand_placed.hasLayer());
    EXPECT_EQ(hand_placed.getLayer().getProperty<String>(DesignProperty::NAME), "");
    EXPECT_FALSE(library->loadObject(b, true).isValid());
}

TEST_F(LibraryManagerTest, BadDescriptionsAndDamagedFilesAreListedWithoutEntries)
{
    struct Case
    {
        char const* name;
        char const* description;
    };
    std::vector<UUID> ids;
    for (Case const& c :
         {Case{"two parts", "Model|Pump"}, Case{"a name with a bar", "Model|A|B|c|d"}, Case{"empty", ""}})
    {
        UUID const id = UUID::CreateUUID();
        writeByHand(objectPath(id), id, c.description);
        ids.push_back(id);
    }
    UUID const good = UUID::CreateUUID();
    writeByHand(objectPath(good), good, "Material|Brass||");
    std::string const bytes = ReadBytes(objectPath(good));
    UUID const truncated = UUID::CreateUUID();
    WriteBytes(objectPath(truncated), bytes.substr(0, bytes.size() / 2));
    ids.push_back(truncated);
    UUID const empty = UUID::CreateUUID();
    WriteBytes(objectPath(empty), "");
    ids.push_back(empty);

    library->updateFromArchive();
    EXPECT_EQ(library->getIDs().size(), 6u);
    EXPECT_TRUE(library->hasID(good));
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        EXPECT_FALSE(library->hasID(ids[i]));
        // The first three are sound project files: only their descriptions are unusable.
        EXPECT_EQ(library->loadObject(ids[i], true).isValid(), i < 3) << i;
    }
}

TEST_F(LibraryManagerTest, AddWithCaptureWritesTheFileAndIconThenRemoves)
{
    manager->setGraphicsManager(&graphics);
    Model const valve = addProjectModel("Valve DN50", "Valves", "gate");
    QSignalSpy added(library.get(), &LibraryManager::modelAdded);
    QSignalSpy removed(library.get(), &LibraryManager::modelRemoved);
    library->addToLibrary(valve.uuid(), UUID());
    graphics.join();

    ASSERT_EQ(graphics.requests.size(), 1u);
    CaptureInfo const& request = *graphics.requests[0];
    EXPECT_EQ(request.size, (Vector<2, std::uint32_t>(512u, 512u)));
    EXPECT_EQ(request.referenceSize, 512.0);
    EXPECT_EQ(request.snapLocation, SnapLocation(23));
    EXPECT_EQ(request.object, valve.uuid());
    EXPECT_EQ(request.id, valve.uuid());
    EXPECT_EQ(request.background, 0xFFFFFFu);
    EXPECT_TRUE(request.models.isEmpty());

    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added[0][0].value<UUID>(), valve.uuid());
    File const file(objectPath(valve.uuid()).c_str());
    EXPECT_EQ(KTOFactory::getData(file), "Model|Valve DN50|Valves|gate");
    String const icon = KTOFactory::ReadIcon(file, ImageFactory::DefaultFactory());
    EXPECT_TRUE(icon.endsWith(".png"));
    EXPECT_EQ(valve.getProperty<String>(DesignProperty::ICON), icon);
    EXPECT_EQ(ImageFactory::DefaultFactory().getSize(icon), (Vector<2, std::uint32_t>(512u, 512u)));
    EXPECT_EQ(library->getIDs(), Buffer<UUID>({valve.uuid()}));
    EXPECT_TRUE(library->hasID(valve.uuid()));

    library->removeFromLibrary(valve.uuid());
    EXPECT_FALSE(std::filesystem::exists(objectPath(valve.uuid())));
    EXPECT_FALSE(manager->hasModelID(valve.uuid(), false));
    EXPECT_FALSE(library->hasID(valve.uuid()));
    EXPECT_TRUE(library->getIDs().isEmpty());
    EXPECT_EQ(library->getTypes(), Buffer<String>({"Model"})) << "kinds are kept";
    ASSERT_EQ(removed.count(), 1);
    // Removing again is no error.
    library->removeFromLibrary(valve.uuid());
    EXPECT_EQ(removed.count(), 2);
}

TEST_F(LibraryManagerTest, FailedWriteThrowsAndChangesNothing)
{
    Model const valve = addProjectModel("Valve", "Valves", "");
    library->addToLibrary(valve.uuid(), UUID());
    Buffer<UUID> const before = library->getIDs();
    Model const blocked = addProjectModel("Blocked", "Other", "");
    std::filesystem::create_directories(objectPath(blocked.uuid()));
    QSignalSpy added(library.get(), &LibraryManager::modelAdded);
    EXPECT_THROW(library->addToLibrary(blocked.uuid(), UUID()), Exception);
    EXPECT_EQ(added.count(), 0);
    EXPECT_EQ(library->getIDs(), before);
    EXPECT_FALSE(library->hasID(blocked.uuid()));
    EXPECT_EQ(library->getCategories(), Buffer<TranslatedString>({TranslatedString("Valves")}));

    // With a capture the failure goes to the project's log instead.
    manager->setGraphicsManager(&graphics);
    library->addToLibrary(blocked.uuid(), UUID());
    graphics.join();
    EXPECT_EQ(added.count(), 0);
    EXPECT_EQ(library->getIDs(), before);
}

TEST_F(LibraryManagerTest, KindsAndRepeatsOfAdding)
{
    Model const layer = project.createSceneLayer(TranslatedString("Pipes"));
    layer.setProperty(DesignProperty::NAME, String("Pipes"));
    Model const valve = addProjectModel("Valve", "", "");
    UUID const nothing = UUID::CreateUUID();
    library->addToLibrary(layer.uuid(), UUID());
    library->addToLibrary(valve.uuid(), UUID());
    library->addToLibrary(valve.uuid(), UUID());
    library->addToLibrary(nothing, UUID());
    EXPECT_EQ(KTOFactory::getData(File(objectPath(layer.uuid()).c_str())), "Layer|Pipes||");
    EXPECT_EQ(KTOFactory::getData(File(objectPath(valve.uuid()).c_str())), "Model|Valve||");
    EXPECT_EQ(library->getIDs(), Buffer<UUID>({layer.uuid(), valve.uuid(), valve.uuid(), nothing}));
    EXPECT_FALSE(library->hasID(nothing)) << "an id of no object writes an empty scene";
    library->removeFromLibrary(valve.uuid());
    EXPECT_EQ(library->getIDs(), Buffer<UUID>({layer.uuid(), valve.uuid(), nothing}));
    library->updateFromArchive();
    EXPECT_EQ(library->getIDs().size(), 2u);
}

TEST_F(LibraryManagerTest, ArchivesRoundTripAndImagesStayInsideTheFolder)
{
    manager->setGraphicsManager(&graphics);
    Model const valve = addProjectModel("Valve", "Valves", "gate");
    Model const escape = addProjectModel("../../x", "Valves", "");
    library->addToLibrary(valve.uuid(), UUID());
    library->addToLibrary(escape.uuid(), UUID());
    graphics.join();
    library->updateFromArchive();
    Buffer<UUID> const ids = library->getIDs();
    ASSERT_EQ(ids.size(), 2u);
    std::vector<std::string> icons;
    for (UUID const& id : ids)
        icons.push_back(ReadBytes(objectPath(id)));

    std::string const archive = std::filesystem::path(path).parent_path().parent_path().string() + "/all.lkto";
    library->saveToArchiveFile(File(archive.c_str()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    library->updateFromArchive();
    EXPECT_TRUE(library->getIDs().isEmpty());
    library->pullFromArchiveFile(File(archive.c_str()));
    EXPECT_EQ(library->getIDs(), ids);
    EXPECT_EQ(library->getName(valve.uuid()).translation(), "Valve");
    EXPECT_EQ(library->getName(escape.uuid()).translation(), "../../x");
    for (std::size_t i = 0; i < icons.size(); ++i)
        EXPECT_EQ(ReadBytes(objectPath(ids[std::uint32_t(i)])), icons[i]);

    // Only the files of existing ids go into a partial archive.
    std::string const partial = archive + ".part";
    library->saveToArchiveFile(Buffer<UUID>({valve.uuid(), UUID::CreateUUID()}), File(partial.c_str()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    library->pullFromArchiveFile(File(partial.c_str()));
    EXPECT_EQ(library->getIDs(), Buffer<UUID>({valve.uuid()}));
    library->pullFromArchiveFile(File(archive.c_str()));

    std::string const images = std::filesystem::path(path).parent_path().parent_path().string() + "/images/deep/";
    library->saveAllImagesToFolder(File(images.c_str()));
    std::vector<std::string> written;
    for (auto const& entry : std::filesystem::directory_iterator(images))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"Valve.png", "_.._x.png"}));
    for (std::string const& name : written)
    {
        QImageReader reader(QString::fromStdString(images + name));
        EXPECT_EQ(reader.size(), QSize(512, 512)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(images).parent_path().parent_path() / "x.png"));
}

TEST_F(LibraryManagerTest, RecomputeRenewsTheFileAndTitlesMaterialNames)
{
    Model const valve = addProjectModel("Valve", "Valves", "");
    Material const material = valve.createChildMaterial(false);
    material.setProperty(DesignProperty::NAME, String("cast iron"));
    UUID const id = UUID::CreateUUID();
    library->addToLibrary(valve.uuid(), id);
    library->updateFromArchive();
    QSignalSpy added(library.get(), &LibraryManager::modelAdded);
    library->recomputeObject(UUID::CreateUUID()); // no file: nothing
    EXPECT_EQ(added.count(), 0);
    library->recomputeAll();
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added[0][0].value<UUID>(), id);
    Model const loaded = library->loadObject(id, false);
    ASSERT_TRUE(loaded.isValid());
    EXPECT_TRUE(manager->hasModelID(id, false)) << "the library object was handed to the project";
    bool titled = false;
    for (Material const& m : loaded.getMaterialDescendents(false))
        titled = titled || m.getProperty<String>(DesignProperty::NAME) == "Cast Iron";
    EXPECT_TRUE(titled);
    EXPECT_EQ(KTOFactory::getData(File(objectPath(id).c_str())), "Model|Valve|Valves|");
}

TEST_F(LibraryManagerTest, FuzzSeedsScanWithoutEscapingErrors)
{
    std::string const seeds = std::string(KALTO_FUZZ_CORPUS) + "/library_scan";
    std::string const sandbox = std::filesystem::path(path).parent_path().parent_path().string() + "/sandbox/";
    int replayed = 0;
    for (auto const& entry : std::filesystem::directory_iterator(seeds))
    {
        SCOPED_TRACE(entry.path().filename().string());
        std::string const bytes = ReadBytes(entry.path().string());
        EXPECT_NO_THROW(
            Fuzzing::ScanLibraryInput(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size(), sandbox));
        ++replayed;
    }
    EXPECT_GE(replayed, 5);
}
