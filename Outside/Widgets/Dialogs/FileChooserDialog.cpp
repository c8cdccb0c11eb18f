/*
 * Wraps an embedded Qt file dialog in a chooser that works in offered formats and not in plain
 * name filters. The offered formats are turned into the dialog's filters one for one, so a
 * position in the filter list is also a position in m_formats; the default suffix and the format
 * of a result rest on that. A confirmed choice comes back through filesSelected, is matched to
 * formats in onAccepted and ends in finishChoice, which stores the requests before it emits.
 * Cancelling takes the shorter way through onRejected. Recent files and folders are arrays ordered
 * by recency, written to the INI file at each change and filtered when they are shown.
 */
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"

#include "Base/Application/FileResource.h"
#include "Base/Settings/INIObject.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QAbstractFileIconProvider>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QUrl>

namespace KALTO
{
namespace
{
QString ToQ(String const& text)
{
    return StringStream<QString>::fromString(text);
}

String FromQ(QString const& text)
{
    String result;
    StringStream<QString>::toString(text, result);
    return result;
}

File DefaultStateFile()
{
    File file = FileResource::PathToUserSettings();
    file += String("file_chooser.ini");
    return file;
}

bool IsFolderExtension(String const& extension)
{
    // Both separators count on any platform, so a format with either one gives a folder chooser.
    return extension == String("/") || extension == String("\\");
}

/// The embedded dialog. Saving into a folder names the folder to make: a folder chooser of Qt's accepts
/// only folders that exist, so a new folder whose parent exists is taken here.
class ChooserFileDialog : public QFileDialog
{
  public:
    using QFileDialog::QFileDialog;

    /// Whether a new folder may be named (saving into a folder).
    bool new_folder_allowed = false;

    // Runs when the user confirms. With new_folder_allowed, the path "/home/a/new" is taken here
    // when "/home/a" is a folder and "new" does not exist yet; an existing path, an empty one or
    // one with a missing parent goes to Qt's own handling.
    void accept() override
    {
        if (new_folder_allowed)
        {
            // value(0) gives an empty string for an empty list, where indexing would fail; the
            // test below then leaves the case to QFileDialog.
            QString const path = selectedFiles().value(0);
            QFileInfo const info(path);
            if (!path.isEmpty() && !info.exists() && QFileInfo(info.absolutePath()).isDir())
            {
                // Calling QDialog's version steps over QFileDialog::accept, which would refuse the
                // missing folder. It also steps over the signal sent there, so filesSelected is
                // emitted by hand; without it onAccepted would not run.
                QDialog::accept();
                emit filesSelected(QStringList{info.absoluteFilePath()});
                return;
            }
        }
        QFileDialog::accept();
    }
};

/// The icon of a file: the provider's name for it in its format, else the platform's icon.
class RequestIconProvider : public QAbstractFileIconProvider
{
  public:
    // format_of gives the format that is put into the request, so the provider can choose a name
    // by format as well as by file.
    RequestIconProvider(std::function<String(FileRequest const&)> provider,
                        std::function<FileFormat(KALTO::File const&)> format_of)
        : m_provider(std::move(provider)), m_format_of(std::move(format_of))
    {
    }

    QIcon icon(QFileInfo const& info) const override
    {
        // Folders skip the provider and get the platform's icon.
        if (!info.isDir())
        {
            FileRequest request;
            request.file = KALTO::File(FromQ(info.absoluteFilePath()));
            request.format = m_format_of(request.file);
            String const name = m_provider(request);
            if (!name.isEmpty())
            {
                QIcon const icon = QTIconManager::GetIconResourceBlocking(name);
                // A name for which no icon is found falls through to the platform's icon, as an
                // empty name does.
                if (!icon.isNull())
                    return icon;
            }
        }
        return QAbstractFileIconProvider::icon(info);
    }

