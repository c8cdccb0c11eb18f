/*
 * Checks how a single format factory answers for files and extensions, and how a registry passes
 * requests on to the factories enabled in it. The tests fill a TestFactory's read and write format
 * lists, enable it where a registry is involved, send a request, and then compare the factory's
 * counters, the ids in the request or the exception thrown. Where several factories accept a
 * request, the order of enabling matters, because the one enabled last is asked first. The
 * fallback factory is static state shared between tests, so the test that installs one also has to
 * remove it.
 */
#include "FormatHub/Factories/ModelFactory.h"

#include "Base/Errors/CancelException.h"
#include "Base/Errors/FileException.h"
#include "RecordingPipe.h"
#include "TestFactory.h"
#include "TestFolders.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace KALTO;
using FormatHubTest::Format;
using FormatHubTest::TestFactory;
using FormatHubTest::TestRegistry;

namespace
{
// Puts a small file under the test root, for tests that need the file to exist. The name may
// contain folders, and a file already there is overwritten.
File MakeFile(std::string const& name)
{
    std::string const path = FormatHubTest::Root() + name;
    // An ofstream does not create folders, so without this step the file would silently not be
    // written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test reads it or asks for its time.
    std::ofstream(path) << "data";
    return File(path.c_str());
}

// Removes any fallback a test installed.
struct FallbackReset
{
    // Runs even when a failed ASSERT leaves the test early. A fallback left installed would change
    // what later registries support, and its lambda would still refer to locals of the finished
    // test.
    ~FallbackReset() { ModelFactory::SetFallbackFactory(nullptr); }
};
} // namespace

TEST(FormatHubBaseTest, ExtensionsMatchWithoutRegardToCase)
{
    TestFactory factory("csv");
    factory.read_formats.add(Format("points", ".csv", true, false, "Imports/txt"));
    factory.write_formats.add(Format("points", ".csv", false, true));
    // The formats are registered as ".csv", so each match below depends on case being ignored. The
    // file is not created here; the answers come from its extension.
    File const upper("/tmp/DATA.CSV");
    Buffer<FileFormat> formats;
    factory.getSupportedFormats(formats, upper);
    // "points" is in both the read and the write list, yet one entry is expected, not two.
    EXPECT_EQ(formats.size(), 1u);
    // Emptied so that the next count belongs to the next call alone.
    formats.clear();
    factory.getSupportedFormatsForExtension(formats, true, ".CSV");
    EXPECT_EQ(formats.size(), 1u);
    EXPECT_TRUE(factory.canRead(upper));
    EXPECT_TRUE(factory.canWrite(upper));
    EXPECT_EQ(factory.getIcon(upper), String("Imports/txt"));
    EXPECT_FALSE(factory.canRead(File("/tmp/data.txt")));
    // A file that no format matches gives an empty icon name, not an error.
    EXPECT_TRUE(factory.getIcon(File("/tmp/data.txt")).isEmpty());
}

TEST(FormatHubBaseTest, CombinedListAndFirstFormatOfAnExtension)
{
    TestFactory factory("mixed");
    factory.read_formats.add(Format("a", ".dat", true, false));
    factory.read_formats.add(Format("both", ".csv", true, true));
    factory.write_formats.add(Format("both", ".csv", true, true));
    factory.write_formats.add(Format("b", ".dat", false, true));
    factory.write_formats.add(Format("out", ".pdf", false, true));
    Buffer<FileFormat> all;
    // A leftover entry shows that the call replaces the buffer's contents: if it appended, the
    // size below would be five.
    all.add(Format("stale", ".x", true, true));
    factory.getSupportedFormats(all);
    // Read formats come first, then the write formats not yet listed: a, both from reading, then
    // b, out from writing. "both" is in each list but counts once, which gives four.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].id, UUID::CreateUUID("a"));
    EXPECT_EQ(all[1].id, UUID::CreateUUID("both"));
    EXPECT_EQ(all[2].id, UUID::CreateUUID("b"));
    EXPECT_EQ(all[3].id, UUID::CreateUUID("out"));

    // The first ".dat" format reads only: asking to write finds nothing, though the second writes.
    Buffer<FileFormat> found;
    factory.getSupportedFormatsForExtension(found, false, ".dat");
    EXPECT_TRUE(found.isEmpty());
    factory.getSupportedFormatsForExtension(found, true, ".dat");
    ASSERT_EQ(found.size(), 1u);
    // "b" shares the extension but only writes, so a request to read returns "a" alone.
    EXPECT_EQ(found[0].id, UUID::CreateUUID("a"));
}

