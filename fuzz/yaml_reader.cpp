// Reads arbitrary bytes as YAML text: reading never crashes or stalls, and the tree it gives is written in
// both JSON forms.
#include "Base/Errors/Exception.h"
#include "Base/Files/BufferedScanner.h"
#include "Base/Settings/JSONNode.h"

#include <cstdint>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    String const text(reinterpret_cast<char const*>(data), static_cast<unsigned int>(size));
    try
    {
        BufferedScanner scanner(text, '|');
        JSONNode const node = JSONNode::ParseYAML(scanner);
        String compact;
        node.write(compact);
        String pretty;
        node.writePretty(pretty, 0);
    }
    catch (Exception const&)
    {
    }
    return 0;
}
