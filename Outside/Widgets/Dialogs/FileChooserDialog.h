#pragma once

#include "Base/Files/File.h"
#include "Base/Settings/INIInterface.h"

#include <QDialog>
#include <array>

namespace KALTO
{
/// Chooser of files and folders that remembers the recently used files in its own INI file.
/// User-interface thread.
class FileChooserDialog : public QDialog, public INIInterface
{
    Q_OBJECT

  public:
    /// How many recent files are kept.
    static constexpr unsigned int c_recent_count = 20;

    /// Reads the recent files from the state file when it exists.
    FileChooserDialog(File const& state_file, bool save, QWidget* parent = nullptr);
    ~FileChooserDialog() override;

    /// Puts the file first among the recent files (once; the oldest beyond 20 go) and writes the state
    /// file.
    void addToRecents(File const& file);
    /// The recent files, most recent first.
    [[nodiscard]] Buffer<File> recentFiles() const;
    [[nodiscard]] bool isSaveDialog() const { return m_save; }

    void getINI(INIFactory& factory) override;

  private:
    std::array<String, c_recent_count> m_recent;
    bool m_save;
};
} // namespace KALTO