TEST(FormatHubBaseTest, ScenesAreWrittenAndReadThroughEveryMatchingFormat)
{
    TestFactory factory("scenes");
    factory.read_formats.add(Format("one", ".scn", true, false));
    // Differs from the first format only in case, so both match a.scn. The file is therefore read
    // twice, and each read contributes one scene to the result.
    factory.read_formats.add(Format("two", ".SCN", true, false));
    factory.write_formats.add(Format("w", ".scn", false, true));
    File const file = MakeFile("scenes/a.scn");
    Buffer<Scene> const scenes = factory.readScenesFromFile(file);
    EXPECT_EQ(factory.reads, 2);
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_TRUE(scenes[0].isValid());
    EXPECT_TRUE(scenes[1].isValid());

    // An empty list of scenes is still a valid write: the factory is called, with no ids.
    EXPECT_TRUE(factory.writeScenesToFile(file, Buffer<Scene>()));
    EXPECT_EQ(factory.writes, 1);
    EXPECT_EQ(factory.written_ids, 0u);
    EXPECT_TRUE(factory.writeScenesToFile(file, scenes));
    EXPECT_EQ(factory.written_ids, 2u);
    // Without a write format for the extension the result is false; nothing is thrown.
    EXPECT_FALSE(factory.writeScenesToFile(File("/tmp/a.other"), scenes));
}

TEST(FormatHubBaseTest, ReadWithDefaultSettings)
{
    TestFactory factory("defaults");
    factory.read_formats.add(Format("one", ".one", true, false));
    // The options are built inside the call and cannot be seen from outside, so they are checked
    // from the read hook.
    factory.on_read = [](FactoryParameters& params) { EXPECT_FALSE(params.options.center_model); };
    DesignObjectLookup lookup;
    EXPECT_TRUE(factory.readFileWithDefaultSettings(MakeFile("defaults/a.one"), &lookup));
    // This file exists, so the false comes from its unknown extension. The next call is the
    // reverse: a known extension, but no file, which throws.
    EXPECT_FALSE(factory.readFileWithDefaultSettings(MakeFile("defaults/a.two"), &lookup));
    EXPECT_THROW(factory.readFileWithDefaultSettings(File((FormatHubTest::Root() + "none.one").c_str()), &lookup),
                 FileException);
    // Only the first of the three calls got as far as reading.
    EXPECT_EQ(factory.reads, 1);
}

TEST(FormatHubBaseTest, RequestsWithoutADefaultEntryThrow)
{
    TestFactory factory("x");
    // The format is stored under "other", while canRead and canWrite look for the entry named
    // "default". The missing entry surfaces as std::out_of_range instead of a plain false.
    FactoryParameters const parameters(File("/tmp/a.csv"), Format("a", ".csv", true, true), "other");
    EXPECT_THROW((void)factory.canRead(parameters), std::out_of_range);
    EXPECT_THROW((void)factory.canWrite(parameters), std::out_of_range);
}

