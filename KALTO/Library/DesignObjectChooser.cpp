/*
 * Lets the user browse a library's objects by category and search text, pick some, save them as an
 * archive or as images, and import an archive. updateFromArchive fills the category lists from the
 * library, onCategoryChanged puts one list into the gallery, and filter only hides or shows the
 * buttons already there. save_selection switches between normal picking and picking for an export,
 * and the settings menu is rebuilt to match. File work runs on one worker thread at a time, which
 * receives copies of what it needs and posts widget changes back to the user-interface thread.
 */
#include "KALTO/Library/DesignObjectChooser.h"

#include "Base/Application/FileResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Logging/LogManager.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/BasicThread.h"
#include "FormatHub/Project/KTOArchiveManager.h"
#include "KALTO/Library/LibraryManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_DesignObjectChooserUI.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <cmath>
#include <map>

namespace KALTO
{
namespace
{
QString ChooserText(TranslatedString const& text)
{
    return QString::fromUtf8(text.translation().c_str());
}

/// The special categories and the label each category name shows.
TranslatedString CategoryLabel(String const& name)
{
    // Only these four names go through _t. Names that come from a library are shown as written,
    // and so is "*Active Models", the name updateFromArchive gives to a library category that
    // shares a special one's name.
    if (name == "All" || name == "Active Models" || name == "Active Materials" || name == "Uncategorized")
        return _t(name);
    return TranslatedString(name);
}
} // namespace

DesignObjectChooser::DesignObjectChooser(QTModelManager* model_manager, QWidget* parent)
    : QWidget(parent), manager(model_manager), ui(std::make_unique<Ui::DesignObjectChooserUI>())
{
    if (manager != nullptr)
        library = manager->libraryManager().get();
    init();
}

DesignObjectChooser::DesignObjectChooser(LibraryManager* library_manager, QWidget* parent)
    : QWidget(parent), library(library_manager), ui(std::make_unique<Ui::DesignObjectChooserUI>())
{
    init();
}

DesignObjectChooser::DesignObjectChooser(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::DesignObjectChooserUI>())
{
    init();
}

DesignObjectChooser::~DesignObjectChooser()
{
    // The worker reads the library and posts to this browser; it must be done before either goes.
    waitForWorker();
    m_worker.reset();
    // The menu is created without a parent and QToolButton does not take ownership of it, so it is
    // deleted here.
    delete m_settings_menu;
}

FileFormat DesignObjectChooser::ImageFolderFormat()
{
    FileFormat format(UUID::CreateUUID("image_folder_format"));
    format.name = _t("Image Folder");
    format.extension = "/";
    format.read_supported = true;
    format.write_supported = true;
    return format;
}

DesignObjectGallery* DesignObjectChooser::gallery() const
{
    return ui->gallery;
}

QCustomComboBox* DesignObjectChooser::categoryBox() const
{
    return ui->category_combobox;
}

QCustomLineEdit* DesignObjectChooser::searchField() const
{
    return ui->search_line_edit;
}

Button* DesignObjectChooser::settingsButton() const
{
    return ui->settings_button;
}

void DesignObjectChooser::init()
{
    ui->setupUi(this);
    if (manager != nullptr)
        ui->gallery->setModelManager(manager);
    if (library != nullptr)
        ui->gallery->setLibraryManager(library);

    connect(ui->category_combobox, &QCustomComboBox::edited, this, &DesignObjectChooser::onCategoryChanged);
    connect(ui->search_line_edit, &QCustomLineEdit::editedSignal, this,
            [this]() { filter(ui->search_line_edit->getValue()); });

    auto setup = [](Button* button, char const* label, char const* icon, std::function<void(Button*)> click)
    {
        button->setup(_t(label), String(icon), std::move(click));
        button->setButtonState(Button::e_icon_only);
    };
    setup(ui->refresh_button, "Refresh", "refresh", [this](Button*) { updateFromArchive(true); });
    setup(ui->extra_large_size, "Extra Large", "medium_image",
          [this](Button*) { ui->gallery->setIconSizeMultiplier(4.0f); });
    setup(ui->large_size, "Large", "image", [this](Button*) { ui->gallery->setIconSizeMultiplier(2.0f); });
    setup(ui->list_size, "Small", "small_image", [this](Button*) { ui->gallery->setIconSizeMultiplier(1.0f); });
    // No click handler: this button opens the menu that initContextMenu gives it.
    setup(ui->settings_button, "Settings", "dock_menu", nullptr);

    connect(ui->gallery, &DesignObjectGallery::onSelectedSignal, this,
            [this](Buffer<UUID> ids)
            {
                // While objects are picked for an export, a changed selection is not reported to
                // the outside. It rebuilds the menu instead, because the export entries appear
                // only when something is picked.
                if (save_selection)
                    emit contexMenuChangedSignal();
                else
                    emit onSelectedSignal(ids);
            });
    connect(ui->gallery, &DesignObjectGallery::saveRequestedSignal, this,
            [this](Buffer<UUID> ids) { showFileMenu(true, ids); });
    ui->gallery->setSelectionMode(selection_mode);
    initContextMenu(ui->settings_button);
}

// --- Library and manager ---------------------------------------------------------------------------------

LibraryManager* DesignObjectChooser::activeLibrary() const
{
    // A library set directly wins over the manager's. The manager is asked at each call, so a
    // browser without a library of its own follows whatever manager it has now.
    if (library != nullptr)
        return library;
    if (manager != nullptr)
        return manager->libraryManager().get();
    return nullptr;
}

void DesignObjectChooser::setLibraryManager(LibraryManager* library_manager)
{
    // The category lists are not reloaded here; they keep the old library's ids until
    // updateFromArchive runs.
    library = library_manager;
    ui->gallery->setLibraryManager(library);
}

void DesignObjectChooser::setModelManager(QTModelManager* model_manager)
{
    // The library is exchanged only when it is the old manager's own; one that was set from
    // elsewhere stays. This must be worked out before manager is overwritten, since the comparison
    // needs the old manager.
    bool const follows = manager != nullptr && library == manager->libraryManager().get();
    if (follows)
    {
        library = model_manager != nullptr ? model_manager->libraryManager().get() : nullptr;
        ui->gallery->setLibraryManager(library);
    }
    manager = model_manager;
    ui->gallery->setModelManager(manager);
}

// --- Categories ------------------------------------------------------------------------------------------

void DesignObjectChooser::updateFromArchive(bool show_models, bool show_materials, bool refresh)
{
    show_active_models = show_models;
    show_active_materials = show_materials;
    // filter then looks names up in the library instead of the manager. The other overload leaves
    // this flag and the two show flags as they are.
    library_mode = true;
    updateFromArchive(refresh);
}

void DesignObjectChooser::updateFromArchive(bool refresh)
{
    // Cleared before the library is checked, so a browser without a library ends up empty and does
    // not go on showing old entries.
    clear();
    LibraryManager* const source = activeLibrary();
    if (source == nullptr)
        return;
    if (refresh)
        source->updateFromArchive();
    // Categories are merged by their key text: if two of them give the key "Wood", with 3 and 2
    // ids, the box gets one "Wood" entry holding both lists. The empty key is kept too and becomes
    // "Uncategorized" below.
    std::map<String, Buffer<UUID>> by_key;
    Buffer<UUID> all;
    for (TranslatedString const& category : source->getCategories())
    {
        String key;
        StringStream<TranslatedString>::toString(category, key);
        Buffer<UUID> const ids = source->getIDsByCategory(category);
        by_key[key].addAll(ids);
        all.addAll(ids);
    }
    addCategory("All", all);
    for (auto const& [key, ids] : by_key)
    {
        // The star keeps a library category apart from the special one of the same name. Without
        // it, showActiveModelsCategory would find "Active Models" present and add nothing, and
        // onCategoryChanged would ask the gallery for the active models instead of showing the
        // library's ids.
        String name = key;
        if (key.isEmpty())
            name = "Uncategorized";
        else if (key == "Active Models")
            name = "*Active Models";
        else if (key == "Active Materials")
            name = "*Active Materials";
        addCategory(name, ids);
    }
    showActiveModelsCategory(show_active_models);
    showActiveMaterialsCategory(show_active_materials);
    ui->category_combobox->setCurrentIndex(0);
    onCategoryChanged();
    ui->gallery->updateGalleryLayout();
}

void DesignObjectChooser::refreshCategoryBox()
{
    Buffer<TranslatedString> labels;
    for (String const& name : category_names)
        labels.add(CategoryLabel(name));
    // Read before setup refills the box and put back afterwards, so the user's category survives
    // the addition or removal of another.
    String const current = ui->category_combobox->getValue();
    ui->category_combobox->setup(_t("Category"), category_names, labels);
    ui->category_combobox->sortAlphabetically(1, -1);
    if (!current.isEmpty())
        ui->category_combobox->setValue(current);
}

void DesignObjectChooser::addCategory(String const& name, Buffer<UUID> const& ids)
{
    if (categories.find(name) == categories.end())
        categories.add(name, ids);
    category_names.add(name);
    refreshCategoryBox();
}

void DesignObjectChooser::removeCategory(String const& name)
{
    categories.erase(name);
    // Counts down with an unsigned index: the test compares i before lowering it, so with 3 names
    // the loop can visit 2, 1 and 0, and with none it does not start.
    for (std::uint32_t i = category_names.size(); i-- > 0;)
    {
        if (category_names[i] == name)
        {
            category_names.removeAt(i);
            break;
        }
    }
    refreshCategoryBox();
}

void DesignObjectChooser::setCategory(String const& name)
{
    ui->category_combobox->setValue(name);
    onCategoryChanged();
}

void DesignObjectChooser::showActiveModelsCategory(bool show)
{
    bool const present = categories.find(String("Active Models")) != categories.end();
    // Filed with an empty list, since onCategoryChanged has the gallery show the active models
    // itself. The presence check makes a repeated call change nothing.
    if (show && !present)
        addCategory("Active Models", {});
    else if (!show && present)
        removeCategory("Active Models");
}

void DesignObjectChooser::showActiveMaterialsCategory(bool show)
{
    bool const present = categories.find(String("Active Materials")) != categories.end();
    if (show && !present)
        addCategory("Active Materials", {});
    else if (!show && present)
        removeCategory("Active Materials");
}

void DesignObjectChooser::clear()
{
    ui->search_line_edit->setValue(String(), true);
    filter_text = String();
    categories.clear();
    category_names.clear();
    ui->gallery->clear();
    ui->category_combobox->clear();
}

void DesignObjectChooser::onCategoryChanged()
{
    ui->search_line_edit->setValue(String(), true);
    filter_text = String();
    String const value = ui->category_combobox->getValue();
    bool const keep = ui->gallery->selectionMode() == DesignObjectGallery::e_multiple_selection;
    std::uint64_t const hash = value.hash();
    ui->gallery->clear(keep);
    // The special categories are tested first, because showActiveModelsCategory and
    // showActiveMaterialsCategory file them with empty lists. A library's own "*Active Models"
    // differs by the star, so it falls through to the last branch and shows its filed ids. A name
    // that is not filed leaves the gallery as the clear above left it.
    if (hash == String("Active Materials").hash())
        ui->gallery->showActiveMaterials(keep);
    else if (hash == String("Active Models").hash())
        ui->gallery->showActiveModels(keep);
    else
    {
        auto const found = categories.find(value);
        if (found != categories.end())
            ui->gallery->setObjects(found->second, keep);
    }
}

// --- Search ----------------------------------------------------------------------------------------------

void DesignObjectChooser::filter(String const& text)
{
    filter_text = text;
    if (library_mode)
        filterFromArchive();
    else
        filterFromManager();
}

namespace
{
/// A name matches on its first word in any case, or on a later word with the exact case typed.
bool ChooserNameMatches(String const& name, String const& text)
{
    // The space in front ties later matches to the start of a word. For "Red Oak Table", "red"
    // matches the beginning and "Oak" matches as " Oak", while "oak" fails on its case and "able"
    // fails because no space stands before it.
    String pattern(" ");
    pattern += text;
    return name.beginsWith(text, true) || name.hasSubString(pattern, false);
}

void ChooserApplyFilter(DesignObjectGallery* gallery, String const& text,
                        std::function<bool(UUID const&, String&)> const& name_of)
{
    // Only the visibility of the buttons changes, so deleting the text brings the objects back
    // without loading the category again. Empty text skips the name lookup, which means objects
    // whose name cannot be found are hidden only while a search is typed.
    for (UUID const& id : gallery->objects())
    {
        Button* shown = gallery->button(id);
        if (shown == nullptr)
            continue;
        bool visible = text.isEmpty();
        if (!visible)
        {
            String name;
            visible = name_of(id, name) && ChooserNameMatches(name, text);
        }
        shown->setVisible(visible);
    }
    gallery->updateGalleryLayout();
}
} // namespace

void DesignObjectChooser::filterFromArchive()
{
    LibraryManager* const source = activeLibrary();
    if (source == nullptr)
        return;
    ChooserApplyFilter(ui->gallery, filter_text,
                       [source](UUID const& id, String& name)
                       {
                           if (!source->hasID(id))
                               return false;
                           // The translated name is matched, not the key, so a search follows the
                           // user's language.
                           name = source->getName(id).translation();
                           return true;
                       });
}

void DesignObjectChooser::filterFromManager()
{
    // The show flags choose what an id is looked up as, with materials taken first. An id that is
    // not live as that kind gives false, which hides its button.
    QTModelManager* const source = manager;
    bool const materials = show_active_materials;
    bool const models = show_active_models;
    ChooserApplyFilter(ui->gallery, filter_text,
                       [source, materials, models](UUID const& id, String& name)
                       {
                           if (source == nullptr)
                               return false;
                           if (materials)
                           {
                               Material const material = source->material(id);
                               if (!material.isValid())
                                   return false;
                               name = material.appearanceName();
                               return true;
                           }
                           if (models)
                           {
                               Model const model = source->model(id);
                               if (!model.isValid())
                                   return false;
                               name = model.displayName();
                               return true;
                           }
                           return false;
                       });
}

// --- Selection -------------------------------------------------------------------------------------------

void DesignObjectChooser::setSelectionMode(DesignObjectGallery::SelectionMode mode)
{
    // While objects are picked for an export the gallery has to stay in multiple selection. The
    // new mode is only remembered then, and setSaveSelection(false) applies it.
    selection_mode = mode;
    if (!save_selection)
        ui->gallery->setSelectionMode(mode);
}

void DesignObjectChooser::setSelected(Buffer<UUID> const& ids)
{
    ui->gallery->setSelected(ids);
}

Buffer<UUID> DesignObjectChooser::currentSelection() const
{
    return ui->gallery->selected();
}

Buffer<Model> DesignObjectChooser::getCurrentSelectedModels() const
{
    return ui->gallery->getSelectedModels();
}

void DesignObjectChooser::addButton(Button* button)
{
    button->setButtonState(Button::e_icon_only);
    // Inserts before the layout's last item: with 6 items the button gets index 5 and the former
    // last one moves to 6. In an empty layout the index is -1, which Qt takes as the end.
    ui->button_layout->insertWidget(ui->button_layout->count() - 1, button);
}

void DesignObjectChooser::setSaveSelection(bool on)
{
    // The flag comes first: the signal below runs initContextMenu, which reads it to choose the
    // entries. Leaving the save mode gives the gallery back the mode last passed to
    // setSelectionMode.
    save_selection = on;
    ui->gallery->setSelectionMode(on ? DesignObjectGallery::e_multiple_selection : selection_mode);
    emit contexMenuChangedSignal();
}

// --- Settings menu ---------------------------------------------------------------------------------------

void DesignObjectChooser::initContextMenu(Button* button)
{
    QMenu* menu = new QMenu();
    auto add = [menu](char const* text, std::function<void()> run)
    {
        QAction* action = menu->addAction(ChooserText(_t(text)));
        QObject::connect(action, &QAction::triggered, menu, [run = std::move(run)]() { run(); });
    };
    if (!save_selection)
    {
        add("Export Entire Library", [this]() { showFileMenu(true, {}); });
        add("Save All Images", [this]() { exportImages(); });
        add("Select Specific Models", [this]() { setSaveSelection(true); });
    }
    else if (!ui->gallery->selected().isEmpty())
    {
        // The selection is not passed on here: showFileMenu reads it once a file has been chosen.
        add("Export Selected", [this]() { showFileMenu(true, {}); });
        add("Save Selected Images", [this]() { exportImages(); });
        add("Cancel Selection", [this]() { setSaveSelection(false); });
    }
    add("Import Library", [this]() { showFileMenu(false, {}); });

    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setArrowType(Qt::NoArrow);
    // The old menu may be the one whose entry runs now: it goes once that entry has returned.
    if (m_settings_menu != nullptr)
        m_settings_menu->deleteLater();
    m_settings_menu = menu;
    // The connection is made once although this method runs again for each signal. Otherwise every
    // rebuild would add another connection, and successive signals would build 1, 2, 4 and then 8
    // menus.
    if (!m_menu_connected)
    {
        m_menu_connected = true;
        connect(this, &DesignObjectChooser::contexMenuChangedSignal, this,
                [this]() { initContextMenu(ui->settings_button); });
    }
}

// --- Archives and images ---------------------------------------------------------------------------------

InfoPipe* DesignObjectChooser::defaultLog() const
{
    // The library's manager is asked only when the browser has no manager itself. The result is
    // null when there is no manager or it has no log manager, and runArchive and runImages then
    // work without showing progress.
    QTModelManager* source = manager;
    if (source == nullptr)
    {
        LibraryManager* const active = activeLibrary();
        source = active != nullptr ? active->manager() : nullptr;
    }
    if (source == nullptr || source->logManager() == nullptr)
        return nullptr;
    return source->logManager()->getLog(String("DEFAULT"));
}

void DesignObjectChooser::waitForWorker()
{
    if (m_worker)
        m_worker->join();
}

void DesignObjectChooser::startWorker(String const& name, std::function<void()> const& work)
{
    // Waits for the previous job, so two jobs of this browser do not use the library at once; the
    // calling thread stands still until that job is done.
    waitForWorker();
    m_worker = std::make_unique<BasicThread>(name, false, work);
    m_worker->start();
}

void DesignObjectChooser::showFileMenu(bool export_archive, Buffer<UUID> const& ids)
{
    File state = FileResource::PathToUserSettings();
    state.appendPath("archive_file_dialog.ini");
    auto* dialog = new FileChooserDialog(state, export_archive, this);
    dialog->setOptions(Buffer<FileFormat>{KTOArchiveManager::ArchiveFormat()}, export_archive);
    // The dialog is a child of this widget and may be gone when the handler runs; the QPointer
    // then reads null.
    QPointer<FileChooserDialog> const chooser(dialog);
    connect(dialog, &FileChooserDialog::finishedSignal, this,
            [this, chooser, export_archive, ids]()
            {
                if (chooser.isNull())
                    return;
                Buffer<File> const chosen = chooser->getSelected();
                // Any count other than one, such as an empty selection, starts no work and only
                // puts the dialog away.
                if (chosen.size() == 1)
                {
                    chooser->addToRecents(chosen[0]);
                    // Ids from the gallery's save request are used as given, an empty list in save
                    // mode becomes the current selection, and an empty list otherwise stays empty,
                    // which runArchive takes as the whole library. With 3 objects picked, "Export
                    // Selected" therefore sends 3 ids, while "Export Entire Library" sends none.
                    Buffer<UUID> targets = ids;
                    // The selection is read here, where the gallery lives, not on the worker.
                    if (export_archive && targets.isEmpty() && save_selection)
                        targets = ui->gallery->selected();
                    File const file = chosen[0];
                    // Library and log are looked up on this thread and handed over, so the worker
                    // does not read fields that may change meanwhile.
                    LibraryManager* const target = activeLibrary();
                    InfoPipe* const log = defaultLog();
                    startWorker("Archive Save", [this, target, log, export_archive, file, targets]()
                                { runArchive(target, log, export_archive, file, targets); });
                }
                QTTools::HideDialog(chooser.data());
                // Deletion is put off because the dialog is still in the middle of emitting
                // finishedSignal.
                chooser->deleteLater();
            });
    dialog->autoShowDialog(PopupInfo(this));
}

void DesignObjectChooser::runArchive(LibraryManager* target, InfoPipe* log, bool export_archive, File const& file,
                                     Buffer<UUID> const& ids)
{
    unsigned int progress = 0;
    if (log != nullptr)
        progress =
            log->addProgressGuard(export_archive ? _t("Saving Archive") : _t("Importing Archive"), std::nanf(""));
    try
    {
        if (target != nullptr)
        {
            if (!export_archive)
                target->pullFromArchiveFile(file);
            else
            {
                // Leaving the save mode changes widgets, so it is posted to their thread. The
                // choice of objects to save is unaffected, because ids was copied before the
                // worker started.
                QTTools::postToThread(
                    [this]()
                    {
                        if (save_selection)
                            setSaveSelection(false);
                    },
                    this);
                if (ids.isEmpty())
                    target->saveToArchiveFile(file);
                else
                    target->saveToArchiveFile(ids, file);
            }
        }
    }
    catch (Exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(error, log);
    }
    // Placed after the catch, so the lists are reloaded and the progress entry is closed after an
    // Exception as well. The reload also clears the search and goes back to the first category.
    QTTools::postToThread([this]() { updateFromArchive(true); }, this);
    if (log != nullptr)
    {
        log->setProgress(progress, 1.0f);
        log->removeProgressGuard(progress);
    }
}

void DesignObjectChooser::exportImages()
{
    File state = FileResource::PathToUserSettings();
    state.appendPath("archive_file_dialog.ini");
    auto* dialog = new FileChooserDialog(state, true, this);
    dialog->setOptions(Buffer<FileFormat>{ImageFolderFormat()}, true);
    QPointer<FileChooserDialog> const chooser(dialog);
    connect(dialog, &FileChooserDialog::finishedSignal, this,
            [this, chooser]()
            {
                if (chooser.isNull())
                    return;
                Buffer<File> const chosen = chooser->getSelected();
                if (chosen.size() == 1)
                {
                    chooser->addToRecents(chosen[0]);
                    File const folder = chosen[0];
                    bool const selected_only = save_selection;
                    Buffer<UUID> const selection = ui->gallery->selected();
                    LibraryManager* const target = activeLibrary();
                    InfoPipe* const log = defaultLog();
                    startWorker("Export Images", [this, target, log, folder, selection, selected_only]()
                                { runImages(target, log, folder, selection, selected_only); });
                }
                QTTools::HideDialog(chooser.data());
                chooser->deleteLater();
            });
    dialog->autoShowDialog(PopupInfo(this));
}

void DesignObjectChooser::runImages(LibraryManager* target, InfoPipe* log, File const& folder,
                                    Buffer<UUID> const& selection, bool selected_only)
{
    unsigned int progress = 0;
    if (log != nullptr)
        progress = log->addProgressGuard(_t("Saving Images"), std::nanf(""));
    try
    {
        if (target != nullptr)
        {
            // The mode decides here, not the length of the list: an empty selection in save mode
            // is passed on as an empty list, whereas runArchive treats an empty list as the whole
            // library.
            if (selected_only)
                target->saveImagesToFolder(selection, folder);
            else
                target->saveAllImagesToFolder(folder);
        }
    }
    catch (Exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(error, log);
    }
    // Here the save mode ends after the work, not before it, and also after an Exception. Unlike
    // runArchive, this posts no reload of the categories.
    QTTools::postToThread(
        [this]()
        {
            if (save_selection)
                setSaveSelection(false);
        },
        this);
    if (log != nullptr)
    {
        log->setProgress(progress, 1.0f);
        log->removeProgressGuard(progress);
    }
}
} // namespace KALTO
