#include "Base/Files/Scanner.h"
#include "Base/Settings/JSONNode.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"
#include "Outside/Design/Objects/Scene.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>

using namespace KALTO;
using KALTO::Testing::BuildToolsSandbox;

namespace
{
String IdOf(BuildAction kind)
{
    String text;
    StringStream<BuildAction>::toString(kind, text);
    return text;
}

GenericOptionGroup Defaults(BuildAction kind)
{
    Model const model = Model::Create();
    return BuildActionDefinition(model).DefaultParameters(kind);
}

Buffer<String> Values(Buffer<GenericOptionChoice> const& choices)
{
    Buffer<String> values;
    for (GenericOptionChoice const& choice : choices)
        values.add(choice.second);
    return values;
}

Buffer<String> List(std::initializer_list<char const*> texts)
{
    Buffer<String> list;
    for (char const* text : texts)
        list.add(text);
    return list;
}
} // namespace

// Set KALTO_UPDATE_GOLDEN=1 to write the files anew after a deliberate change of the catalogue.
TEST(BuildActionParameters, GoldenCatalogueOfEveryKind)
{
    BuildToolsSandbox sandbox({});
    bool const update = std::getenv("KALTO_UPDATE_GOLDEN") != nullptr;
    for (unsigned i = 0; i <= static_cast<unsigned>(BuildAction::invalid); ++i)
    {
        auto const kind = static_cast<BuildAction>(i);
        String text;
        Defaults(kind).toJSONNode(false).writePretty(text, 0);
        text.append('\n');
        std::string file = KALTO_TEST_DATA_DIR "/parameters/";
        file.append(IdOf(kind).c_str()).append(".json");
        if (update)
            Testing::WriteText(file, text.c_str());
        EXPECT_EQ(Testing::ReadText(file), std::string(text.c_str())) << file;
    }
}

TEST(BuildActionParameters, OptionCountsAndOrder)
{
    BuildToolsSandbox sandbox({});
    struct Case
    {
        BuildAction kind;
        std::initializer_list<char const*> keys;
    } const cases[] = {
        {BuildAction::workflow, {}},
        {BuildAction::qt_creator_action, {}},
        {BuildAction::stop_process, {}},
        {BuildAction::invalid, {}},
        {BuildAction::process_files, {"FilePath", "Ext", "ExclExt", "search_sub_dirs"}},
        {BuildAction::list_files, {"FilePath", "Ext", "ExclExt", "search_sub_dirs"}},
        {BuildAction::copy_files, {"SourceDir", "DestDir", "override", "Ext", "ExclExt", "search_sub_dirs"}},
        {BuildAction::move_files, {"SourceDir", "DestDir", "override", "Ext", "ExclExt", "search_sub_dirs"}},
        {BuildAction::delete_files, {"path", "Ext", "ExclExt", "search_sub_dirs", "delete_empty", "dont_delete_root"}},
        {BuildAction::zip, {"Dest", "password", "Source", "Ext", "ExclExt", "search_sub_dirs"}},
        {BuildAction::log_message, {"Message", "message_priority"}},
        {BuildAction::visual_studio_action, {"action", "Filename", "Config", "restore", "cpu_count"}},
        {BuildAction::create_factory, {"factory_name", "source_folder", "project_name", "override", "boiler_file"}},
    };
    for (Case const& c : cases)
    {
        GenericOptionGroup const group = Defaults(c.kind);
        EXPECT_EQ(group.order(), List(c.keys)) << IdOf(c.kind).c_str();
        if (c.keys.size() == 0)
        {
            EXPECT_FALSE(group.toJSONNode(true).hasNode("options"));
        }
    }
    // A value outside the kinds gives an empty group.
    EXPECT_TRUE(Defaults(static_cast<BuildAction>(99)).order().isEmpty());

    GenericOptionGroup const sound = Defaults(BuildAction::play_sound);
    EXPECT_EQ(sound.getOption("sound").available_options.size(), 16u);
    EXPECT_EQ(sound.getOption("sound").value.get(), String("connected_a"));
    EXPECT_EQ(Defaults(BuildAction::log_message).getOption("message_priority").value.get(), String("2"));
    GenericOptionGroup const git = Defaults(BuildAction::git_action);
    EXPECT_EQ(Values(git.getOption("Command").available_options), List({"pull", "push", "reset", "clean"}));
    EXPECT_FALSE(git.getOption("Command").allow_custom_option);
    EXPECT_EQ(Defaults(BuildAction::create_module).getOption("include_qt").value.get(), String("T"));
    EXPECT_EQ(Defaults(BuildAction::create_factory).getOption("override").value.get(), String("F"));
    EXPECT_EQ(Defaults(BuildAction::copy_files).getOption("override").value.get(), String("T"));
    EXPECT_EQ(Defaults(BuildAction::visual_studio_action).getOption("cpu_count").value.get(), String("4294967295"));
    EXPECT_EQ(Defaults(BuildAction::set_variable).getOption("type").type.size, 5u);
    EXPECT_EQ(Defaults(BuildAction::generate_api).getOption("output").type.size, 17u);
}

