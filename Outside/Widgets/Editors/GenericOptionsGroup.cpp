/*
 * Builds a form from a copied option group and brings the user's edits back into that copy.
 * setOptionGroup removes the old rows, replaces m_group and calls rebuild, which walks the group's
 * order and has makeField choose a widget for each viewable option. The fields refer to options
 * inside m_group, so they have to be gone before the group is replaced or destroyed. Check boxes,
 * choice lists and multi-line fields write their value back in lambdas here, while a line field is
 * handed the option's value object itself.
 */
#include "Outside/Widgets/Editors/GenericOptionsGroup.h"

#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Inputs/QCustomTextEdit.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

#include <QCheckBox>
#include <QFormLayout>

namespace KALTO
{
GenericOptionsGroup::GenericOptionsGroup(QWidget* parent) : QWidget(parent), m_layout(new QFormLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

GenericOptionsGroup::GenericOptionsGroup(GenericOptionGroup const& group, QWidget* parent) : GenericOptionsGroup(parent)
{
    setOptionGroup(group);
}

GenericOptionsGroup::~GenericOptionsGroup()
{
    // The fields are bound to options of m_group: they go first.
    removeFields();
}

void GenericOptionsGroup::removeFields()
{
    // removeRow also deletes the label and field of the row, and with them their connections to
    // the options.
    while (m_layout->rowCount() > 0)
        m_layout->removeRow(0);
}

void GenericOptionsGroup::setOptionGroup(GenericOptionGroup const& group)
{
    // Fields bound to the old options go before the options do.
    removeFields();
    m_group = group;
    rebuild();
}

void GenericOptionsGroup::rebuild()
{
    for (String const& name : m_group.order())
    {
        // Has to be a reference into m_group: the lambdas made in makeField keep it and write
        // through it long after this loop.
        GenericOption& option = m_group.getOption(name);
        if (!option.is_viewable)
            continue;
        QWidget* const field = makeField(option);
        field->setObjectName(StringStream<QString>::fromString(option.name));
        field->setEnabled(option.is_editable);
        // An option without a title is labelled with its name. The conditional makes a temporary,
        // which the reference keeps alive to the end of this pass.
        TranslatedString const& title =
            option.title.translation().isEmpty() ? TranslatedString(option.name) : option.title;
        auto* const label = new QCustomLabel(title, this);
        if (!option.description.translation().isEmpty())
        {
            QString const tip = StringStream<QString>::fromString(option.description.translation());
            label->setToolTip(tip);
            field->setToolTip(tip);
        }
        label->setBuddy(field);
        m_layout->addRow(label, field);
    }
}

QWidget* GenericOptionsGroup::makeField(GenericOption& option)
{
    // The order of the tests decides: a flag is a check box even if it offers choices, and a
    // number with choices becomes a list, without the limits set further down.
    if (option.type.isBool)
    {
        auto* const box = new QCheckBox(this);
        bool checked = false;
        StringStream<bool>::fromString(option.value.get(), checked);
        box->setChecked(checked);
        // clicked: the user's toggles only.
        connect(box, &QCheckBox::clicked, this,
                [this, &option](bool on)
                {
                    String text;
                    StringStream<bool>::toString(on, text);
                    option.set(text);
                    // One click is a whole edit, so both signals go out together.
                    emit edited();
                    emit editingFinished();
                });
        return box;
    }
    if (!option.available_options.isEmpty())
    {
        auto* const combo = new QCustomComboBox(this);
        Buffer<String> ids;
        Buffer<TranslatedString> labels;
        // Both buffers are filled in step, so that entry i of each belongs to the same choice:
        // first is the label shown, second the value stored.
        for (GenericOptionChoice const& choice : option.available_options)
        {
            labels.add(choice.first);
            ids.add(choice.second);
        }
        combo->setAllowCustom(option.allow_custom_option);
        combo->setup(option.title, ids, labels);
        // Set before the connection below, so that showing the stored value cannot count as a
        // user's edit.
        combo->setValue(option.value.get());
        connect(combo, &QCustomComboBox::edited, this,
                [this, combo, &option]()
                {
                    option.set(combo->getValue());
                    emit edited();
                    emit editingFinished();
                });
        return combo;
    }
    // A multi-line password falls through to the line field, which can mask its text.
    if (option.is_multi_line && !option.is_password)
    {
        auto* const text = new QCustomTextEdit(this);
        text->setValue(option.value.get());
        connect(text, &QCustomTextEdit::edited, this,
                [this, text, &option]()
                {
                    option.set(text->getValue());
                    emit edited();
                });
        // Typing reports edited at each change; the end of editing is passed on separately.
        connect(text, &QCustomTextEdit::editingFinished, this, &GenericOptionsGroup::editingFinished);
        return text;
    }
    auto* const line = new QCustomLineEdit(this);
    line->setup(option.title, option.value);
    QCustomValidator* const validator = line->customValidator();
    validator->setRegex(option.regex);
    // Text may be left empty, a number may not.
    validator->allow_empty = !option.type.isNumber;
    if (option.type.isNumber)
    {
        validator->mode = QCustomValidator::e_number;
        validator->minimum = option.min;
        validator->maximum = option.max;
    }
    if (option.is_password)
        // Password echo also keeps copy and cut from taking the text out of the field.
        line->setEchoMode(QLineEdit::Password);
    connect(line, &QCustomLineEdit::editedSignal, this, &GenericOptionsGroup::edited);
    connect(line, &QCustomLineEdit::editingFinishedSignal, this, &GenericOptionsGroup::editingFinished);
    return line;
}
} // namespace KALTO
