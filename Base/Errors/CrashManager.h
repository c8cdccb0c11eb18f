#pragma once
#include "Base/Files/File.h"

#include <functional>

namespace KALTO
{
class Exception;

/// Writes a text report of a crash into the dump folder and tells the application about it through a
/// callback. A crash ends the process, so the callback hears of a report when a crash manager is installed
/// with a callback the next time: each report that an earlier run left is announced once, as a "General
/// Error" Exception. Without a callback no report is written.
class CrashManager
{
  public:
    /// Empty callback; the dump folder is "Dumps/" in the user data folder.
    CrashManager();
    /// A copy has the callback and the folder, but is not the current manager.
    CrashManager(CrashManager const& other);
    CrashManager& operator=(CrashManager const& other);
    /// When this is the current manager, there is none afterwards (the handler stays, but does nothing).
    virtual ~CrashManager();

    /// Makes this the current manager and installs the crash handler; then announces earlier reports.
    bool setAsTopLevelExceptionHandler();
    static CrashManager* CurrentCrashManager();

    /// Sets the callback; when this is the current manager, earlier reports are announced.
    void setCallback(std::function<void(Exception const&)> callback);
    void setMiniDumpDirectory(File const& folder);
    bool hasCallback() const { return static_cast<bool>(m_callback); }
    bool recordAllExceptions() const { return false; }

    /// Announces one crash: `record` is the File of the report that was written, or null when none could
    /// be written. Builds the "General Error" Exception and calls the callback. False when anything failed
    /// on the way; nothing escapes.
    bool handleException(void* record);

    /// Announces every report in the dump folder that is newer than the folder's ".reported" stamp, then
    /// touches the stamp. Returns how many were announced.
    unsigned int announceEarlierReports();

    /// The report text of a report file: its exception line, the separator and at most six frames with
    /// their function names demangled.
    static String ReportTextOfFile(File const& report);

    /// Where reports are written; may be assigned directly, as setMiniDumpDirectory does.
    File dump_folder;

  private:
    std::function<void(Exception const&)> m_callback;
};
} // namespace KALTO
