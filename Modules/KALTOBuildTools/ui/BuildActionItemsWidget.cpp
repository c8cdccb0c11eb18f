/*
 * Shows and edits when a build action runs and what follows its failure: run condition, keywords,
 * retries, failure handling and profile. Values travel two ways. updateValues copies them from the
 * model under a read lock and fills the form; each user edit goes back through write, which calls
 * one setter under the write lock. The three run condition fields are stored together by
 * updateRunIfSlot, and the disabled state is kept as the model's visibility.
 */
#include "Modules/KALTOBuildTools/ui/BuildActionItemsWidget.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Time/Time.h"
#include "Base/Time/TimeSpan.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/ui/BuildActionEdit.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "ui_BuildActionItemsUI.h"

#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
/// Whether a start condition compares with a value (the value field is enabled).
bool TriggerConditionTakesValue(StartupCriteriaType type)
{
    // The other conditions, such as is_true or file_exists, need only the variable.
    return type == StartupCriteriaType::contains || type == StartupCriteriaType::is_equal_to ||
           type == StartupCriteriaType::is_not_equal_to || type == StartupCriteriaType::does_not_contain;
}
} // namespace

BuildActionItemsWidget::BuildActionItemsWidget(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : Editor(target, parent), m_form(std::make_unique<Ui::BuildActionItemsUI>())
{
    init();
}

// Makes the form without a target; it shows the defaults of updateValues, and edits change
// nothing.
BuildActionItemsWidget::BuildActionItemsWidget(QWidget* parent)
    : Editor(parent), m_form(std::make_unique<Ui::BuildActionItemsUI>())
{
    init();
}

// Defined here because unique_ptr needs the complete form class to delete it, and this file
// includes the generated header.
BuildActionItemsWidget::~BuildActionItemsWidget() = default;

// Shared by both constructors. setupUi must come first, as it creates the widgets used below, and
// updateValues last, once the fields are configured.
void BuildActionItemsWidget::init()
{
    m_form->setupUi(this);
    setWindowTitle(StringStream<QString>::fromString(_t("Triggers").translation()));

    // The signal clicked comes from the user only; setChecked does not send it, so updateValues
    // can set the buttons without writing to the model.
    connect(m_form->stop_workflow, &QRadioButton::clicked, this,
            [this]()
            { write([](BuildActionDefinition const& a) { a.setFailureAction(FailureAction::stop_workflow); }); });
    connect(m_form->continue_workflow, &QRadioButton::clicked, this,
            [this]() { write([](BuildActionDefinition const& a) { a.setFailureAction(FailureAction::ignore); }); });
    connect(m_form->exit_software, &QRadioButton::clicked, this,
            [this]()
            { write([](BuildActionDefinition const& a) { a.setFailureAction(FailureAction::shutdown_software); }); });
    connect(m_form->prompt_user, &QRadioButton::clicked, this,
            [this]()
            { write([](BuildActionDefinition const& a) { a.setFailureAction(FailureAction::prompt_user); }); });

    // A stored condition may lie outside the range offered here; updateRunIfSlot deals with that.
    QCustomComboBox::setupEnum<StartupCriteriaType>(*m_form->run_if_condition, _t("Run Condition"),
                                                    StartupCriteriaType::is_undefined,
                                                    StartupCriteriaType::file_exists);

    for (QCustomLineEdit* field : {m_form->success_keywords, m_form->run_if_equal_variable, m_form->run_if_variable,
                                   m_form->failure_keywords, m_form->profile})
        field->customValidator()->free_text = true;
    connect(m_form->profile, &QCustomLineEdit::editedSignal, this,
            [this]()
            {
                String const text = m_form->profile->getValue();
                // Capturing by reference works because write runs the setter before it returns,
                // while the local text still exists.
                write([&text](BuildActionDefinition const& a) { a.setBuildProfile(text); });
            });
    // Variable, condition and value share one slot, since the action stores them with a single
    // call.
    connect(m_form->run_if_variable, &QCustomLineEdit::editedSignal, this, &BuildActionItemsWidget::updateRunIfSlot);
    connect(m_form->run_if_equal_variable, &QCustomLineEdit::editedSignal, this,
            &BuildActionItemsWidget::updateRunIfSlot);
    connect(m_form->run_if_condition, &QCustomComboBox::edited, this, &BuildActionItemsWidget::updateRunIfSlot);
    connect(m_form->success_keywords, &QCustomLineEdit::editedSignal, this,
            [this]()
            {
                String const text = m_form->success_keywords->getValue();
                write([&text](BuildActionDefinition const& a) { a.setSuccessKeywords(text); });
            });
    connect(m_form->failure_keywords, &QCustomLineEdit::editedSignal, this,
            [this]()
            {
                String const text = m_form->failure_keywords->getValue();
                write([&text](BuildActionDefinition const& a) { a.setFailureKeywords(text); });
            });

    // The number fields get a value type in place of the free text flag of the fields above.
    m_form->retry_count->setup<std::uint32_t>(_t("Retry Count"));
    m_form->retry_count->value_type = GenericOption::TypeOf<std::uint32_t>();
    m_form->retry_count->updateInputMethodHints();
    m_form->retry_pause->setup<double>(_t("Pause Time"));
    m_form->retry_pause->value_type = GenericOption::TypeOf<double>();
    m_form->retry_pause->updateInputMethodHints();
    connect(m_form->retry_count, &QCustomLineEdit::editedSignal, this,
            [this]()
            {
                auto const count = m_form->retry_count->getValue<std::uint32_t>();
                write([count](BuildActionDefinition const& a) { a.setRetryCount(count); });
            });
    connect(m_form->retry_pause, &QCustomLineEdit::editedSignal, this,
            [this]()
            {
                // The field is in seconds; updateValues turns the stored duration back by dividing
                // by 1e9.
                TimeSpan const wait(m_form->retry_pause->getValue<double>());
                write([wait](BuildActionDefinition const& a) { a.setRetryWait(wait); });
            });

    // The manager comes from the target, and the constructor without one has none to give.
    if (!target().isNull())
        m_form->execute_on_failure->setManager(target()->manager());
    m_form->execute_on_failure->setModelType(BuildActionDefinition::TypeName());
    // The action to run on failure is kept as a UUID, not as a reference to the model.
    connect(m_form->execute_on_failure, &ModelChooserCombo::modelSelectedSignal, this,
            [this](UUID id) { write([id](BuildActionDefinition const& a) { a.setOnFailureExecute(id); }); });

    // Checked means disabled, which writeDisabled stores as not visible.
    m_form->disabled->setup(_t("Disabled"), String(), [this](Button* button) { writeDisabled(button->isChecked()); });
    m_form->disabled->setCheckable(true);
    // Bound to nothing yet: no setting of the workflow model starts an action by itself.
    m_form->auto_start->setTitle(_t("Auto-Start"));
    m_form->auto_start->setCheckable(true);
    m_form->auto_start->setEnabled(false);

    // Fills the form at once, with the target's values or, without a target, the defaults.
    updateValues();
}

void BuildActionItemsWidget::setTarget(DynamicPointer<QTDesignObject> const& target)
{
    Editor::setTarget(target);
}

// The common way for a setting to reach the model: the setter and the new modified time fall under
// one write lock. Without a target or model nothing happens, and the result is not passed on.
void BuildActionItemsWidget::write(std::function<void(BuildActionDefinition const&)> const& setter)
{
    EditBuildActionModel(target(),
                         [&setter](Model const& model)
                         {
                             setter(BuildActionDefinition(model));
                             model.updateModifiedTime(Time::SystemTime());
                         });
}

// Goes past write because the state is a property of the model itself and not a setting of the
// action.
void BuildActionItemsWidget::writeDisabled(bool disabled)
{
    EditBuildActionModel(target(), [disabled](Model const& model) { model.updateVisible(!disabled); });
}

// Reads all three fields whichever one changed, so the stored label, condition and value match the
// form.
void BuildActionItemsWidget::updateRunIfSlot()
{
    String const label = m_form->run_if_variable->getValue();
    // Stays in force when the combo gives no text and there is no target to ask.
    StartupCriteriaType type = StartupCriteriaType::is_true;
    String const id = m_form->run_if_condition->getValue();
    if (!id.isEmpty())
        StringStream<StartupCriteriaType>::fromString(id, type);
    else if (!target().isNull())
    {
        // A stored condition the combo does not offer stays what it is.
        RLock const lock = target()->manager()->readLock();
        // The read lock ends with this block. It must be released before write below asks the same
        // manager for the write lock.
        type = BuildActionDefinition(target()->getModel()).startupCriteriaType();
    }
    String const value = m_form->run_if_equal_variable->getValue();
    // Disabling the field does not clear it: its text is still stored, and is there again when a
    // comparing condition is chosen.
    m_form->run_if_equal_variable->setEnabled(TriggerConditionTakesValue(type));
    write([&](BuildActionDefinition const& a) { a.setStartupCriteria(label, type, value); });
}

// Collects everything into locals first and touches the widgets afterwards. Without a target the
// locals keep the defaults below.
void BuildActionItemsWidget::updateValues()
{
    // Before setupUi has run the form exists but its widget pointers are still null, so there is
    // nothing to fill yet.
    if (m_form == nullptr || m_form->stop_workflow == nullptr)
        return;
    FailureAction failure = FailureAction::stop_workflow;
    String success;
    String failure_keywords;
    std::uint32_t retries = 0;
    double pause = 0.0;
    UUID on_failure = UUID();
    StartupCriteriaType type = StartupCriteriaType::is_true;
    String condition_value;
    String condition_label;
    bool hidden = false;
    String profile;
    bool has_target = !target().isNull();
    if (has_target)
    {
        // Held only while the values are copied. The widgets are filled after its release, so a
        // handler that writes to the model does not run into it.
        RLock const lock = target()->manager()->readLock();
        Model const model = target()->getModel();
        BuildActionDefinition const action(model);
        failure = action.failureAction();
        success = action.successKeywords();
        failure_keywords = action.failureKeywords();
        retries = action.retryCount();
        TimeSpan const wait = action.retryWait();
        // The duration is in nanoseconds: 2500000000 gives 2.5 in the field. An invalid wait
        // becomes NaN, so that it is not mistaken for a pause of zero.
        pause = wait.isValid() ? static_cast<double>(wait.duration) / 1e9 : std::numeric_limits<double>::quiet_NaN();
        on_failure = action.onFailureExecute();
        type = action.startupCriteriaType();
        condition_value = action.startupCriteriaValue();
        condition_label = action.startupCriteriaLabel();
        // The reading side of writeDisabled: a hidden model is a disabled action.
        hidden = model.getProperty<bool>(DesignProperty::HIDDEN);
        profile = action.buildProfile();
    }
    // The group keeps at most one checked; a value that is none of the four checks none.
    QRadioButton* const radios[] = {m_form->stop_workflow, m_form->continue_workflow, m_form->exit_software,
                                    m_form->prompt_user};
    // Stays null without a target, so no button is checked then, although failure holds a default.
    QRadioButton* checked = nullptr;
    if (has_target)
    {
        switch (failure)
        {
        case FailureAction::stop_workflow:
            checked = m_form->stop_workflow;
            break;
        case FailureAction::ignore:
            checked = m_form->continue_workflow;
            break;
        case FailureAction::shutdown_software:
            checked = m_form->exit_software;
            break;
        case FailureAction::prompt_user:
            checked = m_form->prompt_user;
            break;
        default:
            break;
        }
    }
    for (QRadioButton* radio : radios)
    {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is off
        // during the change. Otherwise the old choice would remain when none of the four applies.
        radio->setAutoExclusive(false);
        radio->setChecked(radio == checked);
        radio->setAutoExclusive(true);
    }
    m_form->success_keywords->setValue(success);
    m_form->failure_keywords->setValue(failure_keywords);
    m_form->retry_count->setValue<std::uint32_t>(retries);
    m_form->retry_pause->setValue<double>(pause);
    m_form->execute_on_failure->setCurrentSelection(on_failure);
    String type_id;
    // The combo works with the text form of the condition, the same form updateRunIfSlot parses
    // back.
    StringStream<StartupCriteriaType>::toString(type, type_id);
    m_form->run_if_condition->setValue(type_id);
    m_form->run_if_equal_variable->setValue(condition_value);
    m_form->run_if_variable->setValue(condition_label);
    m_form->disabled->setChecked(hidden);
    m_form->profile->setValue(profile);
    // Applies the same rule as updateRunIfSlot, so that the field fits the condition just loaded
    // and not the one shown before.
    m_form->run_if_equal_variable->setEnabled(TriggerConditionTakesValue(type));
}
} // namespace KALTO
