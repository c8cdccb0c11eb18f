#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"
#include "KALTO/Editors/Editor.h"
#include "Modules/KALTOBuildTools/engine/BuildAction.h"
#include "Outside/Widgets/Views/QCustomTreeWidget.h"

class QWidget;

namespace KALTO
{
class BuildActionDefinition;
class BuildWorkflowTable;
class Button;
class DesignObjectStringWidget;
class GenericOptionsGroup;
class InfoPipe;
class QCustomComboBox;
class QCustomStackedWidget;
class QCustomTextEdit;
class TerminalDialog;

/// The tree of action kinds, one node per category ("KALTO", "Workflow", "Build", "Files", "GIT") with a
/// child per available kind.
class DevActionTree : public QCustomTreeWidget
{
    Q_OBJECT

  public:
    explicit DevActionTree(QWidget* parent = nullptr);
    /// The kinds of the selected nodes in selection order; a category node gives `invalid`.
    [[nodiscard]] Buffer<BuildAction> selectedActions() const;
};

/// The "Action" tab of a build action: its kind and name, the parameters of the kind (or, for a workflow,
/// the kinds tree beside the list of its actions), the approximate equivalent script and the button that
/// runs the action on a worker thread with its log in a terminal page, cancels it and returns from it.
///
/// The editor keeps no copy of the action: every edit is written at once under the scene's write lock and
/// every update of the action refreshes it. User-interface thread only.
class BuildActionWidget : public Editor
{
  public:
    BuildActionWidget(DynamicPointer<QTDesignObject> const& target, QWidget* parent = nullptr);
    ~BuildActionWidget() override;

    [[nodiscard]] QSize sizeHint() const override;
    void updateValues() override;
    [[nodiscard]] bool fullscreenTouch() const override { return true; }
    void setTarget(DynamicPointer<QTDesignObject> const& target) override;
    /// The log that runs write to; with use_console_log every run first takes the "console" log again.
    virtual void setRunLog(InfoPipe* log, bool use_console_log);

    [[nodiscard]] QWidget* workflowPage() const { return m_workflow_page; }
    [[nodiscard]] DevActionTree* actionTree() const { return m_action_tree; }
    [[nodiscard]] QCustomStackedWidget* pages() const { return m_pages; }
    [[nodiscard]] DesignObjectStringWidget* nameWidget() const { return m_name_widget; }
    [[nodiscard]] QCustomComboBox* typeCombo() const { return m_type_combo; }
    [[nodiscard]] GenericOptionsGroup* parameterPage() const { return m_parameter_page; }
    [[nodiscard]] BuildWorkflowTable* workflowTable() const { return m_workflow_table; }
    [[nodiscard]] QCustomTextEdit* scriptBox() const { return m_script_box; }
    [[nodiscard]] TerminalDialog* terminal() const { return m_terminal; }
    [[nodiscard]] InfoPipe* runLog() const { return m_run_log; }
    [[nodiscard]] Button* runButton() const { return m_run_button; }

  protected:
    void init();

  private:
    /// The command lines of the kind for the action, one per line without a final line feed; the text of
    /// the error when the list cannot be built.
    [[nodiscard]] static String scriptOf(BuildActionDefinition const& action, BuildAction kind);
    void onTypeEdited();
    void onParametersEdited();
    void onRunClicked();
    /// updateValues; without rebuild_script the script box keeps its text.
    void refresh(bool rebuild_script);
    /// The page of the action's kind: the workflow page for a workflow, else the parameter page.
    [[nodiscard]] QWidget* kindPage() const;
    [[nodiscard]] InfoPipe* consoleLog() const;

    QWidget* m_workflow_page = nullptr;
    DevActionTree* m_action_tree = nullptr;
    QCustomStackedWidget* m_pages = nullptr;
    DesignObjectStringWidget* m_name_widget = nullptr;
    QCustomComboBox* m_type_combo = nullptr;
    GenericOptionsGroup* m_parameter_page = nullptr;
    BuildWorkflowTable* m_workflow_table = nullptr;
    QCustomTextEdit* m_script_box = nullptr;
    TerminalDialog* m_terminal = nullptr;
    InfoPipe* m_run_log = nullptr;
    Button* m_run_button = nullptr;
    bool m_use_console_log = true;
    /// The script box shows the target's script (set by the first refresh with a target).
    bool m_script_shown = false;
};
} // namespace KALTO
