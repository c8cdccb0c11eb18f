/*
 * Gathers facts about the machine from text files looked up below s_root and from calls such as
 * sysconf and getpwuid_r, which ask the running system whatever the root is. Nothing is cached:
 * every reader goes back to its sources. A source that cannot be read leaves its field at the
 * default or drops that list entry, and the rest is still filled in. The root is the only shared
 * state; each path is built from a fresh copy of it, so set it before a reader starts, not during
 * one.
 */
#include "Base/Platform/SystemInfo.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sched.h>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace KALTO::Platform
{
namespace
{
// Guards s_root. SystemRoot returns a copy, so the lock is not held while files are read.
std::mutex s_root_mutex;
std::string s_root = "/";

std::string Trim(std::string text)
{
    auto const blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start]))
        ++start;
    return text.substr(start);
}

// The path is given without a leading '/', since the root already ends with one. An empty file is
// a success with empty text; on failure text is left unchanged.
bool ReadText(std::string const& path, std::string& text)
{
    std::ifstream in(SystemRoot() + path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return true;
}

// For callers that need not tell a missing file from an empty one: both give an empty string.
std::string ReadTrimmed(std::string const& path)
{
    std::string text;
    return ReadText(path, text) ? Trim(text) : std::string();
}

// Base 16 accepts an optional "0x", so "0x1af4" from sysfs and "1af4" from pci.ids give the same
// number. Parsing stops at the first other character, and text without digits gives 0.
std::uint32_t ParseHex(std::string const& text)
{
    return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

// A value of a shell-style assignment: quotes removed and backslash escapes undone.
std::string Unquote(std::string value)
{
    // Quotes are removed only as a matching pair around the whole value, and before the escapes
    // are undone, so an escaped quote inside the value survives as a plain one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i)
    {
        // The character after a backslash is taken as it is; a lone backslash at the very end is
        // kept.
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        out += value[i];
    }
    return out;
}

// Relies on the layout of pci.ids: vendor lines start in the first column, their devices follow
// with one tab, and subsystems of a device with two tabs.
std::string DeviceNameFromPciIds(std::uint32_t vendor, std::uint32_t device)
{
    for (char const* file : {"usr/share/misc/pci.ids", "usr/share/hwdata/pci.ids"})
    {
        std::ifstream in(SystemRoot() + file);
        if (!in)
            continue;
        std::string line;
        bool inVendor = false;
        while (std::getline(in, line))
        {
            if (line.empty() || line[0] == '#')
                continue;
            if (line[0] != '\t')
            {
                // The next unindented line ends the wanted vendor's block, so the device is not
                // listed and the rest need not be read.
                if (inVendor)
                    return std::string();
                inVendor = line.size() > 4 && ParseHex(line.substr(0, 4)) == vendor && line[4] == ' ';
                continue;
            }
            // For "\t1c03  Name" the four characters after the tab are the id and the text from
            // position 5 is the name. A second tab marks a subsystem, whose id must not be taken
            // for a device id.
            if (inVendor && line.size() > 6 && line[1] != '\t' && ParseHex(line.substr(1, 4)) == device)
                return Trim(line.substr(5));
        }
        // The first list that opens decides; the second is tried only when the first cannot be
        // opened.
        return std::string();
    }
    return std::string();
}

// Undoes the octal escapes of mountinfo fields ("\040" for a blank).
std::string UnescapeMountField(std::string const& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i)
    {
        // Three characters must follow the backslash; anything that is not a full octal escape is
        // copied unchanged.
        if (field[i] == '\\' && i + 3 < field.size())
        {
            std::string const digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; }))
            {
                // "\040" is octal 40, which is 32, a blank: "/mnt/my\040disk" becomes "/mnt/my
                // disk". The digits are skipped here and the backslash by the loop's own step.
                out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}
} // namespace

std::string SystemRoot()
{
    std::lock_guard<std::mutex> lock(s_root_mutex);
    return s_root;
}

void SetSystemRoot(std::string const& root)
{
    std::lock_guard<std::mutex> lock(s_root_mutex);
    // An empty root means the real one; the slash added below keeps the promise that paths can be
    // appended directly.
    s_root = root.empty() ? std::string("/") : root;
    if (s_root.back() != '/')
        s_root += '/';
}

OSRelease ReadOSRelease()
{
    OSRelease result;
    for (char const* file : {"etc/os-release", "usr/lib/os-release"})
    {
        std::ifstream in(SystemRoot() + file);
        if (!in)
            continue;
        std::string line;
        while (std::getline(in, line))
            if (line.compare(0, 12, "PRETTY_NAME=") == 0)
                result.pretty_name = Unquote(Trim(line.substr(12)));
        // The first file that opens is the only one used, even when it has no PRETTY_NAME.
        break;
    }
    // uname describes the running kernel, so it is asked only for the real root; under another
    // root the names come from that tree's files.
    if (SystemRoot() == "/")
    {
        utsname names;
        if (uname(&names) == 0)
        {
            result.kernel_name = names.sysname;
            result.kernel_release = names.release;
        }
    }
    else
    {
        result.kernel_name = ReadTrimmed("proc/sys/kernel/ostype");
        result.kernel_release = ReadTrimmed("proc/sys/kernel/osrelease");
    }
    // "6.1.0-18-amd64": major 6, minor 1.
    char const* text = result.kernel_release.c_str();
    char* end = nullptr;
    long const major = std::strtol(text, &end, 10);
    // strtol leaves end at the start when it finds no digits. The version then stays -1 instead of
    // becoming a misleading 0, and the same test guards the minor number.
    if (end != text)
    {
        result.major_version = static_cast<int>(major);
        if (*end == '.')
        {
            char const* minorText = end + 1;
            long const minor = std::strtol(minorText, &end, 10);
            if (end != minorText)
                result.minor_version = static_cast<int>(minor);
        }
    }
    return result;
}