TEST(FormatHubBaseTest, UpdateWithUnchangedOptionsTouchesNothing)
{
    TestFactory factory("update");
    DesignObjectLookup lookup;
    FactoryParameters parameters(File("/tmp/a.csv"), Format("a", ".csv", true, false), "default");
    parameters.lookup = &lookup;
    Model model = Model::Create();
    lookup.addModel(model);
    parameters.ids.add(model.uuid());
    // The same options are passed as current and previous, so there is no difference to apply and
    // the model keeps its identity transform.
    EXPECT_TRUE(factory.updateFromFile(parameters, parameters.options));
    // The extra parentheses keep the macro from taking the commas in the template arguments as
    // separators between its own arguments.
    EXPECT_EQ(lookup.model(model.uuid()).getTransform(), (Matrix<double, 4, 4>::Identity()));
    // Has to be copied before the transform is changed, or the two sets of options would be equal
    // again.
    FactoryOptions previous = parameters.options;
    parameters.options.transform(0, 3) = 5.0;
    EXPECT_TRUE(factory.updateFromFile(parameters, previous));
    // The previous transform was the identity and the new one moves x by 5, so the model ends up
    // with 5 in row 0, column 3.
    EXPECT_EQ(lookup.model(model.uuid()).getTransform()(0, 3), 5.0);
}

TEST(ModelFactoryTest, TheMostRecentlyEnabledFactoryIsTriedFirst)
{
    TestRegistry registry;
    TestFactory a("A");
    TestFactory b("B");
    registry.enableFactory(&a);
    registry.enableFactory(&b);
    // Enabling a factory again moves it to the front without listing it twice. The list goes from
    // A to B, A and then to A, B.
    registry.enableFactory(&a);
    Buffer<FormatHub*> const active = registry.activeFactories();
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0], &a);
    EXPECT_EQ(active[1], &b);

    // Clearing empties the active list only. The factories stay known by name, which is why "B"
    // can be enabled again below.
    registry.clearFactories();
    EXPECT_TRUE(registry.activeFactories().isEmpty());
    registry.enableFactory(String("a"));
    EXPECT_TRUE(registry.activeFactories().isEmpty()) << "names are compared exactly";
    registry.enableFactory(String("B"));
    ASSERT_EQ(registry.activeFactories().size(), 1u);
    EXPECT_EQ(registry.activeFactories()[0], &b);
    // An unknown name is ignored and leaves the active list as it was.
    registry.enableFactory(String("never registered"));
    EXPECT_EQ(registry.activeFactories().size(), 1u);
}

TEST(ModelFactoryTest, ExtensionsAreLowerCasedOnBothSides)
{
    TestRegistry registry;
    TestFactory project("Project");
    project.read_formats.add(Format("kto", ".KTO", true, true));
    registry.addFactory(&project);
    // Makes the list empty whatever addFactory did to it, so that an active factory below can only
    // come from enableExtension.
    registry.clearFactories();
    registry.enableExtension(".kto");
    ASSERT_EQ(registry.activeFactories().size(), 1u);
    registry.clearFactories();
    // Here neither spelling is in lower case: ".Kto" is asked for and ".KTO" is registered, so
    // both sides have to be converted before they are compared.
    registry.enableExtension(".Kto");
    EXPECT_EQ(registry.activeFactories().size(), 1u);
    registry.clearFactories();
    registry.enableExtension(".csv");
    EXPECT_TRUE(registry.activeFactories().isEmpty());
}

