#include "Modules/KALTOBuildTools/importer/VSBuildFactory.h"

#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <tinyxml2.h>
#include <unordered_map>

namespace KALTO
{
namespace
{
using tinyxml2::XMLElement;

TranslatedString Label(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

/// A text from the file as a label: plain text, never read as a stored translation form.
TranslatedString PlainLabel(String const& text)
{
    return TranslatedString(String(), text);
}

XMLElement const* Child(XMLElement const& parent, char const* name)
{
    return parent.FirstChildElement(name);
}

/// The child elements of one step by name, the first of each name (as FirstChildElement finds it): a step is
/// asked for some thirty names, and walking its children for each costs more than the rest of the import.
class StepElements
{
  public:
    explicit StepElements(XMLElement const& step) : m_step(step)
    {
        for (XMLElement const* child = step.FirstChildElement(); child; child = child->NextSiblingElement())
            m_children.emplace(std::string_view(child->Name()), child);
    }
    [[nodiscard]] XMLElement const& step() const { return m_step; }
    [[nodiscard]] XMLElement const* find(char const* name) const
    {
        auto const found = m_children.find(std::string_view(name));
        return found == m_children.end() ? nullptr : found->second;
    }

  private:
    XMLElement const& m_step;
    std::unordered_map<std::string_view, XMLElement const*> m_children;
};

XMLElement const* Child(StepElements const& parent, char const* name)
{
    return parent.find(name);
}

/// The element's text: the first child that is not a comment, when it is text; empty otherwise.
String TextOf(XMLElement const* element)
{
    char const* text = element ? element->GetText() : nullptr;
    return text ? String(text) : String();
}

template <typename Parent> String ChildText(Parent const& parent, char const* name)
{
    return TextOf(Child(parent, name));
}

/// The child's integer, or the fallback when it is absent or does not convert.
template <typename Parent> int ChildInt(Parent const& parent, char const* name, int fallback)
{
    XMLElement const* element = Child(parent, name);
    int value = fallback;
    if (!element || element->QueryIntText(&value) != tinyxml2::XML_SUCCESS)
        return fallback;
    return value;
}

/// The step's action text as written ("" when the attribute is missing).
String ActionText(XMLElement const& step)
{
    char const* text = step.Attribute("action");
    return text ? String(text) : String();
}

/// The kind an action text maps to; `invalid` for texts the importer does not know. Visual Build itself
/// matches its action names without regard to case, so the importer does too.
BuildAction KindOf(StepElements const& step)
{
    String const text = ActionText(step.step()).toLower();
    if (text == "group")
        return BuildAction::workflow;
    if (text == "loop")
    {
        int const type = ChildInt(step, "Type", -1);
        if (type == 1 || type == 6)
            return BuildAction::variable_loop;
        return type == 2 ? BuildAction::file_loop : BuildAction::index_loop;
    }
    if (text == "git")
    {
        XMLElement const* command = Child(step, "Command");
        if (!command)
            return BuildAction::invalid;
        return TextOf(command) == "clone" ? BuildAction::git_clone : BuildAction::git_action;
    }
    struct Entry
    {
        char const* text;
        BuildAction kind;
    };
    static constexpr Entry Table[] = {
        {"set macro", BuildAction::set_variable},
        {"copy files", BuildAction::copy_files},
        {"move files", BuildAction::move_files},
        {"delete files", BuildAction::delete_files},
        {"list files", BuildAction::list_files},
        {"process files", BuildAction::process_files},
        {"batch file", BuildAction::run_file},
        {"run program", BuildAction::run},
        {"subroutine call", BuildAction::run},
        {"7-zip", BuildAction::zip},
        {"zip files", BuildAction::zip},
        {"exit", BuildAction::exit_software},
        {"log message", BuildAction::log_message},
        {"make vs 2010", BuildAction::visual_studio_action},
        {"make vs 2019", BuildAction::visual_studio_action},
        {"make vs 2022", BuildAction::visual_studio_action},
    };
    for (Entry const& entry : Table)
        if (text == entry.text)
            return entry.kind;
    return BuildAction::invalid;
}

/// The values some kinds take from one element of the step.
void ApplyKindValues(StepElements const& step, BuildAction kind, GenericOptionGroup& group)
{
    switch (kind)
    {
    case BuildAction::run_file:
    {
        int const type = ChildInt(step, "CmdType", -1);
        if (type == 1)
            group.setValue("generate_command_file", "T");
        else if (type == -1)
            group.setValue("generate_command_file", "F");
        break;
    }
    case BuildAction::exit_software:
    {
        int const status = ChildInt(step, "Status", -1);
        if (status == 0 || status == -1)
            group.setValue("status", 0);
        else if (status == 1 || status == 2)
            group.setValue("status", 1);
        break;
    }
    case BuildAction::log_message:
    {
        int const level = ChildInt(step, "Level", -1);
        if (level == -1 || level == 1 || level == 5 || level == 6)
            group.setValue("message_priority", "2");
        else if (level == 2)
            group.setValue("message_priority", "150");
        else if (level == 3)
            group.setValue("message_priority", "50");
        else if (level == 4)
            group.setValue("message_priority", "5");
        break;
    }
    case BuildAction::visual_studio_action:
    {
        int const force = ChildInt(step, "Force", -1);
        if (force == -1)
            group.setValue("action", "build");
        else if (force == 2)
            group.setValue("action", "clean");
        else if (force == 1)
            group.setValue("action", "rebuild");
        break;
    }
    default:
        break;
    }
}

/// The first non-empty text of the three elements, in this order.
String FirstList(StepElements const& step, char const* first, char const* second, char const* third)
{
    for (char const* name : {first, second, third})
    {
        String text = ChildText(step, name);
        if (!text.isEmpty())
            return text;
    }
    return String();
}

/// The encoding named by the XML declaration at the start of the data; empty when there is none.
std::string DeclaredEncoding(Buffer<unsigned char> const& data)
{
    std::string const head(reinterpret_cast<char const*>(data.data()), std::min<std::size_t>(data.size(), 256));
    if (head.rfind("<?xml", 0) != 0)
        return std::string();
    std::size_t const end = head.find("?>");
    std::size_t const at = head.find("encoding", 0);
    if (at == std::string::npos || (end != std::string::npos && at > end))
        return std::string();
    std::size_t open = head.find_first_of("'\"", at);
    if (open == std::string::npos)
        return std::string();
    std::size_t const close = head.find(head[open], open + 1);
    if (close == std::string::npos)
        return std::string();
    return head.substr(open + 1, close - open - 1);
}

bool IsUTF8Name(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return String::ToLowerASCII(c); });
    return name.empty() || name == "utf-8" || name == "utf8";
}

/// The first list of steps that is not a failure list (type 2), and the number of steps in failure lists
/// with the line of the first such list.
XMLElement const* MainSteps(XMLElement const& project, unsigned& failure_steps, unsigned& failure_line)
{
    XMLElement const* main = nullptr;
    failure_steps = 0;
    failure_line = 0;
    for (XMLElement const* steps = project.FirstChildElement("steps"); steps;
         steps = steps->NextSiblingElement("steps"))
    {
        if (steps->IntAttribute("type", 0) == 2)
        {
            if (failure_line == 0)
                failure_line = static_cast<unsigned>(steps->GetLineNum());
            for (XMLElement const* step = steps->FirstChildElement("step"); step;
                 step = step->NextSiblingElement("step"))
                ++failure_steps;
        }
        else if (!main)
            main = steps;
    }
    return main;
}

/// The kinds' default parameters as this import found them: building a catalogue costs far more than copying
/// it, and the settings it reads do not change during one import. Per thread, since imports may run on
/// several; emptied when an import starts.
thread_local std::map<BuildAction, GenericOptionGroup> t_catalogues;
thread_local bool t_importing = false;

/// The default parameters of the kind for a new action.
GenericOptionGroup Catalogue(BuildActionDefinition const& action, BuildAction kind)
{
    // A variable's catalogue depends on the action's parent.
    if (kind == BuildAction::set_variable || !t_importing)
        return action.DefaultParameters(kind);
    auto found = t_catalogues.find(kind);
    if (found == t_catalogues.end())
        found = t_catalogues.emplace(kind, action.DefaultParameters(kind)).first;
    return found->second;
}

/// One warning for a failed read, also sent to the request's log.
bool Refuse(FactoryParameters& parameters, TranslatedString const& warning, unsigned line)
{
    parameters.addWarning(FileFactoryWarning(warning, parameters.file("default"), line));
    return false;
}
} // namespace

