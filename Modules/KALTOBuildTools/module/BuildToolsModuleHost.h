#pragma once
#include "Modules/KALTOBuildTools/engine/BuildToolsHost.h"

#include <QPointer>

namespace KALTO
{
class QTWindowManager;

/// The build runs' host while the module is loaded: errors go to error dialogs (to the run's log at 150
/// during a command-line run), sounds and speech to the sound manager, web downloads through an
/// ItemDownloader served by a local event loop on the calling thread (so they work before the interface
/// loop runs and from worker threads), and ending the program through the window manager's exit flow with
/// its save question. Without a window manager, or during a command-line run, ending is the headless host's.
///
/// Every call may come from a run's worker thread; the window manager is set once on the interface thread
/// before any run starts.
class BuildToolsModuleHost : public BuildToolsHost
{
  public:
    void reportError(Exception const& error, InfoPipe* log) override;
    bool playSound(String const& name) override;
    bool textToSpeech(String const& text) override;
    bool download(String const& address, InfoPipe* log, unsigned int progress_id,
                  Buffer<unsigned char>& bytes) override;
    void exitSoftware(int status) override;

    /// The window manager whose exit flow ends the program; may be null.
    void setWindowManager(QTWindowManager* window_manager);

    /// The installed host when it is this module's, else null.
    [[nodiscard]] static BuildToolsModuleHost* Installed();

  private:
    QPointer<QTWindowManager> m_window_manager;
};
} // namespace KALTO
