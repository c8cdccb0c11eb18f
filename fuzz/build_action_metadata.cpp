// An action's metadata, kind and log lines from arbitrary bytes: the first line is the kind id, the second the
// metadata object as JSON (also given to the enclosing workflow), every further line a log line. Every getter,
// the parameters, variable expansion, the start test and keyword matching run over it without crashing, and
// a password never comes back from the parameters in clear.
#include "Base/Files/Scanner.h"
#include "Base/Logging/LogMessage.h"
#include "Base/Settings/JSONNode.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "fuzz/build_action_fuzz_support.h"

#include <cstdint>
#include <cstdlib>

using namespace KALTO;

using KALTO::Fuzzing::ApplyMetadata;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 16384)
        return 0;
    String const input(reinterpret_cast<char const*>(data), static_cast<unsigned>(size));
    StringBuffer const lines = input.splitString('\n', true);

    Model const workflow = Model::Create(BuildActionDefinition::TypeName());
    workflow.setProperty(DesignProperty::CATEGORY, String("workflow"));
    Model const model = workflow.createChild();
    model.setType(BuildActionDefinition::TypeName());
    model.setProperty(DesignProperty::CATEGORY, lines[0]);
    if (lines.size() > 1)
    {
        ApplyMetadata(workflow, lines[1]);
        ApplyMetadata(model, lines[1]);
    }

    BuildActionDefinition action(model);
    (void)action.action();
    (void)action.retryCount();
    (void)action.retryWait();
    (void)action.buildProfile();
    (void)action.successKeywords();
    (void)action.failureKeywords();
    (void)action.failureAction();
    (void)action.onFailureExecute();
    (void)action.startupCriteriaLabel();
    (void)action.startupCriteriaType();
    (void)action.startupCriteriaValue();
    (void)action.startDelay();
    (void)action.outputFile();
    (void)action.hasFailed();
    (void)action.hasSucceeded();
    GenericOptionGroup const parameters = action.parameters();
    for (auto const& [name, option] : parameters.options())
    {
        if (option->is_password && !option->value.get().isEmpty() &&
            !option->value.get().beginsWith(String("{masked}")))
            std::abort();
        (void)BuildActionDefinition::ClearPassword(*option);
    }
    (void)action.shouldRun(false);

    action.startKeywordMatching();
    for (unsigned i = 2; i < lines.size(); ++i)
    {
        if (i < 6)
        {
            (void)action.resolveVariables(lines[i], false, false);
            (void)action.resolveVariables(lines[i], true, false);
        }
        action.addMessage(LogMessage(lines[i], 10));
    }
    (void)action.keywordOutcome();
    return 0;
}
