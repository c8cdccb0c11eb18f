#include "Base/Text/Translator.h"

namespace KALTO
{
String Translator::DefaultLabel(String const& english)
{
    String label = english.toLower();
    label.trimWhiteSpace();
    label.replace(" ", "_", false);
    label.replace(":", "_colon_", false);
    label.replace("=", "_equals_", false);
    label.replace("-", "_dash_", false);
    label.replace("\n", "_newline_", false);
    label.replace("\t", "_tab_", false);
    label.replace(".", "_dot_", false);
    label.replace("\r", "_return_", false);
    return label;
}
}  // namespace KALTO