TEST(ModelFactoryTest, RequestChecksBeforeTheFactories)
{
    TestRegistry registry;
    TestFactory csv("CSV");
    csv.read_formats.add(Format("csv", ".csv", true, false));
    csv.write_formats.add(Format("csv", ".csv", false, true));
    registry.enableFactory(&csv);

    FileFormat templated = Format("template", ".tpl", true, true);
    // A format that uses a template is accepted before extensions or factories are considered: the
    // file is .txt, the format says .tpl, and the only active factory handles .csv.
    templated.uses_template = true;
    EXPECT_TRUE(registry.canRead(FactoryParameters(File("/tmp/a.txt"), templated, "default")));
    EXPECT_TRUE(registry.canWrite(FactoryParameters(File("/tmp/a.txt"), templated, "default")));

    FileFormat const csv_format = Format("csv", ".csv", true, true);
    EXPECT_TRUE(registry.canRead(FactoryParameters(File("/tmp/a.CSV"), csv_format, "default")));
    EXPECT_FALSE(registry.canRead(FactoryParameters(File("/tmp/a.txt"), csv_format, "default")));
    FileFormat any_extension = csv_format;
    any_extension.extension.clear();
    // No extension to compare: the factory's answer for the file decides.
    EXPECT_TRUE(registry.canWrite(FactoryParameters(File("/tmp/a.txt"), any_extension, "default")));
    EXPECT_FALSE(registry.canRead(FactoryParameters(File("/tmp/a.txt"), any_extension, "default")));
    FileFormat write_only = csv_format;
    // The request's own flag is enough to refuse, although the extension matches and the factory
    // reads .csv.
    write_only.read_supported = false;
    EXPECT_FALSE(registry.canRead(FactoryParameters(File("/tmp/a.csv"), write_only, "default")));

    FactoryParameters const request(File("/tmp/a.csv"), csv_format, "default");
    EXPECT_TRUE(registry.factoryFeatures(request, true).point_size);
    FactoryParameters const other(File("/tmp/a.pdf"), Format("pdf", ".pdf", true, true), "default");
    // No active factory handles .pdf, so the features come back with point_size off.
    EXPECT_FALSE(registry.factoryFeatures(other, true).point_size);
    EXPECT_TRUE(
        registry.filterModelsToExport(Buffer<UUID>{UUID::CreateUUID("m")}, nullptr, other.format("default")).isEmpty());
}

TEST(ModelFactoryTest, ReadsTryEveryAcceptingFactoryInOrder)
{
    TestRegistry registry;
    TestFactory first("First");
    TestFactory second("Second");
    for (TestFactory* factory : {&first, &second})
        factory->read_formats.add(Format("dat", ".dat", true, false));
    first.read_result = false;
    // "Second" is enabled before "First" so that "First" is asked first. Its refusal must not end
    // the search.
    registry.enableFactory(&second);
    registry.enableFactory(&first);
    File const file = MakeFile("reads/a.dat");
    FactoryParameters parameters(file, Format("dat", ".dat", true, false), "default");
    DesignObjectLookup lookup;
    parameters.lookup = &lookup;
    EXPECT_TRUE(registry.readFile(parameters));
    EXPECT_EQ(first.reads, 1);
    EXPECT_EQ(second.reads, 1);
    // Both factories were called, but only the successful read left an id in the request.
    EXPECT_EQ(parameters.ids.size(), 1u);

    // Both refuse: the accepting factories' false stands.
    second.read_result = false;
    EXPECT_FALSE(registry.readFile(parameters));
}

TEST(ModelFactoryTest, WithoutFactoriesOrFallbackReadsAndWritesAreNotSupported)
{
    TestRegistry registry;
    File const file = MakeFile("none/a.xyz");
    FactoryParameters parameters(file, Format("xyz", ".xyz", true, true), "default");
    Buffer<FileFormat> formats;
    registry.getSupportedFormats(formats, true);
    EXPECT_TRUE(formats.isEmpty());
    EXPECT_FALSE(registry.canRead(file));
    try
    {
        registry.readFile(parameters);
        // Reached only if nothing was thrown; a returned false would not be enough here.
        FAIL() << "no format can read the file";
    }
    catch (FileException const& error)
    {
        EXPECT_EQ(error.type(), FileException::FILE_NOT_SUPPORTED);
        EXPECT_EQ(error.file().getPath(), file.getPath());
    }
    try
    {
        registry.writeFile(parameters);
        FAIL() << "no format can write the file";
    }
    catch (FileException const& error)
    {
        EXPECT_EQ(error.type(), FileException::FILE_NOT_SUPPORTED);
    }

    TestFactory asked("Asked");
    asked.read_formats.add(Format("xyz", ".xyz", true, false));
    registry.enableFactory(&asked);
    // The extension is one the active factory reads, so the missing file is the only reason left
    // to fail.
    FactoryParameters missing(File((FormatHubTest::Root() + "none/missing.xyz").c_str()),
                              Format("xyz", ".xyz", true, true), "default");
    try
    {
        registry.readFile(missing);
        FAIL() << "a missing file must throw";
    }
    catch (FileException const& error)
    {
        EXPECT_EQ(error.type(), FileException::FILE_DOES_NOT_EXIST);
    }
    // The check that the file exists comes before any factory is asked to read.
    EXPECT_EQ(asked.reads, 0);
    EXPECT_FALSE(registry.defaultReadOptions(parameters) != FactoryOptions());
}

