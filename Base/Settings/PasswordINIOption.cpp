/*
 * Carries a password between an observable value and a settings file, in text or binary form.
 * Writing masks the value first and then applies the encoding of the file; reading undoes these in
 * reverse order, and both readers end in setStored. The option holds only a pointer to the value,
 * so the value must outlive it.
 */
#include "Base/Settings/PasswordINIOption.h"

#include "Base/Errors/Exception.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Settings/INIObject.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/Base64Encoder.h"
#include "Base/Text/PasswordString.h"

#include <cstring>

namespace KALTO
{
PasswordINIOption::PasswordINIOption(Resource<String>& value, String const& key) : m_value(&value), m_key(key)
{
    setSecret(true);
}

String PasswordINIOption::Mask(String const& clear, String const& key)
{
    PasswordString const masked = PasswordString::Encode(clear, key);
    String text(Mark);
    // The masked bytes may be any byte at all: Base64 keeps them on one line of the file.
    text.append(Base64Encoder::EncodeToBase64(reinterpret_cast<unsigned char const*>(masked.c_str()), masked.size()));
    return text;
}

String PasswordINIOption::Unmask(String const& stored, String const& key)
{
    String const mark(Mark);
    if (!stored.beginsWith(mark))
        return stored;
    try
    {
        Buffer<unsigned char> const bytes = Base64Encoder::DecodeFromBase64(stored.substr(mark.size()), false);
        // The length is passed along because a masked byte may be 0, which would otherwise end the
        // text.
        PasswordString const masked(
            String(reinterpret_cast<char const*>(bytes.data()), static_cast<unsigned int>(bytes.size())));
        return masked.decode(key);
    }
    catch (Exception const&)
    {
        return String();
    }
}

void PasswordINIOption::setStored(String const& stored)
{
    // An empty entry leaves the value as it is, whereas a marked form that fails to decode sets it
    // to empty.
    if (stored.isEmpty())
        return;
    m_value->set(Unmask(stored, m_key));
}

void PasswordINIOption::setFromINIString(String& text)
{
    INIFactory::ConvertFromINIString(text);
    setStored(text);
}

String PasswordINIOption::toINIString() const
{
    // An empty password is written as an empty entry, without the mark.
    if (m_value->get().isEmpty())
        return String();
    String text = Mask(m_value->get(), m_key);
    INIFactory::ConvertToINIString(text);
    return text;
}

void PasswordINIOption::writeBinary(std::FILE* stream) const
{
    String const text = m_value->get().isEmpty() ? String() : Mask(m_value->get(), m_key);
    INIBinary::WriteRecord(stream, text.c_str(), text.size());
}

void PasswordINIOption::setFromBinary(unsigned char const* bytes, std::uint32_t length)
{
    // The text ends at the first zero byte or at length, whichever comes first, so a record
    // without a terminator is not read past its end.
    std::uint32_t end = 0;
    while (end < length && bytes[end] != 0)
        ++end;
    setStored(String(reinterpret_cast<char const*>(bytes), end));
}

INIOption* PasswordINIOption::clone() const
{
    // The copy points to the same value, so reading through it changes that value too.
    return new PasswordINIOption(*this);
}
} // namespace KALTO
