/*
 * Sends the scene to an outside program through an exchange file and reads it back if the program
 * changed it. The launch callback, setupForApp(), writes the file and records its path, time and
 * size; the finished callback, startReadBack(), copies these and starts a reader thread. That
 * thread clears the path before it imports, so one write is read back at most once. The three
 * exchange values are shared between threads and guarded by m_mutex.
 */
#include "KALTO/ImportExport/ExternalApplicationManager.h"

#include "Base/Application/FileResource.h"
#include "Base/Application/LocalApplicationLauncher.h"
#include "Base/Errors/Exception.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/BasicThread.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Services/ApplicationLauncherButtonManager.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace KALTO
{
namespace
{
/// Removes whatever sits at the path without following it (a link goes, its target stays).
void RemoveExchangeEntry(File const& file)
{
    struct stat info
    {
    };
    // A missing entry makes lstat fail and nothing happens. A directory is left in place.
    if (::lstat(file.getPath().c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        ::unlink(file.getPath().c_str());
}

/// The path is a regular file of this user, not a link or anything else.
bool IsOwnRegularFile(File const& file)
{
    struct stat info
    {
    };
    // lstat describes a link itself, so S_ISREG fails for it even when its target is a regular
    // file. A missing path also gives false.
    return ::lstat(file.getPath().c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

/// The temporary folder, made private to this user when it is missing.
void EnsurePrivateFolder(File const& folder)
{
    String path = folder.getPath();
    // Trailing slashes are cut, so "/tmp/x//" becomes "/tmp/x"; the size check keeps a bare "/"
    // intact.
    while (path.size() > 1 && path[path.size() - 1] == '/')
        path = path.substr(0, path.size() - 1);
    // Only ENOENT, a missing parent, leads to a second attempt. An existing folder fails with
    // EEXIST and keeps the mode it has.
    if (::mkdir(path.c_str(), 0700) != 0 && errno == ENOENT)
    {
        folder.getParentDirectory().create();
        ::mkdir(path.c_str(), 0700);
    }
}
} // namespace

// The manager may be null: setupForApp() then names the file "scene" and adds no ids to the
// request.
ExternalApplicationManager::ExternalApplicationManager(FileFormat const& format, QTModelManager* manager)
    : m_temp_folder(FileResource::ProgramTempPath()), m_model_manager(manager), m_format(format)
{
}

ExternalApplicationManager::ExternalApplicationManager(ExternalApplicationManager const& other)
    : m_launcher(other.m_launcher), m_temp_folder(other.m_temp_folder), m_launcher_manager(other.m_launcher_manager),
      m_model_manager(other.m_model_manager), m_write_cameras(other.m_write_cameras), m_format(other.m_format),
      m_additional_args(other.m_additional_args)
{
    // The reader thread of the other object may clear its path at this moment, so the three
    // exchange values are copied under its lock and not in the initializer list. The mutex and the
    // reader thread are not copied.
    std::lock_guard<std::mutex> const lock(other.m_mutex);
    m_exchange_file = other.m_exchange_file;
    m_exchange_time = other.m_exchange_time;
    m_exchange_size = other.m_exchange_size;
}

ExternalApplicationManager::~ExternalApplicationManager()
{
    // The reader works on this object, so it has to end before the members are destroyed.
    joinReader();
}

FactoryOptions ExternalApplicationManager::options(bool read, FactoryParameters const& request) const
{
    ModelFactory& factory = ModelFactory::DefaultFactory();
    return read ? factory.defaultReadOptions(request) : factory.defaultWriteOptions(request);
}

// Set this before createAppLauncher(), which takes m_launcher when it builds the launcher manager;
// the setter itself informs no existing one.
void ExternalApplicationManager::setLauncher(File const& launcher)
{
    m_launcher = launcher;
}

bool ExternalApplicationManager::hasActiveInstallation() const
{
    return !m_launcher.getPath().isEmpty() && m_launcher.exists();
}

void ExternalApplicationManager::setWriteCameras(bool write_cameras)
{
    m_write_cameras = write_cameras;
}

// Kept as one text and split only in setupForApp(), so a change takes effect at the next launch.
void ExternalApplicationManager::setAdditionalArgs(String const& arguments)
{
    m_additional_args = arguments;
}

// Returns a copy, because the reader thread can clear the path. It is empty before the first
// launch, after a failed write and once a read back has claimed the file.
File ExternalApplicationManager::exchangeFile() const
{
    std::lock_guard<std::mutex> const lock(m_mutex);
    return m_exchange_file;
}

// Each call replaces the held launcher manager. The returned pointer is owned by
// m_launcher_manager, and both callbacks use this object, which must therefore still exist when
// they run.
ApplicationLauncherButtonManager* ExternalApplicationManager::createAppLauncher()
{
    auto manager = std::make_shared<ApplicationLauncherButtonManager>(m_launcher, String());
    manager->setLaunchCallback([this]() -> bool { return setupForApp(); });
    manager->setFinishedCallback([this]() { startReadBack(); });
    manager->setMakeChildProcess(true);
    m_launcher_manager = manager;
    return manager.get();
}

Button* ExternalApplicationManager::createLauncherButton()
{
    if (m_launcher_manager == nullptr)
        createAppLauncher();
    Button* const button = m_launcher_manager->createButton();
    // A weak pointer keeps the button from prolonging the launcher's life; once the launcher is
    // gone, a click starts nothing.
    std::weak_ptr<ApplicationLauncherButtonManager> const launcher = m_launcher_manager;
    button->setFunction(
        [this, launcher](Button*)
        {
            // The flag stays on afterwards, so later launches by other routes write the cameras
            // too.
            setWriteCameras(true);
            if (auto const manager = launcher.lock())
                manager->launch();
        });
    return button;
}

FactoryParameters ExternalApplicationManager::request(File const& file, bool read) const
{
    FactoryParameters parameters(FileRequest{file, m_format}, String("default"));
    parameters.lookup = m_model_manager;
    // The default options are derived from the request itself, so file, format and lookup are
    // filled in first.
    parameters.options = options(read, parameters);
    return parameters;
}

bool ExternalApplicationManager::setupForApp()
{
    // 1. One name inside the temporary folder: the project's base name and the format's extension.
    String base;
    if (m_model_manager != nullptr && m_model_manager->projectFileManager() != nullptr)
        base = m_model_manager->projectFileManager()->projectFile().getPath(File::NAME);
    // The base must be a plain file name. A slash or ".." could lead out of the temporary folder,
    // and an empty base would leave only the extension; "a/b" therefore becomes "scene".
    if (base.isEmpty() || base.indexOf('/') != String::npos || base == String(".") || base == String(".."))
        base = String("scene");
    // The parts are joined without a separator, so the folder's path must end in a slash.
    File const exchange(m_temp_folder.getPath() + base + m_format.extension);
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        m_exchange_file = exchange;
    }

    // 2 to 4. The request: the scene's root objects, with the user cameras when asked.
    FactoryParameters parameters = request(exchange, true);
    if (m_model_manager != nullptr)
    {
        parameters.ids = m_model_manager->getRootObjectIDs(false);
        // A request carries its cameras among its ids; the writer stores them by id.
        if (m_write_cameras)
            for (UUID const& camera : m_model_manager->cameraManager().userCameraIDs())
                if (!parameters.ids.contains(camera))
                    parameters.ids.add(camera);
    }

    // 5. The arguments: shown as one text, handed over one by one so that no path is split or joined.
    Buffer<String> arguments;
    if (!m_additional_args.isEmpty())
        arguments = LocalApplicationLauncher::SplitArguments(m_additional_args);
    // The path is one element, whatever spaces it holds. With "-a -b" and "/t/my scene.x" the list
    // gets the path as its last entry, while the text reads -a -b "/t/my scene.x".
    arguments.add(exchange.getPath());
    String const quoted = String("\"") + exchange.getPath() + String("\"");
    if (m_launcher_manager != nullptr)
    {
        m_launcher_manager->setArgs(m_additional_args.isEmpty() ? quoted : m_additional_args + String(" ") + quoted);
        m_launcher_manager->setArgList(arguments);
    }

    // 6 and 7. The write; a failed one leaves no file behind and starts nothing.
    try
    {
        EnsurePrivateFolder(m_temp_folder);
        // A link planted at the exchange path is removed, never written through.
        RemoveExchangeEntry(exchange);
        // A false result is turned into an exception, so both kinds of failure share the cleanup
        // below.
        if (!ModelFactory::DefaultFactory().writeFile(parameters))
            throw Exception(_t("External Application"), _t("The scene could not be written for the outside program."));
        File written = exchange;
        written.updateCache();
        // Time and size as they stand right after the write are the baseline against which
        // readBack() detects a change.
        Time const time = written.getModifiedTime();
        std::uint64_t const size = written.fileSize();
        std::lock_guard<std::mutex> const lock(m_mutex);
        m_exchange_time = time;
        m_exchange_size = size;
    }
    catch (Exception const& error)
    {
        RemoveExchangeEntry(exchange);
        {
            std::lock_guard<std::mutex> const lock(m_mutex);
            // With the path emptied, startReadBack() returns at its first check. The inner block
            // releases the lock before the error box opens.
            m_exchange_file = File();
        }
        QTErrorDialog::CreateErrorDialog(error, nullptr);
        return false;
    }
    return true;
}

void ExternalApplicationManager::startReadBack()
{
    File file;
    Time written;
    std::uint64_t size = 0;
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        file = m_exchange_file;
        written = m_exchange_time;
        size = m_exchange_size;
    }
    if (file.getPath().isEmpty() || !file.exists())
        return;
    // An earlier reader must finish before m_reader is replaced, so this call can wait for a
    // running import. The new thread gets its own copies of the three values.
    joinReader();
    m_reader = std::make_unique<BasicThread>(String("External Reader"), false,
                                             [this, file, written, size]() { readBack(file, written, size); });
    m_reader->start();
}

void ExternalApplicationManager::readBack(File file, Time written, std::uint64_t size)
{
    // Only the file this object wrote, still a plain file of this user, and only once it changed.
    if (!IsOwnRegularFile(file))
        return;
    file.updateCache();
    // A difference in either value counts as a change: a save that keeps the size at 1000 bytes
    // still shows by its time. An unchanged file keeps its recorded path, so a later finish can
    // check it again.
    if (file.getModifiedTime() == written && file.fileSize() == size)
        return;
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        // A second finish of the same launch finds the path cleared.
        if (m_exchange_file != file)
            return;
        m_exchange_file = File();
    }
    try
    {
        FactoryParameters parameters = request(file, true);
        // The import runs without the lock, so exchangeFile() and a new launch are not held up by
        // it.
        ModelFactory::DefaultFactory().readFile(parameters);
    }
    catch (Exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(error, nullptr);
    }
}

// Does nothing when there is no reader, and leaves m_reader empty, so repeated calls are harmless.
// It must not run on the reader thread, which would then wait for itself.
void ExternalApplicationManager::joinReader()
{
    if (m_reader != nullptr)
    {
        m_reader->join();
        m_reader.reset();
    }
}
} // namespace KALTO
