/*
 * Tests how files, folders, addresses and settings pages are handed to the desktop, without
 * starting real desktop programs. DesktopStubs puts shell scripts in front on PATH that write
 * their name and arguments to a record file, and the tests compare that record with the expected
 * command line. Environment variables choose each script's exit code, which lets a test act out
 * failures and see whether they are raised or swallowed. The last test builds its own MIME and
 * application folders to follow the lookup from an extension to a program.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/FileException.h"
#include "Base/Platform/Desktop.h"
#include "Base/tests/FileTestSupport.h"
#include "Base/tests/ScopedVariable.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>

using namespace KALTO;
using KALTO::Testing::Exists;
using KALTO::Testing::ReadText;
using KALTO::Testing::ScratchFolder;
using KALTO::Testing::WriteText;

namespace
{
// Built from pointer and size, so the copy does not stop at a zero byte inside the text.
std::string Str(String const& text)
{
    return std::string(text.c_str(), text.size());
}

/// Desktop programs replaced by scripts that append their name and arguments, one a line, to a
/// record file and exit with the code STUB_EXIT_<name> gives (0 without it). Only the stubs and
/// the system folders are on PATH.
class DesktopStubs
{
  public:
    DesktopStubs() : m_path("PATH", nullptr), m_record("STUB_RECORD", (m_dir / "record").c_str())
    {
        // The folder must exist before add() writes the scripts into it.
        mkdir((m_dir / "bin").c_str(), 0700);
        for (char const* name : {"xdg-open", "gdbus", "gio", "xdg-mime", "gnome-control-center", "kalto-viewer"})
            add(name);
        use(true);
    }
    void add(char const* name)
    {
        std::string const variable = std::string("STUB_EXIT_") + name;
        // The shell's printf repeats its format for each argument, so the name and every argument
        // get a line of their own, and an empty argument leaves a blank line.
        std::string script = "#!/bin/sh\nprintf '%s\\n' \"" + std::string(name) + "\" \"$@\" >> \"$STUB_RECORD\"\n";
        // Prints the default entry as the real program would. With the variable empty or unset it
        // prints nothing, and the exit code is still set by the line that follows.
        if (std::string(name) == "xdg-mime")
            script += "[ -n \"$STUB_MIME_DEFAULT\" ] && echo \"$STUB_MIME_DEFAULT\"\n";
        // A shell variable name cannot contain a dash, so the code for xdg-open is read from
        // STUB_EXIT_xdg_open. Tests must set it under that spelling.
        std::string exit_variable = variable;
        for (char& c : exit_variable)
            if (c == '-')
                c = '_';
        script += "exit ${" + exit_variable + ":-0}\n";
        std::string const file = m_dir / "bin/" + name;
        WriteText(file, script);
        // The search along PATH only accepts files with the execute bit.
        chmod(file.c_str(), 0700);
    }
    /// With the stubs on PATH, or with only an empty folder.
    void use(bool stubs)
    {
        // The first form puts the scratch bin folder ahead of the system folders, so the stubs win
        // over installed programs of the same name. The second names only the folder above bin,
        // and since PATH is not searched downwards, no stub is found.
        std::string const path = stubs ? m_dir / "bin:/usr/bin:/bin" : m_dir.path();
        m_path.set(path.c_str());
    }
    /// What the stubs recorded, waiting a little for programs that were not waited for.
    std::string record(std::size_t lines = 0) const
    {
        std::string text = ReadText(m_dir / "record");
        // Gives up after 200 rounds of 25 ms, about five seconds, and returns what is there. With
        // lines at 0 the loop ends at once, so a test that passes no number relies on the program
        // having been waited for.
        for (int i = 0; i < 200 && std::size_t(std::count(text.begin(), text.end(), '\n')) < lines; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            text = ReadText(m_dir / "record");
        }
        return text;
    }
    void clear() const { std::remove((m_dir / "record").c_str()); }
    std::string folder() const { return m_dir.path(); }

  private:
    // Must stay the first member. Members are initialised in the order of declaration, and the
    // path for m_record is made from m_dir.
    ScratchFolder m_dir;
    ScopedVariable m_path;
    ScopedVariable m_record;
};

// Folds the result into one string: "none", or the number of the exception type, a space and the
// message. A missing file, for example, gives a text that starts with "3 ".
std::string OpenFailure(std::string const& path)
{
    try
    {
        ApplicationResource::OpenFile(File(String(path.c_str())));
    }
    catch (FileException const& e)
    {
        return std::to_string(int(e.type())) + " " + Str(e.message().translation());
    }
    return "none";
}
} // namespace

TEST(DesktopOpening, OpenFileHandsAFileAddressToTheDesktop)
{
    DesktopStubs stubs;
    // Space, hash and percent sign all have to be encoded in an address, where a bare # would
    // begin a fragment. They become %20, %23 and %25.
    std::string const file = stubs.folder() + "a b#%.txt";
    WriteText(file, "x");
    EXPECT_EQ(OpenFailure(file), "none");
    // The record is read without waiting, so OpenFile must not return before xdg-open has ended.
    EXPECT_EQ(stubs.record(), "xdg-open\n" + Platform::Desktop::FileURL(file) + "\n");
    EXPECT_NE(stubs.record().find("a%20b%23%25.txt"), std::string::npos);

    // A missing file raises before anything starts.
    stubs.clear();
    EXPECT_EQ(OpenFailure(stubs.folder() + "missing.txt").substr(0, 2), "3 ");
    EXPECT_EQ(stubs.record(), "");

    // Exit codes 2, 3 and 4 raise an exception with a message; 1 and 5 pass without one, just like
    // 0.
    struct Case
    {
        char const* exit;
        std::string failure;
    } const cases[] = {
        {"0", "none"},
        {"1", "none"},
        {"2", "The specified file was not found."},
        {"3", "There is no application that set to open the given file name extension."},
        {"4", "There is no application that set to open the given file name extension."},
        {"5", "none"},
    };
    ScopedVariable exit("STUB_EXIT_xdg_open", nullptr);
    for (Case const& c : cases)
    {
        exit.set(c.exit);
        std::string const failure = OpenFailure(file);
        if (c.failure == "none")
            EXPECT_EQ(failure, "none") << c.exit;
        else
        {
            EXPECT_EQ(failure.substr(0, 2), "0 ") << c.exit;
            EXPECT_NE(failure.find(c.failure), std::string::npos) << c.exit << ": " << failure;
        }
    }
    // With no xdg-open to be found, the message is the same as for exit codes 3 and 4.
    stubs.use(false);
    EXPECT_NE(OpenFailure(file).find("There is no application"), std::string::npos);
}

TEST(DesktopOpening, ExplorerWindowOpensFoldersAddressesAndShowsFiles)
{
    DesktopStubs stubs;
    std::string const file = stubs.folder() + "shown.txt";
    WriteText(file, "x");
    std::string const folder_url = Platform::Desktop::FileURL(stubs.folder());
    // An empty text, an address in capitals and a missing file start nothing. An existing file
    // goes to the file manager over gdbus to be shown in its folder, and the blank line that
    // closes its record is the last argument, an empty string.
    struct Case
    {
        std::string text;
        std::string record;
    } const cases[] = {
        {"", ""},
        {stubs.folder(), "xdg-open\n" + folder_url + "\n"},
        {"https://example.org/a?b=c d", "xdg-open\nhttps://example.org/a?b=c d\n"},
        {"HTTPS://EXAMPLE.ORG/page", ""},
        {"file:///opt/kalto/Manuals/api_info.html#qt", "xdg-open\nfile:///opt/kalto/Manuals/api_info.html#qt\n"},
        {stubs.folder() + "missing.txt", ""},
        {file, "gdbus\ncall\n--session\n--dest\norg.freedesktop.FileManager1\n--object-path\n/org/freedesktop/"
               "FileManager1\n--method\norg.freedesktop.FileManager1.ShowItems\n['" +
                   Platform::Desktop::FileURL(file) + "']\n\n"},
    };
    for (Case const& c : cases)
    {
        stubs.clear();
        ApplicationResource::OpenExplorerWindow(String(c.text.c_str()));
        EXPECT_EQ(stubs.record(), c.record) << c.text;
    }

    // Without a file manager that shows items, the folder opens; its failures are not reported.
    ScopedVariable gdbus("STUB_EXIT_gdbus", "1");
    ScopedVariable open("STUB_EXIT_xdg_open", "4");
    stubs.clear();
    EXPECT_NO_THROW(ApplicationResource::OpenExplorerWindow(String(file.c_str())));
    std::string const record = stubs.record();
    ASSERT_NE(record.find("xdg-open"), std::string::npos) << record;
    // The failed gdbus call is recorded first, so the comparison begins at xdg-open. The address
    // is that of the folder, not of the file.
    EXPECT_EQ(record.substr(record.find("xdg-open")), "xdg-open\n" + folder_url + "\n");
    // The same exit code is raised when a folder was asked for directly; it is swallowed only in
    // the fallback for a file.
    EXPECT_THROW(ApplicationResource::OpenExplorerWindow(String(stubs.folder().c_str())), FileException);
}

TEST(DesktopOpening, FolderIconAndSettingsPages)
{
    DesktopStubs stubs;
    ApplicationResource::SetFolderIcon(File(String(stubs.folder().c_str())),
                                       File(String((stubs.folder() + "i.png").c_str())));
    EXPECT_EQ(stubs.record(), "gio\nset\n" + stubs.folder() + "\nmetadata::custom-icon\n" +
                                  Platform::Desktop::FileURL(stubs.folder() + "i.png") + "\n");

    struct Case
    {
        void (*open)();
        char const* page;
    } const pages[] = {
        {&ApplicationResource::OpenOSWifiDialog, "wifi"},
        {&ApplicationResource::OpenOSBluetoothDialog, "bluetooth"},
        {&ApplicationResource::OpenOSClockDialog, "datetime"},
        {&ApplicationResource::OpenOSLocationDialog, "location"},
        {&ApplicationResource::OpenOSPrinterDialog, "printers"},
    };
    for (Case const& c : pages)
    {
        stubs.clear();
        c.open();
        // The settings program is not waited for, so the test waits until its name and the page
        // have both been recorded.
        EXPECT_EQ(stubs.record(2), std::string("gnome-control-center\n") + c.page + "\n");
    }

    // Without the programs nothing happens and nothing is raised.
    stubs.use(false);
    // Removes what the last settings page recorded, so that an empty record at the end proves
    // nothing was started.
    stubs.clear();
    EXPECT_NO_THROW(ApplicationResource::OpenOSWifiDialog());
    EXPECT_NO_THROW(ApplicationResource::SetFolderIcon(File(String(stubs.folder().c_str())), File(String("/x.png"))));
    ApplicationResource::OpenOSFileSystemDialog();
    ApplicationResource::ShareFileWithMediaServer(File(String("/x")));
    EXPECT_EQ(stubs.record(), "");
}

TEST(DesktopOpening, DefaultProgramOfAnExtension)
{
    DesktopStubs stubs;
    std::string const home = stubs.folder() + "home/";
    std::string const shared = stubs.folder() + "shared/";
    ASSERT_EQ(std::system(("mkdir -p '" + home + "mime' '" + shared + "mime' '" + shared + "applications'").c_str()),
              0);
    ScopedVariable data_home("XDG_DATA_HOME", home.c_str());
    ScopedVariable data_dirs("XDG_DATA_DIRS", shared.c_str());
    // Each line gives a weight, a type, a pattern and optional flags. For *.kal the weight of 80
    // in the shared folder beats 50 and 40 here, so weight counts for more than the folder. The
    // flag cs makes *.KCS match by exact case, and the comment and the broken line are skipped.
    WriteText(home + "mime/globs2", "# comment\n50:image/x-kalto:*.kal\n40:text/x-other:*.kal\n"
                                    "50:text/x-exact:*.KCS:cs\nbroken line\n");
    WriteText(shared + "mime/globs2", "80:image/x-shared:*.kal\n10:text/x-weak:*.kal\n");
    // The Exec line of the action group comes first and must be ignored; only the one under
    // [Desktop Entry] counts. From that, only the program is taken, without --open and %U.
    WriteText(shared + "applications/viewer.desktop",
              "[Desktop Action New]\nExec=wrong\n[Desktop Entry]\nName=Viewer\nExec=kalto-viewer --open %U\n");
    // The quotes hold a program name with spaces together. No such program is on PATH, so the
    // result is empty.
    WriteText(shared + "applications/absent.desktop", "[Desktop Entry]\nExec=\"not on path\" %f\n");
    ScopedVariable entry("STUB_MIME_DEFAULT", "viewer.desktop");

    auto program = [](char const* extension)
    { return Str(ApplicationResource::GetDefaultOSApplicationForExtension(String(extension)).getPath()); };
    EXPECT_EQ(program(".kal"), stubs.folder() + "bin/kalto-viewer");
    // The type asked for shows which line won: image/x-shared, the one with weight 80.
    EXPECT_EQ(stubs.record(), "xdg-mime\nquery\ndefault\nimage/x-shared\n");
    EXPECT_EQ(program(".KAL"), stubs.folder() + "bin/kalto-viewer");
    // The only pattern for this extension is in capitals and bound to its case, so the small
    // letters find nothing. The last check of this test finds it with .KCS.
    EXPECT_EQ(program(".kcs"), "");
    EXPECT_EQ(program(".unknown"), "");
    // Without the leading dot the text is not taken as an extension.
    EXPECT_EQ(program("kal"), "");
    entry.set("absent.desktop");
    EXPECT_EQ(program(".kal"), "");
    // This path would lead to the existing viewer.desktop, but an entry has to be a plain file
    // name, so the result is empty.
    entry.set("../applications/viewer.desktop");
    EXPECT_EQ(program(".kal"), "");
    // With the variable unset, xdg-mime prints nothing, which means that there is no default
    // program.
    entry.set(nullptr);
    EXPECT_EQ(program(".kal"), "");
    EXPECT_EQ(Platform::Desktop::MimeTypeOfExtension(".KCS"), "text/x-exact");
}