HardwareFacts ReadHardware()
{
    HardwareFacts result;
    result.manufacturer = ReadTrimmed("sys/class/dmi/id/sys_vendor");
    result.model = ReadTrimmed("sys/class/dmi/id/product_name");
    // The processor count, page size and affinity below come from the running system, even when
    // the root points elsewhere.
    result.processors = sysconf(_SC_NPROCESSORS_ONLN);
    result.page_size = sysconf(_SC_PAGESIZE);
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
    {
        result.has_processor_mask = true;
        // The mask has 32 bits, so processors from number 32 on are left out. Processors 0, 1 and
        // 3 give 1 + 2 + 8 = 11.
        for (int cpu = 0; cpu < 32; ++cpu)
            if (CPU_ISSET(cpu, &set))
                result.processor_mask |= 1u << cpu;
    }
    std::ifstream in(SystemRoot() + "proc/meminfo");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 9, "MemTotal:") == 0)
        {
            char* end = nullptr;
            unsigned long long const value = std::strtoull(line.c_str() + 9, &end, 10);
            // strtoull skips the blanks after the colon and stops before the unit: "MemTotal:
            // 16314484 kB" gives 16314484. Without digits the field keeps its unreadable mark.
            if (end != line.c_str() + 9)
                result.memory_kib = value;
            break;
        }
    return result;
}

std::vector<VideoCardFacts> ReadVideoCards()
{
    // The number is stored first so that sorting is numeric: card2 comes before card10, which a
    // sort by name would reverse.
    std::vector<std::pair<long, std::string>> cards;
    std::string const folder = SystemRoot() + "sys/class/drm/";
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            std::string const name = entry->d_name;
            // card0, card1, ...; connectors such as card0-HDMI-A-1 are not cards.
            if (name.size() <= 4 || name.compare(0, 4, "card") != 0 ||
                !std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            cards.emplace_back(std::strtol(name.c_str() + 4, nullptr, 10), name);
        }
        closedir(dir);
    }
    std::sort(cards.begin(), cards.end());
    std::vector<VideoCardFacts> result;
    for (auto const& [number, name] : cards)
    {
        std::string const device = "sys/class/drm/" + name + "/device/";
        std::string vendor;
        // The vendor file decides whether an entry counts; one without it is left out. The other
        // files are optional.
        if (!ReadText(device + "vendor", vendor))
            continue;
        VideoCardFacts card;
        card.vendor_id = ParseHex(Trim(vendor));
        card.device_id = ParseHex(ReadTrimmed(device + "device"));
        std::string uevent;
        // The result can be ignored: on failure uevent stays empty, and the loop below finds no
        // lines.
        ReadText(device + "uevent", uevent);
        std::istringstream lines(uevent);
        std::string line;
        while (std::getline(lines, line))
        {
            if (line.compare(0, 7, "DRIVER=") == 0)
                card.driver = Trim(line.substr(7));
            else if (line.compare(0, 14, "PCI_SLOT_NAME=") == 0)
                card.slot = Trim(line.substr(14));
        }
        // The version is looked up by module name, so it needs the driver found above; it stays
        // empty when the module offers no version file.
        if (!card.driver.empty())
            card.driver_version = ReadTrimmed("sys/module/" + card.driver + "/version");
        std::string const memory = ReadTrimmed(device + "mem_info_vram_total");
        if (!memory.empty())
            card.memory = std::strtoull(memory.c_str(), nullptr, 10);
        card.device_name = DeviceNameFromPciIds(card.vendor_id, card.device_id);
        result.push_back(card);
    }
    return result;
}

std::string UserName()
{
    long const size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no suggested size; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry;
    passwd* found = nullptr;
    // A user without an account entry gives return value 0 with found left null, so both are
    // checked. The name points into buffer and is copied into the returned string before buffer
    // goes away.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != 0)
        return found->pw_name;
    char const* user = std::getenv("USER");
    return user ? std::string(user) : std::string();
}

std::vector<std::string> RemovableMountPoints()
{
    std::vector<std::string> result;
    std::ifstream in(SystemRoot() + "proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        // A line starts like "36 35 8:17 / /media/disk": the third field is the device's
        // major:minor number and the fifth the mount point. Blanks inside a field are escaped, so
        // splitting at blanks is correct.
        if (!(fields >> id >> parent >> device >> root >> mountPoint))
            continue;
        char link[PATH_MAX];
        std::string const path = SystemRoot() + "sys/dev/block/" + device;
        // The link's target is the device's path in sysfs, which includes the buses it hangs on.
        // readlink writes no ending zero, so the returned length sets the end of the text.
        ssize_t const length = readlink(path.c_str(), link, sizeof(link) - 1);
        // File systems without a block device, such as proc, have no link here and are passed
        // over.
        if (length <= 0)
            continue;
        std::string const target(link, std::size_t(length));
        if (target.find("/usb") == std::string::npos && target.find("/mmc") == std::string::npos)
            continue;
        // Unescaped only after the split, since a restored blank would have cut the field in two.
        std::string point = UnescapeMountField(mountPoint);
        if (point.empty() || point.back() != '/')
            point += '/';
        result.push_back(point);
    }
    return result;
}
} // namespace KALTO::Platform
