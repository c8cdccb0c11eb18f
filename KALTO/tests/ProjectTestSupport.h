// Shared pieces of the project tests: a model manager over a scratch folder with the project format
// enabled, a project with a little geometry, a fake graphics manager and a listing of folder trees.
#pragma once

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/tests/FileTestSupport.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Graphics/CaptureInfo.h"
#include "KALTO/Graphics/GraphicsManagerBase.h"
#include "KALTO/Graphics/GraphicsManagerFactory.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "ModelManagerTestSupport.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace KALTO::Testing
{
/// The project format's factory in the default registry (once per process): library entries, saved and
/// opened projects are project files.
inline void EnableProjectFormat()
{
    Buffer<FileFormat> writers;
    ModelFactory::DefaultFactory().getSupportedFormatsForExtension(writers, false, ".kto");
    if (writers.isEmpty())
        ModelFactory::DefaultFactory().addFactory(&KTOFactory::DefaultFactory());
}

/// Answers every capture at once with the image it holds.
class FakeGraphicsManager : public GraphicsManagerBase
{
  public:
    bool hasSession(DynamicPointer<GraphicsDevice> const&) override { return false; }
    DynamicPointer<GraphicsSession> const& session(DynamicPointer<GraphicsDevice> const&) override
    {
        return EmptySession();
    }
    void addSession(DynamicPointer<GraphicsSession> const&, bool) override {}
    bool hasSessions() override { return false; }
    void clearAll() override {}
    bool deviceHasSurface() override { return false; }
    void requestCapture(DynamicPointer<CaptureInfo> const& capture) override { answer(capture); }
    void captureNow(DynamicPointer<CaptureInfo> const& capture) override { answer(capture); }
    void cancelCapture(DynamicPointer<CaptureInfo> const&) override {}
    void cleanupMemory() override {}
    bool canCapture() override { return true; }

    QImage image;
    int captures = 0;
    DynamicPointer<CaptureInfo> last;

  private:
    void answer(DynamicPointer<CaptureInfo> const& capture)
    {
        ++captures;
        last = capture;
        capture->callback(image);
    }
};

/// Hands its one fake to the first model manager that asks, which then owns it; the test keeps
/// reaching it through graphics while that manager lives.
class FakeGraphicsFactory : public GraphicsManagerFactory
{
    std::unique_ptr<FakeGraphicsManager> m_unclaimed = std::make_unique<FakeGraphicsManager>();

  public:
    GraphicsManagerBase* create(QTModelManager*) override { return m_unclaimed.release(); }
    FakeGraphicsManager& graphics = *m_unclaimed;
};

/// Everything below the root: one line per entry, relative, sorted; folders end with "/", links show
/// their target with the root replaced by "<root>/".
inline std::string Listing(std::string const& root, std::vector<std::pair<std::string, std::string>> const& names = {})
{
    namespace fs = std::filesystem;
    std::vector<std::string> lines;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    {
        std::string line = it->path().string().substr(root.size());
        if (it->is_symlink())
        {
            std::string target = fs::read_symlink(it->path()).string();
            if (target.rfind(root, 0) == 0)
                target = "<root>/" + target.substr(root.size());
            line += " -> " + target;
        }
        else if (it->is_directory())
            line += "/";
        for (auto const& [from, to] : names)
            for (std::size_t at = line.find(from); at != std::string::npos; at = line.find(from))
                line.replace(at, from.size(), to);
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (std::string const& line : lines)
        text += line + "\n";
    return text;
}

/// A file of this program's project test data.
inline std::string ProjectData(std::string const& name)
{
    return std::string(KALTO_TEST_DATA) + "/projects/" + name;
}

/// Writes a small valid project file of one scene named so, with the project writer, for flows that open one.
inline void WriteSmallProject(std::string const& path, char const* name)
{
    DesignObjectLookup lookup;
    Scene scene{TranslatedString(String(name))};
    Project const project(scene);
    lookup.addScene(scene, false);
    FactoryParameters writing(File(path.c_str()), KTOFactory::KTOFormat(), "default");
    writing.lookup = &lookup;
    writing.ids = Buffer<UUID>{scene.uuid()};
    KTOFactory::DefaultFactory().writeFile(writing);
}

/// The model names of a project file read back through the project reader; empty when it cannot be read.
inline std::vector<std::string> ReadProjectNames(std::string const& path)
{
    std::vector<std::string> names;
    DesignObjectLookup lookup;
    FactoryParameters parameters(File(path.c_str()), KTOFactory::KTOFormat(), "default");
    parameters.lookup = &lookup;
    try
    {
        if (!KTOFactory::DefaultFactory().readFile(parameters))
            return names;
    }
    catch (...)
    {
        return names;
    }
    for (UUID const& id : parameters.ids)
    {
        Model const model = lookup.model(id, false);
        if (!model.isValid())
            continue;
        names.push_back(model.getProperty<String>(DesignProperty::NAME).c_str());
        for (Model const& child : model.getChildren())
            names.push_back(child.getProperty<String>(DesignProperty::NAME).c_str());
    }
    return names;
}

/// A model manager over a scratch folder: the folder options point into it, the project format is
/// enabled, the clock is at 12:47:00 UTC of a day of the test's own and the time zone is UTC.
class ProjectTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        // The clock never goes back: each test starts on a day of its own, at 12:47:00 UTC.
        static int day = 0;
        start = Time(2040, 6, 25, 12, 47, 0, false) + TimeSpan(86400.0 * day++);
        Time::SetSystemTime(start);
        root = std::make_unique<ScratchFolder>();
        FileAndFolderOptions::ResetOptionsToDefaults();
        FileAndFolderOptions::default_project_path.value.set(String((root->path() + "Projects/").c_str()));
        FileAndFolderOptions::default_log_path.value.set(String((root->path() + "Out/Logs/").c_str()));
        FileAndFolderOptions::default_backup_path.value.set(String((root->path() + "Out/Backup").c_str()));
        FileAndFolderOptions::default_video_path.value.set(String((root->path() + "Out/Video/").c_str()));
        FileAndFolderOptions::default_image_path.value.set(String((root->path() + "Out/Images/").c_str()));
        FileAndFolderOptions::default_export_path.value.set(String((root->path() + "Out/Exports/").c_str()));
        FileAndFolderOptions::autosave_enabled.value.set(false);
        FileAndFolderOptions::create_ascii_logs.value.set(false);
        ModelFactory::DefaultFactory().enableFactory(&KTOFactory::DefaultFactory());
        File ini = ProjectFileManager::SettingsFile();
        if (ini.exists())
            ini.deleteFile();
        // Tests write settings files of their own into it.
        ini.getParentDirectory().create(false);
        ModelManagerTest::SetUp();
        files = manager->projectFileManager();
    }

    void TearDown() override
    {
        files->waitForWriters();
        ModelManagerTest::TearDown();
        GraphicsManagerFactory::SetDefaultFactory(nullptr);
        ModelFactory::DefaultFactory().clearFactories();
        FileAndFolderOptions::ResetOptionsToDefaults();
        File ini = ProjectFileManager::SettingsFile();
        if (ini.exists())
            ini.deleteFile();
        root.reset();
    }

    std::string path(std::string const& relative) const { return root->path() + relative; }

    /// A project scene named name whose file property is folder, with one mesh "Mesh" of a few points;
    /// added and made active.
    Scene addProject(char const* name, std::string const& folder)
    {
        Scene scene{TranslatedString(name)};
        Project project{Model(scene)};
        project.setProjectName(name);
        project.setProperty<File>(DesignProperty::FILE, File(folder.c_str()));
        Model mesh = scene.createChild();
        mesh.setProperty(DesignProperty::NAME, String("Mesh"));
        Geometry const geometry = mesh.createChildGeometry();
        geometry.setGeometryType(GeometryType(2));
        geometry.setVertexSize(3);
        constexpr TypeInfo double3{24, 8, 3, true, false, true};
        TableColumn& position = geometry.createVertexProperty(VertexProperty::POSITION, double3);
        for (std::uint32_t v = 0; v < 3; ++v)
        {
            position.set(geometry.vertexOffset() + v, 0u, double(v));
            position.set(geometry.vertexOffset() + v, 1u, double(v * v));
            position.set(geometry.vertexOffset() + v, 2u, double(v % 2));
        }
        manager->addScene(scene, false);
        settle();
        manager->setActiveProject(scene.uuid());
        return scene;
    }

    /// Runs queued user-interface work.
    void pump()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::string ini() const { return ReadText(ProjectFileManager::SettingsFile().getPath().c_str()); }

    /// The name of the checkpoint of the test's first half hour.
    std::string checkpoint() const
    {
        return std::string(ProjectFileManager::CheckpointName(start, TimeSpan(1800.0)).c_str()) + ".kto";
    }

    std::unique_ptr<ScratchFolder> root;
    ProjectFileManager* files = nullptr;
    Time start;
};
} // namespace KALTO::Testing
