#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Settings/ApplicationOption.h"
#include "Base/Text/String.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/TranslatedString.h"

#include <QComboBox>
#include <functional>

namespace KALTO
{
class QTResourceListener;

/// A list of entries, each an id with a translated label; optionally also typed text. User-interface
/// thread only.
///
/// Selecting from code emits nothing; a user's pick or typed entry emits edited. An unknown id selects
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
    /// Binds the combo to the option, titled with the option's name; the entries stay.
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
    /// The selected entry's id, else the typed text, else empty.
    [[nodiscard]] String getValue() const;
    void setTitle(TranslatedString const& title);
    [[nodiscard]] TranslatedString const& title() const { return m_title; }
    /// Shows the labels in the current language and, when bound, the option's value.
    void refreshWidget();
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

  private:
    void bindTo(ResourceBase const& resource);
    void follow();
    void onUserPick(int index);
    void onUserTyped();
    void selectIndex(int index);

    TranslatedString m_title;
    TranslatedString m_tooltip;
    Buffer<String> m_ids;
    Buffer<TranslatedString> m_labels;
    std::function<bool(String const&)> m_matches;
    std::function<String()> m_bound_text;
    std::function<void(String const&)> m_write;
    QTResourceListener* m_listener = nullptr;
    bool m_allow_custom = false;
};
} // namespace KALTO
