#pragma once
#include "Base/Colors/StringStreamColor.h"
#include "Base/Files/File.h"
#include "Base/Math/Angle.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Settings/KeyEvent.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Time/Time.h"

#include <cstring>
#include <type_traits>

namespace KALTO
{

namespace INIBinary
{
/// Writes a 32-bit little-endian length and the bytes; a failed write shows in the stream's error state.
void WriteRecord(std::FILE* stream, void const* data, std::uint32_t size);
} // namespace INIBinary

/// Binds one label to a plain variable or to an observable value. Reading sets an observable value only when
/// it changes, and then tells its listeners; an empty text changes nothing. Values without a special form are
/// written with their StringStream text form and, in binary, as their bytes in memory behind their size.
template <class T> class INIFactory::INIObject : public INIOption
{
  public:
    explicit INIObject(Resource<T>& resource) : m_resource(&resource) {}
    explicit INIObject(T& value) : m_value(&value) {}

    void setFromINIString(String& text) override
    {
        INIFactory::ConvertFromINIString(text);
        if (text.isEmpty())
            return;
        T parsed{};
        StringStream<T>::fromString(text, parsed);
        set(parsed);
    }

    String toINIString() const override
    {
        String text;
        StringStream<T>::toString(current(), text);
        INIFactory::ConvertToINIString(text);
        return text;
    }

    void writeBinary(std::FILE* stream) const override
    {
        static_assert(std::is_trivially_copyable_v<T>, "the binary form holds the bytes of the value");
        INIBinary::WriteRecord(stream, &current(), sizeof(T));
    }

    void setFromBinary(unsigned char const* bytes, std::uint32_t length) override
    {
        // A record of another size was not written for this type.
        if (length != sizeof(T))
            return;
        T value;
        std::memcpy(static_cast<void*>(&value), bytes, sizeof(T));
        set(value);
    }

    INIOption* clone() const override { return new INIObject(*this); }

  private:
    T const& current() const { return m_resource ? m_resource->value : *m_value; }

    void set(T const& value)
    {
        if (m_resource)
            m_resource->set(value);
        else
            *m_value = value;
    }

    Resource<T>* m_resource = nullptr;
    T* m_value = nullptr;
};

// Types with their own text or binary form.
template <> void INIFactory::INIObject<bool>::setFromINIString(String& text);
template <> String INIFactory::INIObject<bool>::toINIString() const;
template <> void INIFactory::INIObject<bool>::writeBinary(std::FILE* stream) const;
template <> void INIFactory::INIObject<bool>::setFromBinary(unsigned char const* bytes, std::uint32_t length);

template <> void INIFactory::INIObject<char>::setFromINIString(String& text);
template <> String INIFactory::INIObject<char>::toINIString() const;

template <> void INIFactory::INIObject<String>::setFromINIString(String& text);
template <> String INIFactory::INIObject<String>::toINIString() const;
template <> void INIFactory::INIObject<String>::writeBinary(std::FILE* stream) const;
template <> void INIFactory::INIObject<String>::setFromBinary(unsigned char const* bytes, std::uint32_t length);

// TranslatedString: its internal text form, also in binary form.
template <> void INIFactory::INIObject<TranslatedString>::writeBinary(std::FILE* stream) const;
template <>
void INIFactory::INIObject<TranslatedString>::setFromBinary(unsigned char const* bytes, std::uint32_t length);

template <> void INIFactory::INIObject<File>::setFromINIString(String& text);
template <> String INIFactory::INIObject<File>::toINIString() const;
template <> void INIFactory::INIObject<File>::writeBinary(std::FILE* stream) const;
template <> void INIFactory::INIObject<File>::setFromBinary(unsigned char const* bytes, std::uint32_t length);

template <> void INIFactory::INIObject<KeyEvent>::setFromINIString(String& text);
template <> String INIFactory::INIObject<KeyEvent>::toINIString() const;
template <> void INIFactory::INIObject<KeyEvent>::writeBinary(std::FILE* stream) const;
template <> void INIFactory::INIObject<KeyEvent>::setFromBinary(unsigned char const* bytes, std::uint32_t length);

template <> void INIFactory::INIObject<Time>::setFromINIString(String& text);
template <> String INIFactory::INIObject<Time>::toINIString() const;

template <> void INIFactory::INIObject<Angle<double>>::setFromINIString(String& text);
template <> String INIFactory::INIObject<Angle<double>>::toINIString() const;
} // namespace KALTO
