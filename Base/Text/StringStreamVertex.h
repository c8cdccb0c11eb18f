#pragma once
#include "Base/Math/Vertex.h"
#include "Base/Text/StringStream.h"

namespace KALTO
{
/// A point of three doubles as "x,y,z", each as StringStream<double> writes it. Reading takes up to three
/// numbers separated by commas; a missing or unreadable one is NaN.
template <> class StringStream<Vertex<3, double>>
{
  public:
    static void toString(Vertex<3, double> const& value, String& text);
    static void fromString(String const& text, Vertex<3, double>& value);
    static char const* getValidRegex();
};
} // namespace KALTO
