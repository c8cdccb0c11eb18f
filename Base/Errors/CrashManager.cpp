/*
 * Turns crash report files into exceptions handed to a callback. One manager at a time is current,
 * held in an atomic pointer through which the installed crash handler also finds the report
 * folder. The folder is scanned when a manager that has a callback becomes current, or when the
 * current one is given a callback, so another folder must be set before that. The scan picks the
 * .dmp files newer than a stamp file and sends each through handleException, which builds the
 * message from the report's text.
 */
#include "Base/Errors/CrashManager.h"

#include "Base/Application/FileResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Errors/StackTraceWriter.h"
#include "Base/Platform/CrashHandler.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace KALTO
{
namespace
{
std::atomic<CrashManager*> s_current{nullptr};

// Read inside the signal handler: only the current manager's path bytes, nothing copied.
char const* CurrentReportFolder()
{
    CrashManager* const manager = s_current.load();
    if (!manager || !manager->hasCallback())
        return nullptr;
    return manager->dump_folder.c_str();
}

TranslatedString Text(char const* id, char const* english)
{
    return TranslatedString(Translator::DefaultLabel(String(id)), String(english));
}

TranslatedString Untranslated(String const& text)
{
    return TranslatedString(String(), text);
}

struct stat StatOf(std::string const& path, bool& found)
{
    struct stat info
    {
    };
    found = ::stat(path.c_str(), &info) == 0;
    return info;
}

// Seconds decide and nanoseconds break a tie: 10 s 5 ns is newer than 10 s 3 ns. Equal times are
// not newer, which also gives std::sort the strict order it needs.
bool Newer(struct timespec const& a, struct timespec const& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}
} // namespace

CrashManager::CrashManager()
{
    dump_folder = FileResource::PathToUserDynamicResources();
    dump_folder.append(String("Dumps"));
    dump_folder.append(File::PathSepS);
}

// Only the folder and the callback are copied; s_current keeps pointing at the source if that was
// the current manager.
CrashManager::CrashManager(CrashManager const& other) : dump_folder(other.dump_folder), m_callback(other.m_callback) {}

CrashManager& CrashManager::operator=(CrashManager const& other)
{
    if (this != &other)
    {
        m_callback = other.m_callback;
        dump_folder = other.dump_folder;
    }
    return *this;
}

CrashManager::~CrashManager()
{
    // Clears the pointer only if it still names this manager, so destroying a copy leaves another
    // one registered. The local is needed because a failed exchange writes the actual value into
    // it.
    CrashManager* self = this;
    s_current.compare_exchange_strong(self, nullptr);
}

CrashManager* CrashManager::CurrentCrashManager()
{
    return s_current.load();
}

bool CrashManager::setAsTopLevelExceptionHandler()
{
    // Stored before the install, so the folder lookup finds this manager from the handler's first
    // call on.
    s_current.store(this);
    Platform::CrashHandler::Install(&CurrentReportFolder);
    if (m_callback)
        announceEarlierReports();
    return true;
}

void CrashManager::setCallback(std::function<void(Exception const&)> callback)
{
    m_callback = std::move(callback);
    // Tests the member, as the parameter has been moved from.
    if (m_callback && s_current.load() == this)
        announceEarlierReports();
}

void CrashManager::setMiniDumpDirectory(File const& folder)
{
    dump_folder = folder;
}

// Keeps the first two lines as they are, then one line for each frame, and stops at the first line
// that is neither. A file that cannot be opened gives an empty text.
String CrashManager::ReportTextOfFile(File const& report)
{
    String text;
    std::FILE* stream = std::fopen(report.c_str(), "re");
    if (!stream)
        return text;
    char line[4096];
    unsigned int index = 0;
    unsigned int frames = 0;
    while (std::fgets(line, sizeof line, stream))
    {
        std::string current(line);
        if (!current.empty() && current.back() == '\n')
            current.pop_back();
        if (index < 2)
        {
            text.append(current.c_str());
            text.append('\n');
        }
        else if (current.rfind("  Function: ", 0) == 0)
        {
            // The post-increment lets exactly MaxFrames frames through; the next one ends the
            // loop.
            if (frames++ >= StackTraceWriter::MaxFrames)
                break;
            // "module(symbol+0x1f) [0x...]": show the symbol demangled when there is one.
            std::string name;
            // Searching from the parenthesis skips a plus sign in the module name, as in
            // "libstdc++.so(". For "app(_Z3foov+0x1f)" the name is "_Z3foov"; for "app(+0x1f)"
            // nothing lies between the two marks and the frame becomes "Unknown Function".
            auto const open = current.find('(');
            auto const plus = current.find_first_of("+)", open == std::string::npos ? 0 : open);
            if (open != std::string::npos && plus != std::string::npos && plus > open + 1)
                name = current.substr(open + 1, plus - open - 1);
            text.append("  Function: ");
            text.append(name.empty() ? String("Unknown Function") : StackTraceWriter::Demangle(name.c_str()));
            text.append('\n');
        }
        else
            break;
        ++index;
    }
    std::fclose(stream);
    return text;
}

// The record is a File const* or null. Null and a report that yields no text both give the "Could
// not write" message. The result is false only when something threw, the callback included; having
// no callback counts as success.
bool CrashManager::handleException(void* record)
{
    if (!m_callback)
        return true;
    try
    {
        File const* report = static_cast<File const*>(record);
        TranslatedString message = Text("minidump_exception_message", "[message]\n\n[minidump_location]");
        String const report_text = report ? ReportTextOfFile(*report) : String();
        message.replace(String("[message]"), Untranslated(report_text));
        if (report && !report_text.isEmpty())
        {
            TranslatedString location = Text("minidump_location_message", "Dump written to: [minidump_directory]");
            // Names the folder, not the single report file.
            location.replace(String("[minidump_directory]"), Untranslated(dump_folder.getPath()));
            message.replace(String("[minidump_location]"), location);
        }
        else
            message.replace(String("[minidump_location]"),
                            Text("minidump_write_error", "Could not write to dump file"));
        Exception exception(Text("General Error", "General Error"), true);
        exception.setMessage(message);
        m_callback(exception);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

unsigned int CrashManager::announceEarlierReports()
{
    if (!m_callback)
        return 0;
    std::string folder = dump_folder.getPath().c_str();
    if (folder.empty())
        return 0;
    if (folder.back() != '/')
        folder += '/';
    // Only the stamp's modification time matters: it marks the last announcement. Without a stamp
    // every report counts as new.
    std::string const stamp = folder + ".reported";
    bool has_stamp = false;
    struct stat const stamp_info = StatOf(stamp, has_stamp);
    std::vector<std::pair<std::string, struct timespec>> reports;
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (dirent* entry = ::readdir(dir))
        {
            std::string const name = entry->d_name;
            // At least one character must precede the extension: "a.dmp" passes, a bare ".dmp"
            // does not.
            if (name.size() < 5 || name.compare(name.size() - 4, 4, ".dmp") != 0)
                continue;
            bool found = false;
            struct stat const info = StatOf(folder + name, found);
            if (!found || !S_ISREG(info.st_mode))
                continue;
            if (has_stamp && !Newer(info.st_mtim, stamp_info.st_mtim))
                continue;
            reports.emplace_back(folder + name, info.st_mtim);
        }
        ::closedir(dir);
    }
    if (reports.empty())
        return 0;
    // The swapped arguments put the oldest report first.
    std::sort(reports.begin(), reports.end(), [](auto const& a, auto const& b) { return Newer(b.second, a.second); });
    // Touch the stamp first: a callback that crashes must not have the same reports announced forever.
    int const fd = ::open(stamp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A null time array sets the file's times to now, so later scans skip the reports collected
    // here. If the stamp cannot be opened, the reports are still announced.
    if (fd >= 0)
    {
        ::futimens(fd, nullptr);
        ::close(fd);
    }
    unsigned int count = 0;
    for (auto const& report : reports)
    {
        File const file(String(report.first.c_str()));
        // The cast only fits the void* parameter; the file is read as const again there. The
        // result is ignored, so a callback that throws does not keep the remaining reports from
        // being announced, and its report is counted too.
        handleException(const_cast<File*>(&file));
        ++count;
    }
    return count;
}
} // namespace KALTO
