#pragma once

namespace KALTO
{
class INIOption;
class String;

/// A named user option as its container sees it: its value as text, its default, and its INI binder.
class ApplicationOptionBase
{
  public:
    ApplicationOptionBase() = default;
    ApplicationOptionBase(ApplicationOptionBase const&) = delete;
    ApplicationOptionBase& operator=(ApplicationOptionBase const&) = delete;
    virtual ~ApplicationOptionBase() = default;

    virtual String getString() const = 0;
    /// Sets the value from text; listeners are told only of a different value.
    virtual void setString(String const& text) = 0;
    virtual bool isDefault() const = 0;
    /// Listeners are told only when the value changes.
    virtual void setToDefault() = 0;
    /// A new binder of the option's value, owned by the caller.
    virtual INIOption* createINIObject() = 0;
    /// Whether the value is one the option accepts: a finite number in its range, when it has one. A
    /// settings file's value that is not reads as the default.
    virtual bool isValid() const { return true; }

    /// A secret option is stored but never written to logs.
    bool isSecret() const { return m_secret; }
    void setSecret(bool secret) { m_secret = secret; }

  private:
    bool m_secret = false;
};
} // namespace KALTO
