#pragma once
// Runs the built program as a user would, in a sandbox of its own: HOME, the XDG folders and TMPDIR point
// into a scratch folder, and no display is named unless a test asks for one.
#include "Base/tests/FileTestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace KALTO::Testing
{
/// What a finished run left.
struct ProgramRun
{
    int status = -1;    ///< exit code; -1 when it crashed or did not end in time
    bool ended = false; ///< ended by itself within the time allowed
    std::string out;    ///< standard output, read through a pipe
    std::string err;    ///< standard error
    qint64 elapsed_ms = 0;
};

class ProgramSandbox
{
  public:
    ProgramSandbox()
    {
        for (char const* folder :
             {"home", "home/.config", "home/.local/share", "home/.cache", "home/.local/state", "tmp", "work"})
            std::filesystem::create_directories(m_folder / folder);
        mkdir((m_folder / "run").c_str(), 0700);
        m_environment = QProcessEnvironment::systemEnvironment();
        for (char const* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KALTO_MODULE_FOLDER",
                                 "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"})
            m_environment.remove(name);
        set("HOME", path("home"));
        set("XDG_CONFIG_HOME", path("home/.config"));
        set("XDG_DATA_HOME", path("home/.local/share"));
        set("XDG_CACHE_HOME", path("home/.cache"));
        set("XDG_STATE_HOME", path("home/.local/state"));
        set("XDG_RUNTIME_DIR", path("run"));
        set("TMPDIR", path("tmp"));
    }

    /// A path inside the sandbox.
    [[nodiscard]] std::string path(std::string const& name) const { return m_folder / name; }
    void set(char const* name, std::string const& value) { m_environment.insert(name, QString::fromStdString(value)); }
    void remove(char const* name) { m_environment.remove(name); }

    /// The folder of the program's user settings once the application is named "KALTO Workbench".
    [[nodiscard]] std::string userSettingsFolder() const
    {
        return path("home/.local/share/KALTO/KALTO_Workbench/user_settings/");
    }
    /// Marks the initial set-up as done, so that a start shows the main window.
    void finishSetUp() const
    {
        std::filesystem::create_directories(userSettingsFolder());
        WriteText(userSettingsFolder() + "user_settings.ini", "application_settings-has_finished_initial_setup=T\n");
    }
    /// Whether any file of that name exists in the sandbox.
    [[nodiscard]] bool holds(std::string const& name) const
    {
        for (auto const& entry : std::filesystem::recursive_directory_iterator(m_folder.path()))
            if (entry.path().filename() == name)
                return true;
        return false;
    }

    /// Starts the program; the caller owns the process.
    [[nodiscard]] QProcess* start(QStringList const& arguments, char const* program = KALTO_PROGRAM) const
    {
        auto* process = new QProcess();
        process->setProcessEnvironment(m_environment);
        process->setWorkingDirectory(QString::fromStdString(path("work")));
        process->start(QString::fromUtf8(program), arguments);
        process->waitForStarted(10000);
        return process;
    }

    /// Runs the program to its end (at most the time given; then it is killed).
    [[nodiscard]] ProgramRun run(QStringList const& arguments, int timeout_ms = 60000,
                                 char const* program = KALTO_PROGRAM) const
    {
        QElapsedTimer clock;
        clock.start();
        QProcess* process = start(arguments, program);
        ProgramRun result;
        result.ended = process->waitForFinished(timeout_ms);
        result.elapsed_ms = clock.elapsed();
        if (!result.ended)
        {
            process->kill();
            process->waitForFinished(5000);
        }
        else if (process->exitStatus() == QProcess::NormalExit)
            result.status = process->exitCode();
        result.out = process->readAllStandardOutput().toStdString();
        result.err = process->readAllStandardError().toStdString();
        delete process;
        return result;
    }

  private:
    ScratchFolder m_folder;
    QProcessEnvironment m_environment;
};

/// The run's status and output, for failure messages.
inline std::string Describe(ProgramRun const& run)
{
    return "status " + std::to_string(run.status) + "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}

/// What a shell command prints on its standard output.
inline std::string Capture(std::string const& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char chunk[4096];
        std::size_t n;
        while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
            text.append(chunk, n);
        pclose(pipe);
    }
    return text;
}

inline QString Q(std::string const& text)
{
    return QString::fromStdString(text);
}
} // namespace KALTO::Testing
