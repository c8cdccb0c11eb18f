/*
 * Builds the parameter set for each kind of build action and moves its values to and from the
 * definition's stored metadata. DefaultParameters makes a fresh group of options for one kind, and
 * the small helpers at the top put together the single options. parameters() starts from that
 * group and lays the stored values over it, while setParameters() writes a group back. Both use
 * the definition's CATEGORY property as the metadata key and do nothing when it is empty. Password
 * values pass through both in masked form, and ClearPassword turns one back into readable text at
 * the point of use.
 */
#include "Base/Errors/Exception.h"
#include "Base/Settings/ApplicationOption.h"
#include "Base/Settings/JSONNode.h"
#include "Base/Settings/PasswordINIOption.h"
#include "Base/Text/PasswordString.h"
#include "Base/Text/Translator.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"

#include <array>
#include <mutex>

namespace KALTO
{
namespace
{
// The English text serves twice, as the source of the translation id and as the default wording.
// Rewording a label therefore also changes the id it is looked up by.
TranslatedString Label(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

/// A description whose translation id is made from its own id text.
TranslatedString Description(char const* id, char const* english)
{
    return TranslatedString(Translator::DefaultLabel(id), english);
}

// Only the label is translated. The value is what the option holds once the choice is picked, so
// it must stay the same in every language.
GenericOptionChoice Choice(char const* label, String const& value)
{
    return GenericOptionChoice(Label(label), value);
}

// Makes an option that holds text. The key is the name its value is stored under, so it has to
// stay stable even when the label changes.
GenericOption Text(char const* key, char const* label, String const& value = String())
{
    return GenericOption(String(key), Label(label), value);
}

// The C++ type of the default reaches the option's constructor, so callers spell it out where it
// matters: std::uint32_t(1) passes an unsigned number, where a bare 1 would pass an int.
template <class T> GenericOption Typed(char const* key, char const* label, T const& value)
{
    return GenericOption(String(key), Label(label), value);
}

// Takes the option by value and returns it, so that a temporary from Text or Typed can be wrapped
// and handed to addOption in one expression.
GenericOption Folder(GenericOption option)
{
    option.setupForFolder();
    return option;
}

GenericOption WithFilter(GenericOption option, String const& filter)
{
    option.file_filter = filter;
    return option;
}

/// The key that protects password values where they are stored.
String PasswordKey()
{
    String key = GenericOptionGroup::password_storage_key.value.get();
    // An empty key would mean this run's random key, which no later run could undo.
    if (key.isEmpty())
        key = GenericOptionGroup::password_storage_key.defaultValue();
    return key;
}

// The key travels with the option, so KeyOf can later unmask the value with the key that was in
// force when the option was made.
GenericOption Password()
{
    GenericOption option = Text("password", "Password");
    option.is_password = true;
    option.password_key = PasswordKey();
    return option;
}

// A prefix test that decodes nothing. The mark is what separates masked values from clear text and
// from the older encoded form, so each place that masks a value asks this first to avoid masking
// it twice.
bool IsMasked(String const& value)
{
    return value.beginsWith(String(PasswordINIOption::Mark));
}

// Options from Password() carry their own key; one that arrives without a key falls back to the
// current storage key.
String KeyOf(GenericOption const& option)
{
    return option.password_key.isEmpty() ? PasswordKey() : option.password_key;
}

// Shared by the listing, processing, copying, moving, deleting and zip kinds. Renaming one of
// these keys would detach values already stored: layStoredValues would no longer find the old name
// in the group and would add it as an extra plain text, while the renamed option kept its default.
void AddFilterOptions(GenericOptionGroup& group)
{
    GenericOption include = Text("Ext", "Include");
    include.regex = ".*(\\|)?";
    group.addOption(include);
    GenericOption exclude = Text("ExclExt", "Exclude");
    exclude.regex = ".*(\\|)?";
    group.addOption(exclude);
    group.addOption(Typed("search_sub_dirs", "Search Sub-Directories", false));
}

/// The source root with the folder's environment references expanded; empty when there is none.
File ExpandedSourceRoot()
{
    String const root = BuildActionDefinition::DefaultSourceRoot();
    if (root.isEmpty())
        return File();
    // Expansion is needed because the root is a reference such as $(KALTO_SOURCE_DIR), which names
    // no folder on disk. Options keep the unexpanded form; this one is for disk access.
    File folder(root);
    folder.expandEnvironmentalVars();
    return folder;
}

/// Project folders under the source root: sub-folders with a "Headers/" folder, "VS" left out.
Buffer<GenericOptionChoice> ProjectFolders()
{
    Buffer<GenericOptionChoice> choices;
    FileBuffer children;
    // Expanding the root is inside the try as well as listing it. Nothing has been added to
    // choices at this point, so each early return gives an empty list.
    try
    {
        File const root = ExpandedSourceRoot();
        if (root.getPath().isEmpty() || !root.isDirectory() || !root.exists())
            return choices;
        children = root.getChildren();
    }
    catch (Exception const&)
    {
        // A root that cannot be listed offers no projects; custom entries remain.
        return choices;
    }
    for (File const& child : children)
    {
        if (!child.isDirectory())
            continue;
        // No separator is added here, so the child's path must already end in one: "/src/Base/"
        // gives "/src/Base/Headers/".
        if (!File(child.getPath() + "Headers/").exists())
            continue;
        String const name = child.getFolderName();
        if (name == "VS")
            continue;
        // A folder name is not language text, so it is shown as it is and also used as the value.
        choices.add(GenericOptionChoice(TranslatedString(name), name));
    }
    return choices;
}

// Declared ahead because the wrapper that catches its exceptions comes first.
String ApkFolders();

// The result is a default value in the setup_composer catalogue. An exception let through here
// would stop that catalogue from being built, and with it the password key table in setParameters,
// which goes through the catalogues of all kinds.
String ApkFoldersOrNone()
{
    try
    {
        return ApkFolders();
    }
    catch (Exception const&)
    {
        // Variable values that make no possible path give no folders.
        return String();
    }
}

// Joins the folders into one text with bars between them. The source tree or, failing that, the
// API folder goes in as an unexpanded variable, while the sibling folders go in as paths. With a
// source tree and one existing sibling at /x/Vandor/, the result is
// "$(KALTO_SOURCE_DIR)|/x/Vandor/".
String ApkFolders()
{
    File api(BuildToolsOptions::ApiDir());
    api.expandEnvironmentalVars();
    Buffer<String> found;
    if (BuildToolsOptions::SourceTreeAvailable())
        found.add("$(KALTO_SOURCE_DIR)");
    else if (!BuildToolsOptions::ApiDir().isEmpty() && api.exists())
        found.add("$(KALTO_API_DIR)");
    for (char const* sibling : {"../Brenmark/", "../Vandor/"})
    {
        // The siblings are relative to the API folder, so without one there is nothing to resolve
        // them against, and the loop ends at once.
        if (BuildToolsOptions::ApiDir().isEmpty())
            break;
        File folder(BuildToolsOptions::ApiDir());
        folder.appendPath(sibling);
        folder.expandEnvironmentalVars();
        if (folder.exists())
            found.add(folder.getPath());
    }
    String list;
    for (String const& path : found)
    {
        // The bar goes before each path except the first, so the list neither starts nor ends with
        // one, and an empty result means no folder was found.
        if (!list.isEmpty())
            list.append('|');
        list.append(path);
    }
    return list;
}

// Whether the "group" type is offered depends on where the action sits; the other three types are
// there in both cases.
void AddSetVariable(GenericOptionGroup& group, bool in_workflow)
{
    group.addOption(Text("name", "Name"));
    group.addOption(Text("value", "Value"));
    GenericOption type = Typed("type", "Type", "user");
    type.available_options.add(Choice("System", "system"));
    type.available_options.add(Choice("User", "user"));
    type.available_options.add(Choice("Program", "program"));
    if (in_workflow)
        type.available_options.add(Choice("Workflow Group", "group"));
    group.addOption(type);
    GenericOption expand = Typed("dont_expand_macros", "Don't Expand When Setting", false);
    expand.description =
        Description("dont_expand_macros_desc", "Will not expand macros when setting environmentatl variable");
    group.addOption(expand);
}

void AddZip(GenericOptionGroup& group, bool zip)
{
    String const separator(File::PathSepS);
    GenericOption dest = WithFilter(Text("Dest", "Output"), zip ? String(".zip") : separator);
    dest.is_output_path = true;
    group.addOption(dest);
    group.addOption(Password());
    group.addOption(WithFilter(Text("Source", "Input"), zip ? separator : String(".zip")));
    AddFilterOptions(group);
}

void AddPlaySound(GenericOptionGroup& group)
{
    GenericOption sound = WithFilter(Typed("sound", "Sound", "connected_a"), ".wav");
    // Pairs of shown label and stored value. The values are what saved actions hold, so a label
    // may be reworded freely, but a changed value no longer matches what was saved.
    static constexpr char const* Sounds[][2] = {
        {"Connected A", "connected_a"},
        {"Connected B", "connected_b"},
        {"Disconnected A", "disconnected_a"},
        {"Disconnected B", "disconnected_b"},
        {"Error", "error"},
        {"Searching A", "searching_a"},
        {"Searching B", "searching_b"},
        {"Button", "button_beep"},
        {"Camera Snap", "camera_snap"},
        {"Beep Down", "388047__varnelbo__beep-down"},
        {"Slide Scissors", "slide_scissors"},
        {"Tap Warm A", "tap-warm 2"},
        {"Tap Warm B", "tap-warm"},
        {"Light Tap", "29805__tiskoram__lighttap"},
        {"Tap", "242737__mudrelve__tap"},
        {"Beep Up", "388046__varnelbo__beep-up"},
    };
    for (auto const& entry : Sounds)
        sound.available_options.add(Choice(entry[0], entry[1]));
    sound.allow_custom_option = true;
    group.addOption(sound);
    group.addOption(Typed("number_of_plays", "Number of Plays", std::uint32_t(1)));
}

void AddVisualStudio(GenericOptionGroup& group)
{
    GenericOption action = Typed("action", "Action", "Build");
    for (char const* name : {"Build", "Clean", "Rebuild"})
        action.available_options.add(Choice(name, name));
    group.addOption(action);

    GenericOption project = WithFilter(Text("Filename", "Project"), ".sln .vcxproj .wixproj");
    if (BuildToolsOptions::SourceTreeAvailable())
        project.available_options.add(Choice("KALTO Source", "$(KALTO_SOURCE_DIR)VS/KALTO.sln"));
    if (BuildToolsOptions::ApiFolderAvailable())
    {
        project.available_options.add(Choice("KALTO Installer", "$(KALTO_OUT_DIR)Installer/KALTOMSI.sln"));
        project.available_options.add(Choice("KALTO Launcher", "$(KALTO_OUT_DIR)Launcher/Launcher.sln"));
    }
    project.allow_custom_option = true;
    // The first choice becomes the default, so the order of the additions above matters. With a
    // source tree it is KALTO.sln, with just the API folder it is the installer solution, and with
    // neither the project stays blank. setToDefault is what carries the new default over into the
    // current value.
    if (!project.available_options.isEmpty())
    {
        project.default_value = project.available_options[0].second;
        project.setToDefault();
    }
    group.addOption(project);

    GenericOption config = Typed("Config", "Config", "release|x64");
    for (char const* name : {"release|x64", "debug|x64", "release|Win32", "debug|Win32"})
        config.available_options.add(Choice(name, name));
    config.allow_custom_option = true;
    // Custom entries are allowed, so the pattern asks for a bar between configuration and
    // platform: "release|x64" matches, "release" does not.
    config.regex = ".*\\|.*";
    group.addOption(config);

    GenericOption restore = Typed("restore", "Restore", false);
    restore.description = Description(
        "vs_restore_desc",
        "Runs a target named Restore prior to building other targets and ensures the build for these targets uses "
        "the latest restored build logic. This is useful when your project tree requires packages to be restored "
        "before it can be built.");
    group.addOption(restore);
    // The largest value means no limit; written out, as the number text form reserves it for invalid input.
    GenericOption cpus = Text("cpu_count", "CPU Count", "4294967295");
    // The option is made from text and given its number type afterwards, so 4294967295, the
    // largest 32-bit unsigned value, goes in as written digits.
    cpus.type = GenericOption::TypeOf<std::uint32_t>();
    cpus.description =
        Description("vs_cpu_count_desc", "Specifies the maximum number of concurrent processes to build with.");
    group.addOption(cpus);
}
} // namespace

// --- Source roots ------------------------------------------------------------------------------------------

String BuildActionDefinition::DefaultSourceRoot()
{
    // The source tree wins when both roots are there. The result is a variable reference, not a
    // path, so code that touches the disk must expand it first, as ExpandedSourceRoot does.
    if (BuildToolsOptions::SourceTreeAvailable())
        return "$(KALTO_SOURCE_DIR)";
    if (BuildToolsOptions::ApiFolderAvailable())
        return "$(KALTO_API_DIR)";
    return String();
}

Buffer<GenericOptionChoice> BuildActionDefinition::SourceRootChoices()
{
    // Unlike DefaultSourceRoot, which settles on one root, this offers both when both are
    // available. The list is empty when neither is, which is why the options using it also allow
    // custom entries.
    Buffer<GenericOptionChoice> choices;
    if (BuildToolsOptions::SourceTreeAvailable())
        choices.add(Choice("KALTO Source", "$(KALTO_SOURCE_DIR)"));
    if (BuildToolsOptions::ApiFolderAvailable())
        choices.add(Choice("KALTO API", "$(KALTO_API_DIR)"));
    return choices;
}

// --- Catalogue ---------------------------------------------------------------------------------------------

GenericOptionGroup BuildActionDefinition::DefaultParameters(BuildAction const& kind) const
{
    // Builds the group anew on each call, because defaults and choices depend on the current
    // settings and, for some kinds, on folders found on disk. No stored value is read here; that
    // is left to layStoredValues.
    GenericOptionGroup group;
    switch (kind)
    {
    case BuildAction::index_loop:
        group.addOption(Typed("Value", "Count", std::uint32_t(1)));
        break;
    case BuildAction::variable_loop:
    {
        GenericOption values = Text("Value", "Variables");
        values.is_path = true;
        values.is_multi_line = true;
        group.addOption(values);
        break;
    }
    case BuildAction::file_loop:
    {
        GenericOption file = Text("Value", "File");
        file.is_path = true;
        group.addOption(file);
        GenericOption delimiter = Text("Delimiter", "Delimiter");
        delimiter.setupForDelimiter();
        group.addOption(delimiter);
        break;
    }
    case BuildAction::git_action:
    {
        GenericOption command = Typed("Command", "Command", "pull");
        command.available_options.add(Choice("Pull", "pull"));
        command.available_options.add(Choice("Push", "push"));
        command.available_options.add(Choice("Reset", "reset"));
        command.available_options.add(Choice("Clean", "clean"));
        group.addOption(command);
        GenericOption work = Folder(Text("WorkDir", "Working Directory", DefaultSourceRoot()));
        // Replaces the whole choice list, so it has to come before any choice added one by one.
        work.available_options = SourceRootChoices();
        work.allow_custom_option = true;
        group.addOption(work);
        group.addOption(Text("revision", "Revision"));
        group.addOption(Text("Options", "Options"));
        break;
    }
    case BuildAction::git_clone:
        group.addOption(
            Text("WorkDir", "Working Directory",
                 BuildToolsOptions::build_from_source.value.get() ? String("$(KALTO_SOURCE_DIR)") : String()));
        group.addOption(Text("address", "Address"));
        group.addOption(Text("branch", "Branch"));
        break;
    case BuildAction::set_variable:
    {
        // A definition whose parent is of the same type is nested in a workflow, which is when the
        // "group" type makes sense. Validity is tested first, so an invalid parent is never asked
        // for its type.
        Model const parent = getParent();
        AddSetVariable(group, parent.isValid() && parent.isOfType(TypeName()));
        break;
    }
    case BuildAction::visual_studio_action:
        AddVisualStudio(group);
        break;
    case BuildAction::setup_composer:
        group.addOption(WithFilter(Typed("wix_output_folder", "Wix Output", "$(KALTO_API_DIR)/Installer/"),
                                   String(File::PathSepS)));
        group.addOption(WithFilter(Typed("launcher_output_folder", "Launcher Output", "$(KALTO_API_DIR)/Launcher/"),
                                   String(File::PathSepS)));
        group.addOption(WithFilter(
            Typed("module_list", "Module List", "$(KALTO_API_DIR)/VS/x64/Release/Modules/ModuleList"), ".*"));
        // The default is a list of folders joined by bars, worked out from disk at the time of the
        // call, and empty when none can be found.
        group.addOption(WithFilter(Text("apk_dirs", "APK Directories", ApkFoldersOrNone()), ".*"));
        break;
    case BuildAction::run:
    {
        GenericOption command = Text("command", "Command");
        command.is_path = true;
        group.addOption(command);
        group.addOption(Text("args", "Arguments"));
        group.addOption(Text("outputfile", "Read Output File"));
        break;
    }
    case BuildAction::process_files:
    case BuildAction::list_files:
        group.addOption(Folder(Text("FilePath", "Path")));
        AddFilterOptions(group);
        break;
    case BuildAction::run_file:
    {
        GenericOption file = Text("CmdFile", "File");
        file.setupForFile("bat sh exe");
        group.addOption(file);
        group.addOption(Text("args", "Arguments"));
        group.addOption(Typed("generate_command_file", "Generate File", false));
        GenericOption script = Text("CmdStr", "Script");
        script.is_multi_line = true;
        script.description = Label("Only Used if Generate File Toggled");
        group.addOption(script);
        break;
    }
    case BuildAction::copy_files:
    case BuildAction::move_files:
        group.addOption(Folder(Text("SourceDir", "Source")));
        group.addOption(Folder(Text("DestDir", "Destination")));
        group.addOption(Typed("override", "Override Existing", true));
        AddFilterOptions(group);
        break;
    case BuildAction::generate_api:
        group.addOption(Folder(Text("source", "Source", DefaultSourceRoot())));
        group.addOption(Folder(Typed("output", "Output", "$(KALTO_OUT_DIR)")));
        group.addOption(Folder(Typed("target", "Target", "$(KALTO_API_DIR)")));
        group.addOption(Password());
        group.addOption(Typed("override", "Override Existing", true));
        break;
    case BuildAction::download_api:
        group.addOption(Password());
        group.addOption(Folder(Typed("target", "Target", "$(KALTO_API_DIR)")));
        group.addOption(Typed("build_headers", "Build Headers", true));
        group.addOption(Typed("copy_qt", "Copy Qt", true));
        break;
    case BuildAction::generate_out:
        group.addOption(Folder(Text("source", "Source", DefaultSourceRoot())));
        group.addOption(Folder(Typed("target", "Target", "$(KALTO_OUT_DIR)")));
        group.addOption(Typed("copy_qt", "Copy Qt", true));
        group.addOption(Typed("override", "Override Existing", true));
        break;
    case BuildAction::generate_easy_include:
    case BuildAction::collect_statistics:
    {
        String const root = DefaultSourceRoot();
        GenericOption project = Folder(Text("source_code_directory", "Project", root));
        project.available_options = SourceRootChoices();
        project.allow_custom_option = true;
        group.addOption(project);
        // The two kinds differ just in the output folder. With a source tree,
        // generate_easy_include gives $(KALTO_SOURCE_DIR)/Include/KALTO/ and collect_statistics
        // gives $(KALTO_SOURCE_DIR)/Include/. The root is copied before append, which changes the
        // string it is called on.
        String const output =
            kind == BuildAction::generate_easy_include ? String("/Include/KALTO/") : String("/Include/");
        group.addOption(Folder(Text("output_location", "Output Folder", String(root).append(output))));
        break;
    }
    case BuildAction::zip:
    case BuildAction::unzip:
        AddZip(group, kind == BuildAction::zip);
        break;
    case BuildAction::delete_files:
        group.addOption(Folder(Text("path", "Path")));
        AddFilterOptions(group);
        group.addOption(Typed("delete_empty", "Delete Empty Folders", false));
        group.addOption(Typed("dont_delete_root", "Don't delete root", false));
        break;
    case BuildAction::build_shaders:
    {
        GenericOption shader = WithFilter(Text("shader", "Shader"), ".vert,.frag");
        // The ready-made choices point into the source tree, so they are offered only where that
        // tree is available.
        if (BuildToolsOptions::SourceTreeAvailable())
        {
            shader.allow_custom_option = true;
            shader.available_options.add(Choice("All", String()));
            shader.available_options.add(
                Choice("Vulkan-Gouraud Frag", "$(KALTO_SOURCE_DIR)/GpuRenderer/Resources/Shaders/Gouraud/simple.frag"));
            shader.available_options.add(
                Choice("Vulkan-Simple Frag",
                       "$(KALTO_SOURCE_DIR)/GpuRenderer/Resources/Shaders/BackgroundGradiant/simple.frag"));
            shader.available_options.add(
                Choice("Vulkan-Normal Vert", "$(KALTO_SOURCE_DIR)/GpuRenderer/Resources/Shaders/Normal/simple.vert"));
            shader.available_options.add(
                Choice("Vulkan-Integer Vert", "$(KALTO_SOURCE_DIR)/GpuRenderer/Resources/Shaders/Integer/simple.vert"));
        }
        group.addOption(shader);
        break;
    }
    case BuildAction::create_module:
    {
        group.addOption(Text("project_name", "Name"));
        GenericOption boiler = Text("boiler_file", "Boiler", BuildToolsOptions::boiler_file.value.get());
        boiler.setupForFile(".*");
        group.addOption(boiler);
        group.addOption(Folder(Text("source_folder", "Source", DefaultSourceRoot())));
        group.addOption(Typed("include_qt", "Include Qt", true));
        break;
    }
    case BuildAction::create_factory:
    {
        group.addOption(Text("factory_name", "Factory Name"));
        group.addOption(Folder(Text("source_folder", "Source", DefaultSourceRoot())));
        GenericOption project = Text("project_name", "PRJ Name");
        // Reads the disk, so the choices reflect the project folders present at this call. Custom
        // entries keep the field usable when the list is empty.
        project.available_options = ProjectFolders();
        project.allow_custom_option = true;
        group.addOption(project);
        group.addOption(Typed("override", "Override Files", false));
        group.addOption(WithFilter(Text("boiler_file", "Boiler", BuildToolsOptions::boiler_file.value.get()), ".*"));
        break;
    }
    case BuildAction::translate:
    {
        String const root = DefaultSourceRoot();
        GenericOption roots = Text("source_roots", "Root Dirs", root);
        roots.is_path = true;
        group.addOption(roots);
        GenericOption extensions = Typed("extensions", "Extensions", ".h|.hpp|.cpp");
        extensions.regex = ".*(\\|)?";
        group.addOption(extensions);
        group.addOption(Folder(Text("translation_folder", "Folder", String(root).append("Resources/Translations/"))));
        break;
    }
    case BuildAction::play_sound:
        AddPlaySound(group);
        break;
    case BuildAction::text_to_speech:
        group.addOption(Text("text", "Text"));
        break;
    case BuildAction::log_message:
    {
        GenericOption priority = Text("message_priority", "Type", "2");
        // The option holds the number as text: picking Warning stores "50", and the default "2"
        // stands for Logged Debug.
        static constexpr char const* Levels[][2] = {{"Debug", "1"},        {"Logged Debug", "2"},
                                                    {"Notification", "5"}, {"Warning", "50"},
                                                    {"Error", "150"},      {"Critical Error", "250"}};
        for (auto const& level : Levels)
            priority.available_options.add(Choice(level[0], level[1]));
        group.addOption(Text("Message", "Message"));
        group.addOption(priority);
        break;
    }
    case BuildAction::exit_software:
        group.addOption(Typed("status", "Status", std::int32_t(0)));
        break;
    // Kinds without parameters are listed by name and there is no default label, so a compiler
    // that checks enum switches can point out a new kind that was forgotten here.
    case BuildAction::workflow:
    case BuildAction::qt_creator_action:
    case BuildAction::stop_process:
    case BuildAction::invalid:
        break;
    }
    return group;
}

// --- Stored values -----------------------------------------------------------------------------------------

GenericOptionGroup BuildActionDefinition::parameters() const
{
    // Defaults come first and stored values second, so a key absent from the stored data keeps its
    // default. Passwords in the result are masked; callers that need the text go through
    // ClearPassword.
    GenericOptionGroup group = DefaultParameters(action());
    layStoredValues(group);
    return group;
}

void BuildActionDefinition::layStoredValues(GenericOptionGroup& group) const
{
    if (!live())
        return;
    String const key = getProperty<String>(DesignProperty::CATEGORY);
    // With nothing stored, the group is left exactly as the defaults made it.
    if (key.isEmpty() || !hasMetaData(key))
        return;
    JSONNode const stored = metaData(key);
    // Only an object of values can be laid over the defaults; anything else counts as nothing stored.
    if (stored.hasNode("options") && !stored["options"].children().isEmpty())
    {
        // Values of the kind's keys are set in place; only keys the kind lacks go through the group's reader,
        // which adds them as plain texts.
        JSONNode extra;
        for (auto const member : stored["options"])
        {
            if (member.first.isEmpty())
                continue;
            JSONNode const& entry = *member.second;
            // A stored entry may be an object with a "value" child or a bare value, so {"Command":
            // {"value": "push"}} and {"Command": "push"} both give push.
            String const& text = entry.hasNode("value") ? entry["value"].value() : entry.value();
            // Setting in place keeps what the catalogue gave the option, such as its type, choices
            // and password flag.
            if (group.hasOption(member.first))
                group.getOption(member.first).set(text);
            else
                extra.createChildNode(member.first, JSONNode::string) = text;
        }
        if (!extra.children().isEmpty())
        {
            JSONNode wrapper;
            // The group's reader expects the values below an "options" node, the same shape as the
            // stored data, so the extras are wrapped before they are read.
            wrapper.createChildNode("options", JSONNode::object) = extra;
            group.fromJSONNode(wrapper);
        }
    }
    // Values that older files hold key-encoded without the mark are handed on masked like the others.
    for (auto const& [name, option] : group.options())
    {
        // Runs after the stored values are in, since those are what may need converting. Empty
        // values stay empty, and values with the mark are left alone.
        if (!option->is_password || option->value.get().isEmpty() || IsMasked(option->value.get()))
            continue;
        // Decoding and masking use the same key, so the password itself is unchanged and only its
        // stored form differs.
        String const clear = PasswordString(option->value.get()).decode(KeyOf(*option));
        option->set(PasswordINIOption::Mask(clear, KeyOf(*option)));
    }
}

void BuildActionDefinition::setParameters(GenericOptionGroup const& parameters) const
{
    if (!live())
        return;
    // Must be the same property that layStoredValues reads, or saved values would not be found
    // again.
    String const key = getProperty<String>(DesignProperty::CATEGORY);
    if (key.isEmpty())
        return;
    // Clear text from an editor, an importer or the command line never reaches the project file; the catalogue
    // decides which keys are passwords also for a group that lost its flags on the way. Which keys those are
    // does not depend on the settings, so the catalogues are asked once.
    static std::array<Buffer<String>, static_cast<std::size_t>(BuildAction::invalid) + 1> password_keys;
    // Concurrent first callers wait here until the table is complete. It is not changed after
    // that, so later reads need no lock. Should filling it throw, the flag stays unset and the
    // next caller tries again.
    static std::once_flag password_keys_made;
    std::call_once(password_keys_made,
                   [this]
                   {
                       // Kinds are walked by number and the table ends at invalid, so invalid must
                       // remain the highest enumerator; a kind placed after it would index past
                       // the end.
                       for (std::size_t kind = 0; kind < password_keys.size(); ++kind)
                       {
                           GenericOptionGroup const catalogue = DefaultParameters(static_cast<BuildAction>(kind));
                           for (auto const& [name, option] : catalogue.options())
                               if (option->is_password)
                                   password_keys[kind].add(name);
                       }
                   });
    Buffer<String> const& kind_password_keys = password_keys[static_cast<std::size_t>(action())];
    // Here a value without the mark counts as clear text. An empty password is left empty rather
    // than masked, so it can still be recognised as not set.
    auto const needs_mask = [&](String const& name, GenericOption const& option)
    {
        bool const password = option.is_password || kind_password_keys.contains(name);
        return password && !option.value.get().isEmpty() && !IsMasked(option.value.get());
    };
    bool masking = false;
    // Once one value needs masking, the short circuit skips the test for the rest.
    for (auto const& [name, option] : parameters.options())
        masking = masking || needs_mask(name, *option);
    // A copy only when a value must be masked: most groups hold no clear password.
    if (!masking)
    {
        setMetaData(key, parameters.toJSONNode(true));
        return;
    }
    // The caller's group is const and stays as it was handed in; the masked values go into this
    // copy.
    GenericOptionGroup group = parameters;
    for (auto const& [name, option] : group.options())
        if (needs_mask(name, *option))
            option->set(PasswordINIOption::Mask(option->value.get(), PasswordKey()));
    setMetaData(key, group.toJSONNode(true));
}

// Handles three forms. A value that is empty or not a password comes back unchanged, one with the
// mark is unmasked, and a password without the mark is taken as the older key-encoded form and
// decoded. Clear text in a password option must therefore not be passed in, as it would be decoded
// too.
String BuildActionDefinition::ClearPassword(GenericOption const& option)
{
    String const& value = option.value.get();
    if (!option.is_password || value.isEmpty())
        return value;
    if (IsMasked(value))
        return PasswordINIOption::Unmask(value, KeyOf(option));
    return PasswordString(value).decode(KeyOf(option));
}
} // namespace KALTO
