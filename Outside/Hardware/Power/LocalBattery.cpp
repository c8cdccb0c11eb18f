/*
 * Finds the computer's batteries among the system's power-supply folders and reads their values
 * from small text files at each query. GetLocalBatteries keeps one object per folder in a
 * process-wide list, so repeated calls hand out the same pointers. Each object's timer runs poll,
 * which compares the group state with the one kept from the round before. A failed read travels
 * upward as empty text, then as NaN, and ends as group state 0.
 */
#include "Outside/Hardware/Power/LocalBattery.h"

#include "Base/Platform/SystemInfo.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Objects/DesignObjectBase.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

namespace KALTO
{
namespace
{
/// The first line of a small system file, blanks trimmed; empty when it cannot be read.
std::string ReadSystemValue(std::string const& path)
{
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    char buffer[64];
    ssize_t got = 0;
    // A signal can interrupt the read before any byte arrives; only that failure is tried again.
    do
        got = ::read(fd, buffer, sizeof buffer);
    while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0)
        return std::string();
    std::string text(buffer, static_cast<std::size_t>(got));
    text = text.substr(0, text.find('\n'));
    auto const first = text.find_first_not_of(" \t\r");
    auto const last = text.find_last_not_of(" \t\r");
    // For text made of blanks alone both searches give npos, and substr would throw on such a
    // start.
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

/// A whole decimal number within the limits; NaN for anything else.
double ReadBoundedNumber(std::string const& path, double lowest, double highest)
{
    std::string const text = ReadSystemValue(path);
    // Twenty characters are enough for the longest long long, sign included.
    if (text.empty() || text.size() > 20)
        return std::numeric_limits<double>::quiet_NaN();
    char* end = nullptr;
    errno = 0;
    long long const value = std::strtoll(text.c_str(), &end, 10);
    // The parse must end at the terminator, so text such as "85%" is refused rather than read as
    // 85.
    if (errno != 0 || end == text.c_str() || *end != '\0')
        return std::numeric_limits<double>::quiet_NaN();
    auto const number = static_cast<double>(value);
    if (number < lowest || number > highest)
        return std::numeric_limits<double>::quiet_NaN();
    return number;
}

Model LocalBatteryModel(String const& name)
{
    Model model = Model::Create("battery");
    model.setProperty(DesignObjectBase::name_cell, TranslatedString(name));
    return model;
}

struct LocalBatteryList
{
    std::mutex mutex;
    std::map<std::string, LocalBattery*> by_folder;
};

LocalBatteryList& TheLocalBatteries()
{
    // Never destroyed: the batteries live until the process ends.
    static auto* const list = new LocalBatteryList();
    return *list;
}
} // namespace

LocalBattery::LocalBattery(String const& folder, String const& name)
    : Battery(LocalBatteryModel(name), nullptr, nullptr), m_folder(folder)
{
    // m_folder is already set, so this reads the real charge; the first poll then compares with it
    // and not with 0.
    m_last_group = groupState();
    m_timer = new QTimer(this);
    m_timer->setInterval(60000);
    connect(m_timer, &QTimer::timeout, this, &LocalBattery::poll);
    m_timer->start();
}

Buffer<Battery*> LocalBattery::GetLocalBatteries()
{
    std::string const supplies = Platform::SystemRoot() + "sys/class/power_supply/";
    std::vector<std::string> names;
    if (DIR* const dir = ::opendir(supplies.c_str()))
    {
        while (dirent const* const entry = ::readdir(dir))
        {
            std::string const name = entry->d_name;
            if (name != "." && name != ".." && ReadSystemValue(supplies + name + "/type") == "Battery")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    // readdir promises no order; sorting by name keeps the result the same from call to call.
    std::sort(names.begin(), names.end());
    Buffer<Battery*> batteries;
    LocalBatteryList& list = TheLocalBatteries();
    // Held over lookup and creation, so two threads cannot both make an object for one folder.
    std::lock_guard<std::mutex> const guard(list.mutex);
    for (std::string const& name : names)
    {
        std::string const folder = supplies + name + "/";
        // A new folder gets a null entry here, and the reference lets the new object fill it.
        LocalBattery*& battery = list.by_folder[folder];
        if (battery == nullptr)
            battery = new LocalBattery(String(folder.c_str()), String(name.c_str()));
        batteries.add(battery);
    }
    return batteries;
}

float LocalBattery::percent() const
{
    double const capacity = ReadBoundedNumber(std::string(m_folder.c_str()) + "capacity", 0, 100);
    // A NaN stays NaN through the division; a capacity of 85 becomes 0.85.
    return static_cast<float>(capacity / 100.0);
}

BatteryCapacityInfo LocalBattery::capacityInfo(std::uint32_t type) const
{
    BatteryCapacityInfo info;
    if (type == voltage_capacity)
    {
        // Microvolts; a kilovolt is no battery reading.
        double const microvolts = ReadBoundedNumber(std::string(m_folder.c_str()) + "voltage_now", 0, 1e9);
        info.volts = static_cast<float>(microvolts / 1e6);
    }
    return info;
}

bool LocalBattery::isCharging() const
{
    return ReadSystemValue(std::string(m_folder.c_str()) + "status") == "Charging";
}

void LocalBattery::poll()
{
    emit onUpdated();
    unsigned const group = groupState();
    // Losing the reading counts as a change too, for example from group_low (2) to 0.
    if (group != m_last_group)
    {
        m_last_group = group;
        emit batteryGroupStateChangedSignal(true);
    }
}
} // namespace KALTO