  private:
    std::function<String(FileRequest const&)> m_provider;
    std::function<FileFormat(KALTO::File const&)> m_format_of;
};
} // namespace

// The options are read before setupDialog because that fills the history and the recent list from
// the arrays. m_save is set in the initializer list for the same reason: applyOptions, called at
// the end of setupDialog, reads it.
FileChooserDialog::FileChooserDialog(File const& state_file, bool save, QWidget* parent)
    : QDialog(parent), INIInterface(state_file), m_save(save)
{
    // Damaged state files read as far as they are whole; nothing is made from their entries.
    readINIOptions();
    setupDialog();
}

FileChooserDialog::FileChooserDialog(bool save, QWidget* parent) : FileChooserDialog(DefaultStateFile(), save, parent)
{
}

// Members are destroyed before the QDialog base deletes its child widgets. Left to its parent, the
// embedded dialog would outlive m_icon_provider and keep a pointer to a destroyed object, so it is
// deleted by hand first.
FileChooserDialog::~FileChooserDialog()
{
    // The dialog uses the provider until it is gone.
    delete m_dialog;
    m_dialog = nullptr;
}

// Builds the widgets, then connects them, then applies the options. refreshHistory needs m_dialog,
// and applyOptions needs both m_dialog and m_recent_list, so neither can move above the lines that
// make them.
void FileChooserDialog::setupDialog()
{
    setModal(false);
    auto* const layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_recent_list = new QListWidget(this);
    m_recent_list->hide();
    m_dialog = new ChooserFileDialog(this);
    // Qt's own widget dialog is needed: a native one could not sit in the layout, and it has no
    // "fileNameEdit" child for the methods that look it up.
    m_dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    // A QFileDialog is a window by default, even with a parent; this flag makes it a plain child
    // that the layout can place.
    m_dialog->setWindowFlags(Qt::Widget);
    m_dialog->setSizeGripEnabled(false);
    layout->addWidget(m_recent_list);
    layout->addWidget(m_dialog, 1);
    refreshHistory();
    connect(m_dialog, &QFileDialog::filesSelected, this, [this](QStringList const& paths) { onAccepted(paths); });
    connect(m_dialog, &QFileDialog::rejected, this, [this]() { onRejected(); });
    connect(m_dialog, &QFileDialog::filterSelected, this, [this]() { updateDefaultSuffix(); });
    // Activating a recent entry selects the file in the dialog but does not confirm it. The full
    // path comes from the item's user data, as its text is just the file name.
    connect(m_recent_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { setCurrentFile(File(FromQ(item->data(Qt::UserRole).toString()))); });
    applyOptions();
}

void FileChooserDialog::getINI(INIFactory& factory)
{
    // The number in a key is the entry's place in the order, 0 being the most recent:
    // "recent_file_0" to "recent_file_19", and likewise for folders. Other key names would no
    // longer find the entries in existing state files.
    for (unsigned int i = 0; i < c_recent_count; ++i)
        factory.addINIOption(String("recent_file_") + String(i), new INIFactory::INIObject<String>(m_recent[i]));
    for (unsigned int i = 0; i < c_recent_count; ++i)
        factory.addINIOption(String("recent_folder_") + String(i),
                             new INIFactory::INIObject<String>(m_recent_folders[i]));
}

namespace
{
/// The entry first, then the others in their order without it; the oldest beyond the room go.
template <std::size_t N> std::array<String, N> PutFirst(std::array<String, N> const& entries, String const& entry)
{
    // With room for three, {a, b, c} and the entry c give {c, a, b}; the entry d gives {d, a, b}
    // and c is dropped. Slots that are not filled stay empty strings, which the readers of these
    // arrays skip.
    std::array<String, N> updated;
    updated[0] = entry;
    std::size_t next = 1;
    for (String const& kept : entries)
    {
        // Tested before the write below, so next cannot run past the array when the entry is new
        // and all slots were in use.
        if (next == N)
            break;
        // Skipping empty slots closes gaps, and skipping the equal entry keeps it from appearing
        // twice. The comparison is of exact text, so a folder with and without its closing
        // separator counts as two entries.
        if (kept.isEmpty() || kept == entry)
            continue;
        updated[next++] = kept;
    }
    return updated;
}
} // namespace

// Called by finishChoice for a confirmed choice. An empty path is ignored, so it cannot take the
// first place.
void FileChooserDialog::rememberFolder(File const& folder)
{
    String const path = folder.getPath();
    if (path.isEmpty())
        return;
    m_recent_folders = PutFirst(m_recent_folders, path);
    saveINIOptions(false);
    refreshHistory();
}

void FileChooserDialog::refreshHistory()
{
    QStringList history;
    // Folders that are gone are left out of the history but stay in m_recent_folders, so one on a
    // drive that is mounted again is offered again.
    for (String const& entry : m_recent_folders)
        if (!entry.isEmpty() && File(entry).isDirectory())
            history.append(ToQ(entry));
    m_dialog->setHistory(history);
}

void FileChooserDialog::addToRecents(File const& file)
{
    String const path = file.getPath();
    if (path.isEmpty())
        return;
    m_recent = PutFirst(m_recent, path);
    saveINIOptions(false);
    refreshRecents();
}

// Gives the stored entries without the tests refreshRecents makes, so files that are gone or of a
// format not offered now are included.
Buffer<File> FileChooserDialog::recentFiles() const
{
    Buffer<File> files;
    for (String const& entry : m_recent)
        if (!entry.isEmpty())
            files.add(File(entry));
    return files;
}

void FileChooserDialog::setShowRecents(bool show)
{
    m_show_recents = show;
    refreshRecents();
}

void FileChooserDialog::refreshRecents()
{
    // The list is null until setupDialog has made it.
    if (m_recent_list == nullptr)
        return;
    m_recent_list->clear();
    for (String const& entry : m_recent)
    {
        // Only files that still exist are offered, and only those of the formats offered now: an open
        // chooser for projects lists no pictures saved earlier.
        if (entry.isEmpty() || !File(entry).exists() || !isOffered(File(entry)))
            continue;
        QString const path = ToQ(entry);
        // Passing the list as parent adds the item to it and gives it ownership, so the item is
        // not deleted here; clear() above frees the earlier ones.
        auto* const item = new QListWidgetItem(QFileInfo(path).fileName(), m_recent_list);
        item->setData(Qt::UserRole, path);
        item->setToolTip(path);
    }
    // An empty list is hidden even when recents are wanted, so it takes no room beside the dialog.
    m_recent_list->setVisible(m_show_recents && m_recent_list->count() > 0);
}

// m_action_name keeps the translatable text, while the window title and the accept button take its
// translation at the time of the call.
void FileChooserDialog::setActionName(TranslatedString const& name)
{
    m_action_name = name;
    QString const text = ToQ(m_action_name.translation());
    setWindowTitle(text);
    m_dialog->setLabelText(QFileDialog::Accept, text);
}

void FileChooserDialog::setOptions(Buffer<FileFormat> const& formats, bool save)
{
    // Registries list a format once per factory that offers it: the list shows each format once.
    m_formats.clear();
    // The first of several equal formats stays and the order is kept, which decides the order of
    // the filters and which format is tried first. The same id with ".PNG" and ".png" is one
    // format; the same extension under two ids stays two.
    for (FileFormat const& format : formats)
    {
        bool listed = false;
        for (FileFormat const& kept : m_formats)
            listed = listed || (kept.id == format.id && kept.extension.toLower() == format.extension.toLower());
        if (!listed)
            m_formats.add(format);
    }
    m_save = save;
    applyOptions();
}

bool FileChooserDialog::isFolderMode() const
{
    // The separator format must be the sole one: offered beside ".png" it does not make a folder
    // chooser.
    return m_formats.size() == 1 && IsFolderExtension(m_formats[0].extension);
}

// Brings the embedded dialog in line with m_save and m_formats. The same dialog serves one set of
// options after another, so both branches set the file mode and ShowDirsOnly and nothing is left
// over from the mode before.
void FileChooserDialog::applyOptions()
{
    m_dialog->setAcceptMode(m_save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The cast holds because setupDialog makes m_dialog as a ChooserFileDialog and nothing else
    // assigns another dialog to it.
    static_cast<ChooserFileDialog*>(m_dialog)->new_folder_allowed = m_save && isFolderMode();
    if (isFolderMode())
    {
        m_dialog->setFileMode(QFileDialog::Directory);
        m_dialog->setOption(QFileDialog::ShowDirsOnly, true);
        // The one offered format is named, as any other is.
        m_dialog->setNameFilters({QStringLiteral("%1 (*)").arg(ToQ(m_formats[0].name.translation()))});
        // A folder name must not get the extension of a format offered earlier.
        m_dialog->setDefaultSuffix(QString());
        refreshRecents();
        return;
    }
    m_dialog->setOption(QFileDialog::ShowDirsOnly, false);
    // AnyFile lets a name be typed that does not exist yet; ExistingFiles lets several files be
    // opened at once.
    m_dialog->setFileMode(m_save ? QFileDialog::AnyFile : QFileDialog::ExistingFiles);
    QStringList filters;
    for (FileFormat const& format : m_formats)
    {
        // The extension ".*" becomes the pattern "*", since "*.*" would leave out names without a
        // dot. An extension ".png" gives "*.png".
        QString const pattern =
            format.extension == String(".*") ? QStringLiteral("*") : QStringLiteral("*") + ToQ(format.extension);
        filters << QStringLiteral("%1 (%2)").arg(ToQ(format.name.translation()), pattern);
    }
    // With no formats the dialog still needs a filter, so all files are shown.
    if (filters.isEmpty())
        filters << QStringLiteral("*");
    // The chosen format stays chosen while it is offered.
    int const before = m_dialog->nameFilters().indexOf(m_dialog->selectedNameFilter());
    if (m_dialog->nameFilters() != filters)
    {
        m_dialog->setNameFilters(filters);
        if (before >= 0 && before < filters.size())
            m_dialog->selectNameFilter(filters[before]);
    }
    // filterSelected reports a pick by the user, so a filter list set from code needs this call to
    // bring the suffix in line.
    updateDefaultSuffix();
    refreshRecents();
}

// The suffix is what the dialog adds to a typed name that has no extension. mid(1) drops the dot,
// so ".png" gives "png"; a chosen ".*" gives none and the name stays as typed.
void FileChooserDialog::updateDefaultSuffix()
{
    if (isFolderMode())
        return;
    int const chosen = chosenFormat();
    m_dialog->setDefaultSuffix(chosen >= 0 && m_formats[static_cast<std::uint32_t>(chosen)].extension != String(".*")
                                   ? ToQ(m_formats[static_cast<std::uint32_t>(chosen)].extension).mid(1)
                                   : QString());
}

// Gives -1 when no formats are offered, else a valid index into m_formats. Callers test for -1 and
// then index without a further check.
int FileChooserDialog::chosenFormat() const
{
    if (m_formats.isEmpty())
        return -1;
    int const index = m_dialog->nameFilters().indexOf(m_dialog->selectedNameFilter());
    // A filter that is not found, or lies beyond the formats, falls back to the first format.
    return index >= 0 && index < static_cast<int>(m_formats.size()) ? index : 0;
}

// Used for the recent list. In folder mode an entry counts when its path ends with the separator,
// the form onAccepted gives chosen folders.
bool FileChooserDialog::isOffered(File const& file) const
{
    if (m_formats.isEmpty())
        return true;
    if (isFolderMode())
        return file.getPath().endsWith(File::PathSepS);
    for (FileFormat const& format : m_formats)
        if (matches(format, file))
            return true;
    return false;
}

bool FileChooserDialog::matches(FileFormat const& format, File const& file) const
{
    if (format.extension == String(".*"))
        return true;
    // The comparison ignores case, so "photo.PNG" matches ".png". A file without an extension
    // matches nothing but ".*".
    String const extension = file.getPath(File::EXTENSION);
    return !extension.isEmpty() && extension.toLower() == format.extension.toLower();
}

void FileChooserDialog::setCurrentFile(File const& file)
{
    // A folder (ending with the separator) is offered by its name in the folder above, as a file is.
    QString path = ToQ(file.getPath());
    // The size test keeps the root "/" from being chopped to nothing. "/home/a/b/" becomes
    // "/home/a/b", so the dialog goes to "/home/a" and selects "b".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QFileInfo const info(path);
    m_directory = File(FromQ(info.absolutePath()) + File::PathSepS);
    // The directory is set first, because selectFile gets a bare name that is looked up in the
    // folder shown.
    m_dialog->setDirectory(info.absolutePath());
    m_dialog->selectFile(info.fileName());
}

void FileChooserDialog::setCurrentFileName(String const& name)
{
    m_dialog->selectFile(ToQ(name));
    // Set from code, also while the name field has the focus.
    if (auto* const name_edit = m_dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name_edit->setText(ToQ(name));
}

// Works in two steps: the matching filter is picked, then the typed name is changed if that is
// asked for. The loop index can be used on the name filters because applyOptions adds one filter
// for each format in the same order.
void FileChooserDialog::setCurrentExtension(String const& extension, bool replace_in_name)
{
    for (std::uint32_t i = 0; i < m_formats.size(); ++i)
        if (!extension.isEmpty() && m_formats[i].extension.toLower() == extension.toLower())
        {
            m_dialog->selectNameFilter(m_dialog->nameFilters().value(static_cast<int>(i)));
            break;
        }
    updateDefaultSuffix();
    if (!replace_in_name || extension.isEmpty())
        return;
    auto* const name_edit = m_dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name_edit == nullptr || name_edit->text().isEmpty())
        return;
    QString name = name_edit->text();
    QString const suffix = QFileInfo(name).suffix();
    // The extra 1 is the dot, which suffix() leaves out. With ".jpg", "photo.png" loses four
    // characters and becomes "photo.jpg"; "a.tar.gz" has the suffix "gz" and becomes "a.tar.jpg".
    if (!suffix.isEmpty())
        name.chop(suffix.size() + 1);
    name_edit->setText(name + ToQ(extension));
}

void FileChooserDialog::setCurrentDirectory(File const& directory)
{
    m_directory = directory;
    // An empty path clears m_directory but leaves the dialog where it is; autoShowDialog then
    // moves it to the fallback folder, if one is set.
    if (!directory.getPath().isEmpty())
        m_dialog->setDirectory(ToQ(directory.getPath()));
}

void FileChooserDialog::setFallbackDirectory(File const& directory)
{
    m_fallback = directory;
}

bool FileChooserDialog::hasDirectory() const
{
    return !m_directory.getPath().isEmpty();
}

void FileChooserDialog::setAdditionalFavorites(Buffer<File> const& folders)
{
    m_favorites = folders;
    // setSidebarUrls replaces the whole list, so the home and root folders are put in again at
    // each call, before the given ones.
    QList<QUrl> places{QUrl::fromLocalFile(QDir::homePath()), QUrl::fromLocalFile(QDir::rootPath())};
    for (File const& folder : m_favorites)
        places << QUrl::fromLocalFile(ToQ(folder.getPath()));
    m_dialog->setSidebarUrls(places);
}

void FileChooserDialog::setIconProvider(std::function<String(FileRequest const&)> provider)
{
    if (!provider)
    {
        // The dialog lets go of the provider before it is destroyed.
        m_dialog->setIconProvider(nullptr);
        m_icon_provider.reset();
        return;
    }
    // The lambda reads m_formats when an icon is asked for, so formats given by a later setOptions
    // are used without setting the provider again. The first matching format wins, and a file that
    // none matches gets a default FileFormat.
    auto next = std::make_unique<RequestIconProvider>(std::move(provider),
                                                      [this](File const& file)
                                                      {
                                                          for (FileFormat const& format : m_formats)
                                                              if (matches(format, file))
                                                                  return format;
                                                          return FileFormat();
                                                      });
    // The dialog does not own its provider. It gets the new one before the assignment below
    // destroys the old one, so it has no dangling pointer in between.
    m_dialog->setIconProvider(next.get());
    m_icon_provider = std::move(next);
}

void FileChooserDialog::setCanReadCallback(std::function<bool(FileFormat const&, File const&)> callback)
{
    m_can_read = std::move(callback);
}

Buffer<File> FileChooserDialog::getSelected() const
{
    Buffer<File> files;
    for (FileRequest const& request : m_selected)
        files.add(request.file);
    return files;
}

void FileChooserDialog::autoShowDialog(PopupInfo const& popup)
{
    // The shown folder: the current one when it exists, else the fallback.
    QString const current = ToQ(m_directory.getPath());
    if (current.isEmpty() || !QFileInfo(current).isDir())
    {
        if (!m_fallback.getPath().isEmpty())
            m_dialog->setDirectory(ToQ(m_fallback.getPath()));
    }
    // Files may have appeared or gone since the list was last filled, so it is built again at each
    // showing.
    refreshRecents();
    // Confirming or cancelling hides the embedded dialog itself, and a child hidden that way does
    // not come back with its parent. After a cancel this call is what shows it again.
    m_dialog->show();
    QTTools::ShowDialog(this, popup);
}

void FileChooserDialog::hideEvent(QHideEvent* event)
{
    // A path completer's list is a window of its own: left open it would stay over the program and take
    // the next click.
    for (QLineEdit* const edit : findChildren<QLineEdit*>())
    {
        QCompleter* const completer = edit->completer();
        if (completer != nullptr && completer->popup() != nullptr && completer->popup()->isVisible())
            completer->popup()->hide();
    }
    QDialog::hideEvent(event);
}

void FileChooserDialog::autoHideDialog(PopupInfo const& popup)
{
    QTTools::HideDialog(this, popup);
    // deleteLater waits for the event loop, so a slot of finishedSignal may call this while
    // finishChoice or onRejected is still running.
    if (delete_on_hide)
        deleteLater();
}

void FileChooserDialog::onRejected()
{
    // Cleared before the signals, so a slot that asks for the selection gets an empty one and not
    // that of an earlier choice.
    m_selected.clear();
    emit onCanceledSignal();
    emit finishedSignal();
}

// Turns the confirmed paths into requests, in one of three ways: folders, a single file to save,
// or one or more files to open. A return before finishChoice emits nothing and leaves the earlier
// selection as it was.
void FileChooserDialog::onAccepted(QStringList const& paths)
{
    Buffer<FileRequest> requests;
    if (isFolderMode())
    {
        for (QString const& path : paths)
        {
            FileRequest request;
            // The separator is added because it marks a path as a folder: "/home/a/new" becomes
            // "/home/a/new/".
            request.file = File(FromQ(QDir(path).absolutePath()) + File::PathSepS);
            request.format = m_formats[0];
            requests.add(request);
        }
        finishChoice(requests);
        return;
    }
    if (m_save)
    {
        int const chosen = chosenFormat();
        QString path = paths.value(0);
        if (path.isEmpty())
            return;
        File file(FromQ(path));
        FileRequest request;
        request.file = file;
        // The format the person chose, when the name suits it; else the one the name's extension names.
        bool offered = chosen >= 0 && matches(m_formats[static_cast<std::uint32_t>(chosen)], file);
        if (offered)
            request.format = m_formats[static_cast<std::uint32_t>(chosen)];
        for (FileFormat const& format : m_formats)
        {
            if (offered)
                break;
            // ".*" is passed over here, since it would match any name and keep the chosen format's
            // extension from being added below. With ".png" chosen and ".jpg" also offered,
            // "photo.jpg" is saved as ".jpg", while "notes.txt" matches neither and becomes
            // "notes.txt.png".
            if (matches(format, file) && format.extension != String(".*"))
            {
                request.format = format;
                offered = true;
            }
        }
        if (!offered && chosen >= 0)
        {
            FileFormat const& format = m_formats[static_cast<std::uint32_t>(chosen)];
            request.format = format;
            if (format.extension != String(".*"))
            {
                // A name without an offered extension takes the chosen format's; the dialog has not asked
                // about replacing that file yet.
                request.file = File(file.getPath() + format.extension);
                // The name has just changed, so whatever the dialog asked was about another file.
                // The request is captured by value because it is a local of this call and the
                // answer may come after it has returned.
                if (request.file.exists())
                {
                    QTTools::ShowMessageBox(
                        TranslatedString("replace_file_title", "Replace File"),
                        TranslatedString("replace_file_text", "The file already exists. Replace it?"),
                        QMessageBox::Yes | QMessageBox::No,
                        [this, request](QMessageBox::StandardButton answer, PopupInfo)
                        {
                            if (answer == QMessageBox::Yes)
                                finishChoice(Buffer<FileRequest>{request});
                            else
                                m_dialog->show();
                        },
                        PopupInfo(this));
                    // Keeps the chooser's content visible while the question is open; accepting
                    // had hidden it.
                    m_dialog->show();
                    return;
                }
            }
        }
        finishChoice(Buffer<FileRequest>{request});
        return;
    }
    int const chosen = chosenFormat();
    for (QString const& path : paths)
    {
        File const file(FromQ(path));
        // The callback is asked about formats whose extension matches and no others; when it is
        // unset, the match is enough.
        auto takes = [&](FileFormat const& format)
        { return matches(format, file) && (!m_can_read || m_can_read(format, file)); };
        // The format the person chose reads the file when it can; else the first offered one that can.
        bool taken = chosen >= 0 && takes(m_formats[static_cast<std::uint32_t>(chosen)]);
        if (taken)
            requests.add(FileRequest{file, m_formats[static_cast<std::uint32_t>(chosen)]});
        // Formats are tried in the order they were offered, so their order decides which one reads
        // a file that several could.
        for (FileFormat const& format : m_formats)
        {
            if (taken)
                break;
            if (!takes(format))
                continue;
            requests.add(FileRequest{file, format});
            taken = true;
        }
        if (!taken)
        {
            // Refused: the chooser stays open for another choice.
            QTTools::ShowMessageBox(TranslatedString("file_refused_title", "Unsupported File"),
                                    TranslatedString("file_refused_text", "No offered format can read this file."),
                                    QMessageBox::Ok, {}, PopupInfo(this));
            m_dialog->show();
            // One refused file refuses the whole choice: with three files and the last unreadable,
            // the two requests already gathered are dropped with the local buffer.
            return;
        }
    }
    finishChoice(requests);
}

void FileChooserDialog::finishChoice(Buffer<FileRequest> const& requests)
{
    // The caller adds a chosen file to the recent ones once it used it: a file it could not read stays out.
    // The folder it was chosen in is remembered here.
    m_selected = requests;
    // The first request stands for all of them when the folder is remembered; the test guards the
    // index for an empty choice.
    if (!requests.isEmpty())
    {
        m_directory = requests[0].file.getParentDirectory();
        // In folder mode the chosen folder itself goes into the history; for files it is the
        // folder that holds them.
        rememberFolder(isFolderMode() ? requests[0].file : m_directory);
    }
    // The embedded dialog hid itself on accepting; it is ready for the next showing.
    m_dialog->show();
    // The signals come last, when the selection, the directory and the history are up to date,
    // because a slot may read the selection, set new options or hide the chooser.
    emit onFileChoosenSignal();
    emit finishedSignal();
}
} // namespace KALTO
