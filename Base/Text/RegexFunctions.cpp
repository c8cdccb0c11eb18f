/*
 * Supplies fixed expressions for names and paths and joins lists of words into larger expressions.
 */
#include "Base/Text/RegexFunctions.h"

#include "Base/Text/String.h"

namespace KALTO
{
char const* RegexFunctions::FileNameRegex()
{
    return "^(?!^(PRN|AUX|CLOCK\\$|NUL|CON|COM\\d|LPT\\d|\\..*)(\\..+)?$)[^\\x00-\\x1f\\\\?*:\\\";|/]+$";
}

char const* RegexFunctions::FolderRegex()
{
    return "^(?:[a-zA-Z]\\:|(\\\\|\\/))?(\\\\|\\/)+((\\\\|\\/"
           ")?(?!(PRN|AUX|CLOCK\\$|NUL|CON|COM\\d|LPT\\d|\\.$)(\\..)?$)"
           "[^\\x00-\\x1f\\?*:\\\";|])*$";
}

char const* RegexFunctions::FileRegex()
{
    return "^(?:[a-zA-Z]\\:|(\\\\|\\/))?(\\\\|\\/)+((\\\\|\\/"
           ")?(?!(PRN|AUX|CLOCK\\$|NUL|CON|COM\\d|LPT\\d|\\.$)(\\..)?$)"
           "[^\\x00-\\x1f\\?*:\\\";|\\//])*$";
}

// The group around each word keeps operators inside the word from reaching its neighbours.
String RegexFunctions::OptionalValues(Buffer<String> const& words)
{
    String expression;
    for (unsigned int i = 0; i < words.size(); ++i)
    {
        if (i)
            expression.append('|');
        expression.append('(');
        expression.append(words[i]);
        expression.append(')');
    }
    return expression;
}

// Each word becomes a lookahead, which uses up no text, so all of them are tested from the same
// position and their order does not matter. The final "[^]*" then takes the whole text, line feeds
// included; with no words it is the entire expression and matches everything.
String RegexFunctions::UnorderedValues(Buffer<String> const& words)
{
    String expression;
    for (String const& word : words)
    {
        expression.append("(?=[^]*?");
        expression.append(word);
        expression.append("[^]*)");
    }
    expression.append("[^]*");
    return expression;
}
} // namespace KALTO
