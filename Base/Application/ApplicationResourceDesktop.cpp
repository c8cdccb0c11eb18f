/*
 * Hands files, folders, web addresses and settings pages to the Linux desktop by starting its
 * command-line tools. Paths are expanded and turned into file URLs, then passed to xdg-open, whose
 * exit code is mapped to a shell-style number that ThrowOnShellCode turns into a FileException.
 * Tools whose failure is tolerated go through RunQuietly, which reports only true or false so that
 * the caller can fall back or give up. Nothing is kept between calls.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/LocalApplicationLauncher.h"
#include "Base/Errors/Exception.h"
#include "Base/Errors/FileException.h"
#include "Base/Logging/Log.h"
#include "Base/Logging/LogMessage.h"
#include "Base/Platform/Desktop.h"
#include "Base/Platform/Process.h"
#include "Base/Text/Translator.h"

#include <string>

namespace KALTO
{
namespace
{
// The smallest code that ThrowOnShellCode accepts as success, since it treats only values above 32
// that way.
constexpr int SuccessCode = 33;

std::string ToStd(String const& text)
{
    return std::string(text.c_str(), text.size());
}

String Text(std::string const& text)
{
    return String(text.data(), static_cast<unsigned int>(text.size()));
}

// Takes the file by value, so expanding the variables changes this copy and leaves the caller's
// object as it was.
File AbsoluteFile(File file)
{
    file.expandEnvironmentalVars();
    return file;
}

String URLOf(File const& file)
{
    return Text(Platform::Desktop::FileURL(ToStd(AbsoluteFile(file).getPath())));
}

// The shell code of what xdg-open reported: 2 when the file was not found, 31 when no program is set
// up for it (or there is no xdg-open at all), success otherwise.
int OpenWithDesktop(String const& target)
{
    LocalApplicationLauncher launcher(String("xdg-open"));
    launcher.argumentList.add(target);
    launcher.hideWindow = false;
    try
    {
        launcher.execute();
    }
    catch (Exception const&)
    {
        // A launch that throws has no exit code to inspect, so it is reported like a missing
        // association.
        return 31;
    }
    switch (launcher.exitCode())
    {
    case 2:
        return 2;
    case 3:
    case 4:
        return 31;
    default:
        return SuccessCode;
    }
}

// Links a code to the label used for its translation and to the English text that goes with it.
struct ShellError
{
    int code;
    char const* name;
    char const* english;
};

// Codes in this table have to stay at 32 or below, because ThrowOnShellCode returns before
// searching for anything higher.
constexpr ShellError ShellErrors[] = {
    {0, "shell_execute_no_mem", "The operating system is out of memory or resources."},
    {2, "ERROR_FILE_NOT_FOUND", "The specified file was not found."},
    {3, "ERROR_PATH_NOT_FOUND", "The specified path was not found."},
    {5, "SE_ERR_ACCESSDENIED", "The operating system denied access to the specified file."},
    {8, "SE_ERR_OOM", "There was not enough memory to complete the operation."},
    {11, "ERROR_BAD_FORMAT", "The.exe file is invalid."},
    {26, "SE_ERR_SHARE", "A sharing violation occurred."},
    {27, "SE_ERR_ASSOCINCOMPLETE", "The file name association is incomplete or invalid."},
    {28, "SE_ERR_DDETIMEOUT", "The Data transaction could not be completed because the request timed out."},
    {29, "SE_ERR_DDEFAIL", "The Data transaction failed."},
    {30, "SE_ERR_DDEBUSY",
     "The Data transaction could not be completed because other DDE transactions were being processed."},
    {31, "SE_ERR_NOASSOC", "There is no application that set to open the given file name extension."},
    {32, "SE_ERR_DLLNOTFOUND", "The specified DLL was not found."},
};

// Exit code 2 of xdg-open arrives here as 2 and raises the "file was not found" text, while exit
// code 0 arrives as 33 and returns at once. The file only serves to name the culprit in the
// exception.
void ThrowOnShellCode(int code, File const& file)
{
    if (code > 32)
        return;
    for (ShellError const& error : ShellErrors)
        if (error.code == code)
            throw FileException(file,
                                TranslatedString(Translator::DefaultLabel(String(error.name)), String(error.english)),
                                FileException::GENERIC_FILE_EXCEPTION);
}

// Runs the program with the arguments and waits; true when it exited with 0.
bool RunQuietly(char const* program, Buffer<String> const& arguments, Log* output = nullptr)
{
    // Checking first lets a tool that is not installed end in a plain false, without a launch
    // being attempted.
    if (Platform::ResolveProgram(program).empty())
        return false;
    LocalApplicationLauncher launcher{String(program)};
    launcher.argumentList = arguments;
    // With a null `output` nothing is collected; GetDefaultOSApplicationForExtension passes a Log
    // to read the program's answer.
    launcher.log = output;
    try
    {
        launcher.execute();
    }
    catch (Exception const&)
    {
        // Turning the exception into false lets OpenExplorerWindow go on to its fallback.
        return false;
    }
    return launcher.exitCode() == 0;
}

void OpenSettingsPage(char const* page)
{
    // On a desktop without this settings program the call ends silently.
    if (Platform::ResolveProgram("gnome-control-center").empty())
        return;
    Buffer<String> arguments;
    arguments.add(String(page));
    // The page stays open until the user closes it: not waited for.
    LocalApplicationLauncher::CallApplication(String("gnome-control-center"), arguments, false, false, nullptr);
}
} // namespace

void ApplicationResource::OpenFile(File const& file)
{
    // Runs before the launch, so a missing file is reported directly instead of through an exit
    // code of xdg-open.
    file.throwIfNotExist();
    ThrowOnShellCode(OpenWithDesktop(URLOf(file)), file);
}

void ApplicationResource::SendFile(File const& file)
{
    OpenFile(file);
}

void ApplicationResource::OpenExplorerWindow(String const& path)
{
    if (path.isEmpty())
        return;
    // Also built for web addresses, because ThrowOnShellCode needs a File to attach to its
    // exception.
    File const file(path);
    // Web addresses and file addresses (a page with its section) go to the desktop as they are.
    bool const address = path.beginsWith(String("http")) || path.beginsWith(String("file://"));
    if (address || file.isDirectory())
    {
        // An address is passed on unchanged, while a folder path is first made into a file URL.
        ThrowOnShellCode(OpenWithDesktop(address ? path : URLOf(file)), file);
        return;
    }
    // A file is shown selected by a file manager that offers it, else its folder opens. A path that
    // names nothing shows nothing.
    if (!file.exists())
        return;
    String const items = String("['") + URLOf(file) + "']";
    Buffer<String> arguments;
    for (char const* argument : {"call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
                                 "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems"})
        arguments.add(String(argument));
    arguments.add(items);
    arguments.add(String(""));
    if (RunQuietly("gdbus", arguments))
        return;
    // The returned code is not given to ThrowOnShellCode, so a failure of this fallback raises
    // nothing.
    OpenWithDesktop(URLOf(AbsoluteFile(file).getParentDirectory()));
}

void ApplicationResource::SetFolderIcon(File const& folder, File const& icon)
{
    // The folder is named by its path, but the icon is stored as the attribute's value in URL
    // form, hence the different conversions.
    Buffer<String> arguments;
    arguments.add(String("set"));
    arguments.add(AbsoluteFile(folder).getPath());
    arguments.add(String("metadata::custom-icon"));
    arguments.add(URLOf(icon));
    RunQuietly("gio", arguments);
}

// Goes through a chain: extension to MIME type (".txt" to "text/plain"), type to desktop entry,
// entry to program name, and name to full path. An empty type, program or path, or a failed query,
// ends it with an empty File.
File ApplicationResource::GetDefaultOSApplicationForExtension(String const& extension)
{
    std::string const type = Platform::Desktop::MimeTypeOfExtension(ToStd(extension));
    if (type.empty())
        return File();
    Buffer<String> arguments;
    arguments.add(String("query"));
    arguments.add(String("default"));
    arguments.add(Text(type));
    Log output;
    if (!RunQuietly("xdg-mime", arguments, &output))
        return File();
    // The answer is the program's output line; the log also holds the run's own (translatable) label.
    std::string entry;
    // Keeps the last message that passes the filter, so earlier matching lines are overwritten.
    for (LogMessage const& message : output.messages())
        if (message.logRecordLevel() == 10 && !message.isTextForm() && !message.rawMessage().isEmpty())
            entry = ToStd(message.rawMessage());
    // The line break that ends the tool's output would otherwise become part of the desktop
    // entry's name.
    while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r' || entry.back() == ' '))
        entry.pop_back();
    std::string const program = Platform::Desktop::DesktopEntryProgram(entry);
    if (program.empty())
        return File();
    std::string const path = Platform::ResolveProgram(program);
    return path.empty() ? File() : File(Text(path));
}

// Like the four dialogs below, it differs only in the panel name passed to gnome-control-center.
void ApplicationResource::OpenOSWifiDialog()
{
    OpenSettingsPage("wifi");
}

void ApplicationResource::OpenOSBluetoothDialog()
{
    OpenSettingsPage("bluetooth");
}

void ApplicationResource::OpenOSClockDialog()
{
    OpenSettingsPage("datetime");
}

void ApplicationResource::OpenOSLocationDialog()
{
    OpenSettingsPage("location");
}

void ApplicationResource::OpenOSPrinterDialog()
{
    OpenSettingsPage("printers");
}

void ApplicationResource::OpenOSFileSystemDialog() {}

void ApplicationResource::ShareFileWithMediaServer(File const&) {}
} // namespace KALTO
