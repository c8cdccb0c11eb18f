#include "Base/Settings/ApplicationOption.h"

#include "Base/Errors/Exception.h"
#include "Base/Time/Time.h"

namespace KALTO
{
namespace
{
char const* const TimeForm = "YYYY/MM/DD HH:mm:ss";
}

template <> String ApplicationOption<bool>::getString() const
{
    return String(value.get() ? "T" : "F");
}

template <> void ApplicationOption<bool>::setString(String const& text)
{
    char const c = text.first();
    value.set(c == '1' || c == 'T' || c == 't');
}

template <> String ApplicationOption<String>::getString() const
{
    return value.get();
}

template <> void ApplicationOption<String>::setString(String const& text)
{
    value.set(text);
}

template <> String ApplicationOption<Time>::getString() const
{
    return value.get().toString(false, String(TimeForm));
}

template <> void ApplicationOption<Time>::setString(String const& text)
{
    // A text that does not read as a time gives the invalid time; no error is raised.
    Time time;
    try
    {
        time.setTimeFromString(text, false, String(TimeForm));
    }
    catch (Exception const&)
    {
        time = Time();
    }
    value.set(time);
}
} // namespace KALTO
