#pragma once
#include "Base/Text/StringStream.h"

namespace KALTO
{
class String;
class Time;
class TimeSpan;

/// "YYYY/MM/DD HH:mm:ss" in UTC; the invalid time is written "NaN". Text that does not read as a time gives
/// the invalid time.
template <> class StringStream<Time>
{
  public:
    static void toString(Time const& value, String& text);
    static void fromString(String const& text, Time& value);
    static char const* getValidRegex();
};

/// The duration in seconds as double text ("NaN" for the invalid span), preceded by the start time and a '^'
/// when the span has a start. Reading a text with a '^' but without two pieces leaves the span unchanged.
template <> class StringStream<TimeSpan>
{
  public:
    static void toString(TimeSpan const& value, String& text);
    static void fromString(String const& text, TimeSpan& value);
    static char const* getValidRegex();
};
} // namespace KALTO
