/*
 * Turns a cached file record into one line of text and back, with '*' between the fields and one
 * fixed time format shared by both directions.
 */
#include "Base/Files/FileCachedData.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/String.h"
#include "Base/Text/StringStream.h"

namespace KALTO
{
namespace
{
// The text form of a Time value.
String const& TimeFormat()
{
    // Holds no '*', so a written time cannot split into two fields.
    static String const format("YYYY/MM/DD HH:mm:ss");
    return format;
}

void AppendTime(Time const& time, String& text)
{
    text.append(time.toString(false, TimeFormat()));
}

Time ReadTime(String const& text)
{
    Time time;
    try
    {
        time.setTimeFromString(text, false, TimeFormat());
    }
    catch (Exception const&)
    {
        // Text that is no time leaves what the reader made of it.
    }
    return time;
}
} // namespace

void StringStream<FileCachedData>::toString(FileCachedData const& data, String& text)
{
    // Widened so the flags are written as a number: CACHED with EXISTS gives "3".
    text.append(static_cast<unsigned int>(data.flags));
    text.append('*');
    text.append(static_cast<unsigned long long>(data.size));
    text.append('*');
    AppendTime(data.modified, text);
    text.append('*');
    AppendTime(data.accessed, text);
    text.append('*');
    AppendTime(data.created, text);
}

void StringStream<FileCachedData>::fromString(String const& text, FileCachedData& data)
{
    StringBuffer fields;
    text.splitString('*', fields, false);
    // Tested before the first assignment, so a wrong count cannot leave a half-filled record.
    if (fields.size() != 5)
        return;
    data.flags = StringStream<unsigned char>::Parse(fields[0].c_str());
    data.size = StringStream<unsigned long long>::Parse(fields[1].c_str());
    // Same order as toString: modified, accessed, created.
    data.modified = ReadTime(fields[2]);
    data.accessed = ReadTime(fields[3]);
    data.created = ReadTime(fields[4]);
}
} // namespace KALTO