VSBuildFactory* VSBuildFactory::DefaultFactory()
{
    static VSBuildFactory factory;
    return &factory;
}

VSBuildFactory::VSBuildFactory() : FormatHub("VS Build") {}

VSBuildFactory::~VSBuildFactory() = default;

void VSBuildFactory::getSupportedFormats(Buffer<FileFormat>& formats, bool)
{
    FileFormat format(UUID::CreateUUID("Visual Build"));
    format.name = Label("Visual Build");
    format.extension = ".bld";
    format.icon = "insert_column";
    format.read_supported = true;
    format.write_supported = false;
    format.uses_template = false;
    formats.add(format);
}

bool VSBuildFactory::determineExtension(File const&, String&)
{
    return false;
}

bool VSBuildFactory::isAutoEnabled() const
{
    return true;
}

FactoryFeatures VSBuildFactory::factoryFeatures(FactoryParameters const&, bool) const
{
    FactoryFeatures features;
    features.units = false;
    features.advanced = false;
    return features;
}

bool VSBuildFactory::writeFile(FactoryParameters&)
{
    return false;
}

bool VSBuildFactory::readFile(FactoryParameters& parameters)
{
    File file = parameters.file("default");
    if (!parameters.lookup)
        return Refuse(parameters, Label("There is no project to import the workflow into"), 0);

    Buffer<unsigned char> data;
    try
    {
        data = file.getData();
    }
    catch (Exception const&)
    {
        return Refuse(parameters, Label("The file cannot be read"), 0);
    }

    // The parser reads UTF-8 only: text in another declared encoding is converted first.
    if (std::string const encoding = DeclaredEncoding(data); !IsUTF8Name(encoding))
    {
        QStringDecoder decoder(encoding.c_str());
        if (!decoder.isValid())
        {
            TranslatedString warning = Label("The file's encoding [encoding] is not supported");
            warning.replace("[encoding]", String(encoding.c_str()));
            return Refuse(parameters, warning, 1);
        }
        QString const text = decoder.decode(
            QByteArrayView(reinterpret_cast<char const*>(data.data()), static_cast<qsizetype>(data.size())));
        QByteArray const utf8 = text.toUtf8();
        data.setSize(static_cast<unsigned int>(utf8.size()));
        std::copy(utf8.constData(), utf8.constData() + utf8.size(), reinterpret_cast<char*>(data.data()));
    }

    // Only the predefined entities and character references are expanded; no DTD or outside entity is read.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(reinterpret_cast<char const*>(data.data()), data.size()) != tinyxml2::XML_SUCCESS)
    {
        unsigned const line = document.ErrorLineNum() > 0 ? static_cast<unsigned>(document.ErrorLineNum()) : 0u;
        if (document.ErrorID() == tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED)
        {
            TranslatedString warning = Label("Elements nest deeper than [limit] levels");
            warning.replace("[limit]", String(TINYXML2_MAX_ELEMENT_DEPTH));
            return Refuse(parameters, warning, line);
        }
        TranslatedString warning = Label("The file is not well-formed XML: [error]");
        warning.replace("[error]", String(document.ErrorName()));
        return Refuse(parameters, warning, line);
    }

    struct CatalogueScope
    {
        CatalogueScope() { t_importing = true; }
        ~CatalogueScope()
        {
            t_importing = false;
            t_catalogues.clear();
        }
    } const catalogues;
    // The scene stays private to this call until it is handed to the lookup, so it is built without a lock.
    Scene const scene(file);
    BuildActionDefinition const root(scene);
    root.setAction(BuildAction::workflow);
    // Said only once the file is accepted: a refused file reports its refusal alone.
    Buffer<FileFactoryWarning> notes;

    if (XMLElement const* project = document.FirstChildElement("project"))
    {
        if (XMLElement const* macros = project->FirstChildElement("macros"))
        {
            for (XMLElement const* macro = macros->FirstChildElement("macro"); macro;
                 macro = macro->NextSiblingElement("macro"))
            {
                if (!ReadMacro(*macro, scene))
                {
                    // An empty variable name would replace every "%%" and "$()" when the workflow runs.
                    notes.add(FileFactoryWarning(Label("A macro without a name was skipped"), file,
                                                 static_cast<unsigned>(macro->GetLineNum())));
                }
            }
        }
        unsigned failure_steps = 0;
        unsigned failure_line = 0;
        if (XMLElement const* steps = MainSteps(*project, failure_steps, failure_line))
        {
            Buffer<OpenStep> open;
            for (XMLElement const* step = steps->FirstChildElement("step"); step;
                 step = step->NextSiblingElement("step"))
            {
                Model const made = ReadStep(*step, scene, open);
                if (!made.isValid())
                {
                    TranslatedString warning = Label("Steps nest deeper than [limit] levels");
                    warning.replace("[limit]", String(MaxNesting));
                    return Refuse(parameters, warning, static_cast<unsigned>(step->GetLineNum()));
                }
                if (BuildActionDefinition(made).action() == BuildAction::invalid)
                {
                    TranslatedString warning =
                        Label("Step \"[step]\": the Visual Build action \"[action]\" has no counterpart; imported "
                              "without a kind");
                    // Named as the imported tree shows it.
                    warning.replace("[step]", made.getProperty<TranslatedString>(DesignProperty::NAME).translation());
                    warning.replace("[action]", ActionText(*step));
                    notes.add(FileFactoryWarning(warning, file, static_cast<unsigned>(step->GetLineNum())));
                }
            }
        }
        if (failure_steps > 0)
        {
            TranslatedString warning = Label("[count] failure steps were not imported");
            warning.replace("[count]", String(failure_steps));
            notes.add(FileFactoryWarning(warning, file, failure_line));
        }
    }

    for (FileFactoryWarning const& note : notes)
        parameters.addWarning(note);

    WLock const lock = parameters.lookup->writeLock();
    parameters.lookup->addScene(scene, false);
    parameters.ids.add(scene.uuid());
    return true;
}

