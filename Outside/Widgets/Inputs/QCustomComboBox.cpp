/*
 * Runs a combo box over two parallel lists, m_ids and m_labels, whose positions match the rows
 * shown. Selections made from code go through selectIndex, which blocks signals; a user's pick or
 * typed text arrives in onUserPick or onUserTyped, which write to the bound option, if there is
 * one, and emit edited. A binding consists of three callables and a listener: follow uses
 * m_matches to find the row for the option's value, and m_write sends an id back. getValue
 * resolves the current row to its id or falls back on the typed text.
 */
#include "Outside/Widgets/Inputs/QCustomComboBox.h"

#include "Base/Units/UnitManager.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"
#include "Outside/Widgets/Text/NaturalOrder.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace KALTO
{
namespace
{
QString ToQ(String const& text)
{
    return StringStream<QString>::fromString(text);
}
} // namespace

QCustomComboBox::QCustomComboBox(QWidget* parent) : QComboBox(parent), m_validator(new QCustomValidator(this))
{
    // Any typed text, as before a validator is set.
    m_validator->allow_empty = true;
    // The activated signal comes from the user's choices and not from setCurrentIndex, so
    // selecting from code does not reach onUserPick.
    connect(this, &QComboBox::activated, this, [this](int index) { onUserPick(index); });
}

QCustomComboBox::~QCustomComboBox()
{
    unbind();
}

void QCustomComboBox::setup(TranslatedString const& title, Buffer<String> const& ids,
                            Buffer<TranslatedString> const& labels)
{
    std::vector<std::size_t> order(ids.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // An id without a label is shown as itself: with 3 ids and 2 labels, the third entry's label
    // is its id.
    auto const label_of = [&](std::size_t i) { return i < labels.size() ? labels[i] : TranslatedString(ids[i]); };
    if (sort_entries)
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b)
                         { return label_of(a).translation() < label_of(b).translation(); });
    m_ids.clear();
    m_labels.clear();
    for (std::size_t const i : order)
    {
        m_ids.add(ids[i]);
        m_labels.add(label_of(i));
    }
    setTitle(title);
    refreshWidget();
    // refreshWidget looks up the old row number in the new ids, so a combo that had row 2 selected
    // would now show whatever entry sits there. An unbound combo therefore starts with nothing
    // selected.
    if (!m_matches)
        selectIndex(-1);
}

void QCustomComboBox::setup(TranslatedString const& title, Buffer<TranslatedString> const& labels)
{
    Buffer<String> ids;
    for (TranslatedString const& label : labels)
    {
        String id;
        StringStream<TranslatedString>::toString(label, id);
        ids.add(id);
    }
    setup(title, ids, labels);
}

void QCustomComboBox::setValue(TranslatedString const& value)
{
    String id;
    StringStream<TranslatedString>::toString(value, id);
    setValue(id);
}

TranslatedString QCustomComboBox::getTranslatedValue() const
{
    int const index = currentIndex();
    // In an editable combo a row can stay current while the user types something else, so the text
    // has to match the row before the row counts. getValue applies the same test.
    if (index >= 0 && static_cast<std::size_t>(index) < m_labels.size() &&
        (!isEditable() || currentText() == itemText(index)))
        return m_labels[static_cast<std::size_t>(index)];
    return TranslatedString(getValue());
}

TranslatedString QCustomComboBox::currentLabel() const
{
    int const index = currentIndex();
    if (index >= 0 && static_cast<std::size_t>(index) < m_labels.size())
        return m_labels[static_cast<std::size_t>(index)];
    return TranslatedString();
}

void QCustomComboBox::clearValue()
{
    selectIndex(-1);
    if (isEditable())
        setEditText(QString());
}

void QCustomComboBox::sortAlphabetically(int first, int last)
{
    int const count = static_cast<int>(m_ids.size());
    // A negative or too large last means the final entry. With 5 entries, first = 1 and last = -1
    // sort rows 1 to 4 and leave row 0 in place; an empty list gives last = -1 and nothing is
    // sorted.
    if (last < 0 || last >= count)
        last = count - 1;
    first = std::max(first, 0);
    Buffer<std::uint32_t> order;
    for (int i = 0; i < count; ++i)
        order.add(static_cast<std::uint32_t>(i));
    if (first < last)
    {
        for (TranslatedString& label : m_labels)
            label.retranslate();
        std::stable_sort(order.begin() + first, order.begin() + last + 1,
                         [&](std::uint32_t a, std::uint32_t b) {
                             return NaturalCompare(ToQ(m_labels[a].translation()), ToQ(m_labels[b].translation())) < 0;
                         });
    }
    int const selected = currentIndex();
    Buffer<String> ids;
    Buffer<TranslatedString> labels;
    int new_selected = -1;
    for (int i = 0; i < count; ++i)
    {
        ids.add(m_ids[order[i]]);
        labels.add(m_labels[order[i]]);
        if (static_cast<int>(order[i]) == selected)
            new_selected = i;
    }
    m_ids = ids;
    m_labels = labels;
    // Has to be read before clear, which also loses the typed text.
    String const typed = selected < 0 ? getValue() : String();
    {
        QSignalBlocker const quiet(this);
        clear();
        for (TranslatedString const& label : m_labels)
            addItem(itemTextFor(label));
    }
    selectIndex(new_selected);
    if (new_selected < 0 && m_allow_custom && !typed.isEmpty())
        setEditText(ToQ(typed));
    // Comes last, so that an override finds the ids, labels and selection already in the new
    // order. Rows b, a sorted to a, b give the order {1, 0}.
    onSorted(order);
}

