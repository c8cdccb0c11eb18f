#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Containers/Buffer.h"
#include "Base/Files/File.h"
#include "Base/Logging/LogStream.h"
#include "Base/Settings/GenericOptionGroup.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Base/Time/TimeSpan.h"
#include "Modules/KALTOBuildTools/engine/BuildAction.h"
#include "Modules/KALTOBuildTools/engine/BuildCommand.h"
#include "Outside/Design/Objects/Model.h"

#include <atomic>
#include <cstdint>

namespace KALTO
{
class InfoPipe;

/// The name of the application log that interactive runs report to: "console".
[[nodiscard]] String ConsoleLogName();

/// The engine's view of one workflow or action: a model of the project of type "build_action_definition"
/// whose properties and metadata hold everything the action knows (kind, label, icon, status colour,
/// running and disabled flags, retries, waits, profile, keywords, failure action, start condition, workflow
/// variables and the parameter values of each kind). Wrappers are made around a model for one operation and
/// dropped; the model outlives them.
///
/// Locking: no getter or setter takes a lock. The project's objects are guarded by the lock registered under
/// the lookup's lockPtr(); callers off the interface thread read under RLock and write under WLock of it.
/// A handle whose object is gone or deleted answers every getter with its default, and setters do nothing.
///
/// On its LogStream side the wrapper watches the log of a run for keywords: startKeywordMatching reads the
/// keywords once per attempt, addMessage decides from the first deciding line, keywordOutcome reports it.
/// Matching touches no model and allocates nothing per line.
class BuildActionDefinition : public Model, public LogStream
{
  public:
    /// The outcome of keyword matching of the current attempt.
    enum class KeywordOutcome : std::uint8_t
    {
        pending,
        succeeded,
        failed
    };

    /// The model type of every workflow and action.
    [[nodiscard]] static String TypeName() { return "build_action_definition"; }
    /// The status colour of an action that is not decided yet: red 255, green 255, blue 254, alpha 0.
    [[nodiscard]] static constexpr RGBColor PendingColor() { return RGBColor::CreateRGBA32BitColor(0xFFFFFE00u); }

    // --- Construction --------------------------------------------------------------------------------
    /// Wraps the model; a model not yet of the action type becomes a new action (label "Action", pending
    /// colour, a first child that is not an action) whose kind is still unset.
    explicit BuildActionDefinition(Model const& model);
    /// Names the same model; the copy starts attached to no log and with no keyword matching.
    BuildActionDefinition(BuildActionDefinition const& other);
    BuildActionDefinition& operator=(BuildActionDefinition const&) = delete;
    /// Detaches from every log it is attached to.
    ~BuildActionDefinition() override;

    // --- Kind and presentation -----------------------------------------------------------------------
    /// The kind; `invalid` when unset or unrecognised.
    [[nodiscard]] BuildAction action() const;
    /// Makes the action one of that kind: id, label, pending colour, icon, the kind's default parameters
    /// (replacing stored ones of the kind) and its default failure keywords.
    void setAction(BuildAction const& kind) const;
    /// As setAction, storing these parameters of the kind instead of its defaults (one store for a caller
    /// that fills the kind's catalogue first).
    void setAction(BuildAction const& kind, GenericOptionGroup const& parameters) const;
    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] bool isDisabled() const;
    /// The status colour equals the current error colour, byte for byte.
    [[nodiscard]] bool hasFailed() const;
    /// The status colour equals the current valid colour, byte for byte.
    [[nodiscard]] bool hasSucceeded() const;
    [[nodiscard]] bool isPending() const;

