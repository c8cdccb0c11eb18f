// Reads arbitrary bytes as a connection forwarding list file: reading never throws, stops at a damaged entry, and the
// entries it read, written again, read back the same and undamaged.
#include "Base/Files/File.h"
#include "Base/Settings/JSONNode.h"
#include "Base/Text/String.h"
#include "DevicePanels/Forwarding/ForwardingFile.h"
#include "ScratchFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace KALTO;

namespace
{
// Equality covers the open flag, both addresses, both types and both directions; a field of
// ForwardingEntry left out here could get lost in the round trip unnoticed.
bool SameForwardingEntry(ForwardingEntry const& a, ForwardingEntry const& b)
{
    return a.open == b.open && a.address_a == b.address_a && a.address_b == b.address_b && a.type_a == b.type_a &&
           a.type_b == b.type_b && a.forward_a_to_b == b.forward_a_to_b && a.forward_b_to_a == b.forward_b_to_a;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const path = Fuzzing::ScratchFolder::Path() + "connection_forwarding.json";
    {
        // The stream lives only in this block, so its destructor flushes and closes the file
        // before ReadFile opens it; trunc drops what a longer earlier input left.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    }
    // Neither this read nor the next stands in a try block, so an exception from either ends the
    // run.
    ForwardingFile::ReadResult const read = ForwardingFile::ReadFile(File(String(path.c_str())));
    (void)ForwardingFile::ReadText(String(reinterpret_cast<char const*>(data), static_cast<unsigned int>(size)));

    JSONNode root;
    unsigned index = 0;
    for (ForwardingEntry const& entry : read.entries)
    {
        String name("entry");
        // The running index gives each entry its own key under the root.
        name.append(index++);
        ForwardingFile::AddEntry(root, name, entry);
    }
    String written;
    root.write(written);
    ForwardingFile::ReadResult const again = ForwardingFile::ReadText(written);
    // The counts are compared first, since the loop below indexes both lists with the same i.
    if (again.damaged || again.entries.size() != read.entries.size())
        std::abort();
    for (std::size_t i = 0; i < read.entries.size(); ++i)
        if (!SameForwardingEntry(read.entries[i], again.entries[i]))
            std::abort();
    return 0;
}
