#pragma once
// A stand-in for the desktop's opener ("xdg-open"), first on the path while it lives, that notes every argument it
// is given, one a line.
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace KALTO::Testing
{
class RecordingOpener
{
  public:
    RecordingOpener() : m_record((m_folder.path() + "/opened").toStdString())
    {
        std::string const script = (m_folder.path() + "/xdg-open").toStdString();
        {
            // Written aside and moved, so a reader never sees half a line.
            std::ofstream out(script);
            out << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << m_record << ".part'\nmv '" << m_record << ".part' '"
                << m_record << "'\n";
        }
        chmod(script.c_str(), 0700);
        m_old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        setenv("PATH", (m_folder.path().toStdString() + ":" + m_old_path).c_str(), 1);
    }
    ~RecordingOpener() { setenv("PATH", m_old_path.c_str(), 1); }
    RecordingOpener(RecordingOpener const&) = delete;
    RecordingOpener& operator=(RecordingOpener const&) = delete;

    [[nodiscard]] bool opened() const { return QFile::exists(QString::fromStdString(m_record)); }
    /// The arguments given so far, each followed by a line break.
    [[nodiscard]] std::string arguments() const
    {
        std::ifstream in(m_record);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

  private:
    QTemporaryDir m_folder;
    std::string m_record;
    std::string m_old_path;
};
} // namespace KALTO::Testing