void QCustomComboBox::onSorted(Buffer<std::uint32_t> const&) {}

void QCustomComboBox::setCustomUnit(String const& name, UnitCategory category, std::uint8_t axis)
{
    // A listener left from an earlier call would go on replacing m_unit with the unit of its old
    // category.
    delete m_unit_listener;
    m_unit_listener = nullptr;
    m_unit_axis = axis;
    UnitManager& units = UnitManager::DefaultManager();
    ConstPointer<Unit> const special = name.isEmpty() ? ConstPointer<Unit>() : units.unit(name);
    if (special.get() != nullptr)
        m_unit = special;
    else
    {
        m_unit = units.unit(category);
        m_unit_listener =
            new QTResourceListener([this, category]() { m_unit = UnitManager::DefaultManager().unit(category); }, this);
        units.unitResource(category).addListener(m_unit_listener, true);
    }
    m_validator->mode = QCustomValidator::e_unit_value;
    m_validator->setUnit(m_unit, axis);
}

double QCustomComboBox::getUnitValue(bool internal) const
{
    String const text = getValue();
    if (text.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    if (m_unit.get() != nullptr)
        return internal ? m_unit->convertFromString(text, m_unit_axis) : m_unit->fromString(text, m_unit_axis);
    bool ok = false;
    double const value = ToQ(text).trimmed().toDouble(&ok);
    return ok ? value : std::numeric_limits<double>::quiet_NaN();
}

void QCustomComboBox::setCustomValidator(QCustomValidator const& validator)
{
    // Copying into the existing object keeps the pointers given out by customValidator valid.
    m_validator->setRegex(validator.regex());
    m_validator->setUnit(validator.unit(), validator.axis());
    m_validator->mode = validator.mode;
    m_validator->step = validator.step;
    m_validator->allow_empty = validator.allow_empty;
    m_validator->minimum = validator.minimum;
    m_validator->maximum = validator.maximum;
    m_validator->free_text = validator.free_text;
    m_validator->extra_number = validator.extra_number;
    m_validator->extra_count = validator.extra_count;
    m_validator->extra_flags = validator.extra_flags;
    m_validator->custom_check = validator.custom_check;
}

// The callables refer to the option's value, so they are dropped together with the listener.
// Entries and selection stay as they are.
void QCustomComboBox::unbind()
{
    delete m_listener;
    m_listener = nullptr;
    m_matches = nullptr;
    m_bound_text = nullptr;
    m_write = nullptr;
}

// Expects unbind to have run, since m_listener is overwritten without a delete, and the callables
// to be set, since follow does nothing without m_matches.
void QCustomComboBox::bindTo(ResourceBase const& resource)
{
    m_listener = new QTResourceListener([this]() { follow(); }, this);
    resource.addListener(m_listener, true);
    follow();
}

void QCustomComboBox::follow()
{
    if (!m_matches)
        return;
    for (std::size_t i = 0; i < m_ids.size(); ++i)
        if (m_matches(m_ids[i]))
        {
            selectIndex(static_cast<int>(i));
            return;
        }
    selectIndex(-1);
    if (m_allow_custom && m_bound_text)
        setEditText(ToQ(m_bound_text()));
}

// Index -1 also empties the edit text, so callers that want to show a text of their own set it
// after this call.
void QCustomComboBox::selectIndex(int index)
{
    QSignalBlocker const quiet(this);
    setCurrentIndex(index);
    if (index < 0 && isEditable())
        setEditText(QString());
}

void QCustomComboBox::setValue(String const& id)
{
    for (std::size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == id)
        {
            selectIndex(static_cast<int>(i));
            return;
        }
    selectIndex(-1);
    if (m_allow_custom)
        setEditText(ToQ(id));
}

String QCustomComboBox::getValue() const
{
    int const index = currentIndex();
    if (index >= 0 && static_cast<std::size_t>(index) < m_ids.size() &&
        (!isEditable() || currentText() == itemText(index)))
        return m_ids[static_cast<std::size_t>(index)];
    String typed;
    if (isEditable())
        StringStream<QString>::toString(currentText(), typed);
    return typed;
}

void QCustomComboBox::setTitle(TranslatedString const& title)
{
    m_title = title;
    m_title.retranslate();
    setPlaceholderText(ToQ(m_title.translation()));
    if (isEditable() && lineEdit() != nullptr)
        lineEdit()->setPlaceholderText(ToQ(m_title.translation()));
}

void QCustomComboBox::refreshWidget()
{
    // Taken before clear, which resets the row; an unbound combo's selection is then restored by
    // id.
    String const selected = getValue();
    int const index = currentIndex();
    {
        QSignalBlocker const quiet(this);
        clear();
        for (std::size_t i = 0; i < m_ids.size(); ++i)
        {
            m_labels[i].retranslate();
            addItem(itemTextFor(m_labels[i]));
        }
    }
    if (m_matches)
        follow();
    else if (index >= 0)
        setValue(selected);
    else
        selectIndex(-1);
}

void QCustomComboBox::setItemTrailingText(TranslatedString const& text)
{
    m_item_trailing_text = text;
    m_item_trailing_text.retranslate();
    QSignalBlocker const quiet(this);
    // The number of rows can differ from m_labels when the owner has set a model of its own, so
    // both limit the loop.
    for (std::size_t i = 0; i < m_labels.size() && static_cast<int>(i) < count(); ++i)
        setItemText(static_cast<int>(i), itemTextFor(m_labels[i]));
}

QString QCustomComboBox::itemTextFor(TranslatedString const& label) const
{
    TranslatedString shown = label;
    shown.retranslate();
    TranslatedString trailing = m_item_trailing_text;
    trailing.retranslate();
    return ToQ(shown.translation()) + ToQ(trailing.translation());
}

void QCustomComboBox::setAllowCustom(bool allow)
{
    // Returning on an unchanged value keeps editingFinished from being connected twice to the same
    // line edit. Turning the mode off destroys the line edit, so turning it on again needs a new
    // connection.
    if (allow == m_allow_custom)
        return;
    m_allow_custom = allow;
    setEditable(allow);
    if (allow && lineEdit() != nullptr)
    {
        // A typed text inserted as a row would break the match between rows and m_ids.
        setInsertPolicy(QComboBox::NoInsert);
        lineEdit()->setPlaceholderText(ToQ(m_title.translation()));
        connect(lineEdit(), &QLineEdit::editingFinished, this, [this]() { onUserTyped(); });
    }
}

void QCustomComboBox::setToolTip(TranslatedString const& tooltip)
{
    m_tooltip = tooltip;
    m_tooltip.retranslate();
    QComboBox::setToolTip(ToQ(m_tooltip.translation()));
}

void QCustomComboBox::onUserPick(int index)
{
    if (index < 0)
        return;
    if (static_cast<std::size_t>(index) < m_ids.size())
    {
        if (m_write)
            m_write(m_ids[static_cast<std::size_t>(index)]);
        emit edited();
        return;
    }
    // A row of a model that the owner set in place of the entries: the owner reads the row itself.
    if (m_ids.isEmpty() && index < count())
        emit edited();
}

void QCustomComboBox::onUserTyped()
{
    // editingFinished comes on Enter and again on loss of focus; the modified flag lets each edit
    // through once. It is cleared before the check, so a refused text is not tested again until
    // the user changes it.
    if (!lineEdit()->isModified())
        return;
    lineEdit()->setModified(false);
    String typed;
    StringStream<QString>::toString(currentText(), typed);
    bool is_entry = false;
    // Goes over the rows and not m_ids, so that a row of the owner's own model also passes without
    // the validator.
    for (int i = 0; i < count(); ++i)
        is_entry = is_entry || currentText() == itemText(i);
    // Typed text of its own must pass the validator; a refused text is marked and not taken.
    if (!is_entry && !m_validator->accepts(currentText()))
    {
        lineEdit()->setStyleSheet("color: red");
        return;
    }
    lineEdit()->setStyleSheet(QString());
    // A typed label picks its entry.
    for (std::size_t i = 0; i < m_ids.size(); ++i)
        if (currentText() == itemText(static_cast<int>(i)))
        {
            // From here the entry's id stands in for the typed label, so the option is written as
            // after a pick.
            selectIndex(static_cast<int>(i));
            typed = m_ids[i];
            break;
        }
    if (m_write)
        m_write(typed);
    emit edited();
}

void QCustomComboBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
    {
        // Setting the stored title and tooltip again retranslates them; refreshWidget does the
        // same for the rows.
        setTitle(m_title);
        if (!m_tooltip.isEmpty())
            setToolTip(m_tooltip);
        refreshWidget();
    }
    QComboBox::changeEvent(event);
}
} // namespace KALTO
