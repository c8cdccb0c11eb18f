// Pieces shared by the gallery and library browser tests: a library of named objects in categories, and a
// graphics manager that records picture requests and answers them when told, on a thread of its own.
#pragma once

#include "Base/Application/FileResource.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Graphics/GraphicsManagerBase.h"
#include "KALTO/Library/LibraryManager.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Design/Objects/Scene.h"

#include <QImage>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace KALTO::Testing
{
/// Keeps every request and every cancellation; answer() delivers a picture on a new thread.
class RecordingGraphicsManager : public GraphicsManagerBase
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
    ~RecordingGraphicsManager() override { join(); }

    void requestCapture(DynamicPointer<CaptureInfo> const& capture) override
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        requests.push_back(capture);
        if (answer_at_once)
            answerLocked(capture);
    }
    void captureNow(DynamicPointer<CaptureInfo> const& capture) override { requestCapture(capture); }
    void cancelCapture(DynamicPointer<CaptureInfo> const& capture) override
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        cancelled.push_back(capture);
    }
    void cleanupMemory() override {}
    bool canCapture() override { return true; }

    /// Answers the request on a thread of its own, as a capture thread does.
    void answer(DynamicPointer<CaptureInfo> const& capture)
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        answerLocked(capture);
    }
    void join()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> const lock(m_mutex);
            threads.swap(m_threads);
        }
        for (std::thread& thread : threads)
            thread.join();
    }

    std::vector<DynamicPointer<CaptureInfo>> requests;
    std::vector<DynamicPointer<CaptureInfo>> cancelled;
    /// Every request is answered as it comes (as a renderer that is never busy does).
    bool answer_at_once = false;

  private:
    void answerLocked(DynamicPointer<CaptureInfo> const& capture)
    {
        m_threads.emplace_back(
            [capture]
            {
                QImage image(int(capture->size[0]), int(capture->size[1]), QImage::Format_ARGB32);
                image.fill(QColor(40, 120, 200));
                capture->callback(image);
            });
    }

    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

/// A fresh, empty user library folder and the manager's library on it; addObject files project models.
class LibraryFixture : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        static bool const registered = []
        {
            ModelFactory::DefaultFactory().addFactory(&KTOFactory::DefaultFactory());
            return true;
        }();
        (void)registered;
        ModelFactory::DefaultFactory().enableFactory(&KTOFactory::DefaultFactory());
        path = FileResource::PathToUserLibrary().getPath().c_str();
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        project = Scene(TranslatedString("Project"));
        manager->addScene(project, false);
        settle();
        library = manager->libraryManager().get();
    }

    void TearDown() override
    {
        graphics.join();
        manager->setGraphicsManager(nullptr);
        std::filesystem::remove_all(path);
        ModelManagerTest::TearDown();
    }

    /// Files a project model of that name and category in the library under a new id.
    UUID addObject(char const* name, char const* category)
    {
        Model model = project.createChild();
        model.setProperty(DesignProperty::NAME, String(name));
        model.setProperty(DesignProperty::CATEGORY, String(category));
        manager->addModel(model);
        UUID const id = UUID::CreateUUID();
        library->addToLibrary(model.uuid(), id);
        return id;
    }

    std::string path;
    Scene project;
    LibraryManager* library = nullptr;
    RecordingGraphicsManager graphics;
};
} // namespace KALTO::Testing
