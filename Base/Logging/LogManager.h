#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Files/File.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Text/String.h"

#include <cstdint>

namespace KALTO
{
class AsciiFileOutputStream;
class BinaryFile;
class LogStream;
enum class CompressionMode : std::uint8_t;

/// The application's registry of named logs. Itself an InfoPipe: what is sent to the manager goes to
/// every log it holds. Streams added to it are attached to every log, present and future; once a default
/// folder is set every log (whose name holds no "|") gets the text file "<folder><name>.txt".
/// The logs and file streams it creates live until the process ends.
class LogManager : public InfoPipe
{
  public:
    enum MoveMode : unsigned char
    {
        MOVE_FILES = 0,
        COPY_FILES = 1,
        START_NEW_FILES = 2
    };

    LogManager() = default;
    LogManager(LogManager const&) = delete;
    LogManager& operator=(LogManager const&) = delete;
    ~LogManager() override = default;

    bool hasLog(String const& name) const;
    /// The log of the name, created (starting with the session separator) when absent; never null.
    InfoPipe* getLog(String const& name) const;
    /// The log "DEFAULT".
    InfoPipe* defaultLog() const { return getLog(String("DEFAULT")); }
    /// Enters a pipe under a name that is not yet present and connects it to the streams and, when a default
    /// folder is set, a text file. A name already present, or the manager itself, changes nothing.
    void addLog(String const& name, InfoPipe* pipe);
    Dictionary<String, InfoPipe*> const& logs() const { return m_logs; }
    /// Writes the start-up information into the log of the name.
    void logStartupInformation(String const& name) const;

    /// Changes the folder of the text log files; existing files are moved, copied or left by `mode`.
    void setDefaultAsciiLogPath(File const& path, MoveMode mode);
    File const& defaultAsciiLogPath() const { return m_default_path; }
    /// The text file stream of the log, or null.
    AsciiFileOutputStream* fileStream(String const& name) const;

    /// Nested managers are written and read to this depth below the first; deeper nesting (a cycle of
    /// managers, or a crafted file) throws.
    static constexpr unsigned int MaxNesting = 16;
    /// Appends the section of every log (messages of at least `minimum_level`) and of every nested manager
    /// at the file's position, all blocks in `mode`.
    void writeToFile(BinaryFile& file, unsigned char minimum_level, CompressionMode mode);
    /// Reads one section at the file's position and merges it: each log's messages, framed by two separator
    /// messages, go to the log of that name, which is made when absent. A damaged section throws
    /// FileException INVALID_FILE.
    void readFromFile(BinaryFile& file);

    /// The text of the separator that starts every log made by getLog.
    static String SessionSeparator();

    void addMessage(TranslatedString const& message, unsigned char level) override;
    void addMessage(char const* const message, unsigned char level) override;
    void addMessage(String const& message, unsigned char level) override;
    void addMessage(LogMessage const& message) override;
    void addStream(LogStream* stream, bool replay) override;
    void removeStream(LogStream* stream) override;
    bool cancelRequested(unsigned int id) const override;
    bool cancelRequested() const override;
    void requestCancel(unsigned int id) override;
    void requestCancel() override;
    float progress(unsigned int id) const override;
    void addInput(String& input) override;
    void addInput(String& input, unsigned int id) override;
    void addProgressGuard(TranslatedString const& label, unsigned int id, float start) override;
    unsigned int addProgressGuard(TranslatedString const& label, float start) override;
    void removeProgressGuard(unsigned int id) override;
    void setProgress(unsigned int id, float value) override;
    void addCancelGuard(TranslatedString const& label, unsigned int id) override;
    unsigned int addCancelGuard(TranslatedString const& label) override;
    void removeCancelGuard(unsigned int id) override;
    void addInputGuard(TranslatedString const& label, unsigned int id) override;
    unsigned int addInputGuard(TranslatedString const& label) override;
    void removeInputGuard(unsigned int id) override;
    void getInput(String& text, unsigned int id, bool clear) override;
    void clearInput(unsigned int id) override;

  private:
    template <class F> void forEachLog(F&& f) const;
    void createFileStream(String const& name, InfoPipe* pipe);
    File fileOf(String const& name) const;
    void writeSection(BinaryFile& file, unsigned char minimum_level, CompressionMode mode, unsigned int depth);
    void readSection(BinaryFile& file, unsigned int depth);

    // The tables are guarded by the lock registry: the log table (also for the file-stream table and the
    // path) keyed by its address, the stream list by its own.
    mutable Dictionary<String, InfoPipe*> m_logs;
    Buffer<LogStream*> m_streams;
    Dictionary<String, AsciiFileOutputStream*> m_file_streams;
    File m_default_path;
};
} // namespace KALTO
