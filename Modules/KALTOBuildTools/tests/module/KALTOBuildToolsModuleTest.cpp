// The loadable module: its exported entry points, the record it registers and what its hooks set up.
#include "Modules/KALTOBuildTools/module/KALTOBuildToolsModule.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/Module.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Application/ModuleManager.h"
#include "Base/Logging/Log.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KALTO/Startup/ManualManager.h"
#include "KALTO/Startup/WindowOptions.h"
#include "Modules/KALTOBuildTools/engine/BuildRunRegistry.h"
#include "Modules/KALTOBuildTools/engine/StartupOptions.h"
#include "Modules/KALTOBuildTools/module/BuildToolsModuleHost.h"
#include "Modules/KALTOBuildTools/tests/BuildRunTestSupport.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"
#include "Modules/KALTOBuildTools/tests/SkeletonTestSupport.h"
#include "Modules/KALTOBuildTools/tests/module/ModuleTestApplication.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <array>
#include <chrono>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <thread>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// Both nm and dlopen read this path, so the symbol check and the address check look at the same
// library.
std::string const ModuleFile = KALTO_BUILDTOOLS_MODULE_FILE;

/// The hook names of the record, in their order.
std::array<char const*, 10> const HookNames = {
    ModuleEntryPoints::DefineModuleResources, ModuleEntryPoints::RegisterUserSettings,
    ModuleEntryPoints::SetupFileStructure,    ModuleEntryPoints::SetupFactories,
    ModuleEntryPoints::FactoryReset,          ModuleEntryPoints::OnExit,
    ModuleEntryPoints::SetUpdateChecker,      ModuleEntryPoints::SetupManuals,
    ModuleEntryPoints::SetupUIThemes,         ModuleEntryPoints::SetupUI};

/// The application's name and version, emptied for the test and restored after it.
struct ApplicationNameGuard
{
    // These initialisers run before the constructor body, so they capture the values in force
    // before the body empties them.
    TranslatedString name = ApplicationResource::application_name.get();
    String version = ApplicationResource::application_version.get();
    ApplicationNameGuard()
    {
        // An empty name matters because the Initialize entry point leaves a name set earlier
        // alone; one left over from another case would hide what it sets.
        ApplicationResource::application_name.set(TranslatedString());
        ApplicationResource::application_version.set(String());
    }
    // Runs on every way out of a case, including the early return of a failed ASSERT.
    ~ApplicationNameGuard()
    {
        ApplicationResource::application_name.set(name);
        ApplicationResource::application_version.set(version);
    }
};

// Registers the module at the first call and finds the existing entry afterwards, so cases can run
// in any order or alone. The reference points into the manager's own map, and at() throws if
// registering added no entry.
Module const& RegisteredRecord()
{
    if (ModuleManager::modules.find("KALTOBuildTools") == ModuleManager::modules.end())
        AddKALTOBuildToolsFunctionsToModuleManager();
    return ModuleManager::modules.at("KALTOBuildTools");
}

// Counts factories by name so that a case can tell one registration from two; null entries in the
// list are skipped.
int CountActive(String const& name)
{
    int count = 0;
    for (FormatHub* factory : ModelFactory::DefaultFactory().activeFactories())
        count += factory != nullptr && factory->name() == name ? 1 : 0;
    return count;
}
} // namespace

