#include "Base/Errors/StackTraceWriter.h"

namespace KALTO
{
StackTraceWriter& StackTraceWriter::Instance()
{
    static StackTraceWriter writer;
    return writer;
}

String StackTraceWriter::currentStackText()
{
    return String();
}
} // namespace KALTO