TEST(BuildActionParameters, RegularExpressions)
{
    BuildToolsSandbox sandbox({});
    std::regex const filter(Defaults(BuildAction::list_files).getOption("Ext").regex.c_str());
    EXPECT_TRUE(std::regex_match(".h|.cpp", filter));
    EXPECT_TRUE(std::regex_match("", filter));
    std::regex const config(Defaults(BuildAction::visual_studio_action).getOption("Config").regex.c_str());
    EXPECT_TRUE(std::regex_match("release|ARM64", config));
    EXPECT_FALSE(std::regex_match("release", config));
}

TEST(BuildActionParameters, FieldsWithoutAJSONKey)
{
    BuildToolsSandbox sandbox({});
    String const sep(File::PathSepS);
    struct Case
    {
        BuildAction kind;
        char const* key;
        bool is_path;
        char const* file_filter;
        bool is_password;
        bool is_multi_line;
        bool is_output_path;
    } const cases[] = {
        {BuildAction::variable_loop, "Value", true, "", false, true, false},
        {BuildAction::file_loop, "Value", true, "", false, false, false},
        {BuildAction::setup_composer, "wix_output_folder", false, "/", false, false, false},
        {BuildAction::setup_composer, "module_list", false, ".*", false, false, false},
        {BuildAction::setup_composer, "apk_dirs", false, ".*", false, false, false},
        {BuildAction::run, "command", true, "", false, false, false},
        {BuildAction::run_file, "CmdFile", true, "bat sh exe", false, false, false},
        {BuildAction::run_file, "CmdStr", false, "", false, true, false},
        {BuildAction::generate_api, "source", true, "/", false, false, false},
        {BuildAction::generate_api, "password", false, "", true, false, false},
        {BuildAction::download_api, "password", false, "", true, false, false},
        {BuildAction::zip, "Dest", false, ".zip", false, false, true},
        {BuildAction::zip, "Source", false, "/", false, false, false},
        {BuildAction::zip, "password", false, "", true, false, false},
        {BuildAction::unzip, "Dest", false, "/", false, false, true},
        {BuildAction::unzip, "Source", false, ".zip", false, false, false},
        {BuildAction::unzip, "password", false, "", true, false, false},
        {BuildAction::build_shaders, "shader", false, ".vert,.frag", false, false, false},
        {BuildAction::translate, "source_roots", true, "", false, false, false},
        {BuildAction::translate, "translation_folder", true, "/", false, false, false},
        {BuildAction::play_sound, "sound", false, ".wav", false, false, false},
        {BuildAction::create_module, "boiler_file", true, ".*", false, false, false},
        {BuildAction::create_factory, "boiler_file", false, ".*", false, false, false},
        {BuildAction::visual_studio_action, "Filename", false, ".sln .vcxproj .wixproj", false, false, false},
        {BuildAction::git_action, "WorkDir", true, "/", false, false, false},
        {BuildAction::git_clone, "WorkDir", false, "", false, false, false},
        {BuildAction::delete_files, "path", true, "/", false, false, false},
    };
    for (Case const& c : cases)
    {
        GenericOptionGroup const group = Defaults(c.kind);
        GenericOption const& option = group.getOption(c.key);
        String const filter = String(c.file_filter) == "/" ? sep : String(c.file_filter);
        std::string const where = std::string(IdOf(c.kind).c_str()) + "." + c.key;
        EXPECT_EQ(option.is_path, c.is_path) << where;
        EXPECT_EQ(option.file_filter, filter) << where;
        EXPECT_EQ(option.is_password, c.is_password) << where;
        EXPECT_EQ(option.password_key, c.is_password ? String("pak_lockcode") : String()) << where;
        EXPECT_EQ(option.is_multi_line, c.is_multi_line) << where;
        EXPECT_EQ(option.is_output_path, c.is_output_path) << where;
    }
}

