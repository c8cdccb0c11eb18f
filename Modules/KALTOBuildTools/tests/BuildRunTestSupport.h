#pragma once
#include "Base/Logging/Log.h"
#include "Base/Logging/LogMessage.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Outside/Design/Objects/Scene.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <utility>

namespace KALTO::Testing
{
/// A project with one workflow; actions are added below it (or below another action).
struct WorkflowTree
{
    Scene scene{TranslatedString("Project")};
    Model workflow = scene.createChild();

    WorkflowTree() { BuildActionDefinition(workflow).setAction(BuildAction::workflow); }

    /// The address that names the project's lock.
    [[nodiscard]] void const* lock() const { return &scene; }

    /// A new action of the kind with the given parameter values, as the last child of `parent` (the
    /// workflow when null).
    Model add(BuildAction kind, std::initializer_list<std::pair<char const*, std::string>> values,
              Model const* parent = nullptr)
    {
        Model const model = (parent ? *parent : workflow).createChild();
        BuildActionDefinition const action(model);
        action.setAction(kind);
        GenericOptionGroup group = action.parameters();
        for (auto const& [key, value] : values)
            group.setValue(String(key), String(value.c_str()));
        action.setParameters(group);
        return model;
    }
};

/// The log's messages, one per line.
inline std::string LogText(Log const& log)
{
    std::string text;
    for (LogMessage const& message : log.messages())
        text.append(message.rawMessage().c_str()).append("\n");
    return text;
}

/// Whether a message of the log holds the text at that level (any level for 0).
inline bool HasLine(Log const& log, std::string const& part, unsigned char level = 0)
{
    for (LogMessage const& message : log.messages())
    {
        std::string const text = message.rawMessage().c_str();
        if (text.find(part) != std::string::npos && (level == 0 || message.logRecordLevel() == level))
            return true;
    }
    return false;
}
} // namespace KALTO::Testing
