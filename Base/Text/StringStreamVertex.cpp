/*
 * Converts a point of three doubles to and from comma-separated text, leaving each coordinate to
 * the double stream.
 */
#include "Base/Text/StringStreamVertex.h"

#include "Base/Text/String.h"

#include <limits>

namespace KALTO
{
void StringStream<Vertex<3, double>>::toString(Vertex<3, double> const& value, String& text)
{
    text = String();
    for (unsigned c = 0; c < 3; ++c)
    {
        String number;
        StringStream<double>::toString(value[c], number);
        if (c > 0)
            text += String(",");
        text += number;
    }
}

void StringStream<Vertex<3, double>>::fromString(String const& text, Vertex<3, double>& value)
{
    StringBuffer const parts = text.splitString(',', true);
    for (unsigned c = 0; c < 3; ++c)
    {
        // The preset decides what a missing piece becomes: "1,2" reads as 1, 2 and NaN. Pieces
        // past the third are ignored.
        double number = std::numeric_limits<double>::quiet_NaN();
        if (c < parts.size())
            StringStream<double>::fromString(parts[c], number);
        value[c] = number;
    }
}

char const* StringStream<Vertex<3, double>>::getValidRegex()
{
    // Limits the number of commas only; the pieces themselves may hold any text.
    return "^[^,]*(,[^,]*){0,2}$";
}
} // namespace KALTO
