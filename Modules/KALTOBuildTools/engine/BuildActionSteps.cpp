/*
 * Runs one build action: BuildActionSteps::Run picks the step function for the action's kind, and
 * that function reads its parameters through BuildStepContext, does the work and returns whether
 * it succeeded. A parameter starts as raw text and is expanded with workflow variables where the
 * step asks for text or a path. The context's log carries messages out and cancel requests in, so
 * long steps poll it between rounds. The project lock may be null; steps take it around single
 * reads or writes of an action and let it go before they run children or programs. Loops set their
 * variables first, then walk the children, and a failed round spoils the result without skipping
 * later rounds unless the workflow was stopped.
 */
#include "Modules/KALTOBuildTools/engine/BuildActionSteps.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Application/LocalApplicationLauncher.h"
#include "Base/Compression/Compressor.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Files/Scanner.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/engine/BuildCommandRunner.h"
#include "Modules/KALTOBuildTools/engine/BuildRunPipe.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsHost.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"
#include "Modules/KALTOBuildTools/generators/CodeStatistics.h"
#include "Modules/KALTOBuildTools/generators/FactorySkeletonWriter.h"
#include "Modules/KALTOBuildTools/generators/FolderParameter.h"
#include "Modules/KALTOBuildTools/generators/IncludeGenerator.h"
#include "Modules/KALTOBuildTools/generators/ModuleSkeletonWriter.h"
#include "Modules/KALTOBuildTools/generators/PackageActions.h"
#include "Modules/KALTOBuildTools/generators/ShaderBuild.h"
#include "Modules/KALTOBuildTools/generators/TranslationExtractor.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace KALTO
{
namespace
{
// Depth limit handed to getChildrenMatching. Whether sub folders are entered is decided by the
// separate `recursive` argument.
constexpr unsigned int AllDepths = 0xFFFFFFFEu;
/// The longest name of one folder or file that the file systems take.
constexpr unsigned int MaxNameBytes = 255;

// The English text is both the source of the label key and the text passed along with it, so
// rewording a message also changes what the key is derived from.
TranslatedString Label(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

/// A decimal count of 32 bits: digits only, nothing else.
std::optional<std::uint32_t> ParseCount(String const& text)
{
    // Ten digits are enough for 4294967295, and the largest ten-digit number, 9999999999, still
    // fits 64 bits, so the sum below cannot overflow. The cap counts leading zeros too:
    // "00000000001" is refused.
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (unsigned int i = 0; i < text.size(); ++i)
    {
        char const c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Ten digits can still be too much for 32 bits: "4294967296" passes the length test and is
    // refused here.
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

/// A decimal signed 32-bit number with an optional leading '-'.
std::optional<std::int32_t> ParseStatus(String const& text)
{
    // Only one '-' is taken off. "-" leaves an empty text and "--5" leaves "-5", and ParseCount
    // refuses both.
    bool const negative = !text.isEmpty() && text[0] == '-';
    auto const magnitude = ParseCount(negative ? text.substr(1) : text);
    // The negative side reaches one further than the positive one: "-2147483648" is accepted,
    // while "2147483648" is not.
    if (!magnitude || *magnitude > (negative ? 2147483648u : 2147483647u))
        return std::nullopt;
    // The sign is changed in 64 bits because 2147483648, the magnitude of the smallest value, does
    // not fit a signed 32-bit number.
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(*magnitude))
                    : static_cast<std::int32_t>(*magnitude);
}

// Always returns false, so a step can log the bad text and fail in one return statement.
bool InvalidCount(BuildStepContext& context, String const& text)
{
    context.log.addMessage(String("Invalid count: ").append(text), 150);
    return false;
}

/// Sets a workflow variable of the action under the project's write lock.
void SetVariable(BuildStepContext const& context, BuildActionDefinition const& target, char const* name,
                 String const& value)
{
    // Without a lock the variable is set unguarded. With one, the guard ends when this function
    // returns, so the child actions that run next do not start under the write lock.
    std::optional<WLock> guard;
    if (context.lock)
        guard.emplace(context.lock);
    target.setVariable(String(name), value);
}

String Decimal(std::uint64_t value)
{
    return String(std::to_string(value).c_str());
}

/// One round of a loop: false when the walk failed; `stopped` tells a `stop_workflow` failure.
bool Round(BuildStepContext& context, bool& stopped)
{
    // Passes `stopped` on to the walk, which StepWorkflow does not ask for. Loops need it to tell
    // a plain failed round, after which they go on, from one that must end the loop.
    return context.action.runChildren(context.lock, &context.log, stopped);
}

// --- Filters and file sets ----------------------------------------------------------------------------------

/// "Ext"/"ExclExt" split at ',' and '|' without empty parts; ".ext" without a wildcard means "*.ext".
Buffer<String> Patterns(String const& text)
{
    Buffer<char> separators;
    separators.add(',');
    separators.add('|');
    Buffer<String> patterns;
    for (String part : text.splitString(separators, false))
    {
        if (part.isEmpty())
            continue;
        // ".cpp" becomes "*.cpp". ".c*" already has a wildcard and "main.cpp" does not start with
        // a dot, so both stay as written.
        if (part[0] == '.' && !part.hasSubString("*") && !part.hasSubString("?"))
            part = String("*").append(part);
        patterns.add(part);
    }
    return patterns;
}

/// The entries of a root: its matching children when it is a folder and a filter is set, else the root.
Buffer<File> Entries(File const& root, Buffer<String> const& include, Buffer<String> const& exclude, bool recursive)
{
    // A single file is returned without looking at the filters, and a folder without filters comes
    // back as one entry standing for the whole tree. In both cases `recursive` has no effect, so
    // callers must be ready for an entry that is the root itself.
    if (root.isDirectory() && (!include.isEmpty() || !exclude.isEmpty()))
        return root.getChildrenMatching(include, exclude, recursive, AllDepths);
    Buffer<File> one;
    one.add(root);
    return one;
}

// The empty path is ruled out before the disk is asked, since BuildStepContext::path returns an
// empty File for an empty parameter.
bool Exists(File const& file)
{
    return !file.getPath().isEmpty() && file.exists();
}

// Always returns false, so callers can return its result directly as the step's failure.
bool InputMissing(BuildStepContext& context, File const& input)
{
    context.log.addMessage(String("Input does not exist: ").append(input.getPath()), 150);
    return false;
}

/// The file set of `list_files` and `process_files`; false (after a line) when the input is missing.
bool FileSet(BuildStepContext& context, File& root, Buffer<File>& files)
{
    // The root is handed back as well as the files, because process_files publishes its path as a
    // variable.
    root = context.path("FilePath");
    if (!Exists(root))
        return InputMissing(context, root);
    // Patterns are used as typed here, without variable expansion. The copy, move, delete and zip
    // steps read theirs through text(), which does expand them.
    files =
        Entries(root, Patterns(context.raw("Ext")), Patterns(context.raw("ExclExt")), context.flag("search_sub_dirs"));
    return true;
}

/// A target that a deletion or a move must never touch: nothing, the file system root, the home folder, or
/// a path still holding a reference that did not resolve.
bool UnsafeTarget(BuildStepContext& context, File const& target, char const* key)
{
    String const path = target.getPath();
    // The comparisons below are made on text, so final separators are dropped first: "/home/me/"
    // has to equal "/home/me". The size test keeps "/" from shrinking to an empty path.
    String trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(File::PathSepS))
        trimmed = trimmed.substr(0, trimmed.size() - 1);
    // Stays empty when HOME is not set, and the home comparison is then skipped.
    String home;
    if (char const* value = std::getenv("HOME"))
    {
        home = String(value);
        while (home.size() > 1 && home.endsWith(File::PathSepS))
            home = home.substr(0, home.size() - 1);
    }
    // A position at or past the end means not found. Two percent signs count as a leftover
    // reference and one does not: "%OUT%/bin" is refused, while "/data/50%off" passes.
    unsigned int const percent = path.indexOf('%');
    bool const unresolved =
        path.hasSubString("$(") || (percent < path.size() && path.indexOf('%', percent + 1) < path.size());
    // An empty path is refused here with a message naming the parameter, so callers that pass this
    // check hold a path that is not empty.
    if (!(trimmed.isEmpty() || trimmed == String("/") || (!home.isEmpty() && trimmed == home) || unresolved))
        return false;
    context.log.addMessage(String("Refusing to change ").append(key).append(": \"").append(path).append("\""), 150);
    return true;
}

// --- Kinds of the workflow category --------------------------------------------------------------------------

bool StepWorkflow(BuildStepContext& context)
{
    // The children's result is the step's result. No stop flag is asked for, because there is no
    // further round to hold back.
    return context.action.runChildren(context.lock, &context.log);
}

bool StepIndexLoop(BuildStepContext& context)
{
    // The text is not expanded here, and ParseCount takes digits only, so a value still holding a
    // variable reference ends as an invalid count.
    String const value = context.raw("Value");
    auto const count = ParseCount(value);
    if (!count)
        return InvalidCount(context, value);
    // Set once before the first round, and also for a count of 0, when no child runs and the step
    // succeeds. For "3" the children see LOOP_COUNT 3 and LOOP_INDEX 0, 1 and 2.
    SetVariable(context, context.action, "LOOP_COUNT", Decimal(*count));
    bool result = true;
    for (std::uint32_t i = 0; i < *count; ++i)
    {
        // A cancel makes the step fail, even when the rounds so far went well.
        if (context.stopRequested())
            return false;
        SetVariable(context, context.action, "LOOP_INDEX", Decimal(i));
        bool stopped = false;
        // Round stands first on purpose: with `result` on the left, one failure would
        // short-circuit and the remaining rounds would never run.
        result = Round(context, stopped) && result;
        if (stopped)
            break;
    }
    return result;
}

bool StepVariableLoop(BuildStepContext& context)
{
    // The value is split before the first round, so a child that changes variables cannot alter
    // how many rounds there are or what they receive.
    Buffer<String> const parts = context.raw("Value").splitString('\n', true);
    SetVariable(context, context.action, "LOOP_COUNT", Decimal(parts.size()));
    bool result = true;
    for (unsigned int i = 0; i < parts.size(); ++i)
    {
        if (context.stopRequested())
            return false;
        // Index and value are both written before the children run, since children can read either
        // one. The index starts at 0, so its last value is LOOP_COUNT minus 1.
        SetVariable(context, context.action, "LOOP_INDEX", Decimal(i));
        SetVariable(context, context.action, "LOOP_VALUE", parts[i]);
        bool stopped = false;
        result = Round(context, stopped) && result;
        if (stopped)
            break;
    }
    return result;
}

bool StepFileLoop(BuildStepContext& context)
{
    // Fails before any round when the path is empty, missing or a folder, so a bad name is not
    // mistaken for a file without lines.
    File const file = context.path("Value");
    if (!Exists(file) || file.isDirectory())
    {
        TranslatedString message = Label("Could not find file: [file]");
        message.replace(String("[file]"), file.getPath());
        context.log.addMessage(message, 50);
        return false;
    }
    // Only the first character of the parameter counts: ", " separates at the comma. An empty
    // parameter means '|'.
    String const delimiter_text = context.raw("Delimiter");
    char const delimiter = delimiter_text.isEmpty() ? '|' : delimiter_text[0];
    Scanner scanner(file, delimiter, File::OpenMode(2));
    bool result = true;
    while (scanner.nextLine())
    {
        // Lines ending in "\r\n" still carry the "\r" here. Left in, it would become part of the
        // last field and so of LOOP_VALUE.
        String line = scanner.currentLine();
        if (line.endsWith(String("\r")))
            line = line.substr(0, line.size() - 1);
        // Tested after the "\r" is gone, so an empty line of a "\r\n" file is skipped too and
        // gives no round.
        if (line.isEmpty())
            continue;
        // Each field is a round of its own: the line "a|b" runs the children twice, with
        // LOOP_VALUE "a" and then "b". This loop sets neither LOOP_INDEX nor LOOP_COUNT.
        for (String const& field : line.splitString(delimiter, true))
        {
            if (context.stopRequested())
                return false;
            SetVariable(context, context.action, "LOOP_VALUE", field);
            bool stopped = false;
            result = Round(context, stopped) && result;
            // Returns rather than breaks, because a break would leave only the fields of this line
            // and go on with the next one.
            if (stopped)
                return result;
        }
    }
    return result;
}

bool StepSetVariable(BuildStepContext& context)
{
    // The name is taken as typed. Only the value is expanded, and "dont_expand_macros" turns that
    // off, so a reference can be stored as text and resolved later.
    String const name = context.raw("name");
    String const value = context.flag("dont_expand_macros") ? context.raw("value") : context.text("value");
    String const type = context.raw("type");
    if (type == String("user"))
        ApplicationResource::SetUserEnvironmentalVariable(name, value, true, &context.log);
    else if (type == String("system"))
        ApplicationResource::SetSystemEnvironmentalVariable(name, value, true, &context.log);
    else if (type == String("program"))
        ApplicationResource::SetProgramEnvironmentalVariable(name, value);
    else if (type == String("group"))
    {
        // Filled inside the block below, so that the read lock is released before SetVariable asks
        // for the write lock on the same lock object.
        std::optional<BuildActionDefinition> parent;
        {
            std::optional<RLock> guard;
            if (context.lock)
                guard.emplace(context.lock);
            Model const model = context.action.getParent();
            // The action may sit directly under something that is no build action, or under a
            // deleted one. Only a live parent of the right type can take the variable; otherwise
            // the step fails with "Invalid group".
            if (model.isValid() && !model.isDeleted() && model.isOfType(BuildActionDefinition::TypeName()))
                parent.emplace(model);
        }
        if (!parent)
        {
            context.log.addMessage(Label("Invalid group"), 150);
            return false;
        }
        SetVariable(context, *parent, name.c_str(), value);
    }
    else
    {
        context.log.addMessage(String("Unknown variable type: ").append(type), 150);
        return false;
    }
    return true;
}

bool StepStopProcess(BuildStepContext& context)
{
    // Only raises the request on the log and reports success. The stop takes effect where
    // something next polls the log, such as stopRequested in a loop.
    context.log.requestCancel();
    return true;
}

bool StepLogMessage(BuildStepContext& context)
{
    // Text that is not a plain number gives level 2 instead of a failure. Larger numbers keep
    // their lowest eight bits, so 300 is logged with level 44.
    auto const level = ParseCount(context.raw("message_priority"));
    context.log.addMessage(context.text("Message"), level ? static_cast<unsigned char>(*level & 0xFFu) : 2);
    return true;
}

bool StepExitSoftware(BuildStepContext& context)
{
    // Unlike the other counts, a status may be negative, hence ParseStatus. Text that does not
    // parse leaves the program running and fails the step.
    String const text = context.raw("status");
    auto const status = ParseStatus(text);
    if (!status)
        return InvalidCount(context, text);
    BuildToolsHost::Current().exitSoftware(*status);
    // If the host returns from the call, the step reports false even though the status was valid.
    return false;
}

bool StepPlaySound(BuildStepContext& context)
{
    String const sound = context.text("sound");
    String const text = context.raw("number_of_plays");
    auto const plays = ParseCount(text);
    if (!plays)
        return InvalidCount(context, text);
    // The missing sound output is reported once, not once per play. It does not fail the step
    // either, so a build still passes on a machine without sound.
    bool told = false;
    for (std::uint32_t i = 0; i < *plays; ++i)
    {
        if (context.stopRequested())
            return false;
        context.log.addMessage(String("Playing Sound: ").append(sound), 10);
        if (!BuildToolsHost::Current().playSound(sound) && !told)
        {
            context.log.addMessage("Sound output not available", 50);
            told = true;
        }
        // One second passes after each play, the last one included. The wait ends early with false
        // on a cancel, and the step then fails.
        if (!context.sleep(1'000'000'000))
            return false;
    }
    return true;
}

bool StepTextToSpeech(BuildStepContext& context)
{
    String const text = context.text("text");
    context.log.addMessage(String("TextToSpeech: ").append(text), 10);
    if (!BuildToolsHost::Current().textToSpeech(text))
        context.log.addMessage("Sound output not available", 50);
    // The pause is estimated from the text: half a second per blank plus half a second. "build is
    // done" has two blanks and waits 1.5 seconds. The 64-bit sum has room for a text of any 32-bit
    // length.
    std::int64_t blanks = 0;
    for (unsigned int i = 0; i < text.size(); ++i)
        blanks += text[i] == ' ' ? 1 : 0;
    return context.sleep(blanks * 500'000'000 + 500'000'000);
}

bool StepQtCreator(BuildStepContext& context)
{
    // Reported as success, so a project holding this kind of action can go on to its next steps.
    context.log.addMessage(String(context.label()).append(" has nothing to run on this system"), 50);
    return true;
}

// --- Outside programs ------------------------------------------------------------------------------------------

/// The execution list of the action's kind, read under the project's lock and run without it.
bool RunOwnCommands(BuildStepContext& context)
{
    // Declared outside the block so that the commands outlive the read lock. A program may run for
    // a long time, and anyone waiting to write to the project would otherwise wait with it.
    Buffer<BuildCommand> list;
    {
        std::optional<RLock> guard;
        if (context.lock)
            guard.emplace(context.lock);
        // The parameters this attempt read already; reading them again costs more than the command list.
        list = context.action.commandList(context.action.action(), true, context.parameters);
    }
    return RunCommandList(context.log, list);
}

bool StepCommands(BuildStepContext& context)
{
    return RunOwnCommands(context);
}

bool StepVisualStudio(BuildStepContext& context)
{
    // Checked before the command list is built, so the log names the missing setting rather than a
    // program that failed to start.
    if (BuildToolsOptions::msbuild_location.value.get().isEmpty())
    {
        context.log.addMessage("MSBuild location not set", 150);
        return false;
    }
    return RunOwnCommands(context);
}

bool StepRun(BuildStepContext& context)
{
    // The result is kept and the output file echoed first, because the output of a failed run is
    // what the user needs to see. The step succeeds only when both the run and the echo did.
    bool const ran = RunOwnCommands(context);
    String const output = context.raw("outputfile");
    return context.action.echoOutputFile(File(output), &context.log) && ran;
}

/// Writes the script beside its place and renames it there, so a reader never sees half of it.
void WriteScript(File const& file, String const& text)
{
    // The file is closed before this function returns, so the caller starts a script whose content
    // has been handed over completely.
    BinaryFile writer(file);
    writer.cachedOpen(false);
    writer.writeRawData(text, text.size(), ' ');
    writer.close();
}

bool StepRunFile(BuildStepContext& context)
{
    File file = context.path("CmdFile");
    if (context.flag("generate_command_file"))
    {
        // Only a generated script gets this default place. It is one fixed path, so each
        // generation without a CmdFile replaces the previous script. Without generation an empty
        // CmdFile fails the check below.
        if (file.getPath().isEmpty())
            file = File(FileResource::ProgramTempPath().getPath().append("dev/temp_run.sh"));
        // The script text is expanded like other text parameters, so workflow variables are
        // already replaced when the shell reads it.
        WriteScript(file, context.text("CmdStr"));
    }
    if (!Exists(file) || file.isDirectory())
    {
        context.log.addMessage(String("Could not find command file: ").append(file.getPath()), 150);
        return false;
    }
    String const arguments = context.text("args");
    context.log.addMessage(String("Running: ").append(file.getPath()), 10);
    // User information is hidden in the logged line only; the program below receives the arguments
    // unchanged.
    if (!arguments.isEmpty())
        context.log.addMessage(String("  Args: ").append(LocalApplicationLauncher::HideUserInfo(arguments)), 10);
    // The program gets a list of separate arguments, split from the one text of the parameter.
    return RunProgram(context.log, file.getPath(), LocalApplicationLauncher::SplitArguments(arguments));
}

// --- Files ---------------------------------------------------------------------------------------------------

bool StepListFiles(BuildStepContext& context)
{
    File root;
    Buffer<File> files;
    if (!FileSet(context, root, files))
        return false;
    // With no filter set and a folder as root, the list holds the folder's own path and nothing
    // from inside it.
    for (File const& file : files)
        context.log.addMessage(file.getPath(), 10);
    return true;
}

bool StepProcessFiles(BuildStepContext& context)
{
    File root;
    Buffer<File> files;
    if (!FileSet(context, root, files))
        return false;
    // Count and root hold for the whole run and are set once. The file list is complete by now, so
    // files that the children create are not visited.
    SetVariable(context, context.action, "PROCFILES_COUNT", Decimal(files.size()));
    SetVariable(context, context.action, "PROCFILES_ROOT_DIR", root.getPath());
    bool result = true;
    for (File const& file : files)
    {
        if (context.stopRequested())
            return false;
        // These three change with each round. For "/src/a/b.cpp" the full path is that text, the
        // file name is "b.cpp" with its extension, and the directory is the path of the parent
        // folder.
        SetVariable(context, context.action, "PROCFILES_FULLPATH", file.getPath());
        SetVariable(context, context.action, "PROCFILES_FILE_DIR", file.getParentDirectory().getPath());
        SetVariable(context, context.action, "PROCFILES_FILE_NAME", file.getPath(File::NAME | File::EXTENSION));
        bool stopped = false;
        // As in the other loops, the round is run before the earlier result is looked at, so one
        // file that fails does not keep the rest from being processed.
        result = Round(context, stopped) && result;
        if (stopped)
            break;
    }
    return result;
}

bool StepCopyOrMove(BuildStepContext& context, bool move)
{
    File const root = context.path("SourceDir");
    File destination = context.path("DestDir");
    bool const override_existing = context.flag("override");
    // Moving takes the source away, so the source is checked for a move but not for a copy. The
    // destination is checked only when the move may replace what is already there.
    if (move && (UnsafeTarget(context, root, "SourceDir") ||
                 (override_existing && UnsafeTarget(context, destination, "DestDir"))))
        return false;
    if (!Exists(root))
        return InputMissing(context, root);
    Buffer<String> const include = Patterns(context.text("Ext"));
    Buffer<String> const exclude = Patterns(context.text("ExclExt"));
    // The full list of pairs is made before anything is touched, so files that arrive in a
    // destination below the source are not picked up and copied again.
    std::vector<std::pair<File, File>> pairs;
    if (root.isDirectory())
    {
        // Entries keep their place below the root: with "/a/src" copied to "/b", "/a/src/x/y.h"
        // goes to "/b/x/y.h". Without filters the root is the only entry and maps to the
        // destination itself.
        String const from = root.getPath();
        String const to = destination.getPath();
        for (File const& entry : Entries(root, include, exclude, context.flag("search_sub_dirs")))
        {
            String const path = entry.getPath();
            // Only the leading root part is replaced; the same text further on stays.
            String const target = path.beginsWith(from) ? String(to).append(path.substr(from.size())) : path;
            pairs.emplace_back(entry, File(target));
        }
    }
    else
    {
        // A single file sent to an existing folder takes its name and extension from the source.
        // Any other destination is used as the new file's path.
        if (destination.isDirectory())
            destination.setPath(root.getPath(File::NAME | File::EXTENSION), File::NAME | File::EXTENSION);
        pairs.emplace_back(root, destination);
    }
    bool result = true;
    for (auto& pair : pairs)
    {
        if (context.stopRequested())
            return false;
        // An entry can be gone by its turn, for example when a folder listed before it was moved
        // with its content. That is passed over and not counted as a failure.
        if (!pair.first.exists())
            continue;
        // The file operation stands before `result`, so one failure is remembered while the
        // remaining pairs are still handled.
        if (move)
            result = File(pair.first).moveTo(pair.second, override_existing, LogPtr(&context.log)) && result;
        else
            result = pair.first.copyTo(pair.second, override_existing, LogPtr(&context.log)) && result;
    }
    return result;
}

bool StepCopyFiles(BuildStepContext& context)
{
    return StepCopyOrMove(context, false);
}

bool StepMoveFiles(BuildStepContext& context)
{
    return StepCopyOrMove(context, true);
}

bool IsEmptyFolder(File const& folder)
{
    // A folder that no longer exists does not count as empty, which also ends the climb in
    // StepDeleteFiles.
    return folder.exists() && folder.getChildren().isEmpty();
}

bool StepDeleteFiles(BuildStepContext& context)
{
    File const root = context.path("path");
    // Comes before the existence test, so an empty or unresolved path is a failure, while a proper
    // path with nothing there is simply done.
    if (UnsafeTarget(context, root, "path"))
        return false;
    if (!Exists(root))
        return true;
    bool const delete_empty = context.flag("delete_empty");
    bool const keep_root = context.flag("dont_delete_root");
    Buffer<String> const include = Patterns(context.text("Ext"));
    Buffer<String> const exclude = Patterns(context.text("ExclExt"));
    // A linked root is one entry, the link itself, taken when the filter takes its name: listing it would
    // walk and delete wherever it points.
    bool const linked_root = Platform::IsLink(root.c_str());
    Buffer<File> entries;
    if (linked_root)
    {
        // With a separator at its end, a path to a linked folder leads to the folder behind the
        // link. Stripping it makes the entry name the link itself.
        String path = root.getPath();
        while (path.size() > 1 && path.endsWith(File::PathSepS))
            path = path.substr(0, path.size() - 1);
        // An empty include list takes everything, otherwise one matching pattern is enough. A
        // matching exclude pattern then overrules it: with "*.d" included and "*old*" excluded,
        // "/t/old.d" is left alone.
        bool taken = include.isEmpty();
        for (unsigned int k = 0; k < include.size() && !taken; ++k)
            taken = path.matchesWildcard(include[k]);
        for (unsigned int k = 0; k < exclude.size() && taken; ++k)
            taken = !path.matchesWildcard(exclude[k]);
        if (taken)
            entries.add(File(path));
    }
    else
        entries = Entries(root, include, exclude, context.flag("search_sub_dirs"));
    String const root_path = root.getPath();
    for (File const& entry : entries)
    {
        if (context.stopRequested())
            return false;
        File doomed = entry;
        // The entry may have gone already together with a folder listed before it.
        if (doomed.exists())
            doomed.deleteFile(LogPtr(&context.log));
        if (!delete_empty)
            continue;
        // Starts at the entry while it is still a folder, otherwise at the folder that held it.
        File folder = entry.isDirectory() ? entry : entry.getParentDirectory();
        // Climb only while the folder lies strictly under the root.
        while (folder.getPath().size() > root_path.size() && folder.getPath().beginsWith(root_path) &&
               IsEmptyFolder(folder))
        {
            // For root "/w" and the deleted file "/w/a/b/x.o", "/w/a/b" goes first if it is empty,
            // then "/w/a". The climb ends at "/w", whose path is not longer than the root's, and
            // at the first folder that still holds something.
            File gone = folder;
            gone.deleteFile();
            folder = folder.getParentDirectory();
        }
    }
    // The root's turn comes after the entries, since only then can it have become empty. A linked
    // root is left out because its children would be those of the folder behind the link.
    if (delete_empty && !keep_root && !linked_root && root.isDirectory() && IsEmptyFolder(root))
    {
        File gone = root;
        gone.deleteFile();
    }
    return true;
}

/// A parameter that must name something; false after a line naming it when it is empty.
bool Given(BuildStepContext& context, File const& value, char const* key)
{
    if (!value.getPath().isEmpty())
        return true;
    context.log.addMessage(String("Missing parameter: ").append(key), 150);
    return false;
}

/// A regular file or a folder (links followed): anything else (a device, a pipe) could be read forever.
bool IsFileOrFolder(File const& file)
{
    // A path that cannot be examined counts as neither, so the caller refuses it just like a
    // device.
    struct stat info;
    return ::stat(file.getPath().c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode));
}

/// A file the zip step may take from a folder: a regular file, or a link, which is stored as a link and never read
/// through.
bool IsRegularFileOrLink(File const& file)
{
    struct stat info;
    // lstat describes the link instead of what it points to, so a link passes here even when its
    // target is a pipe or is missing.
    return ::lstat(file.getPath().c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode));
}

/// The compressor's error codes that say something about the password.
constexpr char const* MissingPasswordCode = "Error code -102"; // an encrypted entry and no password
// Both codes are looked up as text inside the exception's message, so they have to match the
// compressor's wording exactly.
constexpr char const* BadContentCode = "Error code -105";      // a check that failed: wrong password or damage

bool StepZipOrUnzip(BuildStepContext& context, bool zip)
{
    // Paths and password are read outside the try block, so an exception for an overlong name
    // leaves this step and is not logged as a zip error.
    File const source = context.path("Source");
    File const destination = context.path("Dest");
    if (!Given(context, source, "Source") || !Given(context, destination, "Dest"))
        return false;
    if (!Exists(source))
        return InputMissing(context, source);
    // Tested before the archive is opened: opening a pipe nobody writes to, or reading an endless
    // device, would hang the build.
    if (!IsFileOrFolder(source))
    {
        context.log.addMessage(String("Not a regular file or folder (parameter Source): ").append(source.getPath()),
                               150);
        return false;
    }
    if (zip && destination.isDirectory())
    {
        context.log.addMessage(String("Is a folder, not an archive (parameter Dest): ").append(destination.getPath()),
                               150);
        return false;
    }
    // A destination that does not exist yet is accepted for unpacking. Only something already
    // there that is no folder is refused.
    if (!zip && destination.exists() && !destination.isDirectory())
    {
        context.log.addMessage(String("Is a file, not a folder (parameter Dest): ").append(destination.getPath()), 150);
        return false;
    }
    if (!zip && source.isDirectory())
    {
        context.log.addMessage(String("Is a folder, not an archive (parameter Source): ").append(source.getPath()),
                               150);
        return false;
    }
    PasswordString const password = context.password("password");
    try
    {
        if (zip)
        {
            // The filters choose files as the copy and delete actions do; without one the whole tree goes in.
            // Only regular files are read: a device or a pipe in the tree would never end. Links go in as links.
            Buffer<String> const include = Patterns(context.text("Ext"));
            Buffer<String> const exclude = Patterns(context.text("ExclExt"));
            std::set<std::string> chosen;
            // Kept apart from the set on purpose. A filter that matches nothing leaves `chosen`
            // empty and must keep no file, while no filter at all must keep every regular file and
            // link.
            bool const filtered = source.isDirectory() && (!include.isEmpty() || !exclude.isEmpty());
            if (filtered)
                for (File const& entry : Entries(source, include, exclude, context.flag("search_sub_dirs")))
                    chosen.insert(entry.getPath().c_str());
            // A chosen file is recognised by its path as text, so the compressor has to pass paths
            // spelled as the listing above spells them. The lambda borrows local variables and
            // must not outlive this block.
            auto const keep = [&](File const& file)
            { return IsRegularFileOrLink(file) && (!filtered || chosen.count(file.getPath().c_str()) > 0); };
            context.log.addMessage(String("Zipping: ").append(source.getPath()), 10);
            // No result is looked at here: a failure arrives as an exception, so the "Zipped" line
            // is written only after a completed archive.
            Compressor::ZLibCompressFile(source, destination, password, keep);
            context.log.addMessage(String("Zipped: ").append(destination.getPath()), 10);
            return true;
        }
        context.log.addMessage(String("Unzipping: ").append(source.getPath()), 10);
        // A negative result means the archive could not be opened. Zero or a positive count is
        // accepted as success.
        int const skipped = Compressor::ZLibDecompressFile(source, destination, password, &context.log);
        if (skipped < 0)
        {
            context.log.addMessage(
                String("Zip Error: Cannot open archive (parameter Source): ").append(source.getPath()), 150);
            return false;
        }
        context.log.addMessage(String("Unzipped: ").append(destination.getPath()), 10);
        return true;
    }
    catch (Exception const& error)
    {
        String const message = error.message().translation();
        // Decides how a failure is worded. Without a password a failed check can only mean damage,
        // while with one the password may be wrong instead, and the message has to name both.
        bool const no_password = password.isEmpty();
        if (!zip && message.hasSubString(MissingPasswordCode) && no_password)
            context.log.addMessage(
                String("Zip Error: the archive is encrypted and no password was given (parameter password): ")
                    .append(source.getPath()),
                150);
        else if (!zip && message.hasSubString(BadContentCode))
            context.log.addMessage(String(no_password ? "Zip Error: the archive is damaged: "
                                                      : "Zip Error: wrong password (parameter password), or the "
                                                        "archive is damaged: ")
                                       .append(source.getPath()),
                                   150);
        else
        {
            // One line: the file's name and the reason, without the message's own line breaks.
            String text = BuildToolsHost::ErrorText(error);
            text.replace("\n", " ");
            context.log.addMessage(String("Zip Error: ").append(text), 150);
        }
        return false;
    }
}

bool StepZip(BuildStepContext& context)
{
    return StepZipOrUnzip(context, true);
}

bool StepUnzip(BuildStepContext& context)
{
    return StepZipOrUnzip(context, false);
}

// --- Generators ----------------------------------------------------------------------------------------------
// Each generator kind has its own step below; a kind whose builder is not part of this build fails.

/// Packs the finished SDK folder T into T without its final separator plus ".zip".
[[maybe_unused]] bool ZipPackage(BuildStepContext& context, String const& target)
{
    String archive = target;
    while (archive.endsWith(File::PathSepS))
        archive = archive.substr(0, archive.size() - 1);
    archive.append(".zip");
    context.log.addMessage(String("Writing to Zip: ").append(archive), 10);
    Compressor::ZLibCompressFile(File(target), File(archive), context.password("password"));
    context.log.addMessage(String("Finished writing to Zip: ").append(archive), 10);
    return true;
}

/// A folder parameter with a separator at its end.
String FolderOf(BuildStepContext& context, char const* key)
{
    String folder = context.path(key).getPath();
    if (!folder.endsWith(File::PathSepS))
        folder.append(File::PathSepS);
    return folder;
}

bool StepGenerateAPI(BuildStepContext& context)
{
    File const target = context.path("target");
    // The target passes the same test as a deletion or a move before the generator receives it, so
    // an unresolved or empty path never gets that far.
    if (UnsafeTarget(context, target, "target"))
        return false;
    // The password is passed on as the stored option, whereas the zip steps turn it into a
    // PasswordString first.
    return PackageActions::GenerateApi(context.path("source"), context.path("output"), target.getPath(),
                                       context.flag("override"), context.parameters.getOption(String("password")),
                                       &context.log);
}

bool StepGenerateOut(BuildStepContext& context)
{
    File const target = context.path("target");
    if (UnsafeTarget(context, target, "target"))
        return false;
    return PackageActions::GenerateOut(context.path("source"), target.getPath(), context.flag("copy_qt"),
                                       context.flag("override"), &context.log);
}

/// The expanded folder of a parameter, ending with the separator; empty when the parameter is (the generators
/// refuse it then, rather than work on the root folder).
String GeneratorFolder(BuildStepContext& context, char const* key)
{
    String folder = context.path(key).getPath();
    // An empty path stays empty, because adding the separator would turn it into "/", the root
    // folder.
    if (!folder.isEmpty() && !folder.endsWith(File::PathSepS))
        folder.append(File::PathSepS);
    return folder;
}

bool StepGenerateEasyInclude(BuildStepContext& context)
{
    // The generator holds the log pointer only while this step runs, as both live no longer than
    // this call.
    IncludeGenerator generator(File(GeneratorFolder(context, "source_code_directory")),
                               File(GeneratorFolder(context, "output_location")), &context.log);
    return generator.run();
}

bool StepCollectStatistics(BuildStepContext& context)
{
    String const root = GeneratorFolder(context, "source_code_directory");
    // Stops before the statistics object is made, and passes the parameter's name along with the
    // folder and the log.
    if (!FolderParameter::IsUsable("source_code_directory", root, &context.log))
        return false;
    CodeStatistics statistics(File(root), &context.log);
    return statistics.collect();
}

/// The name of the first variable reference "$(NAME)" or "%NAME%" left in an expanded text; empty when none.
String UndefinedVariable(String const& text)
{
    // HoldsVariable alone decides whether something is unresolved; the scan below only looks for a
    // name to show.
    if (!FolderParameter::HoldsVariable(text))
        return String();
    for (unsigned int i = 0; i + 1 < text.size(); ++i)
    {
        // The closing character depends on the opening one: "$(" needs ')', '%' needs another '%',
        // and anything else is no start.
        char const close = text[i] == '$' && text[i + 1] == '(' ? ')' : text[i] == '%' ? '%' : '\0';
        if (close == '\0')
            continue;
        // Skips the two characters of "$(" or the one of '%'. In "a$(SDK)/b" the reference opens
        // at 1, the name starts at 3 and the ')' is at 6, so characters 3 to 5 give "SDK".
        unsigned int const start = close == ')' ? i + 2 : i + 1;
        for (unsigned int j = start; j < text.size(); ++j)
        {
            if (text[j] == close)
            {
                // An empty name, as in "%%" or "$()", is not reported, and the search goes on at
                // the next character.
                if (j > start)
                    return text.substr(start, j);
                break;
            }
            char const c = text[j];
            // A name is letters, digits and '_'. In "50% of" the blank after the '%' ends the
            // attempt, so a lone percent sign is not taken for a reference.
            if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                break;
        }
    }
    // Reached when a reference was detected but no name of this form was found. The caller's
    // message then still reads as a sentence: "A variable is not set, ...".
    return String("A variable");
}

bool StepBuildShaders(BuildStepContext& context)
{
    String const shader = context.raw("shader");
    // An empty parameter stands for the default list. Those entries may hold variables as well, so
    // they go through the same expansion as a typed one.
    Buffer<String> const sources = shader.isEmpty() ? DefaultShaderSources() : Buffer<String>{shader};
    Buffer<String> expanded;
    for (String const& source : sources)
    {
        // Every source is expanded and checked before the first is compiled, so an unset variable
        // does not leave half of the list built.
        expanded.add(context.expand(source, true));
        // One line for the variable that is not set, instead of one failure per shader of the list.
        if (String const name = UndefinedVariable(expanded.last()); !name.isEmpty())
        {
            context.log.addMessage(String(name)
                                       .append(" is not set, so the shader sources (parameter shader) cannot be "
                                               "found: ")
                                       .append(expanded.last()),
                                   150);
            return false;
        }
    }
    // Looked up once ahead of the loop, so a missing compiler gives one message and not one for
    // each shader.
    if (FindShaderCompiler().isEmpty())
    {
        context.log.addMessage("Shader compiler glslangValidator not found (VULKAN_DIR or PATH)", 150);
        return false;
    }
    bool result = true;
    for (String const& source : expanded)
    {
        if (context.stopRequested())
            return false;
        // Building comes before the earlier result, so the log shows the errors of all the shaders
        // in one run.
        result = BuildShaderVariants(File(source), &context.log) && result;
    }
    return result;
}

bool StepCreateModule(BuildStepContext& context)
{
    ModuleSkeletonWriter writer;
    // The writer is filled completely before createModule uses it. Names are expanded as text and
    // folders as paths, and the writer borrows the log for this call only.
    writer.project_name = context.text("project_name");
    writer.source_folder = context.path("source_folder");
    writer.include_qt = context.flag("include_qt");
    writer.boiler = BoilerText(context.path("boiler_file"));
    writer.log = &context.log;
    return writer.createModule();
}

bool StepCreateFactory(BuildStepContext& context)
{
    FactorySkeletonWriter writer;
    writer.source_folder = context.path("source_folder");
    writer.factory_name = context.text("factory_name");
    writer.project_name = context.text("project_name");
    writer.boiler = BoilerText(context.path("boiler_file"));
    writer.log = &context.log;
    // Creating a factory has an override choice that StepCreateModule does not pass on to its
    // writer.
    writer.override_files = context.flag("override");
    return writer.createFactory();
}

bool StepTranslate(BuildStepContext& context)
{
    TranslationExtractor extractor;
    extractor.log = &context.log;
    // The extractor's own lists are emptied first, so the parameters replace its defaults and do
    // not add to them.
    extractor.source_roots.clear();
    // Splitting comes before expansion, so a '|' inside a variable's value does not cut a root in
    // two.
    for (String const& root : context.raw("source_roots").splitString('|'))
        extractor.source_roots.add(context.expand(root, true));
    extractor.extensions.clear();
    // Extensions are expanded as plain text, while the roots above are expanded as paths.
    for (String const& extension : context.raw("extensions").splitString('|'))
        extractor.extensions.add(context.expand(extension, false));
    extractor.translation_folder = File(GeneratorFolder(context, "translation_folder"));
    return extractor.build();
}

/// The include headers of a downloaded SDK in `target`.
bool DownloadedHeaders(BuildStepContext& context, String const& target)
{
    // The folder name is appended directly, so `target` must end with a separator. StepDownloadAPI
    // gets it from FolderOf, which sees to that.
    IncludeGenerator generator(File(target), File(String(target).append("Include/KALTO/")), &context.log);
    return generator.run();
}

/// The Qt runtime copied into a downloaded SDK in `target`.
bool DownloadedQtRuntime(BuildStepContext& context, String const& target)
{
    return PackageActions::CopyQtRuntime(target, &context.log);
}

bool StepDownloadAPI(BuildStepContext& context)
{
    // The address comes from the tool options and not from the action's parameters, so it is the
    // same for each action of this kind.
    String const address = BuildToolsOptions::api_download_address.value.get();
    if (address.isEmpty())
    {
        context.log.addMessage("No API download address set", 150);
        return false;
    }
    if (!address.beginsWith(String("https://")) && !address.beginsWith(String("file://")))
    {
        // A web address can carry a user name and password, so it is logged with that part hidden.
        context.log.addMessage(
            String("Unsupported download address: ").append(LocalApplicationLauncher::HideUserInfo(address)), 150);
        return false;
    }
    String const target = FolderOf(context, "target");
    unsigned int const progress = context.log.addProgressGuard(Label("Downloading API"), std::nanf(""));
    // The whole download is held in memory and written to a temporary file afterwards, since the
    // decompressor takes a file.
    Buffer<unsigned char> bytes;
    bool const fetched = BuildToolsHost::Current().download(address, &context.log, progress, bytes);
    // Removed before the result is looked at, so the progress entry goes away after a failed
    // download too.
    context.log.removeProgressGuard(progress);
    if (!fetched)
    {
        context.log.addMessage("Failed to Download API", 150);
        return false;
    }
    context.log.addMessage("Successfully Downloaded API", 10);
    File const archive = File::TempFileFolder().generateTempFile();
    // Deletes the temporary archive on each way out below, including a return after a failed write
    // and an exception. It must be a named variable: an unnamed one would be destroyed at once,
    // before the file is even written.
    struct Remove
    {
        File file;
        ~Remove()
        {
            std::string const path(file.getPath().c_str(), file.getPath().size());
            Platform::RemoveEntry(path.c_str());
        }
    } const remove{archive};
    {
        std::string const path(archive.getPath().c_str(), archive.getPath().size());
        int error = 0;
        std::FILE* stream = Platform::OpenStream(path.c_str(), "wb", error);
        // Fewer items written than asked for means failure, for example on a full disk.
        bool written = stream != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
        if (stream != nullptr)
            written = std::fclose(stream) == 0 && written;
        if (!written)
        {
            context.log.addMessage("Failed to Create zip file", 150);
            return false;
        }
    }
    try
    {
        // Thrown rather than returned so that an archive that cannot be opened is reported by the
        // same handler as the decompressor's own exceptions.
        if (Compressor::ZLibDecompressFile(archive, File(target), context.password("password"), &context.log) < 0)
            throw Exception(String("Zip Error"), TranslatedString(String("Cannot open archive")));
        bool result = true;
        // Both extras work on the unpacked folder and so follow the decompression. The Qt runtime
        // is copied only when the headers were built or not asked for.
        if (context.flag("build_headers"))
            result = DownloadedHeaders(context, target) && result;
        if (result && context.flag("copy_qt"))
            result = DownloadedQtRuntime(context, target) && result;
        return result;
    }
    catch (Exception const& error)
    {
        context.log.addMessage("Failed to Unzip", 150);
        context.log.addMessage(error.message(), 150);
        return false;
    }
}
} // namespace

// --- Context -------------------------------------------------------------------------------------------------

String BuildStepContext::raw(char const* key) const
{
    // Returns the value as stored, without expanding variables. The other readers of this class
    // start from here, except password(), which goes to the option itself.
    return parameters.getOption(key).value.get();
}

String BuildStepContext::expand(String const& text, bool as_path) const
{
    // Resolving reads the project, so it happens under the read lock if there is one. The steps
    // call this, and text() and path() through it, while holding no lock themselves.
    std::optional<RLock> guard;
    if (lock)
        guard.emplace(lock);
    return action.resolveVariables(text, as_path, false);
}

String BuildStepContext::text(char const* key) const
{
    return expand(raw(key), false);
}

File BuildStepContext::path(char const* key) const
{
    String const text = raw(key);
    // Answers with an empty File and skips the expansion, which is what Given, Exists and
    // UnsafeTarget recognise as a parameter that was not set.
    if (text.isEmpty())
        return File();
    String const expanded = expand(text, true);
    // No file system takes such a name; saying so here names the parameter, which a failed create cannot.
    unsigned int part = 0;
    // Runs one past the end so that the last name is checked too, as it has no '/' after it. For
    // "/a/bcd" the lengths tested are 0, 1 and 3.
    for (unsigned int i = 0; i <= expanded.size(); ++i)
    {
        if (i < expanded.size() && expanded[i] != '/')
        {
            ++part;
            continue;
        }
        // A name of 255 bytes passes and one of 256 throws. Callers that read a path must
        // therefore expect an exception as well as an empty result.
        if (part > MaxNameBytes)
            throw Exception(TranslatedString(String("File name too long")),
                            TranslatedString(String("A name of ")
                                                 .append(part)
                                                 .append(" bytes (at most ")
                                                 .append(MaxNameBytes)
                                                 .append(") in parameter ")
                                                 .append(key)
                                                 .append(": ")
                                                 .append(expanded)));
        part = 0;
    }
    return File(expanded);
}

bool BuildStepContext::flag(char const* key) const
{
    String const text = raw(key);
    // The match is exact: "True", "yes" and an empty parameter all count as off.
    return text == String("T") || text == String("true") || text == String("1");
}

PasswordString BuildStepContext::password(char const* key) const
{
    // Variables are not expanded in a password, so characters such as '%' or "$(" in it stay as
    // they are.
    return PasswordString::Encode(BuildActionDefinition::ClearPassword(parameters.getOption(key)));
}

String BuildStepContext::label() const
{
    // Takes the read lock itself, so Run closes its own locked block before asking for the label.
    std::optional<RLock> guard;
    if (lock)
        guard.emplace(lock);
    return action.getProperty<TranslatedString>(DesignObject::DesignProperty::NAME).translation();
}

bool BuildStepContext::stopRequested() const
{
    // Writes a line for each call that finds the request set, so a caller should leave right after
    // true and not ask again.
    if (!log.cancelRequested())
        return false;
    log.addMessage("Cancel Requested", 150);
    return true;
}

bool BuildStepContext::sleep(std::int64_t nanoseconds) const
{
    // False means the wait was cut short by a cancel, and the steps pass that on as their own
    // failure.
    return SleepUnlessCancelled(log, nanoseconds);
}

// --- Dispatch ------------------------------------------------------------------------------------------------

bool BuildActionSteps::Run(BuildAction kind, BuildStepContext& context)
{
    // There is no default label, so a compiler can warn when a new kind has no case. The cases
    // return directly; only `invalid`, or a number outside the enumeration, reaches the report
    // below.
    switch (kind)
    {
    case BuildAction::workflow:
        return StepWorkflow(context);
    case BuildAction::index_loop:
        return StepIndexLoop(context);
    case BuildAction::variable_loop:
        return StepVariableLoop(context);
    case BuildAction::file_loop:
        return StepFileLoop(context);
    // These three kinds differ only in the command list that the action builds, so they share one
    // step.
    case BuildAction::git_action:
    case BuildAction::git_clone:
    case BuildAction::setup_composer:
        return StepCommands(context);
    case BuildAction::set_variable:
        return StepSetVariable(context);
    case BuildAction::visual_studio_action:
        return StepVisualStudio(context);
    case BuildAction::qt_creator_action:
        return StepQtCreator(context);
    case BuildAction::run:
        return StepRun(context);
    case BuildAction::process_files:
        return StepProcessFiles(context);
    case BuildAction::list_files:
        return StepListFiles(context);
    case BuildAction::run_file:
        return StepRunFile(context);
    case BuildAction::copy_files:
        return StepCopyFiles(context);
    case BuildAction::move_files:
        return StepMoveFiles(context);
    case BuildAction::generate_api:
        return StepGenerateAPI(context);
    case BuildAction::download_api:
        return StepDownloadAPI(context);
    case BuildAction::generate_out:
        return StepGenerateOut(context);
    case BuildAction::generate_easy_include:
        return StepGenerateEasyInclude(context);
    case BuildAction::collect_statistics:
        return StepCollectStatistics(context);
    case BuildAction::zip:
        return StepZip(context);
    case BuildAction::unzip:
        return StepUnzip(context);
    case BuildAction::delete_files:
        return StepDeleteFiles(context);
    case BuildAction::build_shaders:
        return StepBuildShaders(context);
    case BuildAction::create_module:
        return StepCreateModule(context);
    case BuildAction::create_factory:
        return StepCreateFactory(context);
    case BuildAction::translate:
        return StepTranslate(context);
    case BuildAction::play_sound:
        return StepPlaySound(context);
    case BuildAction::text_to_speech:
        return StepTextToSpeech(context);
    case BuildAction::stop_process:
        return StepStopProcess(context);
    case BuildAction::log_message:
        return StepLogMessage(context);
    case BuildAction::exit_software:
        return StepExitSoftware(context);
    case BuildAction::invalid:
        break;
    }
    // The text may stay empty for a kind without a name, and the message then says "invalid"
    // instead.
    String id;
    StringStream<BuildAction>::toString(kind, id);
    String imported;
    {
        // The lock is limited to this block because label() below takes it again.
        std::optional<RLock> guard;
        if (context.lock)
            guard.emplace(context.lock);
        imported = context.action.importedAction();
    }
    // Name the step, and for an imported one the action it came from, so the user can find and replace it.
    String text = String("Unknown action kind: ").append(id.isEmpty() ? String("invalid") : id);
    text.append(" (step \"").append(context.label()).append("\"");
    if (!imported.isEmpty())
        text.append(", Visual Build action \"").append(imported).append("\"");
    text.append(")");
    context.log.addMessage(text, 150);
    return false;
}
} // namespace KALTO