TEST(ModelFactoryTest, TheFallbackIsBuiltForEachUseAndTriedLast)
{
    // Declared before the fallback is installed, so that every way out of the test removes it.
    FallbackReset reset;
    TestRegistry registry;
    int made = 0;
    TestFactory* last_made = nullptr;
    ModelFactory::SetFallbackFactory(
        [&]()
        {
            ++made;
            auto fallback = std::make_unique<TestFactory>("ASCII Factory");
            fallback->read_formats.add(Format("ASCII", ".txt", true, false));
            last_made = fallback.get();
            return fallback;
        });
    TestFactory own("Own");
    own.read_formats.add(Format("own", ".own", true, false));
    registry.enableFactory(&own);

    Buffer<FileFormat> formats;
    registry.getSupportedFormats(formats, true);
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].id, UUID::CreateUUID("own"));
    EXPECT_EQ(formats[1].id, UUID::CreateUUID("ASCII"));
    // Listing the formats built the fallback once; the read below has to build another, which
    // brings the count to two.
    EXPECT_EQ(made, 1);

    // No active factory accepts a text file, so the fallback reads it.
    File const file = MakeFile("fallback/a.txt");
    FactoryParameters parameters(file, Format("ASCII", ".txt", true, false), "default");
    DesignObjectLookup lookup;
    parameters.lookup = &lookup;
    EXPECT_TRUE(registry.readFile(parameters));
    EXPECT_EQ(made, 2);
    EXPECT_EQ(own.reads, 0);
    EXPECT_EQ(parameters.ids.size(), 1u);
    (void)last_made;
}