TEST(BuildActionParameters, DefaultsFollowFoldersAndOptions)
{
    struct Case
    {
        BuildToolsSandbox::Setup setup;
        bool in_workflow;
        char const* root;
        std::initializer_list<char const*> roots;
        std::initializer_list<char const*> solutions;
        unsigned shaders;
        bool apk_has_api;
    } const cases[] = {
        {{.source_present = false, .api_present = false, .from_source = false}, false, "", {}, {}, 0, false},
        {{.source_present = false, .api_present = false, .from_source = true, .variables_set = false},
         true,
         "",
         {},
         {},
         0,
         false},
        {{.source_present = true, .api_present = false, .from_source = false}, false, "", {}, {}, 0, false},
        {{.source_present = true, .api_present = false, .from_source = true},
         true,
         "$(KALTO_SOURCE_DIR)",
         {"$(KALTO_SOURCE_DIR)"},
         {"$(KALTO_SOURCE_DIR)VS/KALTO.sln"},
         5,
         false},
        {{.source_present = false, .api_present = true, .from_source = true},
         false,
         "$(KALTO_API_DIR)",
         {"$(KALTO_API_DIR)"},
         {"$(KALTO_OUT_DIR)Installer/KALTOMSI.sln", "$(KALTO_OUT_DIR)Launcher/Launcher.sln"},
         0,
         true},
        {{.source_present = true, .api_present = true, .from_source = true},
         true,
         "$(KALTO_SOURCE_DIR)",
         {"$(KALTO_SOURCE_DIR)", "$(KALTO_API_DIR)"},
         {"$(KALTO_SOURCE_DIR)VS/KALTO.sln", "$(KALTO_OUT_DIR)Installer/KALTOMSI.sln",
          "$(KALTO_OUT_DIR)Launcher/Launcher.sln"},
         5,
         false},
    };
    unsigned index = 0;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(index++);
        BuildToolsSandbox sandbox(c.setup);
        if (c.setup.source_present)
        {
            sandbox.makeFolder("source/Project/Headers/");
            sandbox.makeFolder("source/VS/Headers/");
            sandbox.makeFolder("source/Plain/");
        }
        String const root = BuildActionDefinition::DefaultSourceRoot();
        EXPECT_EQ(root, String(c.root));
        EXPECT_EQ(Values(BuildActionDefinition::SourceRootChoices()), List(c.roots));

        GenericOptionGroup const vs = Defaults(BuildAction::visual_studio_action);
        EXPECT_EQ(Values(vs.getOption("Filename").available_options), List(c.solutions));
        EXPECT_EQ(vs.getOption("Filename").value.get(), c.solutions.size() ? String(*c.solutions.begin()) : String());

        GenericOptionGroup const shaders = Defaults(BuildAction::build_shaders);
        EXPECT_EQ(shaders.getOption("shader").available_options.size(), c.shaders);
        EXPECT_EQ(shaders.getOption("shader").allow_custom_option, c.shaders != 0);

        GenericOptionGroup const factory = Defaults(BuildAction::create_factory);
        Buffer<String> const projects = Values(factory.getOption("project_name").available_options);
        EXPECT_EQ(projects, String(c.root) == "$(KALTO_SOURCE_DIR)" ? List({"Project"}) : List({}));
        EXPECT_TRUE(factory.getOption("project_name").allow_custom_option);

        String const apk = Defaults(BuildAction::setup_composer).getOption("apk_dirs").value.get();
        EXPECT_EQ(apk, String(c.root));

        EXPECT_EQ(Defaults(BuildAction::collect_statistics).getOption("output_location").value.get(),
                  String(c.root).append("/Include/"));
        EXPECT_EQ(Defaults(BuildAction::translate).getOption("translation_folder").value.get(),
                  String(c.root).append("Resources/Translations/"));
        EXPECT_EQ(Defaults(BuildAction::git_clone).getOption("WorkDir").value.get(),
                  c.setup.from_source ? String("$(KALTO_SOURCE_DIR)") : String());

        // "Workflow Group" only for an action inside a workflow.
        Scene scene{TranslatedString("P")};
        Model const holder = scene.createChild();
        BuildActionDefinition(holder).setAction(BuildAction::workflow);
        Model const place = c.in_workflow ? holder.createChild() : scene.createChild();
        GenericOptionGroup const variable = BuildActionDefinition(place).DefaultParameters(BuildAction::set_variable);
        Buffer<String> const types = Values(variable.getOption("type").available_options);
        EXPECT_EQ(types,
                  c.in_workflow ? List({"system", "user", "program", "group"}) : List({"system", "user", "program"}));
    }
}

TEST(BuildActionParameters, ApkFolderList)
{
    BuildToolsSandbox sandbox({.api_present = true});
    sandbox.makeFolder("Brenmark/");
    String const apk = Defaults(BuildAction::setup_composer).getOption("apk_dirs").value.get();
    EXPECT_EQ(apk, String("$(KALTO_API_DIR)|").append(sandbox.path("Brenmark/").c_str()));
    sandbox.makeFolder("Vandor/");
    String const both = Defaults(BuildAction::setup_composer).getOption("apk_dirs").value.get();
    EXPECT_EQ(both.splitString('|').size(), 3u);
    EXPECT_FALSE(both.endsWith("|"));
}

TEST(BuildActionParameters, StoredValuesWinAndUnknownKeysStay)
{
    BuildToolsSandbox sandbox({});
    Model const model = Model::Create();
    BuildActionDefinition const action(model);
    action.setAction(BuildAction::git_action);
    GenericOptionGroup group = action.parameters();
    group.getOption("Command").set("fetch");
    action.setParameters(group);
    EXPECT_EQ(action.parameters().getOption("Command").value.get(), String("fetch"));

    // Wrong JSON shapes under the kind's key give the defaults.
    for (char const* text : {"text", "{\"options\":\"x\"}", "{\"options\":[1,2]}", "{\"options\":{\"Command\":{}}}"})
    {
        Scanner scanner(String("{\"git_action\":").append(text).append('}'), '|');
        JSONNode const parsed(scanner);
        if (parsed.hasNode("git_action"))
            model.setMetaData("git_action", parsed["git_action"]);
        else
            model.setMetaData("git_action", String(text));
        GenericOptionGroup const read = action.parameters();
        EXPECT_TRUE(read.hasOption("WorkDir")) << text;
    }
}