// Reads the library's dynamic symbol table and looks for the plain names. A C++-mangled name would
// carry a prefix and a parameter suffix, and so fail the exact match.
TEST(BuildToolsModule, ExportsTheTwelveEntryPointsUnmangled)
{
    // The option -D picks the dynamic symbols, the ones dlsym can see, and --defined-only drops
    // those the library merely imports. The quotes keep a path with spaces in one piece.
    std::string const symbols = RunCommand("nm -D --defined-only '" + ModuleFile + "'").second;
    ASSERT_FALSE(symbols.empty()) << "nm printed nothing for " << ModuleFile;
    std::set<std::string> names;
    std::istringstream lines(symbols);
    std::string line;
    // A line of nm reads "address type name", so the text after the last space is the name. In a
    // line without a space rfind gives npos, and npos + 1 wraps to 0, which keeps the whole line.
    while (std::getline(lines, line))
        names.insert(line.substr(line.rfind(' ') + 1));
    std::string const prefix = "KALTOBuildTools";
    std::set<std::string> expected = {"AddKALTOBuildToolsFunctionsToModuleManager",
                                      prefix + ModuleEntryPoints::Initialize};
    for (char const* hook : HookNames)
        expected.insert(prefix + hook);
    for (std::string const& name : expected)
        EXPECT_TRUE(names.count(name) == 1) << name << " is not exported unmangled";
    // The registering function, Initialize and the ten hooks make 12. As a set drops duplicates,
    // this also shows that no two expected names are equal.
    EXPECT_EQ(expected.size(), 12u);
}

