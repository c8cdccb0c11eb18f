#pragma once
#include "Base/Logging/Log.h"
#include "Base/Logging/LogMessage.h"
#include "Base/Settings/ApplicationOption.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Outside/Design/Objects/Scene.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <utility>

namespace KALTO::Testing
{
/// A new action of the kind with the given parameter values, as the last child of the parent.
inline Model NewBuildAction(Model const& parent, BuildAction kind,
                            std::initializer_list<std::pair<char const*, std::string>> values = {})
{
    Model const model = parent.createChild();
    BuildActionDefinition const action(model);
    action.setAction(kind);
    GenericOptionGroup group = action.parameters();
    for (auto const& [key, value] : values)
        group.setValue(String(key), String(value.c_str()));
    action.setParameters(group);
    return model;
}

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
        return NewBuildAction(parent ? *parent : workflow, kind, values);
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

/// The actions below a workflow or action model (from its second child on, actions only).
inline Buffer<Model> ChildActions(Model const& model)
{
    Buffer<Model> actions;
    for (std::uint32_t i = 1; i < model.childCount(); ++i)
        if (model.getChild(i).isOfType(BuildActionDefinition::TypeName()))
            actions.add(model.getChild(i));
    return actions;
}

/// The English label of an action.
inline std::string LabelOf(Model const& model)
{
    return model.getProperty<TranslatedString>(DesignProperty::NAME).englishTranslation().c_str();
}

/// Sets an option for the life of the object, then restores its value.
struct OptionValue
{
    ApplicationOption<String>& option;
    String saved;
    OptionValue(ApplicationOption<String>& target, std::string const& value) : option(target), saved(target.value.get())
    {
        option.value.set(String(value.c_str()));
    }
    ~OptionValue() { option.value.set(saved); }
};
} // namespace KALTO::Testing
