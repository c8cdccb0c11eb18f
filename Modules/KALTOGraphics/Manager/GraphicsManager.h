#pragma once
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/UUID.h"
#include "KALTO/Graphics/GraphicsManagerBase.h"
#include "KALTO/Graphics/GraphicsManagerFactory.h"

namespace KALTO
{
class GraphicsDevice;
class GraphicsSession;
class QCaptureManager;
class QTModelManager;

/// The graphics sessions of one scene, one per graphics device, fed with every change the model manager
/// announces, and the scene's off-screen capture manager.
///
/// The scene signals arrive on the thread that emits them (direct connections); each session call takes
/// the session's own lock. addSession holds the scene's write lock, then the session's.
class GraphicsManager : public GraphicsManagerBase
{
  public:
    explicit GraphicsManager(QTModelManager* modelManager);
    ~GraphicsManager() override;

    bool hasSession(DynamicPointer<GraphicsDevice> const& device) override;
    DynamicPointer<GraphicsSession> const& session(DynamicPointer<GraphicsDevice> const& device) override;
    void addSession(DynamicPointer<GraphicsSession> const& session, bool addCameras) override;
    bool hasSessions() override;
    void requestCapture(DynamicPointer<CaptureRequest> const& request) override;
    void captureNow(DynamicPointer<CaptureRequest> const& request) override;
    void cancelCapture(DynamicPointer<CaptureRequest> const& request) override;
    void cleanupMemory() override;
    bool canCapture() override;
    void clearAll() override;
    bool deviceHasSurface() override;
    /// Made on first demand.
    virtual DynamicPointer<QCaptureManager> const& captureManager();
    virtual void createCaptureManager();

  private:
    /// Calls the function for every session, in table order.
    template <class Function> void forEachSession(Function const& function);

    Dictionary<UUID, DynamicPointer<GraphicsSession>> m_sessions;
    DynamicPointer<QCaptureManager> m_capture_manager;
    QTModelManager* m_model_manager = nullptr;
};

/// The graphics module's default factory of graphics managers.
class KALTOGraphicsManagerFactory : public GraphicsManagerFactory
{
  public:
    GraphicsManagerBase* create(QTModelManager* modelManager) override;
};
} // namespace KALTO