// Checks the record's fixed fields, then its hook table against HookNames, and last that the table
// and the library's exported symbols agree on the addresses.
TEST(BuildToolsModule, RegistersTheRecordWithTenHooks)
{
    ApplicationNameGuard const guard;
    Module const& record = RegisteredRecord();
    EXPECT_EQ(record.name, String("KALTOBuildTools"));
    EXPECT_EQ(record.display_name.englishTranslation(), String("KALTO Workbench"));
    EXPECT_EQ(record.version, String("0.0.7"));
    EXPECT_EQ(record.description.translationID(), String("kalto_build_tools_description"));
    EXPECT_EQ(record.description.englishTranslation(), String("Adds a variety of developer tools to the application."));
    EXPECT_EQ(record.icon, String("kalto"));
    EXPECT_EQ(record.type, Module::e_application);
    EXPECT_FALSE(record.switchable);
    EXPECT_NE(BuildToolsModuleHost::Installed(), nullptr);

    // Equal sizes together with every name being found below mean that the table holds no hook
    // beyond these ten.
    ASSERT_EQ(record.loaded_functions.size(), HookNames.size());
    // A set folds hooks that share a function into one entry, which the count of 8 below relies
    // on: ten hooks, three of them on one address, leave 7 + 1.
    std::set<void*> addresses;
    for (char const* hook : HookNames)
    {
        auto const found = record.loaded_functions.find(hook);
        ASSERT_NE(found, record.loaded_functions.end()) << hook;
        EXPECT_NE(found->second, nullptr) << hook;
        addresses.insert(found->second);
    }
    // Resources, factory reset and themes share the one empty function; the seven others are distinct.
    void* const shared = record.loaded_functions.at(ModuleEntryPoints::DefineModuleResources);
    EXPECT_EQ(record.loaded_functions.at(ModuleEntryPoints::FactoryReset), shared);
    EXPECT_EQ(record.loaded_functions.at(ModuleEntryPoints::SetupUIThemes), shared);
    EXPECT_EQ(addresses.size(), 8u);

    // The exported names reach the same functions as the record.
    void* const library = dlopen(ModuleFile.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD loads nothing: it gives a handle only if the library is already in the process,
    // so null here would mean that the functions called above came from elsewhere.
    ASSERT_NE(library, nullptr);
    for (char const* hook : HookNames)
        EXPECT_EQ(dlsym(library, (std::string("KALTOBuildTools") + hook).c_str()), record.loaded_functions.at(hook))
            << hook;
    // Even with RTLD_NOLOAD dlopen adds a reference to the library; this gives it back.
    dlclose(library);
}

// Calls Initialize directly and the other hooks through the module manager by name, as registered,
// then checks what they left in the options, the factories and the manuals.
TEST(BuildToolsModule, HooksNameTheApplicationAndSetItUp)
{
    BuildToolsSandbox const sandbox({});
    ApplicationNameGuard const guard;
    RegisteredRecord();
    // A fresh record, apart from the registered one, for Initialize to fill.
    Module record("KALTOBuildTools");
    KALTOBuildToolsInitializeForKALTO(record);
    EXPECT_EQ(ApplicationResource::application_name.get().englishTranslation(), String("KALTO Workbench"));
    EXPECT_EQ(ApplicationResource::application_version.get(), String("0.0.7"));

    // Starts from false so that the true expected below can only come from a hook.
    WindowOptions::allow_multiple_properties.value.set(false);
    // Other manuals may be there already. The count before the hook is also the index at which the
    // new manual must appear.
    unsigned int const manuals_before = ManualManager::DefaultManager().manualCount();
    ModuleManager::CallModuleFunction(ModuleEntryPoints::RegisterUserSettings);
    ModuleManager::CallModuleFunction(ModuleEntryPoints::SetupFactories);
    // Called a second time on purpose: CountActive must still find one factory of each name.
    ModuleManager::CallModuleFunction(ModuleEntryPoints::SetupFactories);
    ModuleManager::CallModuleFunction(ModuleEntryPoints::SetupManuals);
    ModuleManager::CallModuleFunction(ModuleEntryPoints::SetUpdateChecker);
    ModuleManager::CallModuleFunction(ModuleEntryPoints::SetupUIThemes);

    EXPECT_TRUE(WindowOptions::allow_multiple_properties.value.get());
    // Together with the line above this shows that true is the option's default, not just its
    // current value.
    EXPECT_TRUE(WindowOptions::allow_multiple_properties.isDefault());
    EXPECT_EQ(CountActive("KTOFactory"), 1);
    EXPECT_EQ(CountActive("VS Build"), 1);

    // Must stop the case on failure, since the next line uses the index that this count vouches
    // for.
    ASSERT_EQ(ManualManager::DefaultManager().manualCount(), manuals_before + 1);
    Manual const& manual = ManualManager::DefaultManager().manual(manuals_before);
    EXPECT_EQ(manual.name.englishTranslation(), String("API Info"));
    EXPECT_EQ(manual.icon, String("kalto"));
    EXPECT_EQ(manual.file, String("Manuals/api_info.html"));
    // Reads the page from the repository's resources. A missing file gives an empty text, which
    // the first find reports; the second check alone would pass on it.
    std::ifstream page(std::string(KALTO_REPOSITORY_DIR) + "/Resources/" + manual.file.c_str());
    std::string const html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("AddKALTOBuildToolsFunctionsToModuleManager"), std::string::npos);
    // The page must hold no web address, be it a link or a loaded resource.
    EXPECT_EQ(html.find("http"), std::string::npos);

    // A Visual Build file now imports as a workflow.
    std::string const path = sandbox.path("flow.bld");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the import reads the file.
    std::ofstream(path) << "<?xml version='1.0' encoding='utf-8'?>\n<project version='6'>\n <steps type='0'>\n"
                           "  <step action='Log Message'><Message>done</Message></step>\n </steps>\n</project>\n";
    DesignObjectLookup lookup;
    EXPECT_TRUE(ModelFactory::DefaultFactory().readFileWithDefaultSettings(File(path.c_str()), &lookup));
    // One root only: the step must sit below its workflow and not beside it.
    EXPECT_EQ(lookup.getRootObjectIDs(true).size(), 1u);
}

TEST(BuildToolsModule, KeepsAnApplicationNameSetEarlier)
{
    ApplicationNameGuard const guard;
    ApplicationResource::application_name.set(TranslatedString(String("host_program"), String("Host Program")));
    ApplicationResource::application_version.set(String("3.1"));
    Module module("Another");
    KALTOBuildToolsInitializeForKALTO(module);
    EXPECT_EQ(module.version, String("0.0.7"));
    EXPECT_EQ(ApplicationResource::application_name.get().englishTranslation(), String("Host Program"));
    EXPECT_EQ(ApplicationResource::application_version.get(), String("3.1"));
}

