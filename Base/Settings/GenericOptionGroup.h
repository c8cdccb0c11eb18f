#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Settings/GenericOption.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Text/String.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/TranslatedString.h"

#include <memory>

namespace KALTO
{
class JSONNode;
template <class T> class ApplicationOption;

/// A titled, identified set of options, kept by name and in the order in which they joined, with a JSON
/// form (complete, or the values only) and a binding of every option to a key of an INI file.
///
/// Each option lives at a fixed address for as long as the group holds it, so listeners of its value and
/// the binders made by addOptionsToINI stay valid while further options join.
class GenericOptionGroup
{
  public:
    using Options = Dictionary<String, std::unique_ptr<GenericOption>>;

    /// The key that masks the values of password options that name no key of their own where the INI
    /// form stores them (user option of "Application Settings").
    static ApplicationOption<String> password_storage_key;

    GenericOptionGroup();
    /// An empty id becomes the title's translation id, or its English text when it has none.
    GenericOptionGroup(TranslatedString const& title, String const& id);
    GenericOptionGroup(GenericOptionGroup const& other);
    GenericOptionGroup& operator=(GenericOptionGroup const& other);
    virtual ~GenericOptionGroup();

    /// The complete form, or with `values_only` the value texts only.
    virtual JSONNode toJSONNode(bool values_only) const;
    /// Merges a JSON form in: known options take the value, unknown ones are added in document order.
    virtual void fromJSONNode(JSONNode const& node);

    /// Stores a copy; an option of that name already held stays as it is.
    void addOption(GenericOption const& option);
    /// Stores a copy, or assigns it to the option of that name (whose listeners then hear of a change).
    void setOption(GenericOption const& option);

    bool hasOption(String const& name) const { return m_options.find(name) != m_options.end(); }
    /// The key of a translated text is its translation id, else its English text.
    bool hasOption(TranslatedString const& key) const { return hasOption(key.translationID()); }
    bool hasOption(char const* name) const { return hasOption(String(name)); }
    /// The option of that key; std::out_of_range "Couldn't find key." when there is none.
    GenericOption& getOption(TranslatedString const& key) { return *m_options.at(key.translationID()); }
    GenericOption const& getOption(TranslatedString const& key) const { return *m_options.at(key.translationID()); }
    GenericOption& getOption(String const& name) { return *m_options.at(name); }
    GenericOption const& getOption(String const& name) const { return *m_options.at(name); }
    GenericOption& getOption(char const* name) { return getOption(String(name)); }
    GenericOption const& getOption(char const* name) const { return getOption(String(name)); }

    /// Sets the named option's value to the text form of the value (adding a default option of that name
    /// when there is none); listeners hear of it only when the text changes.
    template <class T> void setValue(String const& name, T const& value)
    {
        String text;
        if constexpr (std::is_array_v<T>)
            StringStream<char const*>::toString(value, text);
        else
            StringStream<T>::toString(value, text);
        if (!hasOption(name))
        {
            GenericOption option;
            option.name = name;
            addOption(option);
        }
        getOption(name).set(text);
    }

    /// Removes every option; title and id stay.
    void clear();

    /// Equal when both hold the same option names with the same value texts.
    bool operator==(GenericOptionGroup const& other) const;
    bool operator!=(GenericOptionGroup const& other) const { return !(*this == other); }

    /// Binds every option's value under its name; password values are stored masked. The binders refer to
    /// the options: the factory must not be used after the group is cleared or destroyed.
    void addOptionsToINI(INIFactory& factory);
    /// A factory filled by addOptionsToINI.
    INIFactory ini();

    Options const& options() const { return m_options; }
    /// The option names in the order in which they joined.
    Buffer<String> const& order() const { return m_order; }

    TranslatedString title;
    String id;

  private:
    void copyOptionsFrom(GenericOptionGroup const& other);

    Options m_options;
    Buffer<String> m_order;
};
} // namespace KALTO
