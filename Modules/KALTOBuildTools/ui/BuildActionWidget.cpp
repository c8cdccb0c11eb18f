/*
 * Connects one build action's model to the widgets that edit and run it. Data flows both ways:
 * edits go through EditBuildActionModel into the model, and refresh reads the model back to choose
 * the page, the button title and the script. The button has no state of its own; a press is
 * interpreted from the model's running flag and the page on show, so both must be current when
 * refresh sets the title. Model reads happen in short read-locked blocks that end before the
 * widgets are touched. The tree of kinds only tells the workflow table which kind to insert next.
 */
#include "Modules/KALTOBuildTools/ui/BuildActionWidget.h"

#include "Base/Containers/Dictionary.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Logging/LogManager.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Time/Time.h"
#include "DevicePanels/Terminal/TerminalDialog.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectStringWidget.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/ui/BuildActionEdit.h"
#include "Modules/KALTOBuildTools/ui/BuildWorkflowTable.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Editors/GenericOptionsGroup.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomTextEdit.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <exception>
#include <stdexcept>
#include <vector>

namespace KALTO
{
namespace
{
/// The lines a run's terminal page keeps.
constexpr int BuildRunLogLines = 2000;
} // namespace

DevActionTree::DevActionTree(QWidget* parent) : QCustomTreeWidget(parent)
{
    // The node buffer and category_ids are filled in step, so an index found in one is valid in
    // the other.
    Buffer<QCustomTreeNode> nodes;
    std::vector<String> category_ids;
    for (TranslatedString const& category : BuildActionDefinition::ActionCategories())
    {
        nodes.add(QCustomTreeNode{category, String(), String(), {}});
        category_ids.push_back(category.translationID());
    }
    // Walks the enum's values from workflow up to, but not including, invalid. A kind numbered
    // outside that range would never appear in the tree.
    for (auto i = static_cast<unsigned>(BuildAction::workflow); i < static_cast<unsigned>(BuildAction::invalid); ++i)
    {
        auto const kind = static_cast<BuildAction>(i);
        if (!BuildActionDefinition::IsActionAvailable(kind))
            continue;
        // Categories are matched by translation id rather than by displayed text, so the grouping
        // does not depend on the language.
        String const category = BuildActionDefinition::ActionCategory(kind).translationID();
        std::size_t index = 0;
        while (index < category_ids.size() && category_ids[index] != category)
            ++index;
        // Each available kind must belong to a category that ActionCategories lists; otherwise
        // constructing the tree fails with this exception instead of silently dropping the kind.
        if (index == category_ids.size())
            throw std::out_of_range("Couldn't find key.");
        // The kind's text form becomes the node id, and selectedActions parses it back. Category
        // nodes keep an empty id, which is how the two are told apart.
        String id;
        StringStream<BuildAction>::toString(kind, id);
        nodes[index].children.push_back(
            QCustomTreeNode{BuildActionDefinition::ActionLabel(kind), id, BuildActionDefinition::ActionIcon(kind), {}});
    }
    setup(nodes);
}

Buffer<BuildAction> DevActionTree::selectedActions() const
{
    Buffer<BuildAction> kinds;
    for (String const& id : selectedIDs())
    {
        // Starting from invalid covers the category nodes, whose empty id is not parsed. They
        // still get an entry, so the result has as many elements as there are selected ids.
        BuildAction kind = BuildAction::invalid;
        if (!id.isEmpty())
            StringStream<BuildAction>::fromString(id, kind);
        kinds.add(kind);
    }
    return kinds;
}

BuildActionWidget::BuildActionWidget(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : Editor(target, parent), m_name_widget(new DesignObjectStringWidget(nullptr)),
      m_parameter_page(new GenericOptionsGroup(nullptr))
{
    init();
    updateValues();
}

BuildActionWidget::~BuildActionWidget()
{
    // The run goes on without the editor: only the terminal's stream leaves the log (with the terminal).
    m_run_log = nullptr;
}

// Builds the pages first and loads the target last: setTarget and refresh return early while the
// widgets they need are still null, so loading sooner would leave the editor unfilled.
void BuildActionWidget::init()
{
    m_pages = new QCustomStackedWidget(this);
    setWindowTitle(StringStream<QString>::fromString(_t("Action").translation()));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    m_type_combo = new QCustomComboBox(this);
    // The combo offers only the available kinds, and its values are their text forms, which
    // onTypeEdited parses and refresh writes.
    QCustomComboBox::setupEnum<BuildAction>(*m_type_combo, _t("Action Type"),
                                            BuildActionDefinition::AvailableActions());
    connect(m_type_combo, &QCustomComboBox::edited, this, [this]() { onTypeEdited(); });

    m_run_button = new Button(
        _t("Run"), String(), [this](Button*) { onRunClicked(); }, this);

    connect(m_parameter_page, &GenericOptionsGroup::edited, this, [this]() { onParametersEdited(); });
    m_pages->addWidget(m_parameter_page);

    m_workflow_table = new BuildWorkflowTable(nullptr);
    m_action_tree = new DevActionTree(nullptr);
    connect(m_action_tree, &QCustomTreeWidget::selectionEditedSignal, m_workflow_table,
            [this]()
            {
                // The last selected node decides what the table inserts: with two nodes selected,
                // the entry at index 1 is used. If that node is a category, the table is given
                // invalid; only an empty selection clears the insert kind.
                Buffer<BuildAction> const kinds = m_action_tree->selectedActions();
                if (!kinds.isEmpty())
                    m_workflow_table->setInsertAction(kinds[kinds.size() - 1]);
                else
                    m_workflow_table->clearInsertAction();
            });
    m_workflow_page = new QWidget(this);
    auto* const workflow_layout = new QHBoxLayout(m_workflow_page);
    workflow_layout->setContentsMargins(0, 0, 0, 0);
    workflow_layout->setSpacing(0);
    workflow_layout->addWidget(m_action_tree, 1);
    workflow_layout->addWidget(m_workflow_table, 2);
    m_workflow_table->setWorkflow(target());
    m_pages->addWidget(m_workflow_page);

    auto* const grid = new QGridLayout();
    grid->addWidget(new QCustomLabel(_t("Action Type"), this), 0, 0);
    grid->addWidget(m_type_combo, 0, 1);
    grid->addWidget(new QCustomLabel(TranslatedString(String("Action Name")), this), 1, 0);
    grid->addWidget(m_name_widget, 1, 1);
    grid->addWidget(m_pages, 2, 0, 1, 2);
    grid->addWidget(new QCustomLabel(_t("Aproximate Equivelant Script (Beta)"), this), 3, 0, 1, 2);
    m_script_box = new QCustomTextEdit(this);
    m_script_box->setEditable(false);
    grid->addWidget(m_script_box, 4, 0, 1, 2);
    grid->addWidget(m_run_button, 5, 0, 1, 2);

    m_terminal = new TerminalDialog(nullptr);
    // A run's log keeps its last lines, as a terminal's scroll-back does: a program that prints without end then
    // neither slows the editor down nor grows its memory.
    m_terminal->document()->setMaximumBlockCount(BuildRunLogLines);
    m_pages->addWidget(m_terminal);
    // Installing this layout on the editor also gives the grid's parentless widgets, such as the
    // name field, the editor as their parent, and with it their owner.
    auto* const layout = new QHBoxLayout(this);
    layout->addLayout(grid);
    setTarget(target());
}

QSize BuildActionWidget::sizeHint() const
{
    int const height =
        QGuiApplication::primaryScreen() != nullptr ? QGuiApplication::primaryScreen()->geometry().height() : 0;
    // Asks for a square of half the screen height, enlarged per side where the layout needs more:
    // a 1080 pixel high screen gives at least 540 by 540. Without a screen the base hint stands
    // alone.
    return QSize(height / 2, height / 2).expandedTo(QWidget::sizeHint());
}

void BuildActionWidget::setTarget(DynamicPointer<QTDesignObject> const& target)
{
    // Must be cleared before the refresh at the end, which would otherwise keep the previous
    // target's script if the new action is already running.
    m_script_shown = false;
    Editor::setTarget(target);
    if (m_parameter_page == nullptr || m_workflow_table == nullptr)
        return;
    if (!target.isNull())
    {
        GenericOptionGroup parameters;
        {
            // The group is fetched into a local under the read lock and shown after the lock is
            // released, so that no widget code runs while the scene is locked.
            RLock const lock = target->manager()->readLock();
            parameters = BuildActionDefinition(target->getModel()).parameters();
        }
        m_parameter_page->setOptionGroup(parameters);
        m_name_widget->setTarget(DesignProperty::NAME, target);
    }
    else
    {
        m_parameter_page->setOptionGroup(GenericOptionGroup());
        m_name_widget->clearTarget();
    }
    // An empty target leaves the table without a manager: it lists nothing and adds nothing.
    m_workflow_table->setWorkflow(target);
    // Runs started elsewhere (the scene tree's Run button or menu) write to the console log as well: the
    // terminal follows it from the start, so that their first lines are not lost before a refresh sees them.
    if (m_use_console_log)
    {
        // Without a console log the previous log stays in place. A log set with use_console_log
        // false is not replaced here at all.
        if (InfoPipe* const console = consoleLog())
            setRunLog(console, true);
    }
    updateValues();
}

void BuildActionWidget::setRunLog(InfoPipe* log, bool use_console_log)
{
    // The log is borrowed, not owned, so it must outlive its use here. Passing false pins it for
    // later runs, but a null log makes the next run fall back to the console and turns the flag on
    // again.
    m_run_log = log;
    m_use_console_log = use_console_log;
    if (m_terminal != nullptr)
        m_terminal->setAsLogger(log);
}

InfoPipe* BuildActionWidget::consoleLog() const
{
    if (target().isNull() || target()->manager() == nullptr || target()->manager()->logManager() == nullptr)
        return nullptr;
    return target()->manager()->logManager()->getLog(ConsoleLogName());
}

QWidget* BuildActionWidget::kindPage() const
{
    if (target().isNull())
        return m_parameter_page;
    // Takes the read lock itself, so onRunClicked calls it only after its own write lock has
    // ended.
    RLock const lock = target()->manager()->readLock();
    return BuildActionDefinition(target()->getModel()).action() == BuildAction::workflow ? m_workflow_page
                                                                                         : m_parameter_page;
}

String BuildActionWidget::scriptOf(BuildActionDefinition const& action, BuildAction kind)
{
    try
    {
        String text;
        for (BuildCommand const& command : action.commandList(kind, false))
            text += command.commandLine() + "\n";
        // Each command adds a line feed and the last one is cut: two commands "a" and "b" give
        // "a\nb\n", of which the first 3 of 4 characters remain. An empty list has nothing to cut
        // and gives an empty script.
        if (!text.isEmpty())
            text = text.substr(0, text.size() - 1);
        return text;
    }
    catch (std::exception const& error)
    {
        // A parameter the kind's group lacks: show why instead of a script.
        return String(error.what());
    }
}

void BuildActionWidget::updateValues()
{
    refresh(true);
}

void BuildActionWidget::refresh(bool rebuild_script)
{
    // Called by the base before the widgets exist.
    if (m_run_button == nullptr || m_pages == nullptr || m_script_box == nullptr)
        return;
    // These defaults are what an empty target shows: not running, no script, and the parameter
    // page, since invalid is not a workflow.
    bool running = false;
    BuildAction kind = BuildAction::invalid;
    String script;
    if (!target().isNull())
    {
        RLock const lock = target()->manager()->readLock();
        BuildActionDefinition const action(target()->getModel());
        running = action.isRunning();
        kind = action.action();
        // A run changes statuses, not commands: the script of a running workflow is rebuilt when it ends,
        // not at every status write of its children.
        if ((running || !rebuild_script) && m_script_shown)
            script = m_script_box->getValue();
        else
            script = scriptOf(action, kind);
    }
    // A run that ends while the terminal is showing does not switch the page, so its output stays
    // readable until the user presses "Finish".
    if (m_pages->activeWidget() == m_terminal)
    {
        m_run_button->setTitle(running ? _t("Cancel") : _t("Finish"));
    }
    else if (running)
    {
        m_pages->slideInWgt(m_terminal, e_automatic, false);
        // A press now cancels that run, whoever started it.
        m_run_button->setTitle(_t("Cancel"));
    }
    else
    {
        m_pages->slideInWgt(kind == BuildAction::workflow ? m_workflow_page : m_parameter_page, e_automatic, false);
        m_run_button->setTitle(_t("Run Using KALTO"));
    }
    m_script_box->setValue(script);
    // Stays false without a target, so the first refresh with one builds the script even when the
    // action is already running or a rebuild was not asked for.
    m_script_shown = !target().isNull();
    // The kind cannot be changed from here while the action runs.
    m_type_combo->setEnabled(!running);
    String id;
    StringStream<BuildAction>::toString(kind, id);
    m_type_combo->setValue(id);
}

void BuildActionWidget::onParametersEdited()
{
    EditBuildActionModel(target(),
                         [this](Model const& model)
                         {
                             // Writes the page's whole group, not just the option that was edited.
                             BuildActionDefinition(model).setParameters(m_parameter_page->group());
                             model.updateModifiedTime(Time::SystemTime());
                         });
}

void BuildActionWidget::onTypeEdited()
{
    GenericOptionGroup parameters;
    bool const changed = EditBuildActionModel(target(),
                                              [this, &parameters](Model const& model)
                                              {
                                                  BuildAction kind = BuildAction::invalid;
                                                  StringStream<BuildAction>::fromString(m_type_combo->getValue(), kind);
                                                  BuildActionDefinition const action(model);
                                                  action.setAction(kind);
                                                  // Read after setAction within the same edit, so the
                                                  // group belongs to the new kind and not to the one
                                                  // being replaced.
                                                  parameters = action.parameters();
                                                  model.updateModifiedTime(Time::SystemTime());
                                              });
    // If the edit reports no change, the local group may still be empty, and showing it would wipe
    // the options on the page.
    if (changed)
        m_parameter_page->setOptionGroup(parameters);
    // Reads the kind back from the model, so the combo returns to the stored kind if the edit did
    // not take place. Selecting the name afterwards lets the user type a new one straight over it.
    updateValues();
    m_name_widget->setFocus(Qt::OtherFocusReason);
    m_name_widget->selectAll();
}

void BuildActionWidget::onRunClicked()
{
    if (target().isNull())
        return;
    QTModelManager* const manager = target()->manager();
    bool running = false;
    {
        // The lock covers only this query; kindPage and refresh below take the read lock on their
        // own.
        WLock const lock = manager->writeLock();
        running = BuildActionDefinition(target()->getModel()).isRunning();
    }
    if (running)
    {
        // Interactive runs watch the console log for a cancel, whichever log they write to.
        if (InfoPipe* const console = consoleLog())
            console->requestCancel();
        // Cancelling is only a request: the page and the title stay as they are until a later
        // refresh finds the action no longer running.
        return;
    }
    if (m_pages->activeWidget() == m_terminal)
    {
        // The page has to change before the refresh, which picks the title from the active page
        // and would keep "Finish" while the terminal is still active.
        m_pages->slideInWgt(kindPage(), e_automatic, false);
        // The refresh that showed "Finish" built the script after the run, and every change since refreshed.
        refresh(false);
        return;
    }
    m_pages->slideInWgt(m_terminal, e_automatic, false);
    if (m_run_log == nullptr || m_use_console_log)
        setRunLog(consoleLog(), true);
    Model model;
    {
        RLock const lock = manager->readLock();
        // Looks the model up again by id, so the run works on what the manager holds now. The lock
        // is released before the start, which is handed the manager's lock, and an invalid model
        // starts nothing.
        model = manager->model(target()->uuid(), false);
    }
    if (model.isValid())
        BuildActionDefinition(model).executeThreaded(manager->lockPtr(), m_run_log);
}
} // namespace KALTO
