/*
 * Hands the scanner's next String to setFromINIString, so the binder's own parsing applies.
 */
#include "Base/Settings/INIOption.h"

#include "Base/Files/Scanner.h"
#include "Base/Text/String.h"

namespace KALTO
{
void INIOption::readFromScanner(Scanner& scanner)
{
    String text = scanner.getNext<String>();
    setFromINIString(text);
}
} // namespace KALTO