    // --- Settings kept in the metadata ---------------------------------------------------------------
    /// 0 when absent; 4294967295 when the stored text is no 32-bit decimal number.
    [[nodiscard]] std::uint32_t retryCount() const;
    void setRetryCount(std::uint32_t count) const;
    /// Zero when absent; the invalid span for NaN, infinite or out-of-range seconds.
    [[nodiscard]] TimeSpan retryWait() const;
    /// Stores the seconds; the invalid span is stored as NaN.
    void setRetryWait(TimeSpan const& wait) const;
    [[nodiscard]] String buildProfile() const;
    void setBuildProfile(String const& profile) const;
    /// The action text of an imported step that has no kind here ("imported_action"); empty otherwise.
    [[nodiscard]] String importedAction() const;
    void setImportedAction(String const& text) const;
    /// Keyword texts, '|'-separated; the empty text means no keywords (the entry is removed).
    [[nodiscard]] String successKeywords() const;
    void setSuccessKeywords(String const& keywords) const;
    [[nodiscard]] String failureKeywords() const;
    void setFailureKeywords(String const& keywords) const;
    /// `stop_workflow` when absent or unrecognised.
    [[nodiscard]] FailureAction failureAction() const;
    void setFailureAction(FailureAction const& action) const;
    /// The invalid UUID (all bits set) when absent.
    [[nodiscard]] UUID onFailureExecute() const;
    void setOnFailureExecute(UUID const& id) const;
    [[nodiscard]] String startupCriteriaLabel() const;
    /// `is_true` when absent or unrecognised.
    [[nodiscard]] StartupCriteriaType startupCriteriaType() const;
    [[nodiscard]] String startupCriteriaValue() const;
    /// Writes label, type and value, in this order.
    void setStartupCriteria(String const& label, StartupCriteriaType type, String const& value) const;
    /// Zero when absent; the invalid span when the text is no span or its seconds are out of range.
    [[nodiscard]] TimeSpan startDelay() const;
    /// Empty when absent.
    [[nodiscard]] File outputFile() const;
    /// Sets one workflow variable of this action (replacing an entry of the same name).
    void setVariable(String const& name, String const& value) const;

    // --- Parameters ----------------------------------------------------------------------------------
    /// The kind's default group with the stored values laid over it; stored keys the catalogue lacks follow
    /// as further options. Password values come out in the masked form.
    [[nodiscard]] GenericOptionGroup parameters() const;
    /// Stores the group's values under the current kind's id; password values are stored masked.
    void setParameters(GenericOptionGroup const& parameters) const;
    /// The catalogue of a kind with its default values (empty for kinds without parameters). Reads the
    /// options, the folder variables, the file system and, for `set_variable`, this action's parent.
    [[nodiscard]] GenericOptionGroup DefaultParameters(BuildAction const& kind) const;
    /// "$(KALTO_SOURCE_DIR)" when building from source and that folder exists, else "$(KALTO_API_DIR)" when
    /// that folder exists, else empty.
    [[nodiscard]] static String DefaultSourceRoot();
    /// "KALTO Source" and "KALTO API" under the same conditions.
    [[nodiscard]] static Buffer<GenericOptionChoice> SourceRootChoices();
    /// The clear text of a password option (masked or, as older files hold it, key-encoded); other options
    /// give their value. The one way to the clear text: call it right before the value is used.
    [[nodiscard]] static String ClearPassword(GenericOption const& option);

    // --- Presets -------------------------------------------------------------------------------------
    void setupAsGitClone(File const& work_dir, String const& address, String const& branch) const;
    void setupAsGitPull(File const& work_dir) const;
    void setupAsRun(File const& program, String const& args) const;

    // --- Kinds ---------------------------------------------------------------------------------------
    [[nodiscard]] static TranslatedString ActionLabel(BuildAction kind);
    [[nodiscard]] static String ActionIcon(BuildAction kind);
    [[nodiscard]] static TranslatedString ActionCategory(BuildAction kind);
    /// "KALTO", "Workflow", "Build", "Files", "GIT".
    [[nodiscard]] static Buffer<TranslatedString> ActionCategories();
    /// `generate_api` and `build_shaders` only with the source tree; every other value is available.
    [[nodiscard]] static bool IsActionAvailable(BuildAction const& kind);
    /// The available kinds in enumeration order, without `invalid`.
    [[nodiscard]] static Buffer<BuildAction> AvailableActions();

