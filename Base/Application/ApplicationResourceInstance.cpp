#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Application/LocalApplicationLauncher.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Application/ModuleManager.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/AsciiWriteThread.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Platform/DebugOutput.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Platform/Folders.h"
#include "Base/Platform/InstanceLock.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/ThreadFunctions.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace KALTO
{
InfoPipe* ApplicationResource::process_log = nullptr;
String ApplicationResource::s_last_lock_name;

namespace
{
constexpr std::uint64_t RelaunchPauseMilliseconds = 1000;
constexpr std::uint64_t LogFlushMilliseconds = 5000;

String Text(std::string const& text)
{
    return String(text.data(), static_cast<unsigned int>(text.size()));
}

void Note(TranslatedString const& line, unsigned char level)
{
    String const text = line.translation() + "\n";
    Platform::WriteDebugOutput(text.c_str(), text.size());
    if (ApplicationResource::process_log)
        ApplicationResource::process_log->addMessage(line, level);
}

void NoteSkippedFolder(File const& folder)
{
    TranslatedString line(Translator::DefaultLabel(String("folder_outside_own_tree")),
                          String("Not deleting [folder]: it lies outside the program's own folders"));
    line.replace(String("[folder]"), folder.getPath());
    Note(line, 50);
}

// Deletes the folder when it exists and lies inside our own tree; failures reach the caller.
void DeleteOwnFolder(File const& folder)
{
    if (!folder.exists())
        return;
    if (!ApplicationResource::IsInsideOwnTree(folder))
    {
        NoteSkippedFolder(folder);
        return;
    }
    File copy(folder);
    copy.deleteFile();
}

String PathWithSeparator(String path)
{
    if (!path.isEmpty() && !path.endsWith(File::PathSepS))
        path.append(File::PathSepS);
    return path;
}
/// A session kept in a temporary folder (the user's own could not be made) leaves nothing behind: that folder
/// goes, then its parents while they are empty, up to the private folder made for the process.
void DeleteTemporaryUserFolder()
{
    if (!FileResource::UserFolderIsTemporary())
        return;
    std::string const fallback = Platform::Folders::PrivateFallback();
    String const own(fallback.c_str());
    File user = FileResource::PathToUserDynamicResources();
    String const path = PathWithSeparator(user.getPath());
    if (own.isEmpty() || !path.beginsWith(own) || path.size() <= own.size())
        return;
    if (user.exists())
        user.deleteFile();
    File kalto(own + "KALTO" + File::PathSepS);
    if (kalto.exists() && kalto.getChildren().isEmpty())
        kalto.deleteFile();
    // The runtime folder of the session is the system's; only a folder made for the process goes.
    String const name = File(own).getPath(File::FOLDER_NAME);
    File made(own);
    if (name.beginsWith("kalto-") && made.exists() && made.getChildren().isEmpty())
        made.deleteFile();
}
} // namespace

bool ApplicationResource::GlobalLock(String const& name, InstanceType type)
{
    s_last_lock_name = name;
    String key = name;
    switch (type)
    {
    case PER_DESKTOP:
    {
        std::string desktop = Platform::EnvironmentValue("XDG_SESSION_ID");
        if (desktop.empty())
            desktop = Platform::EnvironmentValue("WAYLAND_DISPLAY");
        if (desktop.empty())
            desktop = Platform::EnvironmentValue("DISPLAY");
        key.append(desktop.empty() ? String("-Win9x") : String("-") + Text(desktop));
        break;
    }
    case PER_LOGON_SESSION:
        key.append(Text(Platform::LogonSessionID()));
        break;
    case PER_USER:
        key.append(OSUserName());
        break;
    default:
        break;
    }
    int error = 0;
    std::string const folder = Platform::InstanceLockFolder();
    switch (Platform::TakeInstanceLock(folder, std::string(key.c_str(), key.size()), error))
    {
    case Platform::InstanceLockResult::Taken:
        return true;
    case Platform::InstanceLockResult::InUse:
        return false;
    case Platform::InstanceLockResult::Failed:
        break;
    }
    // A lock that cannot be made never keeps the program from starting.
    TranslatedString line(Translator::DefaultLabel(String("instance_lock_failed")),
                          String("Could not take the single-instance lock [name] in [folder]: [error]"));
    line.replace(String("[name]"), key);
    line.replace(String("[folder]"), Text(folder));
    line.replace(String("[error]"), GetErrorString(error));
    Note(line, 50);
    return true;
}

bool ApplicationResource::SetupAsConsole(bool)
{
    return true;
}

bool ApplicationResource::IsInsideOwnTree(File const& folder)
{
    String name = application_name.value.englishTranslation();
    name.replace(String(" "), String("_"));
    if (name.isEmpty())
        name = String("Unnamed");
    std::string const data = Platform::Folders::UserData();
    if (data.empty())
        return false;
    File root(Text(data) + "KALTO" + File::PathSepS + name + File::PathSepS);
    root.expandEnvironmentalVars();
    File temp = FileResource::OSTempFolder();
    String const root_path = PathWithSeparator(root.getPath());
    File target(folder);
    target.expandEnvironmentalVars();
    String const path = PathWithSeparator(target.getPath());
    if (path.size() < root_path.size() || path.substr(0, root_path.size()) != root_path)
        return false;
    // Neither the system temporary folder nor a folder holding it.
    String const temp_path = PathWithSeparator(temp.getPath());
    if (temp_path.size() >= path.size() && temp_path.substr(0, path.size()) == path)
        return false;
    // Nothing from the tree's top down to the folder may be a link: its target lies elsewhere.
    unsigned int end = root_path.size() - 1;
    for (;;)
    {
        Platform::FileStatus status;
        String const part = path.substr(0, end);
        if (Platform::QueryFile(part.c_str(), status, false) == 0 && status.is_symlink)
            return false;
        if (end + 1 >= path.size())
            break;
        end = path.indexOf('/', end + 1);
        if (end >= path.size())
            break;
    }
    return true;
}

void ApplicationResource::CloseApp(bool relaunch, String const& arguments)
{
    CloseApp(relaunch, LocalApplicationLauncher::SplitArguments(arguments));
}

void ApplicationResource::CloseApp(bool relaunch, Buffer<String> const& arguments)
{
    CloseApp(relaunch, arguments, 0);
}

void ApplicationResource::CloseApp(bool relaunch, Buffer<String> const& arguments, int exit_code)
{
    try
    {
        File temp = FileResource::PathToUserDynamicResources();
        temp.appendPath(String("temp") + File::PathSepS);
        DeleteOwnFolder(temp);
    }
    catch (...)
    {
        // The temporary files do not keep the program from closing.
    }
    if (relaunch)
    {
        LocalApplicationLauncher launcher(FileResource::ExePath().getPath());
        launcher.argumentList = arguments;
        launcher.waitForExit = false;
        launcher.execute();
        ThreadFunctions::RequestSleep(RelaunchPauseMilliseconds);
    }
    AsciiWriteThread::WaitForAllWriters(LogFlushMilliseconds);
    try
    {
        DeleteTemporaryUserFolder();
    }
    catch (...)
    {
        // Nor does a temporary folder that cannot go.
    }
    // _exit skips the C library's buffers: console lines still held there (stdout is fully buffered when
    // it is a pipe or a file) would be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(exit_code);
}

void ApplicationResource::FactoryResetApp()
{
    ModuleManager::CallModuleFunction(String(ModuleEntryPoints::FactoryReset));
    DeleteOwnFolder(FileResource::PathToUserSettings());
    DeleteOwnFolder(FileResource::PathToProgramSettings());
    File const data = FileResource::PathToUserDynamicResources();
    DeleteOwnFolder(data);
    DeleteOwnFolder(data);
    CloseApp(true, String("--relaunch"));
}
} // namespace KALTO
