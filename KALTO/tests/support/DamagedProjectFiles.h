// Project files an open must refuse without touching the open project: a saved project cut short, a text
// file with the project extension and a path that does not exist, and the check of the one box each brings.
#pragma once

#include "Base/tests/FileTestSupport.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Windows/WindowManager.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"

#include <QMessageBox>
#include <QString>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace KALTO::Testing
{
/// A file to open, with the title of its error box (empty for the file error, whose title is the system's)
/// and a piece of the box's text.
struct DamagedProjectFile
{
    std::string path;
    QString title;
    QString message;
};

/// A copy of the file, cut to half its length, at target.
inline std::string HalfOfFile(std::string const& good, std::filesystem::path const& target)
{
    std::ifstream in(good, std::ios::binary);
    std::string bytes(std::filesystem::file_size(good) / 2, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(target, std::ios::binary) << bytes;
    return target.string();
}

/// The saved project cut to half its length, a text file "x.kto" and a missing path, made in folder.
inline std::vector<DamagedProjectFile> MakeDamagedProjectFiles(std::filesystem::path const& folder,
                                                               std::string const& good)
{
    std::string const foreign = (folder / "x.kto").string();
    WriteText(foreign, "just some text, not a project\n");
    std::string const missing = (folder / "missing.kto").string();
    return {{HalfOfFile(good, folder / "cut.kto"), "Corrupted File",
             "This file appears to be corrupted or only partially transferred."},
            {foreign, "KTO Validation", "Invalid KALTO Project File. Check Value incorrect."},
            {missing, QString(), QString::fromStdString(missing)}};
}

/// Opens the file as a project: one error box of the file's own comes, not the save question, and once it
/// is closed no other follows.
inline void ExpectOneErrorBoxOnOpen(WindowManager& windows, DamagedProjectFile const& file)
{
    windows.openUserFiles(Buffer<FileRequest>{FileRequest{File(file.path.c_str()), KTOFactory::KTOFormat()}},
                          PopupInfo());
    ASSERT_TRUE(PumpUntil([]() { return OpenBox() != nullptr; }, 3000));
    QMessageBox* box = OpenBox();
    EXPECT_NE(box->windowTitle(), QString("Save Changes to Current Project?"));
    if (!file.title.isEmpty())
    {
        EXPECT_EQ(box->windowTitle(), file.title);
    }
    EXPECT_TRUE(box->text().contains(file.message)) << box->text().toStdString();
    CloseBoxes();
    PumpFor(20);
    EXPECT_EQ(OpenBox(), nullptr);
}
} // namespace KALTO::Testing
