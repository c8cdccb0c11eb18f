#pragma once

#include "Base/Files/File.h"
#include "Base/Text/String.h"
#include "Base/Time/Time.h"
#include "FormatHub/Formats/FileFormat.h"
#include "FormatHub/Options/FactoryOptions.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace KALTO
{
class ApplicationLauncherButtonManager;
class BasicThread;
class Button;
class FactoryParameters;
class QTModelManager;

/// Hands the open scene to another program and takes back what it saved: the scene is written in one format
/// to an exchange file in the program's temporary folder, the program is started with that file as its last
/// argument, and when it ends the file is read back into the scene if the program changed it.
///
/// Invariants: the exchange file is one name inside the temporary folder (the project's base name and the
/// format's extension) and is never reached through a link; the program starts only after the file was
/// written; a finish reads the file at most once per launch, on the "External Reader" thread, which this
/// object joins before the next read and in its destructor. Copies share the launcher manager. The
/// operations other than the read-back run on the user-interface thread.
class ExternalApplicationManager
{
  public:
    ExternalApplicationManager(FileFormat const& format, QTModelManager* manager);
    /// Copies every member; the copy shares the launcher manager and has no read-back of its own running.
    ExternalApplicationManager(ExternalApplicationManager const& other);
    ExternalApplicationManager& operator=(ExternalApplicationManager const&) = delete;
    virtual ~ExternalApplicationManager();

    /// The options the exchange file is written (read false) and read (read true) with: the registry's
    /// defaults of the request.
    [[nodiscard]] virtual FactoryOptions options(bool read, FactoryParameters const& request) const;

    /// The program to start; an empty file leaves hasActiveInstallation() false.
    void setLauncher(File const& launcher);
    [[nodiscard]] bool hasActiveInstallation() const;
    /// Whether the user cameras are written with the scene.
    void setWriteCameras(bool write_cameras);
    /// Arguments given before the exchange file, as typed on a command line.
    void setAdditionalArgs(String const& arguments);

    /// Makes the launcher manager (replacing an earlier one) and returns it.
    ApplicationLauncherButtonManager* createAppLauncher();
    /// A new button that writes the scene with its cameras and starts the program; owned by the caller.
    [[nodiscard]] Button* createLauncherButton();
    /// Writes the exchange file and sets the program's arguments; false (after showing why) when the file
    /// could not be written, so that nothing is started.
    bool setupForApp();

    /// The exchange file of the last launch; empty before one and after its read-back.
    [[nodiscard]] File exchangeFile() const;

  private:
    [[nodiscard]] FactoryParameters request(File const& file, bool read) const;
    void startReadBack();
    void readBack(File file, Time written, std::uint64_t size);
    void joinReader();

    File m_launcher;
    File m_exchange_file;
    File m_temp_folder;
    Time m_exchange_time;
    /// The size written: an edit within one tick of the file clock keeps the time but rarely the size.
    std::uint64_t m_exchange_size = 0;
    std::shared_ptr<ApplicationLauncherButtonManager> m_launcher_manager;
    QTModelManager* m_model_manager;
    bool m_write_cameras = false;
    FileFormat m_format;
    String m_additional_args;
    /// Guards the exchange file and time, which the reader clears.
    mutable std::mutex m_mutex;
    std::unique_ptr<BasicThread> m_reader;
};
} // namespace KALTO
