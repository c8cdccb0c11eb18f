#include "Modules/KALTOBuildTools/engine/StartupOptions.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/Log.h"
#include "Base/Logging/STDOutputStream.h"
#include "Base/Settings/GenericOptionGroup.h"
#include "Base/Text/Translator.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsHost.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"

#include <atomic>
#include <exception>
#include <memory>

namespace KALTO
{
namespace
{
std::atomic<bool> g_headless_run{false};

bool IsKey(String const& argument)
{
    return !argument.isEmpty() && argument[0] == '-';
}

String StripDashes(String const& key)
{
    unsigned int start = 0;
    while (start < key.size() && key[start] == '-')
        ++start;
    return key.substr(start);
}

/// One action of the kind with the command line's values; true when it succeeded.
bool RunOne(BuildAction kind, StartupOptions const& options, DesignObjectLookup& lookup, InfoPipe* log)
{
    try
    {
        Scene const scene(TranslatedString(Translator::DefaultLabel("Action"), String("Action")));
        BuildActionDefinition action(scene);
        action.setAction(kind);
        GenericOptionGroup parameters = action.parameters();
        for (auto const& [key, value] : options.values)
        {
            if (parameters.hasOption(key))
                parameters.setValue<String>(key, value);
            if (key == "profile")
                BuildToolsOptions::build_profile.value.set(value);
        }
        action.setParameters(parameters);
        lookup.addModel(scene);
        return action.execute(lookup.lockPtr(), log);
    }
    catch (Exception const& error)
    {
        if (log)
            log->addMessage(BuildToolsHost::ErrorText(error), 150);
    }
    catch (std::exception const& error)
    {
        if (log)
            log->addMessage(String(error.what()), 150);
    }
    return false;
}
} // namespace

StartupOptions ParseStartupOptions(Buffer<String> const& arguments)
{
    StartupOptions options;
    unsigned int j = 0;
    while (j < arguments.size())
    {
        if (!IsKey(arguments[j]))
        {
            ++j;
            continue;
        }
        String const key = StripDashes(arguments[j]);
        unsigned int const first_value = j + 1;
        unsigned int next = first_value;
        while (next < arguments.size() && !IsKey(arguments[next]))
            ++next;
        if (next > first_value)
        {
            options.values.emplace(key, arguments[first_value]);
        }
        else
        {
            BuildAction kind = BuildAction::invalid;
            StringStream<BuildAction>::fromString(key, kind);
            if (kind != BuildAction::invalid)
                options.actions.add(kind);
            else
                options.values.emplace(key, String("T"));
        }
        j = next;
    }
    return options;
}

int RunBuildActions(StartupOptions const& options, DesignObjectLookup& lookup, InfoPipe* log)
{
    int status = 0;
    for (BuildAction const kind : options.actions)
    {
        if (!RunOne(kind, options, lookup, log))
            status = 1;
    }
    return status;
}

void RunStartupActions(DesignObjectLookup* lookup)
{
    StartupOptions const options = ParseStartupOptions(ApplicationResource::startup_options.get());
    if (options.actions.isEmpty())
        return;
    g_headless_run = true;
    Log log;
    STDOutputStream console;
    log.addStream(&console, false);
    std::unique_ptr<DesignObjectLookup> own_lookup;
    if (lookup == nullptr)
    {
        own_lookup = std::make_unique<DesignObjectLookup>();
        lookup = own_lookup.get();
    }
    int const status = RunBuildActions(options, *lookup, &log);
    log.removeStream(&console);
    ApplicationResource::CloseApp(false, Buffer<String>(), status);
}

bool HeadlessRunActive()
{
    return g_headless_run;
}
} // namespace KALTO
