#pragma once
#include "Base/Settings/INIOption.h"
#include "Base/Text/String.h"

namespace KALTO
{
template <class T> class Resource;

/// Binds one label to an observable password text without the text ever reaching the file or a log in
/// clear: the file holds the password masked with a key (PasswordString) and written as Base64 behind a
/// mark, and logs show "****". A value without the mark, as older files hold it, is read as clear text.
class PasswordINIOption : public INIOption
{
  public:
    /// The mark in front of a masked value.
    static constexpr char const* Mark = "{masked}";

    PasswordINIOption(Resource<String>& value, String const& key);

    void setFromINIString(String& text) override;
    String toINIString() const override;
    void writeBinary(std::FILE* stream) const override;
    void setFromBinary(unsigned char const* bytes, std::uint32_t length) override;
    INIOption* clone() const override;

    /// The marked form of a clear text, and the clear text of a stored form (marked or not); a marked form
    /// that does not decode gives the empty text.
    static String Mask(String const& clear, String const& key);
    static String Unmask(String const& stored, String const& key);

  private:
    void setStored(String const& stored);

    Resource<String>* m_value;
    String m_key;
};
} // namespace KALTO