TEST(BuildToolsModule, InterfaceHookWithoutWindowManagerRunsNothing)
{
    Buffer<String> const saved = ApplicationResource::startup_options.get();
    // Gives the hook options it could act on; with an empty list the check below would say nothing
    // about the null arguments.
    ApplicationResource::startup_options.set(Buffer<String>{String("-log_message"), String("-Message"), String("x")});
    KALTOBuildToolsSetupUIForKALTO(nullptr, nullptr);
    EXPECT_FALSE(HeadlessRunActive());
    // The options are shared by the whole program. The check above is an EXPECT, which does not
    // return on failure, so this line is still reached.
    ApplicationResource::startup_options.set(saved);
}

TEST(BuildToolsModule, ExitHookCancelsRunningActions)
{
    BuildToolsSandbox const sandbox({});
    WorkflowTree tree;
    // Thirty seconds is long enough that the action cannot end by itself while the case looks at
    // it.
    Model const slow = tree.add(BuildAction::run, {{"command", "sleep"}, {"args", "30"}});
    Log log;
    BuildActionDefinition(tree.workflow).executeThreaded(tree.lock(), &log);
    UUID const slow_id = BuildActionDefinition(slow).uuid();
    // The run starts on another thread, so its start is polled for: at most 500 rounds of 10 ms,
    // about five seconds.
    for (int i = 0; i < 500 && !BuildRunRegistry::isExecuting(slow_id); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Without a running action the hook would have nothing to cancel and the checks below would
    // prove nothing.
    ASSERT_TRUE(BuildRunRegistry::isExecuting(slow_id));
    auto const start = std::chrono::steady_clock::now();
    KALTOBuildToolsOnKALTOExit();
    // Polling may use up to about five of the 30 seconds, so waiting the action out would still
    // take some 25, above the limit of 20.
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Read right after the hook returns: it must not come back while a run is still registered.
    EXPECT_EQ(BuildRunRegistry::runCount(), 0u) << LogText(log);
    // Far below the sleep: the run was cancelled, not waited out.
    EXPECT_LT(seconds, 20.0);
    // A cancelled action counts as failed, not as finished.
    EXPECT_TRUE(BuildActionDefinition(slow).hasFailed());
}

TEST(BuildToolsModuleHost, DownloadsOnItsOwnEventLoopBeforeTheInterfaceLoopRuns)
{
    // The program's one application, whose loop is never run: the download must turn its own.
    EnsureModuleTestApplication();
    // A one-answer web server served by the same local loop the download waits on.
    QTcpServer server;
    // Port 0 lets the system pick a free port, so runs side by side do not collide; serverPort()
    // tells which one it was.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // The server lives on the same thread as the download, so these handlers run only while an
    // event loop turns there. A download that blocked without one would never get its answer.
    QObject::connect(&server, &QTcpServer::newConnection, &server,
                     [&server]
                     {
                         QTcpSocket* socket = server.nextPendingConnection();
                         QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                          [socket]
                                          {
                                              // The request is dropped unread; whatever path is
                                              // asked for, the answer is the same.
                                              socket->readAll();
                                              socket->write("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n"
                                                            "Connection: close\r\n\r\nhello");
                                              // Closes only after the pending bytes are written,
                                              // so the answer is not cut short.
                                              socket->disconnectFromHost();
                                          });
                     });
    BuildToolsModuleHost host;
    Log log;
    Buffer<unsigned char> bytes;
    String const address = String("http://127.0.0.1:").append(static_cast<int>(server.serverPort())).append("/sdk.zip");
    // An ASSERT, because the bytes compared next have a meaning only after a successful download.
    ASSERT_TRUE(host.download(address, &log, 0, bytes)) << LogText(log);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(bytes.data()), bytes.size()), "hello");

    // A refused connection fails with a line on the log instead of waiting.
    server.close();
    // A log of its own, so that lines of the first download cannot satisfy the check. The address
    // is unchanged, but nobody listens on its port any more.
    Log failed;
    EXPECT_FALSE(host.download(address, &failed, 0, bytes));
    EXPECT_TRUE(HasLine(failed, "Download failed", 150)) << LogText(failed);
}
