#pragma once

namespace KALTO
{
class GraphicsManagerBase;
class QTModelManager;

/// Makes the graphics manager of a model manager. The graphics module registers one factory at start-up
/// as the process's default; the application library never owns or frees it.
class GraphicsManagerFactory
{
  public:
    GraphicsManagerFactory() = default;
    GraphicsManagerFactory(GraphicsManagerFactory const&) = delete;
    GraphicsManagerFactory& operator=(GraphicsManagerFactory const&) = delete;
    virtual ~GraphicsManagerFactory();

    /// A new graphics manager for the model manager, which then owns it.
    virtual GraphicsManagerBase* create(QTModelManager* manager) = 0;

    /// Replaces the default factory; the previous one is left alone. Set once at start-up on the
    /// user-interface thread, before anything asks for a graphics manager.
    static void SetDefaultFactory(GraphicsManagerFactory* factory);
    /// Null until a factory was set.
    [[nodiscard]] static GraphicsManagerFactory* DefaultFactory();
};
} // namespace KALTO
