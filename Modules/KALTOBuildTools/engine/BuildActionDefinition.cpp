/*
 * Keeps a build action's settings on the wrapped model: presentation in properties, the rest as
 * metadata entries, so short-lived wrappers can share one action. Most getters read through
 * textMeta, which gives an empty text for a dead handle or a missing entry, and the typed getters
 * turn that into their defaults. Choosing a kind resets label, icon, colour, parameters and
 * failure keywords, so the presets call setAction first and change single values afterwards.
 * Icons, categories and availability of the kinds come from BuildActionTable.
 */
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"

#include "Base/Colors/ColorOptions.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/Scanner.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Settings/JSONNode.h"
#include "Base/Text/StringStreamFile.h"
#include "Base/Text/StringStreamTime.h"
#include "Base/Text/Translator.h"
#include "Modules/KALTOBuildTools/engine/BuildActionTable.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"

#include <cmath>

namespace KALTO
{
namespace
{
// This exact spelling is the stored key; changing it would cut off the variables already saved in
// projects.
constexpr char const* VariablesKey = "environmant_vars";

// The English text serves twice, as the source of the label key and as the text itself.
TranslatedString Label(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

UUID InvalidUUID()
{
    UUID id;
    for (unsigned char& byte : id.bytes)
        byte = 0xFF;
    return id;
}

/// Nanoseconds of the seconds, or the invalid count when they are not finite or beyond the 64-bit range.
std::int64_t Nanoseconds(double seconds)
{
    // NaN and the infinities have to go first, since converting them to an integer is undefined
    // behaviour.
    if (!std::isfinite(seconds))
        return TimeSpan::InvalidDuration;
    // Fractions of a nanosecond are cut toward zero. 1.5 seconds give 1500000000; 1e10 seconds
    // give 1e19, which is beyond 2^63 (about 9.22e18) and so becomes the invalid count.
    double const nanoseconds = std::trunc(seconds * 1e9);
    // 2^63 is the first double beyond the range; the smallest count itself is the invalid span.
    if (!(nanoseconds < 9223372036854775808.0) || !(nanoseconds > -9223372036854775808.0))
        return TimeSpan::InvalidDuration;
    return static_cast<std::int64_t>(nanoseconds);
}

/// Sets the option's value when the text differs, creating the option under that key when the group lacks it.
void SetParameter(GenericOptionGroup& group, char const* key, String const& text)
{
    group.setValue(String(key), text);
}
} // namespace

// --- Construction ------------------------------------------------------------------------------------------

BuildActionDefinition::BuildActionDefinition(Model const& model) : Model(model)
{
    // Wrapping writes to a model of another type: it is turned into an action here. Test the type
    // first where a model must stay as it is, as runChildren does.
    if (live() && !isOfType(TypeName()))
        makeAction();
}

// The LogStream side starts fresh instead of being copied, and the keyword members take their
// default values, so a copy made during a run neither hears the log nor carries an outcome.
BuildActionDefinition::BuildActionDefinition(BuildActionDefinition const& other) : Model(other), LogStream() {}

BuildActionDefinition::~BuildActionDefinition()
{
    // A pipe that still held this stream would deliver its next message to a destroyed object.
    detachFromAllPipes();
}

bool BuildActionDefinition::live() const
{
    return isValid() && !isDeleted();
}

void BuildActionDefinition::makeAction() const
{
    setType(TypeName());
    setProperty(DesignProperty::NAME, Label("Action"));
    setProperty(ModelProperty::STATUS_COLOR, PendingColor());
    // In a model without children this one takes index 0, the place runChildren passes over by
    // starting at 1.
    Model const first = createChild();
    first.setProperty(DesignProperty::LISTED_IN_TREES, false);
}

// --- Kind and presentation ---------------------------------------------------------------------------------

BuildAction BuildActionDefinition::action() const
{
    if (!live())
        return BuildAction::invalid;
    // The kind is kept as its id text in CATEGORY; an empty or unknown text comes back as
    // `invalid`.
    BuildAction kind = BuildAction::invalid;
    StringStream<BuildAction>::fromString(getProperty<String>(DesignProperty::CATEGORY), kind);
    return kind;
}

void BuildActionDefinition::setAction(BuildAction const& kind) const
{
    // Testing before the call spares a dead handle the building of the defaults, which reads
    // options and the file system.
    if (live())
        setAction(kind, DefaultParameters(kind));
}

void BuildActionDefinition::setAction(BuildAction const& kind, GenericOptionGroup const& parameters) const
{
    if (!live())
        return;
    String id;
    StringStream<BuildAction>::toString(kind, id);
    // The id must be stored before setParameters runs, because parameters are filed under the
    // current kind's id. In the other order they would land under the previous kind.
    setProperty(DesignProperty::CATEGORY, id);
    setProperty(DesignProperty::NAME, ActionLabel(kind));
    setProperty(ModelProperty::STATUS_COLOR, PendingColor());
    setProperty(DesignProperty::ICON, ActionIcon(kind));
    setParameters(parameters);
    // A kind without a row gives the empty text, which removes the entry, so failure keywords of
    // the previous kind do not linger.
    BuildActionTable::Row const* row = BuildActionTable::Find(kind);
    setFailureKeywords(row ? String(row->failure_keywords) : String());
}

bool BuildActionDefinition::isRunning() const
{
    return live() && getProperty<bool>(DesignProperty::RUNNING);
}

bool BuildActionDefinition::isDisabled() const
{
    return live() && getProperty<bool>(DesignProperty::HIDDEN);
}

bool BuildActionDefinition::hasFailed() const
{
    // The result of a run is kept only as a colour. Changing the error colour in the options
    // therefore changes the answer for actions coloured earlier.
    return live() && getProperty<RGBColor>(ModelProperty::STATUS_COLOR) == ColorOptions::error_color.get();
}

bool BuildActionDefinition::hasSucceeded() const
{
    return live() && getProperty<RGBColor>(ModelProperty::STATUS_COLOR) == ColorOptions::valid_color.get();
}

bool BuildActionDefinition::isPending() const
{
    // A dead handle counts as pending, while hasFailed and hasSucceeded both answer false for it.
    return !live() || getProperty<RGBColor>(ModelProperty::STATUS_COLOR) == PendingColor();
}

// --- Metadata ----------------------------------------------------------------------------------------------

String BuildActionDefinition::textMeta(char const* key) const
{
    // A dead handle, a missing entry and a stored empty text look alike to the caller; getters
    // that must tell absence apart ask hasMetaData themselves.
    if (!live() || !hasMetaData(key))
        return String();
    return metaData(key).value();
}

std::uint32_t BuildActionDefinition::retryCount() const
{
    // Absence is tested apart from parsing: a missing entry means no retries, whereas an
    // unreadable one yields 4294967295, which execute refuses.
    if (!live() || !hasMetaData("retry_count"))
        return 0;
    std::uint32_t count = 0;
    StringStream<std::uint32_t>::fromString(textMeta("retry_count"), count);
    return count;
}

void BuildActionDefinition::setRetryCount(std::uint32_t count) const
{
    if (live())
        setMetaData("retry_count", static_cast<unsigned>(count));
}

TimeSpan BuildActionDefinition::retryWait() const
{
    TimeSpan wait;
    if (!live() || !hasMetaData("retry_wait"))
        return wait;
    double seconds = 0;
    StringStream<double>::fromString(textMeta("retry_wait"), seconds);
    wait.duration = Nanoseconds(seconds);
    return wait;
}

void BuildActionDefinition::setRetryWait(TimeSpan const& wait) const
{
    if (!live())
        return;
    // Seconds are stored as a fraction, so 2500000000 nanoseconds become 2.5. NaN fails the finite
    // test in Nanoseconds, which is how the invalid span survives being stored and read again.
    setMetaData("retry_wait", wait.isValid() ? static_cast<double>(wait.duration) / 1e9 : std::nan(""));
}

String BuildActionDefinition::buildProfile() const
{
    return textMeta("build_profile");
}

void BuildActionDefinition::setBuildProfile(String const& profile) const
{
    if (live())
        setMetaData("build_profile", profile);
}

String BuildActionDefinition::importedAction() const
{
    return textMeta("imported_action");
}

void BuildActionDefinition::setImportedAction(String const& text) const
{
    if (live())
        setMetaData("imported_action", text);
}

String BuildActionDefinition::successKeywords() const
{
    return textMeta("success_keywords");
}

void BuildActionDefinition::setSuccessKeywords(String const& keywords) const
{
    if (live())
        setMetaData("success_keywords", keywords);
}

String BuildActionDefinition::failureKeywords() const
{
    return textMeta("failure_keywords");
}

void BuildActionDefinition::setFailureKeywords(String const& keywords) const
{
    if (live())
        setMetaData("failure_keywords", keywords);
}

FailureAction BuildActionDefinition::failureAction() const
{
    // The default is set before parsing, because fromString leaves the value alone for an empty or
    // unknown text. That also covers a dead handle without a test of its own.
    FailureAction action = FailureAction::stop_workflow;
    StringStream<FailureAction>::fromString(textMeta("failure_action"), action);
    return action;
}

void BuildActionDefinition::setFailureAction(FailureAction const& action) const
{
    if (!live())
        return;
    String id;
    StringStream<FailureAction>::toString(action, id);
    setMetaData("failure_action", id);
}

UUID BuildActionDefinition::onFailureExecute() const
{
    UUID id = InvalidUUID();
    if (live() && hasMetaData("on_failure_execute"))
        StringStream<UUID>::fromString(textMeta("on_failure_execute"), id);
    return id;
}

void BuildActionDefinition::setOnFailureExecute(UUID const& id) const
{
    if (!live())
        return;
    String text;
    StringStream<UUID>::toString(id, text);
    setMetaData("on_failure_execute", text);
}

String BuildActionDefinition::startupCriteriaLabel() const
{
    return textMeta("startup_criteria_label");
}

StartupCriteriaType BuildActionDefinition::startupCriteriaType() const
{
    StartupCriteriaType type = StartupCriteriaType::is_true;
    StringStream<StartupCriteriaType>::fromString(textMeta("startup_criteria_type"), type);
    return type;
}

String BuildActionDefinition::startupCriteriaValue() const
{
    return textMeta("startup_criteria_value");
}

void BuildActionDefinition::setStartupCriteria(String const& label, StartupCriteriaType type, String const& value) const
{
    if (!live())
        return;
    String id;
    StringStream<StartupCriteriaType>::toString(type, id);
    // The three entries are written one after the other, so a reader that does not hold the lock
    // could pair the new label with the old type or value.
    setMetaData("startup_criteria_label", label);
    setMetaData("startup_criteria_type", id);
    setMetaData("startup_criteria_value", value);
}

TimeSpan BuildActionDefinition::startDelay() const
{
    TimeSpan delay;
    if (!live() || !hasMetaData("delay"))
        return delay;
    // INT64_MIN already stands for the invalid span, so the lowest end at which the reader can
    // hold a value is INT64_MIN + 1, the second value tested below.
    StringStream<TimeSpan>::fromString(textMeta("delay"), delay);
    // The reader holds out-of-range seconds at the ends of the range; such a wait is no wait at all.
    if (delay.duration == INT64_MAX || delay.duration == INT64_MIN + 1)
        delay.duration = TimeSpan::InvalidDuration;
    return delay;
}

File BuildActionDefinition::outputFile() const
{
    // The path is returned as written, with its variable references; execute and echoOutputFile
    // expand them.
    String const text = textMeta("output_file");
    if (text.isEmpty())
        return File();
    try
    {
        return File(text);
    }
    catch (Exception const&)
    {
        // A stored text that is no possible path reads as none.
        return File();
    }
}

void BuildActionDefinition::setVariable(String const& name, String const& value) const
{
    if (!live())
        return;
    JSONNode variables;
    if (hasMetaData(VariablesKey))
    {
        // Only an object can hold named variables. A stored entry of another type is left out, and
        // the store at the end replaces it.
        JSONNode stored = metaData(VariablesKey);
        if (stored.type() == JSONNode::object || stored.type() == JSONNode::root)
            variables = stored;
    }
    // A plain entry takes the new text in place. The name is tested first, so the lookup by name
    // happens only for an existing node.
    if (variables.hasNode(name) && variables[name].children().isEmpty())
        variables[name] = value;
    else
    {
        // Reached for a new name and for an entry with children. The latter is removed whole, so
        // that nothing of its old content stays beneath the new text.
        variables.remove(name);
        variables.createChildNode(name, JSONNode::string) = value;
    }
    setMetaData(VariablesKey, variables);
}

// --- Presets -----------------------------------------------------------------------------------------------

void BuildActionDefinition::setupAsGitClone(File const& work_dir, String const& address, String const& branch) const
{
    // Must come first: it replaces label and parameters, and would undo the lines that follow.
    setAction(BuildAction::git_clone);
    setProperty(DesignProperty::NAME, Label("Git Clone"));
    // Starting from the kind's stored defaults keeps the options that are not set here; storing a
    // group of just these three would lose them.
    GenericOptionGroup group = parameters();
    SetParameter(group, "WorkDir", work_dir.getPath());
    SetParameter(group, "address", address);
    SetParameter(group, "branch", branch);
    setParameters(group);
}

void BuildActionDefinition::setupAsGitPull(File const& work_dir) const
{
    // Pull is not a kind of its own but a `git_action` whose Command is "pull".
    setAction(BuildAction::git_action);
    setProperty(DesignProperty::NAME, Label("Git Pull"));
    GenericOptionGroup group = parameters();
    SetParameter(group, "WorkDir", work_dir.getPath());
    SetParameter(group, "Command", "pull");
    setParameters(group);
}

void BuildActionDefinition::setupAsRun(File const& program, String const& args) const
{
    setAction(BuildAction::run);
    // The sentence is looked up with its placeholder and the path is put in afterwards, so one
    // label entry serves different programs and a translation may place the path elsewhere.
    TranslatedString label(Translator::DefaultLabel("buildActionDefinition_setupAsRun"), "Run [action]");
    label.replace("[action]", program.getPath(12));
    setProperty(DesignProperty::NAME, label);
    GenericOptionGroup group = parameters();
    SetParameter(group, "command", program.getPath());
    SetParameter(group, "args", args);
    setParameters(group);
}

// --- Output file -------------------------------------------------------------------------------------------

bool BuildActionDefinition::echoOutputFile(File const& file, InfoPipe* log) const
{
    if (file.getPath().isEmpty())
        return true;
    String const path = resolveVariables(file.getPath(), true, false);
    // FolderExists alone would let a directory through, so isDirectory rules it out; a directory
    // then gets the same message as a missing file.
    if (!BuildToolsOptions::FolderExists(path) || File(path).isDirectory())
    {
        if (log)
            log->addMessage(String("Cannot find output file: ").append(path), 150);
        return false;
    }
    File const expanded(path);
    Scanner scanner(expanded, '|', File::OpenMode(2));
    // Without a log the lines are still read through, and the answer stays true.
    while (scanner.nextLine())
    {
        if (log)
            log->addMessage(scanner.currentLine(), 10);
    }
    return true;
}

// --- Kinds -------------------------------------------------------------------------------------------------

TranslatedString BuildActionDefinition::ActionLabel(BuildAction kind)
{
    TranslatedString label;
    StringStream<BuildAction>::toDisplayString(kind, label);
    return label;
}

String BuildActionDefinition::ActionIcon(BuildAction kind)
{
    BuildActionTable::Row const* row = BuildActionTable::Find(kind);
    return row ? String(row->icon) : String();
}

TranslatedString BuildActionDefinition::ActionCategory(BuildAction kind)
{
    BuildActionTable::Row const* row = BuildActionTable::Find(kind);
    // A kind without a row and a row with an empty category both give an empty label.
    if (row == nullptr || row->category[0] == '\0')
        return TranslatedString();
    return Label(row->category);
}

Buffer<TranslatedString> BuildActionDefinition::ActionCategories()
{
    Buffer<TranslatedString> categories;
    // Built with the same helper as ActionCategory, so a kind's category and the entry of the same
    // name here carry the same label key.
    for (char const* name : {"KALTO", "Workflow", "Build", "Files", "GIT"})
        categories.add(Label(name));
    return categories;
}

bool BuildActionDefinition::IsActionAvailable(BuildAction const& kind)
{
    BuildActionTable::Row const* row = BuildActionTable::Find(kind);
    // Values without a row, which need no source tree as far as the table knows, count as
    // available.
    if (row == nullptr || !row->needs_source)
        return true;
    return BuildToolsOptions::SourceTreeAvailable();
}

Buffer<BuildAction> BuildActionDefinition::AvailableActions()
{
    Buffer<BuildAction> kinds;
    // Relies on the kinds being numbered without gaps and on `invalid` coming last: it is 33, so
    // the loop visits 0 to 32. A kind added behind `invalid` would not be listed.
    for (unsigned i = 0; i < static_cast<unsigned>(BuildAction::invalid); ++i)
    {
        auto const kind = static_cast<BuildAction>(i);
        if (IsActionAvailable(kind))
            kinds.add(kind);
    }
    return kinds;
}
} // namespace KALTO
