#include "Outside/Widgets/Dialogs/FileChooserDialog.h"

#include "Base/Settings/INIObject.h"

namespace KALTO
{
FileChooserDialog::FileChooserDialog(File const& state_file, bool save, QWidget* parent)
    : QDialog(parent), INIInterface(state_file), m_save(save)
{
    readINIOptions();
}

FileChooserDialog::~FileChooserDialog() = default;

void FileChooserDialog::getINI(INIFactory& factory)
{
    for (unsigned int i = 0; i < c_recent_count; ++i)
        factory.addINIOption(String("recent_file_") + String(i), new INIFactory::INIObject<String>(m_recent[i]));
}

void FileChooserDialog::addToRecents(File const& file)
{
    String const path = file.getPath();
    if (path.isEmpty())
        return;
    std::array<String, c_recent_count> updated;
    updated[0] = path;
    unsigned int next = 1;
    for (String const& entry : m_recent)
    {
        if (next == c_recent_count)
            break;
        if (entry.isEmpty() || entry == path)
            continue;
        updated[next++] = entry;
    }
    m_recent = updated;
    saveINIOptions(false);
}

Buffer<File> FileChooserDialog::recentFiles() const
{
    Buffer<File> files;
    for (String const& entry : m_recent)
        if (!entry.isEmpty())
            files.add(File(entry));
    return files;
}
} // namespace KALTO
