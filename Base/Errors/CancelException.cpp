/*
 * Both constructors give Exception a translatable title and false as the last argument; they
 * differ only in whether the message is the default text or the caller's.
 */
#include "Base/Errors/CancelException.h"

#include "Base/Text/Translator.h"

namespace KALTO
{
CancelException::CancelException()
    : Exception(TranslatedString(Translator::DefaultLabel("Canceled"), "Canceled"),
                TranslatedString(Translator::DefaultLabel("Cancel Requested"), "Cancel Requested"), false)
{
}

CancelException::CancelException(TranslatedString const& message)
    : Exception(TranslatedString(Translator::DefaultLabel("Canceled"), "Canceled"), message, false)
{
}
} // namespace KALTO
