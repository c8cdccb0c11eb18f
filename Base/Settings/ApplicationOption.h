#pragma once
#include "Base/Settings/ApplicationOptionBase.h"
#include "Base/Settings/ApplicationOptions.h"
#include "Base/Settings/INIObject.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/String.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Time/Time.h"

#include <cmath>
#include <functional>
#include <type_traits>

namespace KALTO
{

/// A named, typed user option with a default, kept in a group of a container. Its value is observable, so
/// controls and other code follow it through listeners.
template <class T> class ApplicationOption : public ApplicationOptionBase
{
  public:
    /// Registers the option in the container, replacing one registered under the same group and name.
    ApplicationOption(TranslatedString const& group, TranslatedString const& name, T const& default_value,
                      ApplicationOptions& container = ApplicationOptions::UserOptions())
        : m_group(group), m_name(name), value(default_value), m_owner(&container), m_default(default_value)
    {
        m_owner->addOption(m_group, m_name, this);
    }

    /// Leaves the container when it still holds this option (static options die at exit while the user
    /// options live on).
    ~ApplicationOption() override { m_owner->removeOption(m_group, m_name, this); }

    String getString() const override
    {
        String text;
        StringStream<T>::toString(value.get(), text);
        return text;
    }

    void setString(String const& text) override
    {
        T parsed{};
        StringStream<T>::fromString(text, parsed);
        value.set(parsed);
    }

    bool isValid() const override
    {
        T const& current = value.get();
        if constexpr (std::is_floating_point_v<T>)
        {
            if (!std::isfinite(current))
                return false;
        }
        return !m_accepts || m_accepts(current);
    }

    /// The values the option accepts beyond finite numbers; unset accepts all.
    void setValidation(std::function<bool(T const&)> accepts) { m_accepts = std::move(accepts); }
    /// Accepts minimum ... maximum, both included (numbers only).
    void setRange(T const& minimum, T const& maximum) requires std::is_arithmetic_v<T>
    {
        m_accepts = [minimum, maximum](T const& number) { return minimum <= number && number <= maximum; };
    }

    bool isDefault() const override { return value.get() == m_default; }
    void setToDefault() override { value.set(m_default); }
    INIOption* createINIObject() override { return new INIFactory::INIObject<T>(value); }

    TranslatedString const& group() const { return m_group; }
    TranslatedString const& name() const { return m_name; }
    T const& defaultValue() const { return m_default; }
    /// Replaces the default (for defaults known only at run time); the value and its listeners are left alone.
    void setDefault(T const& default_value) { m_default = default_value; }

  private:
    TranslatedString m_group;
    TranslatedString m_name;

  public:
    /// The option's value: read and set it here, and attach listeners to it.
    Resource<T> value;

  private:
    ApplicationOptions* m_owner;
    T m_default;
    std::function<bool(T const&)> m_accepts;
};

template <> String ApplicationOption<bool>::getString() const;
template <> void ApplicationOption<bool>::setString(String const& text);
template <> String ApplicationOption<String>::getString() const;
template <> void ApplicationOption<String>::setString(String const& text);
template <> String ApplicationOption<Time>::getString() const;
template <> void ApplicationOption<Time>::setString(String const& text);
} // namespace KALTO
