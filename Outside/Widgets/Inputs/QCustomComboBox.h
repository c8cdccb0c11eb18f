#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Settings/ApplicationOption.h"
#include "Base/Text/String.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Units/Unit.h"
#include "Base/Units/UnitCategory.h"

#include <QComboBox>
#include <cstdint>
#include <functional>
#include <type_traits>

namespace KALTO
{
class QCustomValidator;
class QTResourceListener;

/// A list of entries, each an id with a translated label; optionally also typed text. User-interface
/// thread only.
///
/// Selecting from code emits nothing; a user's pick or typed entry emits edited, also a pick in a model
/// that the owner set in place of the entries (the owner reads the row). An unknown id selects
/// nothing (it is shown as typed text when custom entries are allowed); the title is the placeholder
/// while nothing is selected. A combo bound to an option shows the entry whose id reads as the option's
/// value, writes the picked entry's value (listeners told only on a change) and follows the option from
/// any thread; binding again drops the earlier binding.
class QCustomComboBox : public QComboBox
{
    Q_OBJECT

  public:
    explicit QCustomComboBox(QWidget* parent = nullptr);
    ~QCustomComboBox() override;

    /// Replaces the title and the entries; a bound combo then shows its option again.
    void setup(TranslatedString const& title, Buffer<String> const& ids, Buffer<TranslatedString> const& labels);
    /// Entries whose ids are the labels' text forms.
    void setup(TranslatedString const& title, Buffer<TranslatedString> const& labels);
    /// Fills the combo with the values in the given order: ids their text forms, labels their display
    /// forms (the text form where the type has none).
    template <class T>
    static void setupEnum(QCustomComboBox& combo, TranslatedString const& title, Buffer<T> const& values)
    {
        Buffer<String> ids;
        Buffer<TranslatedString> labels;
        for (T const& value : values)
            AddEnumEntry(value, ids, labels);
        combo.setup(title, ids, labels);
    }
    /// The same for every value from first to last inclusive, in enum order.
    template <class T> static void setupEnum(QCustomComboBox& combo, TranslatedString const& title, T first, T last)
    {
        Buffer<String> ids;
        Buffer<TranslatedString> labels;
        for (auto i = static_cast<std::int64_t>(first); i <= static_cast<std::int64_t>(last); ++i)
            AddEnumEntry(static_cast<T>(i), ids, labels);
        combo.setup(title, ids, labels);
    }
    /// Binds the combo to the option, titled with the option's name; the entries stay. The option must
    /// outlive the binding.
    template <class T> void setup(ApplicationOption<T>& option)
    {
        unbind();
        setTitle(option.name());
        Resource<T>& value = option.value;
        m_matches = [&value](String const& id)
        {
            T read{};
            StringStream<T>::fromString(id, read);
            return read == value.get();
        };
        m_bound_text = [&value]()
        {
            String text;
            StringStream<T>::toString(value.get(), text);
            return text;
        };
        m_write = [&value](String const& id)
        {
            T read{};
            StringStream<T>::fromString(id, read);
            value.set(read);
        };
        bindTo(value);
    }
    void unbind();

    /// Selects the entry with the id; an unknown id selects none (typed text when custom entries are
    /// allowed).
    void setValue(String const& id);
    /// A literal is an id.
    void setValue(char const* id) { setValue(String(id)); }
    /// Selects the entry whose id is the text's text form.
    void setValue(TranslatedString const& value);
    /// The selected entry's id, else the typed text, else empty.
    [[nodiscard]] String getValue() const;
    /// The selected entry's id read as a T (a default T when empty).
    template <class T> [[nodiscard]] T getValue() const
    {
        T value{};
        String const text = getValue();
        if (!text.isEmpty())
            StringStream<T>::fromString(text, value);
        return value;
    }
    /// The selected entry's label, else the typed text.
    [[nodiscard]] TranslatedString getTranslatedValue() const;
    /// The selected entry's label; empty when none is selected.
    [[nodiscard]] TranslatedString currentLabel() const;
    /// Selects nothing and empties any typed text; emits nothing.
    void clearValue();
    /// Sorts the entries from first to last (-1: to the end) by their labels in natural order (numbers by
    /// value, case ignored); the selection stays; onSorted is told the new order.
    void sortAlphabetically(int first = 0, int last = -1);
    /// Values are numbers in a unit: the unit manager's unit of that name when it has one, else the
    /// category's current unit (followed while it changes).
    void setCustomUnit(String const& name, UnitCategory category, std::uint8_t axis);
    [[nodiscard]] ConstPointer<Unit> const& customUnit() const { return m_unit; }
    /// The current value (entry id or typed text) read in the unit: in its base (internal) or as shown;
    /// NaN when it is no number.
    [[nodiscard]] double getUnitValue(bool internal) const;
    /// The validator of typed entries (custom entries allowed).
    [[nodiscard]] QCustomValidator* customValidator() const { return m_validator; }
    /// Copies the validator's settings into this combo's own.
    void setCustomValidator(QCustomValidator const& validator);
    void setTitle(TranslatedString const& title);
    [[nodiscard]] TranslatedString const& title() const { return m_title; }
    /// Shows the labels in the current language and, when bound, the option's value.
    void refreshWidget();
    /// A text shown after every entry's label (for example a marker that follows each name); empty by
    /// default. Takes effect at once.
    void setItemTrailingText(TranslatedString const& text);
    [[nodiscard]] TranslatedString const& itemTrailingText() const { return m_item_trailing_text; }
    /// The shown text of an entry with that label: its translation followed by the trailing item text. A
    /// subclass that renames one entry in place writes this text so a later refresh shows the same.
    [[nodiscard]] QString itemTextFor(TranslatedString const& label) const;
    /// Lets the user type an entry of their own.
    void setAllowCustom(bool allow);
    void setToolTip(TranslatedString const& tooltip);

    /// Whether setup sorts the entries by their labels; off by default.
    bool sort_entries = false;

  signals:
    /// A user picked or typed an entry.
    void edited();

  protected:
    void changeEvent(QEvent* event) override;
    /// After sorting: order[new position] = old position.
    virtual void onSorted(Buffer<std::uint32_t> const& order);

    // Parallel lists: the id and the label of each entry, in shown order.
    Buffer<String> m_ids;
    Buffer<TranslatedString> m_labels;

  private:
    template <class T> static void AddEnumEntry(T const& value, Buffer<String>& ids, Buffer<TranslatedString>& labels)
    {
        String id;
        StringStream<T>::toString(value, id);
        TranslatedString label(id);
        if constexpr (requires(T const& v, TranslatedString& l) { StringStream<T>::toDisplayString(v, l); })
            StringStream<T>::toDisplayString(value, label);
        ids.add(id);
        labels.add(label);
    }

    void bindTo(ResourceBase const& resource);
    void follow();
    void onUserPick(int index);
    void onUserTyped();
    void selectIndex(int index);

    TranslatedString m_title;
    TranslatedString m_tooltip;
    TranslatedString m_item_trailing_text;
    QCustomValidator* m_validator;
    ConstPointer<Unit> m_unit;
    QTResourceListener* m_unit_listener = nullptr;
    std::uint8_t m_unit_axis = 0;
    std::function<bool(String const&)> m_matches;
    std::function<String()> m_bound_text;
    std::function<void(String const&)> m_write;
    QTResourceListener* m_listener = nullptr;
    bool m_allow_custom = false;
};
} // namespace KALTO
