#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Files/File.h"
#include "Base/Settings/INIInterface.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "FormatHub/Formats/FileFormat.h"
#include "FormatHub/Formats/FileRequest.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <QDialog>
#include <array>
#include <functional>
#include <memory>

class QAbstractFileIconProvider;
class QFileDialog;
class QListWidget;

namespace KALTO
{
/// Chooser of files and folders to open or save in the offered formats, around an embedded file dialog
/// (never a native or portal one). Its own INI file keeps the folders that were chosen in (offered again as
/// the dialog's history) and the recent files its callers add once they used them (addToRecents), so a file
/// that could not be read stays out; recent entries whose files are gone, or that no offered format takes,
/// are not shown. User-interface thread only.
///
/// Confirming emits onFileChoosenSignal, cancelling onCanceledSignal (with nothing selected), each
/// followed by finishedSignal; the caller hides the chooser. One offered format whose extension is a
/// path separator makes it a folder chooser. Each format is offered once (same id and extension). A chosen
/// file takes the format picked in the type list when its extension matches (".*" matches any) and, when
/// opening, its can-read callback agrees; otherwise the first offered format that does; a file that none
/// takes is refused. When saving, a name without an offered extension gets the chosen format's, and
/// replacing an existing file is asked first.
class FileChooserDialog : public QDialog, public INIInterface
{
    Q_OBJECT

  public:
    /// How many recent files are kept.
    static constexpr unsigned int c_recent_count = 20;

    /// Reads the recent files from the state file when it exists; save is the initial mode.
    FileChooserDialog(File const& state_file, bool save, QWidget* parent = nullptr);
    /// The state lives in "file_chooser.ini" of the user settings folder.
    explicit FileChooserDialog(bool save, QWidget* parent = nullptr);
    ~FileChooserDialog() override;

    // Recent files ---------------------------------------------------------------------------------

    /// Puts the file first among the recent files (once; the oldest beyond 20 go) and writes the state
    /// file.
    void addToRecents(File const& file);
    /// The recent files kept, most recent first.
    [[nodiscard]] Buffer<File> recentFiles() const;
    /// Whether the recent files are listed beside the dialog.
    void setShowRecents(bool show);

    // What is offered -------------------------------------------------------------------------------

    void setActionName(TranslatedString const& name);
    [[nodiscard]] TranslatedString const& actionName() const { return m_action_name; }
    /// The formats offered and the mode (replaces the mode given before).
    void setOptions(Buffer<FileFormat> const& formats, bool save);
    [[nodiscard]] bool isSaveMode() const { return m_save; }
    [[nodiscard]] bool isFolderMode() const;
    void setCurrentFile(File const& file);
    void setCurrentFileName(String const& name);
    /// Picks the offered format of the extension; with replace_in_name the typed name takes it too.
    void setCurrentExtension(String const& extension, bool replace_in_name);
    /// The folder shown; an empty path clears it (the fallback is shown).
    void setCurrentDirectory(File const& directory);
    void setFallbackDirectory(File const& directory);
    [[nodiscard]] bool hasDirectory() const;
    /// Folders offered beside the platform's places.
    void setAdditionalFavorites(Buffer<File> const& folders);
    /// The objects a save writes; kept for the caller.
    void setSaveContent(Buffer<UUID> const& content) { m_save_content = content; }
    [[nodiscard]] Buffer<UUID> const& saveContent() const { return m_save_content; }
    /// The icon name of a file in a format; empty: the platform's icon.
    void setIconProvider(std::function<String(FileRequest const&)> provider);
    /// Whether a file can be read in a format; unset: every matching format can.
    void setCanReadCallback(std::function<bool(FileFormat const&, File const&)> callback);

    // Result and showing -------------------------------------------------------------------------------

    [[nodiscard]] Buffer<File> getSelected() const;
    [[nodiscard]] Buffer<FileRequest> const& getSelectedRequests() const { return m_selected; }
    /// Shows the chooser at the placement.
    void autoShowDialog(PopupInfo const& popup);
    /// Hides it; with delete_on_hide it is deleted later.
    void autoHideDialog(PopupInfo const& popup);
    /// Whether hiding deletes the chooser.
    bool delete_on_hide = false;

    /// The embedded dialog (for tests and placement).
    [[nodiscard]] QFileDialog* fileDialog() const { return m_dialog; }

    void getINI(INIFactory& factory) override;

  signals:
    void onFileChoosenSignal();
    void onCanceledSignal();
    void finishedSignal();

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void setupDialog();
    void applyOptions();
    void updateDefaultSuffix();
    void onAccepted(QStringList const& paths);
    void onRejected();
    void finishChoice(Buffer<FileRequest> const& requests);
    void refreshRecents();
    /// Puts the folder first among the remembered ones and writes the state file.
    void rememberFolder(File const& folder);
    void refreshHistory();
    [[nodiscard]] int chosenFormat() const;
    [[nodiscard]] bool matches(FileFormat const& format, File const& file) const;
    /// Whether the file is of one of the offered formats (a folder in folder mode).
    [[nodiscard]] bool isOffered(File const& file) const;

    std::array<String, c_recent_count> m_recent;
    std::array<String, c_recent_count> m_recent_folders;
    Buffer<FileFormat> m_formats;
    Buffer<FileRequest> m_selected;
    Buffer<UUID> m_save_content;
    Buffer<File> m_favorites;
    TranslatedString m_action_name;
    File m_directory;
    File m_fallback;
    std::function<bool(FileFormat const&, File const&)> m_can_read;
    std::unique_ptr<QAbstractFileIconProvider> m_icon_provider;
    QFileDialog* m_dialog = nullptr;
    QListWidget* m_recent_list = nullptr;
    bool m_save;
    bool m_show_recents = false;
};
} // namespace KALTO
