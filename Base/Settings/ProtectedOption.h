#pragma once

#include "Base/Settings/ApplicationOption.h"

namespace KALTO
{
/// A text option holding a secret (a password). Settings files hold it only in protected form:
/// "{protected:<key id>}" and the Base64 of the text masked with the user's own key
/// (Platform::SecretKey), made on first need; logs show "****". The empty text is stored as empty.
/// Invariant: a stored form that this user's key cannot read (another key id, no usable key, broken
/// Base64) gives the empty text and is kept as it was until the value is set, so the next save writes it
/// back unchanged and nothing is lost when the key returns. A stored text without the mark (older files) is read as clear
/// text and protected at the next save.
class ProtectedOption : public ApplicationOption<String>
{
  public:
    ProtectedOption(TranslatedString const& group, TranslatedString const& name, String const& default_value,
                    ApplicationOptions& container = ApplicationOptions::UserOptions());
    // Its value's listener refers to this option.
    ProtectedOption(ProtectedOption const&) = delete;
    ProtectedOption& operator=(ProtectedOption const&) = delete;

    INIOption* createINIObject() override;

    /// The form the settings file holds for the current value.
    [[nodiscard]] String storedForm() const;
    /// Sets the value from a stored form (see the class comment); an empty text changes nothing.
    void setFromStoredForm(String const& stored);

    /// The protected form of a clear text with the user's key, made when missing; the empty text for
    /// the empty text. Throws Exception "No key for protected settings" when no key can be had.
    [[nodiscard]] static String Protect(String const& clear);
    /// The clear text of a protected form; false when the form is not this user's or does not decode.
    [[nodiscard]] static bool Unprotect(String const& stored, String& clear);
    /// Whether the text carries the protected mark.
    [[nodiscard]] static bool IsProtectedForm(String const& stored);

  private:
    class Binder;

    /// A stored form this user's key could not read; written back while the value is not set again.
    String m_unreadable;
};
} // namespace KALTO