bool VSBuildFactory::ReadMacro(XMLElement const& macro, Model const& parent)
{
    char const* name_attribute = macro.Attribute("name");
    if (!name_attribute || !name_attribute[0])
        return false;
    BuildActionDefinition const action(parent.createChild());
    action.setAction(BuildAction::set_variable);
    GenericOptionGroup group = action.parameters();
    group.setValue("name", String(name_attribute));
    group.setValue("value", ChildText(macro, "value"));
    group.setValue("type", "group");
    String label("Set ");
    label += group.getOption("name").value.get();
    label += " to ";
    label += group.getOption("value").value.get();
    action.setProperty(DesignProperty::NAME, PlainLabel(label));
    action.setParameters(group);
    return true;
}

Model VSBuildFactory::ReadStep(XMLElement const& step, Model const& root, Buffer<OpenStep>& open)
{
    // A negative indent counts as none. Each step nests under the nearest open step indented less than
    // itself, so a jump down of several levels never climbs past the root.
    int const indent = std::max(ChildInt(step, "indent", 0), 0);
    while (!open.isEmpty() && open.last().indent >= indent)
        open.removeLast();
    if (open.size() >= MaxNesting)
        return Model();
    Model const parent = open.isEmpty() ? root : open.last().model;
    BuildActionDefinition const action(parent.createChild());
    ReadStepSettings(step, action);
    open.add(OpenStep{action, indent});
    return action;
}

