// An action tree and program output from arbitrary bytes: the first line lists the kinds of a chain of
// nested actions (separated by ','; the first is the outermost), the second is a metadata object (JSON)
// given to every action of the chain, every further byte is program output. The command lists of every
// kind, both for display and for execution, and the equivalent script are built without crashing; the
// output is cut into lines as the launcher cuts it and fed through a run pipe to a matching action and a
// locator report reader.
#include "Base/Application/LocalApplicationLauncher.h"
#include "Base/Files/Scanner.h"
#include "Base/Settings/JSONNode.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/engine/BuildRunPipe.h"
#include "Modules/KALTOBuildTools/engine/MSBuildLookup.h"
#include "fuzz/build_action_fuzz_support.h"

#include <cstdint>
#include <exception>

using namespace KALTO;

using KALTO::Fuzzing::ApplyMetadata;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 65536)
        return 0;
    String const input(reinterpret_cast<char const*>(data), static_cast<unsigned>(size));
    unsigned int const first_break = input.indexOf('\n');
    String const kinds_line = first_break < input.size() ? input.substr(0, first_break) : input;
    String rest = first_break < input.size() ? input.substr(first_break + 1) : String();
    unsigned int const second_break = rest.indexOf('\n');
    String const meta = second_break < rest.size() ? rest.substr(0, second_break) : rest;
    String output = second_break < rest.size() ? rest.substr(second_break + 1) : String();

    Model const workflow = Model::Create(BuildActionDefinition::TypeName());
    BuildActionDefinition(workflow).setAction(BuildAction::workflow);
    Model parent = workflow;
    Model innermost = workflow;
    unsigned int levels = 0;
    for (String const& kind : kinds_line.splitString(',', false))
    {
        if (++levels > 1200)
            break;
        Model const model = parent.createChild();
        BuildActionDefinition const action(model);
        BuildAction value = BuildAction::invalid;
        StringStream<BuildAction>::fromString(kind, value);
        action.setAction(value);
        ApplyMetadata(model, meta);
        parent = model;
        innermost = model;
    }

    try
    {
        BuildActionDefinition const top(workflow);
        (void)top.equivalentScript(false);
        (void)top.equivalentScript(true);
        BuildActionDefinition const inner(innermost);
        for (unsigned int k = 0; k <= static_cast<unsigned int>(BuildAction::invalid); ++k)
        {
            for (BuildCommand const& command : inner.commandList(static_cast<BuildAction>(k), false))
                (void)command.commandLine();
            (void)inner.commandList(static_cast<BuildAction>(k), true);
        }
    }
    catch (std::exception const&)
    {
        // A parameter the group lacks raises "Couldn't find key."; that is the lists' documented answer.
    }

    BuildActionDefinition matcher(innermost);
    VSWhereOutputReader reader;
    BuildRunPipe pipe(nullptr);
    matcher.startKeywordMatching();
    pipe.addStream(&matcher, false);
    pipe.addStream(&reader, false);
    for (String const& line : LocalApplicationLauncher::TakeCompleteLines(output))
        pipe.addMessage(line, 10);
    if (!output.isEmpty())
        pipe.addMessage(output, 10);
    pipe.removeStream(&reader);
    pipe.removeStream(&matcher);
    (void)matcher.keywordOutcome();
    return 0;
}
