#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/String.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/TypeInfo.h"

#include <limits>
#include <type_traits>
#include <utility>

namespace KALTO
{
struct Unit;

/// One choice of an option: the label shown and the value text it stands for.
using GenericOptionChoice = std::pair<TranslatedString, String>;
KALTO_RELOCATABLE(std::pair<TranslatedString, String>);

/// One named setting whose value is text, with what an editor needs to present and check it. The fields
/// are public; callers set the flags directly.
struct GenericOption
{
    /// The label shown to the user.
    TranslatedString title;
    TranslatedString description;
    /// The identifier: the key in a group, in the JSON form and in the INI form.
    String name;
    /// The current value; listeners hear of every change.
    Resource<String> value;
    String default_value;
    /// For a file path the accepted extensions separated by spaces; for a folder the path separator.
    String file_filter;
    String icon;
    /// A regular expression that a valid value matches.
    String regex;
    /// The key that masks a password value where it is stored.
    String password_key;
    TypeInfo type = TextType();
    Buffer<GenericOptionChoice> available_options;
    /// Limits; NaN means none.
    double min = std::numeric_limits<double>::quiet_NaN();
    double max = std::numeric_limits<double>::quiet_NaN();
    ConstPointer<Unit> unit;
    /// A value outside the choices may be entered.
    bool allow_custom_option = false;
    bool is_editable = true;
    bool is_viewable = true;
    /// The value is a file or folder path; file_filter tells which.
    bool is_path = false;
    bool is_password = false;
    bool is_multi_line = false;
    bool is_output_path = false;

    GenericOption();
    /// Value and default are the text.
    GenericOption(String const& name, TranslatedString const& title, String const& value);
    /// Value and default are the text form of the value, the type is that of T (a character-array literal
    /// gives the plain type of its size).
    template <class T>
    GenericOption(String const& name, TranslatedString const& title, T const& default_value)
        : GenericOption(name, title, TextOf(default_value))
    {
        type = TypeOf<T>();
    }
    /// Copies every field; the value goes into a new resource without listeners.
    GenericOption(GenericOption const& other);
    /// Assigns every field; the value is set, so the listeners of this option hear of a change.
    GenericOption& operator=(GenericOption const& other);
    ~GenericOption();

    /// Sets the value; listeners are told when it changes.
    void set(String const& text) { value.set(text); }
    void setToDefault() { value.set(default_value); }

    /// Options compare by their value texts only.
    bool operator==(GenericOption const& other) const { return value.get() == other.value.get(); }
    bool operator!=(GenericOption const& other) const { return !(*this == other); }

    void setupForFolder();
    void setupForFile(String const& extensions);
    /// Offers the delimiter characters as choices, allows any other single character.
    void setupForDelimiter();

    /// The descriptor of a value held as text: 1^1^0^F^F^F^T^T^F^F.
    static constexpr TypeInfo TextType()
    {
        TypeInfo text;
        text.size = 1;
        text.componentSize = 1;
        text.fourthFlag = true;
        text.fifthFlag = true;
        return text;
    }

    template <class T> static constexpr TypeInfo TypeOf()
    {
        TypeInfo type;
        if constexpr (std::is_same_v<T, bool>)
        {
            type.size = 1;
            type.componentSize = 1;
            type.isBool = true;
        }
        else if constexpr (std::is_arithmetic_v<T>)
        {
            type.size = sizeof(T);
            type.componentSize = sizeof(T);
            type.isNumber = true;
            type.isUnsigned = std::is_unsigned_v<T>;
            type.isFloat = std::is_floating_point_v<T>;
        }
        else if constexpr (std::is_same_v<T, String> || std::is_same_v<T, TranslatedString>)
            type = TextType();
        else
        {
            type.size = sizeof(T);
            type.componentSize = static_cast<std::uint16_t>(sizeof(T));
        }
        return type;
    }

  private:
    template <class T> static String TextOf(T const& value)
    {
        String text;
        if constexpr (std::is_array_v<T>)
            StringStream<char const*>::toString(value, text);
        else
            StringStream<T>::toString(value, text);
        return text;
    }
};
} // namespace KALTO
