/*
 * Builds the list of commands that stands for a build action, either to be run or to be shown as a
 * batch-like script. commandList picks a builder by kind and hands it a Reader, which reads the
 * parameters and resolves references in the way the chosen list needs. Container kinds call
 * commandList again for their children, so a nested action is one more recursion on the same
 * thread. Descend counts that recursion and drops the thread's caches when the outermost call
 * ends. Display lists are then framed with their conditions, while runCommands builds the whole
 * execution list first and passes it to RunCommandList.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Application/LocalApplicationLauncher.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Text/StringStream.h"
#include "Base/Threads/RLock.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/engine/BuildCommandRunner.h"
#include "Modules/KALTOBuildTools/engine/BuildRunPipe.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"

#include <array>
#include <optional>
#include <string>

namespace KALTO
{
namespace
{
/// How deep the script of the current thread has descended into child actions.
thread_local unsigned int t_script_depth = 0;
/// The program's own path, read once per script (a workflow's children would each read the link anew).
thread_local std::optional<String> t_program_path;
/// The catalogues of the kinds met in the script, made once per script: a workflow of many actions of one
/// kind would build the same catalogue for each.
thread_local std::array<std::optional<GenericOptionGroup>, static_cast<std::size_t>(BuildAction::invalid) + 1>
    t_catalogues;

// Scope guard for one level of commandList. Being a local object, it also counts back down when a
// builder throws, so the depth cannot stay raised for the next script on this thread.
struct Descend
{
    Descend() { ++t_script_depth; }
    ~Descend()
    {
        // An inner level leaves the caches alone because its parent and siblings still read them.
        // With a workflow holding one run action the depth goes 1, 2, 1, 0, and only the last step
        // clears.
        if (--t_script_depth > 0)
            return;
        // Clearing here makes the next script on this thread read the path and the catalogues
        // afresh instead of using values from an earlier one.
        t_program_path.reset();
        for (std::optional<GenericOptionGroup>& catalogue : t_catalogues)
            catalogue.reset();
    }
    // A copy would count down a second time without having counted up, and the unsigned depth
    // would wrap below zero.
    Descend(Descend const&) = delete;
    Descend& operator=(Descend const&) = delete;
};

// Call it only while a Descend is alive. The reference points into the thread's cache, which the
// outermost Descend resets, and a value filled in outside a script would stay until some later
// script ends.
String const& ProgramPath()
{
    if (!t_program_path)
        t_program_path = FileResource::ExePath().getPath();
    return *t_program_path;
}

String Decimal(std::uint64_t value)
{
    return String(std::to_string(value).c_str());
}

// A whole script line is kept as the command's program with no arguments. Frame and childCommands
// rely on this when they indent a line by putting a tab before the program.
BuildCommand Line(String text)
{
    return BuildCommand(std::move(text));
}

/// Reads the parameters of one action for one list: raw texts, or texts and paths expanded when the list
/// is run (references stay as written for display).
struct Reader
{
    // Both references are borrowed from commandList, so a Reader must not outlive that call.
    BuildActionDefinition const& action;
    GenericOptionGroup const& group;
    bool execution;

    [[nodiscard]] String raw(char const* key) const { return group.getOption(key).value.get(); }
    [[nodiscard]] String text(char const* key) const { return expandText(raw(key)); }
    [[nodiscard]] String path(char const* key) const { return expandPath(raw(key)); }
    // Only the exact text "T" counts as set; an empty text or a lower-case "t" reads as false.
    [[nodiscard]] bool flag(char const* key) const { return raw(key) == String("T"); }
    [[nodiscard]] String expandText(String const& text) const
    {
        // The second argument asks for a path result. The last one is true for display lists,
        // which keeps the references as written.
        return action.resolveVariables(text, false, !execution);
    }
    [[nodiscard]] String expandPath(String const& text) const
    {
        // An empty path stays empty, so that builders can test for it and leave the matching
        // argument out.
        if (!execution || text.isEmpty())
            return text;
        return action.resolveVariables(text, true, false);
    }
    /// A program: a file only when the expanded text holds a '/', else a name looked up on PATH.
    [[nodiscard]] String program(String const& text) const
    {
        // The test for '/' looks at the expanded text, since a reference may bring the separator
        // in. "git" stays a bare name, while "$(TOOLS)/git" that expands to "/opt/git" is resolved
        // a second time as a path.
        String const expanded = expandText(text);
        if (!execution || !expanded.hasSubString("/"))
            return expanded;
        return action.resolveVariables(text, true, false);
    }
};

/// The folder part of a path (up to and with its last separator) and the last name, trailing separators
/// ignored.
void SplitLastFolder(String const& path, String& parent, String& last)
{
    String trimmed = path;
    // The size check keeps a lone "/" from being trimmed away to nothing.
    while (trimmed.size() > 1 && (trimmed.endsWith(String("/")) || trimmed.endsWith(String("\\"))))
        trimmed = trimmed.substr(0, trimmed.size() - 1);
    // Walks back to just after the last separator. "/a/b/" is trimmed to "/a/b", the cut stops at
    // 3, and the parts are "/a/" and "b". A plain "repo" gives an empty parent, and "/" gives an
    // empty last name.
    unsigned int cut = trimmed.size();
    while (cut > 0 && trimmed[cut - 1] != '/' && trimmed[cut - 1] != '\\')
        --cut;
    parent = trimmed.substr(0, cut);
    last = trimmed.substr(cut);
}

// Adds the text as separate arguments, cut up by the launcher's own splitting rules, so "log -n 5"
// becomes three arguments and not one.
void AddSplit(Buffer<String>& list, String const& text)
{
    list.addAll(LocalApplicationLauncher::SplitArguments(text));
}

// Makes one git call. The execution form holds each word as its own argument, while the display
// form keeps each parameter together as the user wrote it.
Buffer<BuildCommand> GitAction(Reader const& r)
{
    BuildCommand command(String("CALL"));
    // With separate arguments a work folder with spaces needs no quotes, because it is never read
    // back out of a joined line.
    command.separate = r.execution;
    command.arguments.add(r.program(BuildToolsOptions::git_command.value.get()));
    String const work = r.path("WorkDir");
    String const git_command = r.text("Command");
    String const revision = r.text("revision");
    String const options = r.raw("Options");
    if (r.execution)
    {
        // "-C" and "-c" are options of git itself and must come before the subcommand, so they are
        // added before the command text is split in.
        if (!work.isEmpty())
        {
            command.arguments.add(String("-C"));
            command.arguments.add(work);
        }
        // Git normally drops its colours when its output is not a terminal. The output of a run
        // goes to the log, so colours have to be forced.
        command.arguments.add(String("-c"));
        command.arguments.add(String("color.ui=always"));
        AddSplit(command.arguments, git_command);
        AddSplit(command.arguments, revision);
        AddSplit(command.arguments, options);
    }
    else
    {
        if (!work.isEmpty())
            command.arguments.add(String("-C ").append(work));
        command.arguments.add(git_command);
        if (!revision.isEmpty())
            command.arguments.add(revision);
        if (!options.isEmpty())
            command.arguments.add(options);
    }
    Buffer<BuildCommand> list;
    list.add(command);
    return list;
}

// Clones from the parent folder and names the last part of WorkDir as the target, since the work
// folder itself need not exist yet. "/src/repo" gives "-C /src/" and a final argument "repo".
Buffer<BuildCommand> GitClone(Reader const& r)
{
    BuildCommand command(String("CALL"));
    command.separate = r.execution;
    command.arguments.add(r.program(BuildToolsOptions::git_command.value.get()));
    String const work = r.path("WorkDir");
    String const branch = r.raw("branch");
    String parent;
    String last;
    SplitLastFolder(work, parent, last);
    if (r.execution)
    {
        // A relative one-part work folder has no parent; git then runs in the current folder.
        if (!parent.isEmpty())
        {
            command.arguments.add(String("-C"));
            command.arguments.add(parent);
        }
        for (char const* word : {"-c", "color.ui=always", "clone", "--progress", "--verbose"})
            command.arguments.add(String(word));
        if (!branch.isEmpty())
        {
            command.arguments.add(String("-b"));
            command.arguments.add(branch);
        }
    }
    else
    {
        if (!work.isEmpty())
            command.arguments.add(String("-C ").append(parent));
        command.arguments.add(String("clone --progress --verbose"));
        if (!branch.isEmpty())
            command.arguments.add(String("-b ").append(branch));
    }
    command.arguments.add(r.raw("address"));
    // The target name has to follow the address, because git clone reads its plain arguments in
    // that order. Without a name git derives one from the address.
    if (!last.isEmpty())
        command.arguments.add(last);
    Buffer<BuildCommand> list;
    list.add(command);
    return list;
}

// Makes one MSBuild call. The quotes are written into the argument texts, so the solution path and
// the property values stay whole when the arguments are read from a joined line.
Buffer<BuildCommand> VisualStudio(Reader const& r)
{
    BuildCommand command(String("CALL"));
    File msbuild(BuildToolsOptions::msbuild_location.value.get());
    if (!msbuild.getPath().isEmpty())
        msbuild.expandEnvironmentalVars();
    command.arguments.add(msbuild.getPath());
    command.arguments.add(String("\"").append(r.path("Filename")).append("\""));
    String const target = r.raw("action");
    if (!target.isEmpty())
        command.arguments.add(String("/t:").append(target));
    // Config holds the configuration and, after a '|', the platform. "Release|x64" gives
    // Configuration=Release and Platform=x64; plain "Release" sets no platform.
    Buffer<String> const config = r.raw("Config").splitString('|', false);
    if (config.size() > 0)
        command.arguments.add(String("/p:\"Configuration=").append(r.expandText(config[0])).append("\""));
    if (config.size() > 1)
        command.arguments.add(String("/p:\"Platform=").append(r.expandText(config[1])).append("\""));
    if (r.flag("restore"))
        command.arguments.add(String("-r"));
    // The largest 32-bit value marks "no count given". It stays in place for an empty, non-numeric
    // or too large text, and the switch is then left out.
    std::uint32_t cpus = 0xFFFFFFFFu;
    String const cpu_text = r.raw("cpu_count");
    // At most ten digits are accepted, so the sum below stays under 10,000,000,000 and cannot
    // overflow 64 bits.
    bool digits = !cpu_text.isEmpty() && cpu_text.size() <= 10;
    std::uint64_t value = 0;
    // The loop stops at the first character that is no digit, and the value is then ignored. "8"
    // ends as 8; "8x" fails at the second character.
    for (unsigned int i = 0; digits && i < cpu_text.size(); ++i)
    {
        digits = cpu_text[i] >= '0' && cpu_text[i] <= '9';
        value = value * 10 + static_cast<std::uint64_t>(cpu_text[i] - '0');
    }
    // Compares in 64 bits before narrowing. "4294967296" would otherwise become 0 and be passed on
    // as a real count.
    if (digits && value <= 0xFFFFFFFFull)
        cpus = static_cast<std::uint32_t>(value);
    if (cpus != 0xFFFFFFFFu)
        command.arguments.add(String("-maxCpuCount:").append(Decimal(cpus)));
    // MSBuild writes plain text when its output is redirected, so a run asks for colours; the
    // display list leaves this switch out.
    if (r.execution)
        command.arguments.add(String("-clp:ForceConsoleColor"));
    Buffer<BuildCommand> list;
    list.add(command);
    return list;
}

// Makes one call with fixed switches, each followed by its value as the next argument. Folders and
// the module list go through path expansion, but apk_dirs is expanded as text only.
Buffer<BuildCommand> SetupComposer(Reader const& r)
{
    BuildCommand command(String("CALL"));
    command.arguments.add(r.expandPath(String("$(KALTO_API_DIR)/VS/x64/Release/SetupComposer.exe")));
    command.arguments.add(String("--wixpath"));
    command.arguments.add(r.path("wix_output_folder"));
    command.arguments.add(String("--launcherpath"));
    command.arguments.add(r.path("launcher_output_folder"));
    command.arguments.add(String("--modulelist"));
    command.arguments.add(r.path("module_list"));
    command.arguments.add(String("--apkdirs"));
    command.arguments.add(r.text("apk_dirs"));
    Buffer<BuildCommand> list;
    list.add(command);
    return list;
}

Buffer<BuildCommand> Run(Reader const& r)
{
    BuildCommand command(String("CALL"));
    command.arguments.add(r.program(r.raw("command")));
    String const arguments = r.raw("args");
    if (!arguments.isEmpty())
        command.arguments.addAll(arguments.splitString(' ', true));
    Buffer<BuildCommand> list;
    list.add(command);
    return list;
}

// Builds a call of a command file, preceded by an ECHO command that writes the file when
// generate_command_file is set. The echo must come first in the list, as the list is run in order.
Buffer<BuildCommand> RunFile(Reader const& r)
{
    Buffer<BuildCommand> list;
    String file = r.path("CmdFile");
    if (r.flag("generate_command_file"))
    {
        // With no file named, a temporary one is used. The variable is changed here so that the
        // echo and the call below both use the same path.
        if (file.isEmpty())
            file = FileResource::ProgramTempPath().getPath().append("dev/temp_run.sh");
        String script = r.raw("CmdStr");
        // Backslashes must be doubled first. Done later, this step would also double those added
        // for line breaks and quotes, and a line break turned into "\n" would end as "\\n" and be
        // echoed as plain text.
        script.replace(String("\\"), String("\\\\"));
        script.replace(String("\n"), String("\\n"));
        script.replace(String("\r"), String("\\r"));
        script.replace(String("\""), String("\\\""));
        BuildCommand echo(String("ECHO"));
        // With "-e" echo turns the escapes back into characters, so a script of several lines
        // travels as one argument.
        echo.arguments.add(String("-e"));
        echo.arguments.add(String("\"").append(script).append("\">>").append(file));
        list.add(echo);
    }
    BuildCommand command(file);
    String const arguments = r.text("args");
    if (!arguments.isEmpty())
        command.arguments.addAll(arguments.splitString(' ', true));
    list.add(command);
    return list;
}

// Builds a SET line and, for the types "user" and "system", a setx call that stores the variable
// beyond the current session.
Buffer<BuildCommand> SetVariable(Reader const& r)
{
    String const name = r.raw("name");
    String const value = r.flag("dont_expand_macros") ? r.raw("value") : r.text("value");
    String const type = r.raw("type");
    Buffer<BuildCommand> list;
    BuildCommand set(String("SET"));
    // Name and value are made safe one by one and joined afterwards, so the "=" between them is
    // not touched by that step.
    set.arguments.add(String(ApplicationResource::MakeSafeForCommandLine(name))
                          .append("=")
                          .append(ApplicationResource::MakeSafeForCommandLine(value)));
    list.add(set);
    // The setx tool does not change the running session, so the SET line is needed as well. It
    // must also come first, because the "%name%" argument below reads the value that SET has just
    // stored.
    if (type == String("user") || type == String("system"))
    {
        BuildCommand setx(String("CALL"));
        setx.arguments.add(String("setx"));
        // "/m" makes setx write to the machine's environment instead of the user's.
        if (type == String("system"))
            setx.arguments.add(String("/m"));
        setx.arguments.add(name);
        setx.arguments.add(String("\"%").append(name).append("%\""));
        list.add(setx);
    }
    return list;
}

// The action's id as text, used as a batch label. Loops nested in one script thus get labels of
// their own.
String UUIDText(BuildActionDefinition const& action)
{
    String text;
    StringStream<UUID>::toString(action.uuid(), text);
    return text;
}

// Writes a counting loop whose body is a labelled subroutine. The loop line calls the label with
// the index, and the child actions stand between the label and "goto :eof".
Buffer<BuildCommand> IndexLoop(Reader const& r)
{
    String const u = UUIDText(r.action);
    Buffer<BuildCommand> list;
    list.add(Line(String("SET LOOP_COUNT=").append(r.raw("Value"))));
    list.add(Line("for /l %%i in (0, 1, LOOP_COUNT) do ("));
    list.add(Line(String("\tCALL :").append(u).append(" \"%%i\"")));
    list.add(Line(")"));
    list.add(Line(String(":").append(u)));
    // "%~1" is the first argument of the CALL without its quotes.
    list.add(Line("\tSET LOOP_INDEX=%~1"));
    r.action.childCommands(list, r.execution);
    // Inside a called label "goto :eof" returns to the caller, which lets the loop go on with its
    // next step.
    list.add(Line("\tgoto :eof"));
    list.add(Line(":End"));
    return list;
}

// Writes one CALL per line of Value, with the body as a subroutine as in IndexLoop. The lines "a"
// and "b" give a count of 2 and the calls with "a" 0 and "b" 1.
Buffer<BuildCommand> VariableLoop(Reader const& r)
{
    String const u = UUIDText(r.action);
    Buffer<String> const parts = r.raw("Value").splitString('\n', true);
    Buffer<BuildCommand> list;
    list.add(Line(String("SET LOOP_COUNT=").append(Decimal(parts.size()))));
    for (unsigned int i = 0; i < parts.size(); ++i)
        list.add(Line(String("CALL :").append(u).append(" \"").append(parts[i]).append("\" ").append(Decimal(i))));
    list.add(Line(String(":").append(u)));
    list.add(Line("\tSET LOOP_VALUE=%~1"));
    list.add(Line("\tSET LOOP_INDEX=%~2"));
    r.action.childCommands(list, r.execution);
    list.add(Line("\tgoto :eof"));
    list.add(Line(":End"));
    return list;
}

// Writes a script that lists files into OUTPUT, reads that file once to count the lines, and reads
// it again to call the body for each line.
Buffer<BuildCommand> ProcessFiles(Reader const& r)
{
    String const u = UUIDText(r.action);
    Buffer<BuildCommand> list;
    list.add(Line("SETLOCAL ENABLEDELAYEDEXPANSION"));
    list.add(Line("SET PROCFILES_COUNT=0"));
    // Asks for another kind than the action's own. The parameters remain those of this action, and
    // Generic turns them into a "--" call of the program for listing files.
    Buffer<BuildCommand> const listing = r.action.commandList(BuildAction::list_files, r.execution);
    // Element 0 exists in every case, since Generic adds one command and the depth limit returns
    // one line.
    list.add(Line(String("CALL ").append(listing[0].commandLine()).append(" >OUTPUT")));
    list.add(Line("FOR /F \"tokens=* USEBACKQ\" %%F IN (OUTPUT) DO ("));
    // The "!" form is expanded at each pass. A "%" reference would be replaced once, when the
    // whole block is read, and hence the delayed expansion is switched on above.
    list.add(Line("\tSET /a PROCFILES_COUNT=!PROCFILES_COUNT!+1"));
    list.add(Line(")"));
    list.add(Line("ENDLOCAL"));
    list.add(
        Line(String("SET PROCFILES_ROOT_DIR=").append(ApplicationResource::MakeSafeForCommandLine(r.raw("FilePath")))));
    list.add(Line("FOR /F \"tokens=* USEBACKQ\" %%F IN (OUTPUT) DO ("));
    list.add(Line(String("\tCALL :").append(u).append(" \"%%F\"")));
    list.add(Line(")"));
    list.add(Line(String(":").append(u)));
    list.add(Line("\tSET PROCFILES_FULLPATH=%~1"));
    // For "C:\src\a.cpp" the modifier "~n1" gives "a", without the extension, and "~p1" gives
    // "\src\", without the drive.
    list.add(Line("\tSET PROCFILES_FILE_NAME=%~n1"));
    list.add(Line("\tSET PROCFILES_FILE_DIR=%~p1"));
    r.action.childCommands(list, r.execution);
    list.add(Line("\tgoto :eof"));
    list.add(Line(":End"));
    return list;
}

/// The program itself with the kind and every parameter that differs from its default; passwords hidden.
Buffer<BuildCommand> Generic(Reader const& r, BuildAction kind)
{
    BuildCommand command(String("CALL"));
    command.arguments.add(ProgramPath());
    String id;
    StringStream<BuildAction>::toString(kind, id);
    command.arguments.add(String("--").append(id));
    for (String const& name : r.group.order())
    {
        // Options left at their default are not written, which keeps the line short; the started
        // program has to fill in the same defaults.
        GenericOption const& option = r.group.getOption(name);
        if (option.value.get() == option.default_value)
            continue;
        command.arguments.add(String("--").append(name));
        command.arguments.add(option.is_password ? String("XXXXXXXXX") : option.value.get());
    }
    Buffer<BuildCommand> list;
    list.add(command);
    return list;
}

// Joins the lists of the children in their order. Each child goes back through commandList one
// level deeper and, for display, brings its own frame along; no tab is added, unlike in
// childCommands.
Buffer<BuildCommand> Workflow(Reader const& r)
{
    Buffer<BuildCommand> list;
    ModelBuffer const children = r.action.getChildren();
    // Child 0 is passed over here and in childCommands. Invalid or deleted entries and children of
    // other types are skipped too.
    for (unsigned int i = 1; i < children.size(); ++i)
    {
        Model const& model = children[i];
        if (!model.isValid() || model.isDeleted() || !model.isOfType(BuildActionDefinition::TypeName()))
            continue;
        list.addAll(BuildActionDefinition(model).equivalentScript(r.execution));
    }
    return list;
}

/// Frames a display list with the build-profile and start-condition lines.
void Frame(BuildActionDefinition const& action, Buffer<BuildCommand>& list)
{
    String const profile = action.buildProfile();
    bool const has_condition = action.hasMetaData("startup_criteria_label");
    // Without a profile or a condition the list stays as it is, with no block around it.
    if (profile.isEmpty() && !has_condition)
        return;
    Buffer<BuildCommand> framed;
    String condition;
    if (!profile.isEmpty())
    {
        framed.add(Line("SET RUN=0"));
        framed.add(Line("IF %_BUILD_PROFILE_%==\"\" SET RUN=1"));
        framed.add(Line(String("IF %_BUILD_PROFILE_%==\"").append(profile).append("\" SET RUN=1")));
        condition = "IF %RUN%==1";
    }
    if (has_condition)
    {
        String const l = action.startupCriteriaLabel();
        String const v = action.startupCriteriaValue();
        StartupCriteriaType const type = action.startupCriteriaType();
        // These two types need a command before the IF. findstr sets errorlevel to 0 when the text
        // is found and to 1 when it is not, and "IF errorlevel 1" is true from 1 upwards.
        if (type == StartupCriteriaType::contains || type == StartupCriteriaType::does_not_contain)
            framed.add(Line(String("ECHO.").append(l).append("|findstr /C:\"").append(v).append("\" >null 2>&1")));
        switch (type)
        {
        case StartupCriteriaType::is_undefined:
            condition = String("IF ").append(l).append("==\"\"");
            break;
        case StartupCriteriaType::is_defined:
            condition = String("IF ").append(l).append("!=\"\"");
            break;
        case StartupCriteriaType::contains:
            condition = "IF NOT errorlevel 1";
            break;
        case StartupCriteriaType::is_equal_to:
            condition = String("IF ").append(l).append("==").append(v);
            break;
        case StartupCriteriaType::is_not_equal_to:
            condition = String("IF ").append(l).append("!=").append(v);
            break;
        case StartupCriteriaType::does_not_contain:
            condition = "IF errorlevel 1";
            break;
        case StartupCriteriaType::is_true:
            condition = String("IF ").append(l);
            break;
        case StartupCriteriaType::is_false:
            condition = String("IF NOT ").append(l);
            break;
        case StartupCriteriaType::file_exists:
            condition = String("IF ").append(l).append(" EXIST");
            break;
        case StartupCriteriaType::file_not_exists:
            condition = String("IF NOT ").append(l).append(" EXIST");
            break;
        }
    }
    // With no condition text the block opens with a bare "(", so the closing ")" below still has
    // its partner.
    framed.add(Line(condition.isEmpty() ? String("(") : String(condition).append(" (")));
    // Each command is taken by value because its program is changed. Frames of nested actions thus
    // gain one tab per enclosing block.
    for (BuildCommand command : list)
    {
        command.program = String("\t").append(command.program);
        framed.add(command);
    }
    framed.add(Line(")"));
    list = framed;
}
} // namespace

// Finds the parameters and passes them to the overload below. The kind may differ from the
// action's own, but the parameters always belong to the action's own kind.
Buffer<BuildCommand> BuildActionDefinition::commandList(BuildAction kind, bool for_execution) const
{
    // At the limit the other overload returns its note before it looks at the parameters, so an
    // empty group is enough and nothing is built for it.
    if (t_script_depth >= BuildRunPipe::MaxLevels)
        return commandList(kind, for_execution, GenericOptionGroup());
    BuildAction const own = action();
    // Within a script the catalogue of a kind is made once; that of set_variable depends on the parent.
    if (t_script_depth == 0 || own == BuildAction::set_variable)
        return commandList(kind, for_execution, parameters());
    // This point is reached only inside a script, so an outer Descend is alive and will clear the
    // entry later.
    std::optional<GenericOptionGroup>& catalogue = t_catalogues[static_cast<std::size_t>(own)];
    if (!catalogue)
        catalogue = DefaultParameters(own);
    // Works on a copy. Values laid into the shared catalogue itself would show up in the next
    // action of the same kind.
    GenericOptionGroup group = *catalogue;
    layStoredValues(group);
    return commandList(kind, for_execution, group);
}

// Builds the list from parameters the caller supplies. Child actions are reached from here, so the
// depth check also ends a workflow that contains itself.
Buffer<BuildCommand> BuildActionDefinition::commandList(BuildAction kind, bool for_execution,
                                                        GenericOptionGroup const& parameters) const
{
    // Checked before Descend counts up. With 256 levels active, the next call returns one REM line
    // instead of going deeper.
    if (t_script_depth >= BuildRunPipe::MaxLevels)
    {
        Buffer<BuildCommand> list;
        list.add(Line("REM Workflow nested too deeply"));
        return list;
    }
    // Must stand before the builders run, because the children look at the depth to decide whether
    // they may use the cached catalogues.
    Descend const descend;
    Reader const r{*this, parameters, for_execution};
    Buffer<BuildCommand> list;
    switch (kind)
    {
    case BuildAction::workflow:
        list = Workflow(r);
        break;
    case BuildAction::index_loop:
        list = IndexLoop(r);
        break;
    case BuildAction::variable_loop:
        list = VariableLoop(r);
        break;
    case BuildAction::process_files:
        list = ProcessFiles(r);
        break;
    case BuildAction::git_action:
        list = GitAction(r);
        break;
    case BuildAction::git_clone:
        list = GitClone(r);
        break;
    case BuildAction::visual_studio_action:
        list = VisualStudio(r);
        break;
    case BuildAction::setup_composer:
        list = SetupComposer(r);
        break;
    case BuildAction::run:
        list = Run(r);
        break;
    case BuildAction::run_file:
        list = RunFile(r);
        break;
    case BuildAction::set_variable:
        list = SetVariable(r);
        break;
    // A kind without a builder of its own is written as a call of this program with its options.
    default:
        list = Generic(r, kind);
        break;
    }
    // Only display lists are framed; an execution list carries no condition lines, as it is run
    // one command after another.
    if (!for_execution)
        Frame(*this, list);
    return list;
}

Buffer<BuildCommand> BuildActionDefinition::equivalentScript(bool for_execution) const
{
    return commandList(action(), for_execution);
}

// Adds the commands of the enabled children, one tab deeper, to a list the caller has begun. The
// loop builders use it to fill their subroutine bodies.
void BuildActionDefinition::childCommands(Buffer<BuildCommand>& list, bool for_execution) const
{
    ModelBuffer const children = getChildren();
    for (unsigned int i = 1; i < children.size(); ++i)
    {
        Model const& model = children[i];
        if (!model.isValid() || model.isDeleted() || !model.isOfType(TypeName()))
            continue;
        BuildActionDefinition const child(model);
        if (child.isDisabled())
            continue;
        for (BuildCommand command : child.commandList(child.action(), for_execution))
        {
            command.program = String("\t").append(command.program);
            list.add(command);
        }
    }
}

bool BuildActionDefinition::runCommands(InfoPipe* log) const
{
    // Declared outside the block so that a pipe made here lives until RunCommandList has returned.
    std::unique_ptr<BuildRunPipe> own;
    InfoPipe* pipe = log;
    if (pipe == nullptr)
    {
        own = std::make_unique<BuildRunPipe>(nullptr);
        pipe = own.get();
    }
    // The whole list is built, with its texts resolved, before the first program starts.
    return RunCommandList(*pipe, equivalentScript(true));
}
} // namespace KALTO
