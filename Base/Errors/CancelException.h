#pragma once
#include "Base/Errors/Exception.h"

namespace KALTO
{
/// Thrown by work that finds a cancel request of the user. Title "Canceled"; no stack trace.
class CancelException : public Exception
{
  public:
    /// Message "Cancel Requested".
    CancelException();
    explicit CancelException(TranslatedString const& message);
};
} // namespace KALTO
