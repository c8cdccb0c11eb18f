#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"

#include <memory>

namespace KALTO
{
class Exception;
class InfoPipe;

/// The services of build runs that need the user interface: error reports, sounds, speech, web downloads
/// and ending the program. One host is installed for the process; until the module installs its own, the
/// headless host serves (errors go to the log at 150 and to stderr, no sound output, only `file://`
/// downloads). Every call may come from a run's worker thread.
class BuildToolsHost
{
  public:
    virtual ~BuildToolsHost() = default;

    /// Reports an exception that ended a run.
    virtual void reportError(Exception const& error, InfoPipe* log);
    /// Plays a named sound; false when there is no sound output.
    virtual bool playSound(String const& name);
    /// Speaks the text; false when there is no speech output.
    virtual bool textToSpeech(String const& text);
    /// Fetches the address into `bytes`, reporting progress under the guard id; false (with a line at
    /// 150 on the log) when it cannot. The headless host reads `file://` addresses only.
    virtual bool download(String const& address, InfoPipe* log, unsigned int progress_id, Buffer<unsigned char>& bytes);
    /// Ends the program with the status: other runs are cancelled and given at most 5 s, the log files
    /// finish writing. Returns only when the program cannot end.
    virtual void exitSoftware(int status);

    /// "title: message" of the error, or the title alone when the message is empty.
    [[nodiscard]] static String ErrorText(Exception const& error);

    /// The installed host (the headless one until another is installed).
    [[nodiscard]] static BuildToolsHost& Current();
    /// Installs a host for the rest of the process; null restores the headless host.
    static void Install(std::unique_ptr<BuildToolsHost> host);
};
} // namespace KALTO