    // --- Variables and start test --------------------------------------------------------------------
    /// Expands workflow variables (%NAME% and $(NAME), nearest action first), $(_BUILD_PROFILE_) and then
    /// environment references (as a path: made a full path). Inserts text only; runs nothing.
    [[nodiscard]] String resolveVariables(String const& text, bool as_path, bool leave_unchanged) const;
    /// The start test: disabled flag, build profile, start condition.
    [[nodiscard]] bool shouldRun(bool defer) const;

    /// Copies a text file line by line into the log at level 10; true for an empty path. A missing file
    /// logs "Cannot find output file: " and the expanded path at level 150 and answers false.
    bool echoOutputFile(File const& file, InfoPipe* log) const;

    // --- Execution ------------------------------------------------------------------------------------
    /// Starts execute on a new thread named after the label and returns at once. `lock` names the
    /// project's lock (reads under RLock, the running flag and colours under WLock); may be null.
    void executeThreaded(void const* lock, InfoPipe* log) const;
    /// One run: output file, start delay, attempts and the failure action; true when an attempt
    /// succeeded. The log is wrapped in a run pipe unless it already is one. Refuses an action that
    /// already executes in any run.
    bool execute(void const* lock, InfoPipe* log);
    /// Runs the child actions in order (from the second child, actions only, those whose start test
    /// passes). False when a child failed whose failure action is not `ignore`; a `stop_workflow`
    /// failure ends the walk.
    bool runChildren(void const* lock, InfoPipe* log) const;
    /// The same; `stopped` tells whether a `stop_workflow` failure ended the walk.
    bool runChildren(void const* lock, InfoPipe* log, bool& stopped) const;

    // --- Commands and the equivalent script ------------------------------------------------------------
    /// The commands of the kind for this action; for display (not for execution) references stay as
    /// written and the profile and start-condition lines frame the list. Raises std::out_of_range
    /// "Couldn't find key." for a parameter the group lacks.
    [[nodiscard]] Buffer<BuildCommand> commandList(BuildAction kind, bool for_execution) const;
    /// As above, with the action's parameters already read (a running step has them).
    [[nodiscard]] Buffer<BuildCommand> commandList(BuildAction kind, bool for_execution,
                                                   GenericOptionGroup const& parameters) const;
    /// commandList of the action's own kind.
    [[nodiscard]] Buffer<BuildCommand> equivalentScript(bool for_execution) const;
    /// Appends the commands of the enabled child actions, each program indented by a tab.
    void childCommands(Buffer<BuildCommand>& list, bool for_execution) const;
    /// Runs the execution list of the action's kind, one program after the other; true when every
    /// program started and ended with status 0.
    bool runCommands(InfoPipe* log) const;

    // --- Keyword matching ----------------------------------------------------------------------------
    /// Reads and splits both keyword texts for the attempt about to start and resets the outcome to
    /// pending. Call before attaching to the log.
    void startKeywordMatching();
    [[nodiscard]] KeywordOutcome keywordOutcome() const noexcept { return m_outcome.load(std::memory_order_acquire); }
    /// Whether the current attempt has keywords at all.
    [[nodiscard]] bool hasKeywords() const noexcept { return m_has_success || m_has_failure; }

    // --- LogStream -----------------------------------------------------------------------------------
    void allowCancel(bool) override {}
    void setProgress(float) override {}
    /// Decides the outcome from the first line holding a keyword (a failure keyword wins on that line).
    /// Escape sequences in the line are ignored; case is ignored.
    void addMessage(LogMessage const& message) override;

  protected:
    /// One attempt: the kind's step framed by the running flag, keyword matching and the status colour.
    bool executeOnce(void const* lock, InfoPipe* log);

  private:
    /// The handle names a live object.
    [[nodiscard]] bool live() const;
    [[nodiscard]] String textMeta(char const* key) const;
    void makeAction() const;
    /// Lays the stored values over the group, as parameters() lays them over the kind's catalogue.
    void layStoredValues(GenericOptionGroup& group) const;

    Buffer<String> m_success;
    Buffer<String> m_failure;
    bool m_has_success = false;
    bool m_has_failure = false;
    std::atomic<KeywordOutcome> m_outcome{KeywordOutcome::pending};
};
} // namespace KALTO
