// The model manager keeps the live camera views' project folders on the project's video and image folders.
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "ProjectTestSupport.h"
#include "ScenePanels/Cameras/PhysicalCameraView.h"

#include <QSignalSpy>
#include <thread>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// Returns a copy as std::string, so failed comparisons print readable paths.
std::string Text(File const& file)
{
    return file.getPath().c_str();
}
} // namespace

TEST_F(ProjectTest, ProjectFolderChangeMovesBothCameraFolders)
{
    FileAndFolderOptions::use_project_folders.value.set(true);
    (void)manager->logManager();
    Scene scene = addProject("Dam", path("Work/Dam/"));
    pump();

    // Both listeners capture these counters by reference, so the counters are declared first and
    // the listeners are taken off before the test ends.
    int videos_told = 0;
    int images_told = 0;
    QTResourceListener videos([&videos_told] { ++videos_told; });
    QTResourceListener images([&images_told] { ++images_told; });
    PhysicalCameraView::default_video_folder.addListener(&videos, true);
    PhysicalCameraView::default_screenshot_folder.addListener(&images, true);

    // The new path is written to the scene before the update, which is expected to move both
    // camera folders below it.
    scene.setProperty<File>(DesignProperty::FILE, File(path("Other/Dam/").c_str()));
    files->updateActiveProjectFolder(ProjectFileManager::change_project, nullptr);
    pump();
    EXPECT_EQ(videos_told, 1);
    EXPECT_EQ(images_told, 1);
    EXPECT_EQ(Text(PhysicalCameraView::default_video_folder.get()), Text(files->activeVideoFolder()));
    EXPECT_EQ(Text(PhysicalCameraView::default_screenshot_folder.get()), Text(files->activeScreenshotFolder()));
    // A search from position 0 can match only at the front, so 0 means the path begins with the
    // new project folder.
    EXPECT_EQ(Text(PhysicalCameraView::default_video_folder.get()).rfind(path("Other/Dam/"), 0), 0u);

    // The same folders announced again tell nobody.
    emit files->videoPathAboutToChangeSignal(files->activeVideoFolder(), ProjectFileManager::move);
    emit files->imagePathAboutToChangeSignal(files->activeScreenshotFolder(), ProjectFileManager::move);
    pump();
    EXPECT_EQ(videos_told, 1);
    EXPECT_EQ(images_told, 1);

    // From another thread the change arrives on the user-interface thread, in order.
    std::thread worker(
        [this]
        {
            // Two different folders give two notifications, 1 + 2 = 3, and delivery in reverse
            // order would leave A/ as the final value.
            emit files->videoPathAboutToChangeSignal(File(path("A/").c_str()), ProjectFileManager::move);
            emit files->videoPathAboutToChangeSignal(File(path("B/").c_str()), ProjectFileManager::move);
        });
    // After the join both signals have been emitted, so one pump is enough and no waiting loop is
    // needed.
    worker.join();
    pump();
    EXPECT_EQ(Text(PhysicalCameraView::default_video_folder.get()), path("B/"));
    EXPECT_EQ(videos_told, 3);

    PhysicalCameraView::default_video_folder.removeListener(&videos);
    PhysicalCameraView::default_screenshot_folder.removeListener(&images);
    // The folders are static and outlive the test, so they are emptied for the tests that follow.
    PhysicalCameraView::default_video_folder.set(File());
    PhysicalCameraView::default_screenshot_folder.set(File());
}