void VSBuildFactory::ReadStepSettings(XMLElement const& step_element, BuildActionDefinition const& action)
{
    StepElements const step(step_element);
    BuildAction const kind = KindOf(step);
    // The parameters are filled first and stored once, with the kind.
    GenericOptionGroup group = kind != BuildAction::invalid ? Catalogue(action, kind) : action.parameters();
    ApplyKindValues(step, kind, group);
    for (String const& key : group.order())
    {
        if (XMLElement const* element = Child(step, key.c_str()))
            group.getOption(key).set(CleanText(TextOf(element)));
    }
    String const include = FirstList(step, "FileExtensions", "InclExt", "Ext");
    if (!include.isEmpty() && group.hasOption("Ext"))
        group.setValue("Ext", CleanTextList(include));
    String const exclude = FirstList(step, "FileExcludeExt", "ExcExt", "ExclExt");
    if (!exclude.isEmpty() && group.hasOption("ExclExt"))
        group.setValue("ExclExt", CleanTextList(exclude));

    if (ChildInt(step, "FileRecurse", 0) == -1)
        group.setValue("search_sub_dirs", "F");
    if (kind != BuildAction::invalid)
        action.setAction(kind, group);
    else
        action.setImportedAction(ActionText(step_element)); // kept, so that running it can name what it was
    if (String const name = ChildText(step, "name"); !name.isEmpty())
        action.setProperty(DesignProperty::NAME, PlainLabel(name));

    // A negative count does not convert: read as unsigned it would ask for billions of retries.
    std::uint32_t retries = action.retryCount();
    for (char const* name : {"retries", "Retries"})
    {
        int const value = ChildInt(step, name, -1);
        if (value >= 0)
            retries = static_cast<std::uint32_t>(value);
    }
    action.setRetryCount(retries);

    float delay = 0.0f;
    if (XMLElement const* element = Child(step, "Delay"))
        if (element->QueryFloatText(&delay) != tinyxml2::XML_SUCCESS || !std::isfinite(delay))
            delay = 0.0f;
    action.setRetryWait(TimeSpan(static_cast<double>(delay)));

    if (String const profile = ChildText(step, "buildprofile"); !profile.isEmpty())
        action.setBuildProfile(profile);
    if (ChildInt(step, "continueonfail", 0) == 1)
        action.setFailureAction(FailureAction::ignore);
    if (ChildInt(step, "checked", 0) == 1)
        action.updateDesignVisible(false, nullptr);
    int const comparison = ChildInt(step, "condcomparison", -1);
    if (comparison >= 1 && comparison <= 7)
        action.setStartupCriteria(ChildText(step, "condexpr"), static_cast<StartupCriteriaType>(comparison),
                                  ChildText(step, "condcompareto"));
}

String VSBuildFactory::CleanText(String const& text)
{
    String clean = text;
    clean.replace("<![CDATA[", "");
    clean.replace("]]>", "");
    clean.replace("<tab>", "\t");
    return clean;
}

String VSBuildFactory::CleanTextList(String const& text)
{
    StringBuffer const lines = CleanText(text).splitString('\n');
    String joined;
    for (unsigned i = 0; i < lines.size(); ++i)
    {
        if (i > 0)
            joined += ",";
        joined += lines[i];
    }
    return joined;
}
} // namespace KALTO
