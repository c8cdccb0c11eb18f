// Reads arbitrary bytes as JSON text, whole and as the extraction of one member: reading never crashes,
// and whatever was read is written in both forms, each of which reads back without an error.
#include "Base/Errors/Exception.h"
#include "Base/Files/Scanner.h"
#include "Base/Settings/JSONNode.h"

#include <cstdint>
#include <cstdlib>

using namespace KALTO;

namespace
{
void ReadBack(String const& text)
{
    try
    {
        Scanner scanner(text, '|');
        JSONNode again(scanner);
    }
    catch (Exception const&)
    {
        // The writers' output is always readable.
        std::abort();
    }
}

void WriteBoth(JSONNode const& node)
{
    String compact;
    node.write(compact);
    String pretty;
    node.writePretty(pretty, 0);
    if (node.type() == JSONNode::root)
    {
        ReadBack(compact);
        ReadBack(pretty);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    String const text(reinterpret_cast<char const*>(data), static_cast<unsigned int>(size));
    try
    {
        Scanner scanner(text, '|');
        JSONNode const node(scanner);
        WriteBoth(node);
    }
    catch (Exception const&)
    {
    }
    try
    {
        JSONNode const member("a", text);
        WriteBoth(member);
    }
    catch (Exception const&)
    {
    }
    return 0;
}
