#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "FormatHub/Formats/FileFormat.h"
#include "KALTO/Library/DesignObjectGallery.h"
#include "KALTO/ModelManager/DesignMetaTypes.h"

#include <QWidget>
#include <memory>

class QMenu;

namespace Ui
{
class DesignObjectChooserUI;
}

namespace KALTO
{
class BasicThread;
class Button;
class QCustomComboBox;
class QCustomLineEdit;
class InfoPipe;
class LibraryManager;
class QTModelManager;

/// Browses a model library as a gallery: a category box, a search field, icon sizes, a refresh button and
/// a settings menu that exports the library (or chosen objects) to a template archive, imports one and
/// saves the objects' icons as PNG files. It may also offer the open project's models ("Active Models")
/// or materials ("Active Materials") as categories of their own.
///
/// Clicks in the gallery are reported through onSelectedSignal, except in the selection-for-export mode,
/// in which they only choose what the settings menu exports. Archive and image work runs on the worker
/// threads "Archive Save" and "Export Images"; they read no widget, post every widget change to the
/// user-interface thread, show their errors in an error dialog and always end their progress entry. The
/// destructor waits for a running worker. Everything else runs on the user-interface thread.
class DesignObjectChooser : public QWidget
{
    Q_OBJECT

  public:
    DesignObjectChooser(QTModelManager* manager, QWidget* parent = nullptr);
    DesignObjectChooser(LibraryManager* library, QWidget* parent = nullptr);
    explicit DesignObjectChooser(QWidget* parent = nullptr);
    ~DesignObjectChooser() override;

    /// The format of the image export: a folder.
    [[nodiscard]] static FileFormat ImageFolderFormat();

    void setModelManager(QTModelManager* manager);
    void setLibraryManager(LibraryManager* library);
    /// The library set, else the model manager's, else null.
    [[nodiscard]] LibraryManager* activeLibrary() const;

    /// Rebuilds the categories from the library (rescanning it first with refresh) and shows "All".
    void updateFromArchive(bool refresh);
    /// The same in library mode, offering the special categories as asked.
    void updateFromArchive(bool show_active_models, bool show_active_materials, bool refresh);

    void addCategory(String const& name, Buffer<UUID> const& ids);
    void removeCategory(String const& name);
    void setCategory(String const& name);
    void clear();
    void showActiveModelsCategory(bool show);
    void showActiveMaterialsCategory(bool show);

    void filter(String const& text);
    void filterFromArchive();
    void filterFromManager();

    void setSelectionMode(DesignObjectGallery::SelectionMode mode);
    void setSelected(Buffer<UUID> const& ids);
    [[nodiscard]] Buffer<UUID> currentSelection() const;
    [[nodiscard]] Buffer<Model> getCurrentSelectedModels() const;
    /// Inserts the button just before the settings button.
    void addButton(Button* button);

    [[nodiscard]] DesignObjectGallery* gallery() const;
    [[nodiscard]] QCustomComboBox* categoryBox() const;
    [[nodiscard]] QCustomLineEdit* searchField() const;
    [[nodiscard]] Button* settingsButton() const;
    [[nodiscard]] QMenu* settingsMenu() const { return m_settings_menu; }
    [[nodiscard]] bool isSaveSelection() const { return save_selection; }
    /// Waits until a running archive or image worker has finished.
    void waitForWorker();

  signals:
    void onSelectedSignal(Buffer<UUID> id);
    void contexMenuChangedSignal();

  public slots:
    void onCategoryChanged();

  protected:
    void init();
    void initContextMenu(Button* button);
    void showFileMenu(bool export_archive, Buffer<UUID> const& ids);
    void exportImages();
    void setSaveSelection(bool on);

  private:
    /// Starts the worker after any earlier one has finished.
    void startWorker(String const& name, std::function<void()> const& work);
    /// The "DEFAULT" log of the manager (the browser's, else the library's); null without one.
    [[nodiscard]] InfoPipe* defaultLog() const;
    /// The worker bodies: the library and log are taken on the user-interface thread before the start.
    void runArchive(LibraryManager* target, InfoPipe* log, bool export_archive, File const& file,
                    Buffer<UUID> const& ids);
    void runImages(LibraryManager* target, InfoPipe* log, File const& folder, Buffer<UUID> const& selection,
                   bool selected_only);
    void refreshCategoryBox();

    bool show_active_materials = false;
    bool show_active_models = false;
    bool library_mode = false;
    bool save_selection = false;
    DesignObjectGallery::SelectionMode selection_mode = DesignObjectGallery::e_single_selection;
    Dictionary<String, Buffer<UUID>> categories;
    Buffer<String> category_names;
    QTModelManager* manager = nullptr;
    LibraryManager* library = nullptr;
    String filter_text;
    std::unique_ptr<Ui::DesignObjectChooserUI> ui;
    QMenu* m_settings_menu = nullptr;
    bool m_menu_connected = false;
    std::unique_ptr<BasicThread> m_worker;
};
} // namespace KALTO
