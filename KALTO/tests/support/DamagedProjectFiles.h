// Project files an open must refuse without touching the open project: a saved project cut short, a text
// file with the project extension and a path that does not exist, and the check of the one box each brings.
#pragma once

#include "Base/tests/FileTestSupport.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/ImportExport/AutoModelFileDialog.h"
#include "KALTO/Startup/WindowOptions.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "KALTO/Windows/WindowManager.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"

#include <QMessageBox>
#include <QString>
#include <filesystem>
#include <fstream>
#include <functional>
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

/// The cut project was handed to an empty program: its one box is "Corrupted File", and once it is closed
/// no project and no object came of it.
inline void ExpectTheCutFileRefused(QTModelManager& manager, std::function<void()> const& settle, int milliseconds)
{
    ASSERT_TRUE(PumpUntil([]() { return OpenBox() != nullptr; }, milliseconds));
    EXPECT_EQ(OpenBox()->windowTitle(), QString("Corrupted File")) << OpenBox()->text().toStdString();
    CloseBoxes();
    PumpFor(100);
    settle();
    EXPECT_EQ(OpenBox(), nullptr);
    EXPECT_EQ(manager.activeProject(), UUID());
    EXPECT_TRUE(manager.getRootObjectIDs(false).isEmpty());
}

/// Opens each file over the open project, with a new process for a new project off and on and the project
/// unchanged and changed (modify marks it so), expecting its one box; check follows each open.
inline void OpenEachOverTheProject(WindowManager& windows, std::vector<DamagedProjectFile> const& files,
                                   std::function<void()> const& modify, std::function<void()> const& check)
{
    for (bool spawn : {false, true})
    {
        WindowOptions::spawn_new_process_on_new.value.set(spawn);
        for (bool modified : {false, true})
        {
            for (DamagedProjectFile const& each : files)
            {
                SCOPED_TRACE(each.path + (spawn ? " spawn" : " in place") + (modified ? " modified" : ""));
                if (modified)
                    modify();
                ExpectOneErrorBoxOnOpen(windows, each);
                check();
            }
        }
    }
}
/// The options under which an open replaces the project in place (no new process) with imports asked to be
/// geo-referenced, and a recorder in the geo-referencing step that sets placed when it runs.
inline void ReplaceInPlaceRecordingPlacement(bool& placed)
{
    AutoModelFileDialog::GeoReferenceImport = [&placed](GeoReferenceProperties, QTModelManager*, Buffer<UUID> const&)
    { placed = true; };
    FileAndFolderOptions::default_import_georeference.value.set(true);
    WindowOptions::spawn_new_process_on_new.value.set(false);
}
} // namespace KALTO::Testing