TEST(ModelFactoryTest, WritesCreateTheMissingFolderFirst)
{
    TestRegistry registry;
    TestFactory writer("Writer");
    writer.write_formats.add(Format("out", ".out", false, true));
    registry.enableFactory(&writer);
    std::string const path = FormatHubTest::Root() + "new/folder/a.out";
    // Checked from inside the write, because looking afterwards would not show whether the folder
    // was there before the factory ran.
    writer.on_write = [&](FactoryParameters&)
    { EXPECT_TRUE(std::filesystem::is_directory(FormatHubTest::Root() + "new/folder")); };
    FactoryParameters parameters(File(path.c_str()), Format("out", ".out", false, true), "default");
    EXPECT_TRUE(registry.writeFile(parameters));
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(ModelFactoryTest, CopiesShareTheActiveList)
{
    TestRegistry registry;
    TestFactory a("A");
    // Copied while the list is still empty. The copy can see A only if both objects use the same
    // list.
    ModelFactory copy(registry);
    registry.enableFactory(&a);
    EXPECT_EQ(copy.activeFactories().size(), 1u);
    EXPECT_EQ(copy.name(), String("Model Factory"));
}

TEST(ModelFactoryTest, IconsUpdatesAndExportFormatsComeFromTheAcceptingFactories)
{
    TestRegistry registry;
    TestFactory silent("Silent");
    silent.read_formats.add(Format("csv", ".csv", true, false));
    TestFactory drawn("Drawn");
    drawn.read_formats.add(Format("csv", ".csv", true, false, "Imports/txt"));
    drawn.write_formats.add(Format("pdf", ".pdf", false, true));
    registry.enableFactory(&drawn);
    // Enabled last and therefore asked first, so the factory without an icon stands in front of
    // the one that has it.
    registry.enableFactory(&silent);
    // The first accepting factory has no icon: the next one's is taken.
    EXPECT_EQ(registry.getIcon(File("/tmp/a.CSV")), String("Imports/txt"));
    EXPECT_TRUE(registry.getIcon(File("/tmp/a.doc")).isEmpty());

    Buffer<FileFormat> exportable;
    // Only formats that can be written are offered, so both .csv read formats stay out and "pdf"
    // remains.
    registry.getSupportedFormats(exportable, nullptr, Buffer<UUID>{UUID::CreateUUID("m")});
    ASSERT_EQ(exportable.size(), 1u);
    EXPECT_EQ(exportable[0].id, UUID::CreateUUID("pdf"));
    exportable.clear();
    // With no objects to export, no format is offered.
    registry.getSupportedFormats(exportable, nullptr, Buffer<UUID>());
    EXPECT_TRUE(exportable.isEmpty());
}

namespace
{
// Cancels each update by throwing, to show that the registry catches the exception and goes on.
class CancelingFactory : public TestFactory
{
  public:
    using TestFactory::TestFactory;
    bool updateFromFile(FactoryParameters const&, FactoryOptions const&) override
    {
        throw CancelException(TranslatedString("Update canceled"));
    }
};
} // namespace

TEST(ModelFactoryTest, ACanceledUpdateIsReportedAndTheNextFactoryTried)
{
    TestRegistry registry;
    TestFactory plain("Plain");
    CancelingFactory canceling("Canceling");
    // The casts give both entries one type; a braced list of two different pointer types could not
    // be deduced.
    for (TestFactory* factory : {static_cast<TestFactory*>(&plain), static_cast<TestFactory*>(&canceling)})
        factory->read_formats.add(Format("csv", ".csv", true, false));
    registry.enableFactory(&plain);
    // Enabled last, so the canceled update happens before "Plain" is tried.
    registry.enableFactory(&canceling);
    FormatHubTest::RecordingPipe pipe;
    FactoryParameters parameters(File("/tmp/a.csv"), Format("csv", ".csv", true, false), "default");
    parameters.setInfoPipe(&pipe);
    // The true comes from "Plain". The cancellation does not escape, but its text reaches the pipe
    // set on the request.
    EXPECT_TRUE(registry.updateFromFile(parameters, FactoryOptions()));
    EXPECT_TRUE(pipe.hasMessage("Update canceled"));
}

TEST(ModelFactoryTest, ObjectsReadWithoutATimeOfTheirOwnTakeTheFilesTime)
{
    TestRegistry registry;
    TestFactory factory("Surface");
    factory.read_formats.add(Format("xml", ".xml", true, false));
    // The object a format reads with a child and no times, and one that has its own.
    Time const own(Time::SystemTime().time() - 3600ull * 1000000000ull);
    // Adds a second object to the read, one that already has an earlier time. The hook's id comes
    // first in the request, and the object the factory makes itself follows as ids[1].
    factory.on_read = [own](FactoryParameters& params)
    {
        Scene dated{TranslatedString(String("Dated"))};
        dated.updateModifiedTime(own);
        params.lookup->addScene(dated, false);
        params.ids.add(dated.uuid());
    };
    registry.enableFactory(&factory);
    File file = MakeFile("stamps/ground.xml");
    // Taken before the read, as the value that the object without a time should receive.
    Time const written = file.getModifiedTime();
    ASSERT_TRUE(written.isValid());
    FactoryParameters parameters(file, Format("xml", ".xml", true, false), "default");
    DesignObjectLookup lookup;
    parameters.lookup = &lookup;
    ASSERT_TRUE(registry.readFile(parameters));
    ASSERT_EQ(parameters.ids.size(), 2u);
    EXPECT_EQ(lookup.model(parameters.ids[0]).getModifiedTime().time(), own.time()) << "its own time stays";
    EXPECT_EQ(lookup.model(parameters.ids[1]).getModifiedTime().time(), written.time());
}
