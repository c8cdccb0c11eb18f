/*
 * Keeps a secret in clear only in memory and converts it at the border to the settings file. The
 * nested binder undoes or applies the file's encoding and leaves the rest to setFromStoredForm and
 * storedForm, which use Unprotect and Protect. Beside the value stands m_unreadable, the stored
 * form that could not be read; a listener on the value clears it at a change, so the order of
 * assignments in setFromStoredForm matters.
 */
#include "Base/Settings/ProtectedOption.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Platform/DebugOutput.h"
#include "Base/Platform/SecretKey.h"
#include "Base/Settings/BasicResourceListener.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Settings/INIObject.h"
#include "Base/Text/Base64Encoder.h"
#include "Base/Text/PasswordString.h"
#include "Base/Text/Translator.h"

namespace KALTO
{
namespace
{
// The key id, a closing brace and the Base64 text follow this start.
constexpr char const* MarkStart = "{protected:";

// Takes the length from the string, so zero bytes in a key do not cut it short.
String Text(std::string const& bytes)
{
    return String(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

// Called both when a stored form cannot be read and when a value cannot be protected for writing.
// The debug output gets the line even while there is no process log.
void WarnUnreadable(String const& key)
{
    // Names the setting, never its value.
    TranslatedString line(Translator::DefaultLabel("protected_setting_unreadable"),
                          String("The protected setting [key] cannot be read with this user's key; it is kept "
                                 "unchanged and reads as empty"));
    line.replace(String("[key]"), key);
    String const text = line.translation() + "\n";
    Platform::WriteDebugOutput(text.c_str(), text.size());
    if (ApplicationResource::process_log)
        ApplicationResource::process_log->addMessage(line, 50);
}
} // namespace

/// Binds the option to its label in a settings file, in text and binary form.
class ProtectedOption::Binder : public INIOption
{
  public:
    // The binder and its clones point back to the option, which must outlive them.
    explicit Binder(ProtectedOption& option) : m_option(&option) { setSecret(true); }

    void setFromINIString(String& text) override
    {
        INIFactory::ConvertFromINIString(text);
        m_option->setFromStoredForm(text);
    }
    String toINIString() const override
    {
        String text = m_option->storedForm();
        INIFactory::ConvertToINIString(text);
        return text;
    }
    void writeBinary(std::FILE* stream) const override
    {
        String const text = m_option->storedForm();
        INIBinary::WriteRecord(stream, text.c_str(), text.size());
    }
    void setFromBinary(unsigned char const* bytes, std::uint32_t length) override
    {
        // The record may lack a terminator, so the scan stops at length as well as at a zero byte.
        std::uint32_t end = 0;
        while (end < length && bytes[end] != 0)
            ++end;
        m_option->setFromStoredForm(String(reinterpret_cast<char const*>(bytes), end));
    }
    INIOption* clone() const override { return new Binder(*this); }

  private:
    ProtectedOption* m_option;
};

ProtectedOption::ProtectedOption(TranslatedString const& group, TranslatedString const& name,
                                 String const& default_value, ApplicationOptions& container)
    : ApplicationOption<String>(group, name, default_value, container)
{
    setSecret(true);
    // Once the value is set after the read (a user who types a password and clears it again means no
    // password), the unreadable stored form no longer stands for it.
    value.addListener(new BasicResourceListener([this] { m_unreadable.clear(); }), true);
}

INIOption* ProtectedOption::createINIObject()
{
    return new Binder(*this);
}

bool ProtectedOption::IsProtectedForm(String const& stored)
{
    return stored.beginsWith(String(MarkStart));
}

String ProtectedOption::Protect(String const& clear)
{
    // Returning before the key is loaded means that an empty secret never causes a key to be made.
    if (clear.isEmpty())
        return String();
    std::string const key = Platform::SecretKey::Load(true);
    if (key.empty())
        throw Exception(TranslatedString(Translator::DefaultLabel("No key for protected settings"),
                                         String("No key for protected settings")));
    PasswordString const masked = PasswordString::Encode(clear, Text(key));
    String text(MarkStart);
    // The id lets Unprotect tell a form made with another key before it decodes anything.
    text.append(Text(Platform::SecretKey::Id(key)));
    text.append("}");
    text.append(Base64Encoder::EncodeToBase64(reinterpret_cast<unsigned char const*>(masked.c_str()), masked.size()));
    return text;
}

bool ProtectedOption::Unprotect(String const& stored, String& clear)
{
    if (!IsProtectedForm(stored))
        return false;
    // In "{protected:ab12}QUJD" start is 11, the brace is at 15 and the payload begins at 16.
    unsigned int const start = String(MarkStart).size();
    unsigned int const end = stored.indexOf('}', start);
    if (end == String::npos)
        return false;
    // Reading does not ask for a key to be made: a new one could not have masked this text.
    std::string const key = Platform::SecretKey::Load(false);
    if (key.empty() || stored.substr(start, end) != Text(Platform::SecretKey::Id(key)))
        return false;
    String const payload = stored.substr(end + 1);
    try
    {
        Buffer<unsigned char> const bytes = Base64Encoder::DecodeFromBase64(payload, false);
        // Only the exact text this class writes is accepted; a damaged one is not guessed at.
        if (Base64Encoder::EncodeToBase64(bytes.data(), static_cast<unsigned int>(bytes.size())) != payload)
            return false;
        PasswordString const masked(
            String(reinterpret_cast<char const*>(bytes.data()), static_cast<unsigned int>(bytes.size())));
        // The caller's text is assigned only once decoding has succeeded; on every false return it
        // is unchanged.
        clear = masked.decode(Text(key));
        return true;
    }
    catch (Exception const&)
    {
        return false;
    }
}

String ProtectedOption::storedForm() const
{
    String const& clear = value.get();
    // An empty value may stand for a form that could not be read, so that form is written back;
    // otherwise m_unreadable is empty and so is the entry.
    if (clear.isEmpty())
        return m_unreadable;
    try
    {
        return Protect(clear);
    }
    catch (Exception const&)
    {
        // Never the clear text: without a key the file keeps what it had.
        WarnUnreadable(ApplicationOptions::Key(group(), name()));
        return m_unreadable;
    }
}

void ProtectedOption::setFromStoredForm(String const& stored)
{
    // An empty entry leaves both the value and a kept unreadable form alone.
    if (stored.isEmpty())
        return;
    if (!IsProtectedForm(stored))
    {
        m_unreadable.clear();
        value.set(stored);
        return;
    }
    String clear;
    if (Unprotect(stored, clear))
    {
        // Cleared here as well as by the listener, because set stays silent when the text is
        // equal: a form that decodes to the empty text over an empty value would leave the old
        // form in place.
        m_unreadable.clear();
        value.set(clear);
        return;
    }
    // The value must be emptied first. If it held a text, this set runs the listener, which clears
    // m_unreadable; with the two lines swapped the form just kept would be lost and the next save
    // would write an empty entry.
    value.set(String());
    m_unreadable = stored;
    WarnUnreadable(ApplicationOptions::Key(group(), name()));
}
} // namespace KALTO
