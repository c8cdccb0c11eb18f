/*
 * Lets the user edit where projects, logs, exports and backups go and how often autosaves are
 * made, working directly on the shared FileAndFolderOptions. The constructor builds the widgets
 * first, then ties them to the options and adds listeners that enable or disable fields as the
 * options change. The choose buttons share one folder chooser, and m_pending remembers which
 * option its answer is for; choosing a new project root also moves the folders that lay directly
 * under the old one. A language change sets the texts again, the form's own first and the page's
 * labels over them.
 */
#include "KALTO/Startup/FileAndFolderSettingsDialog.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Text/RegexFunctions.h"
#include "Base/Units/UnitDefinitions.h"
#include "FormatHub/Formats/FileFormat.h"
#include "KALTO/Startup/StartupLabel.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Containers/QCustomScrollArea.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace KALTO
{
namespace
{
// The context string is part of the lookup key in Qt's translation catalogue; with no matching
// entry Qt returns the English text unchanged.
QString FormText(char const* text)
{
    return QCoreApplication::translate("FileAndFolderSettingsUI", text);
}

// Takes the wording as it is at the time of the call, so the result has to be fetched again after
// a language change.
QString Text(TranslatedString const& text)
{
    return StringStream<QString>::fromString(text.translation());
}

/// The path text ending in exactly one "/", so that "…/P" and "…/P/" name the same folder.
String WithOneSeparator(String text)
{
    // Strips separators one at a time, then adds one back: "/a/P" and "/a/P//" both give "/a/P/".
    // The test for empty keeps the index from going below zero when the text is nothing but
    // separators. An empty text gives "/", which is why browse tests for empty before calling
    // this.
    while (!text.isEmpty() && File::isPathSep(text[text.size() - 1]))
        text = text.substr(0, text.size() - 1);
    text += File::PathSepS;
    return text;
}

// Expanding in width lets the two buttons of a folder group share the row; the height stays fixed.
Button* MakeButton(QWidget* parent, char const* name)
{
    auto* const button = new Button(parent);
    button->setObjectName(QLatin1String(name));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

QCustomLineEdit* MakeEdit(QWidget* parent, char const* name)
{
    auto* const edit = new QCustomLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}
} // namespace

FileAndFolderSettingsDialog::FileAndFolderSettingsDialog(QWidget* parent) : QWidget(parent)
{
    // Must come first: the member pointers used below are filled in here. It also leaves a
    // placeholder window title and blank mode descriptions, which the next two calls replace.
    setupForm();
    setWindowTitle(Text(StartupLabel("Folders")));
    setDescriptions();

    // The option is the single source of the mode, and this listener brings the widgets into line
    // with it. In folder mode logs, exports and backups belong inside the project folder, so their
    // boxes are disabled; the project root stays editable in both modes.
    auto* const mode_listener = new QTResourceListener(
        [this]()
        {
            bool const folders = FileAndFolderOptions::use_project_folders.value.get();
            // The radios sit in different boxes: unchecking the other one is this listener's work.
            use_project_folders->setChecked(folders);
            use_project_files->setChecked(!folders);
            log_folder_root->setEnabled(!folders);
            export_folder_group->setEnabled(!folders);
            backup_folder_group->setEnabled(!folders);
        },
        this);
    FileAndFolderOptions::use_project_folders.value.addListener(mode_listener, false);
    // Both radios write the one option, with opposite senses. If the user picks files while
    // folders is on, this writes false; the listener then unchecks the folders radio, whose own
    // signal writes false again. The echo repeats the value the listener has just read, so the two
    // sides settle and do not flip back and forth.
    connect(use_project_files, &QRadioButton::toggled, this,
            [](bool checked) { FileAndFolderOptions::use_project_folders.value.set(!checked); });
    connect(use_project_folders, &QRadioButton::toggled, this,
            [](bool checked) { FileAndFolderOptions::use_project_folders.value.set(checked); });

    struct FolderField
    {
        QCustomLineEdit* edit;
        ApplicationOption<String>* option;
    };
    // Each field is set up with its option's name and value. An edit made here does not pass
    // through folderChosen, so changing the project root by typing does not move the other
    // folders.
    for (FolderField const& field : {FolderField{project_root_line_edit, &FileAndFolderOptions::default_project_path},
                                     FolderField{log_folder_line_edit, &FileAndFolderOptions::default_log_path},
                                     FolderField{export_root_line_edit, &FileAndFolderOptions::default_export_path},
                                     FolderField{backup_folder_line_edit, &FileAndFolderOptions::default_backup_path}})
    {
        field.edit->setup(field.option->name(), field.option->value);
        field.edit->customValidator()->setRegex(RegexFunctions::FolderRegex());
    }
    export_root_line_edit->setPlaceholderValue(StartupLabel("No Default Location"), false);
    // The export folder may be left empty, and the placeholder says what that means. Code that
    // reads this option has to cope with an empty path, as browse and folderChosen do.
    export_root_line_edit->customValidator()->allow_empty = true;

    TranslatedString const root_tooltip("project_root_tooltip", "The default path for new projects");
    project_folder_root->setToolTip(Text(root_tooltip));
    project_root_line_edit->setToolTip(Text(root_tooltip));

    // The item text names what is being chosen and ends up in the chooser's action name, for
    // example "Choose Log Directory".
    struct Chooser
    {
        Button* button;
        ApplicationOption<String>* option;
        char const* item;
    };
    for (Chooser const& chooser :
         {Chooser{project_path_chooser, &FileAndFolderOptions::default_project_path, "Project Root"},
          Chooser{log_folder_chooser, &FileAndFolderOptions::default_log_path, "Log Directory"},
          Chooser{default_export_root_chooser, &FileAndFolderOptions::default_export_path, "Export Location"},
          Chooser{backup_folder_chooser, &FileAndFolderOptions::default_backup_path, "Backup Location"}})
    {
        // Copied into a local so that the callback holds the option's address by value; the loop's
        // table is gone once the loop ends, while the option itself is a static member.
        ApplicationOption<String>* const option = chooser.option;
        TranslatedString const item(chooser.item);
        chooser.button->setup(StartupLabel("Choose Folder"), String("dock_menu"),
                              [this, option, item](Button* button) { chooseFolder(*option, item, button); });
        chooser.button->setButtonState(Button::e_text_beside_icon_full_width);
    }
    struct Browser
    {
        Button* button;
        ApplicationOption<String>* option;
    };
    for (Browser const& browser : {Browser{browse_project_root, &FileAndFolderOptions::default_project_path},
                                   Browser{browse_log_root, &FileAndFolderOptions::default_log_path},
                                   Browser{browse_export_root, &FileAndFolderOptions::default_export_path},
                                   Browser{backup_folder_browser, &FileAndFolderOptions::default_backup_path}})
    {
        // As above, the pointer is taken by value. browse is static, so this callback needs
        // nothing from the dialog.
        ApplicationOption<String>* const option = browser.option;
        browser.button->setup(StartupLabel("Browse Folder"), String("open"), [option](Button*) { browse(*option); });
        browser.button->setButtonState(Button::e_text_beside_icon_full_width);
    }

    // The controller gets one direction for each orientation: the two mode boxes stand side by
    // side or one above the other.
    InterfaceOrientationController::Default().run(project_mode_layout, QBoxLayout::LeftToRight,
                                                  QBoxLayout::TopToBottom);

    for (QCustomLineEdit* const edit : {autosave_duration, checkpoint_duration})
    {
        // Both fields take a time in minutes and seconds, so the unit and the matching validator
        // mode are in place before the options are attached below.
        edit->setConstantUnit(UnitDefinitions::MinutesSeconds(), 255);
        edit->customValidator()->mode = QCustomValidator::e_unit_value;
    }
    autosave_duration->setup(FileAndFolderOptions::autosave_duration.name(),
                             FileAndFolderOptions::autosave_duration.value);
    checkpoint_duration->setup(FileAndFolderOptions::autosave_checkpoint_duration.name(),
                               FileAndFolderOptions::autosave_checkpoint_duration.value);
    autosave_duration->setToolTip(Text(
        TranslatedString("autosave_duration_tooltip",
                         "Set how often the program will backup the current project to the latest autosave file")));
    checkpoint_duration->setToolTip(Text(TranslatedString(
        "autosave_checkpoint_tooltip", "Set how often the program will create a new autosave file, which can serve "
                                       "as a backup checkpoint to recover to a specific time.")));

    autosave_enabled->setup(FileAndFolderOptions::autosave_enabled);
    // Turning autosave off only disables the two duration fields; their options keep their values
    // for when it is turned on again.
    auto* const autosave_listener = new QTResourceListener(
        [this]()
        {
            bool const enabled = FileAndFolderOptions::autosave_enabled.value.get();
            autosave_duration->setEnabled(enabled);
            checkpoint_duration->setEnabled(enabled);
        },
        this);
    FileAndFolderOptions::autosave_enabled.value.addListener(autosave_listener, false);
}

FileAndFolderSettingsDialog::~FileAndFolderSettingsDialog() = default;

// Builds the widget tree and fills the member pointers, without touching any option. Groups are
// appended to the page's layout as they are made, so the order of the statements is the order on
// screen: mode boxes, project root, logs, exports, autosave, backups.
void FileAndFolderSettingsDialog::setupForm()
{
    // A name given before the form is built is kept.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("FileAndFolderSettingsUI"));
    resize(412, 504);
    auto* const vertical_layout = new QVBoxLayout(this);
    vertical_layout->setObjectName(QStringLiteral("verticalLayout"));
    vertical_layout->setContentsMargins(0, 0, 0, 0);
    file_scroll_area = new QCustomScrollArea(this);
    file_scroll_area->setObjectName(QStringLiteral("file_scroll_area"));
    // Makes the contents follow the size of the scroll area, so the fields widen with the page.
    file_scroll_area->setWidgetResizable(true);
    auto* const contents = new QWidget();
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    contents->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* const layout_8 = new QVBoxLayout(contents);
    layout_8->setObjectName(QStringLiteral("verticalLayout_8"));

    project_mode_layout = new QHBoxLayout();
    project_mode_layout->setObjectName(QStringLiteral("project_mode_layout"));
    // Builds one mode box and stores its radio and description through the reference parameters.
    // Giving each radio a box of its own as parent takes it out of Qt's automatic exclusion, which
    // works only among siblings; the constructor's listener does that work.
    auto mode_box = [&](char const* box_name, char const* layout_name, char const* radio_name,
                        char const* description_name, QRadioButton*& radio, QCustomLabel*& description)
    {
        auto* const box = new QGroupBox(contents);
        box->setObjectName(QLatin1String(box_name));
        auto* const layout = new QVBoxLayout(box);
        layout->setObjectName(QLatin1String(layout_name));
        radio = new QRadioButton(box);
        radio->setObjectName(QLatin1String(radio_name));
        layout->addWidget(radio);
        description = new QCustomLabel(box);
        description->setObjectName(QLatin1String(description_name));
        description->setWordWrap(true);
        description->setBuddy(radio);
        layout->addWidget(description);
        // Takes up the spare height, so that radio and text stay at the top when the other box has
        // the longer description.
        layout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
        // Equal stretch gives both boxes the same share of the row.
        project_mode_layout->addWidget(box, 1);
        return box;
    };
    use_project_files_groupbox =
        mode_box("use_project_files_groupbox", "verticalLayout_19", "use_project_files",
                 "use_project_files_description", use_project_files, use_project_files_description);
    use_project_folders_groupbox =
        mode_box("use_project_folders_groupbox", "verticalLayout_20", "use_project_folders",
                 "use_project_folders_description", use_project_folders, use_project_folders_description);
    layout_8->addLayout(project_mode_layout);

    // Builds one folder group and appends it to the page. With horizontal set, the edit and its
    // two buttons share a row; otherwise the buttons form a row below the edit. The three widgets
    // are handed back through references and the group is returned, because the mode listener and
    // retranslateForm need it.
    auto folder_group = [&](char const* group_name, char const* layout_name, char const* edit_name,
                            char const* buttons_name, char const* chooser_name, char const* browse_name,
                            QCustomLineEdit*& edit, Button*& chooser, Button*& browser, bool horizontal)
    {
        auto* const group = new QGroupBox(contents);
        group->setObjectName(QLatin1String(group_name));
        // The casts give both branches one type: neither layout class converts to the other, so
        // the conditional would not compile without them.
        QBoxLayout* const layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(group))
                                              : static_cast<QBoxLayout*>(new QVBoxLayout(group));
        layout->setObjectName(QLatin1String(layout_name));
        edit = MakeEdit(group, edit_name);
        // In a row the edit takes the extra width before the buttons do. In a column the stretch
        // would act on the height, so it is 0.
        layout->addWidget(edit, horizontal ? 1 : 0);
        auto* const buttons = new QHBoxLayout();
        buttons->setObjectName(QLatin1String(buttons_name));
        chooser = MakeButton(group, chooser_name);
        browser = MakeButton(group, browse_name);
        buttons->addWidget(chooser);
        buttons->addWidget(browser);
        layout->addLayout(buttons);
        layout_8->addWidget(group);
        return group;
    };
    // The last argument picks the row arrangement, which the log and export groups use too.
    project_folder_root = folder_group("project_folder_root", "project_root_folder_layout", "project_root_line_edit",
                                       "project_folder_layout", "project_path_chooser", "browse_project_root",
                                       project_root_line_edit, project_path_chooser, browse_project_root, true);
    project_root_line_edit->setFrame(true);
    log_folder_root = folder_group("log_folder_root", "log_folder_layout", "log_folder_line_edit", "horizontalLayout_6",
                                   "log_folder_chooser", "browse_log_root", log_folder_line_edit, log_folder_chooser,
                                   browse_log_root, true);
    export_folder_group = folder_group("export_folder_group", "export_root_layout", "export_root_line_edit",
                                       "horizontalLayout_20", "default_export_root_chooser", "browse_export_root",
                                       export_root_line_edit, default_export_root_chooser, browse_export_root, true);

    // Made by hand, since it holds a toggle and two durations where the folder groups hold a path.
    auto_save_group = new QGroupBox(contents);
    auto_save_group->setObjectName(QStringLiteral("auto_save_group"));
    auto* const auto_save_layout = new QVBoxLayout(auto_save_group);
    auto_save_layout->setObjectName(QStringLiteral("verticalLayout_2"));
    autosave_enabled = new Toggle(auto_save_group);
    autosave_enabled->setObjectName(QStringLiteral("autosave_enabled"));
    auto_save_layout->addWidget(autosave_enabled);
    auto* const grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    autosave_duration_label = new QCustomLabel(auto_save_group);
    autosave_duration_label->setObjectName(QStringLiteral("autosave_duration_label"));
    autosave_duration = MakeEdit(auto_save_group, "autosave_duration");
    autosave_duration_label->setBuddy(autosave_duration);
    checkpoint_duration_label = new QCustomLabel(auto_save_group);
    checkpoint_duration_label->setObjectName(QStringLiteral("checkpoint_duration_label"));
    checkpoint_duration = MakeEdit(auto_save_group, "checkpoint_duration");
    checkpoint_duration_label->setBuddy(checkpoint_duration);
    // The rows used are 1 and 2; nothing is placed in row 0.
    grid->addWidget(autosave_duration_label, 1, 0);
    grid->addWidget(autosave_duration, 1, 1);
    grid->addWidget(checkpoint_duration_label, 2, 0);
    grid->addWidget(checkpoint_duration, 2, 1);
    auto_save_layout->addLayout(grid);
    layout_8->addWidget(auto_save_group);

    // The one group with its buttons below the edit.
    backup_folder_group = folder_group("backup_folder_group", "verticalLayout_7", "backup_folder_line_edit",
                                       "horizontalLayout_11", "backup_folder_chooser", "backup_folder_browser",
                                       backup_folder_line_edit, backup_folder_chooser, backup_folder_browser, false);
    // Keeps the groups together at the top when the page is taller than they need.
    layout_8->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // The contents were created without a parent; from here on the scroll area owns them.
    file_scroll_area->setWidget(contents);
    vertical_layout->addWidget(file_scroll_area);
    // Has to stay last, because it uses the form's widgets without testing for null.
    retranslateForm();
}

// Applies the form's texts from Qt's catalogue. It resets the window title and blanks both mode
// descriptions, so a caller must follow it with the page's own title and setDescriptions, as the
// constructor and retranslate do.
void FileAndFolderSettingsDialog::retranslateForm()
{
    setWindowTitle(FormText("Form"));
    // The mode boxes carry no title because the radio inside already names the mode.
    use_project_files_groupbox->setTitle(QString());
    use_project_files->setText(FormText("Use Project Files"));
    use_project_files_description->setText(QString());
    use_project_folders_groupbox->setTitle(QString());
    use_project_folders->setText(FormText("Use Project Folders"));
    use_project_folders_description->setText(QString());
    project_folder_root->setTitle(FormText("Project Root Folder"));
    log_folder_root->setTitle(FormText("Log Folder"));
    export_folder_group->setTitle(FormText("Default Export Root"));
    auto_save_group->setTitle(FormText("Auto-Save and Backup"));
    backup_folder_group->setTitle(FormText("Backup Folder"));
    // This wording is only a first layer: the "Choose Folder" and "Browse Folder" labels are
    // applied after it, by the button set-up in the constructor and by setTitle in retranslate.
    for (Button* const button :
         {project_path_chooser, log_folder_chooser, default_export_root_chooser, backup_folder_chooser})
        button->setText(FormText("Select"));
    for (Button* const button : {browse_project_root, browse_log_root, browse_export_root, backup_folder_browser})
        button->setText(FormText("Browse"));
    autosave_enabled->setText(FormText("Enabled"));
    autosave_duration_label->setText(FormText("Auto-Save Duration"));
    checkpoint_duration_label->setText(FormText("Checkpoint Duration"));
}

// Kept apart from retranslateForm because these texts come from the program's own translations and
// not from Qt's catalogue.
void FileAndFolderSettingsDialog::setDescriptions()
{
    use_project_files_description->setText(TranslatedString(
        "use_project_files_description",
        "Projects are saved as individual .kto files with user-specified external folders for backups and logs"));
    use_project_folders_description->setText(
        TranslatedString("use_project_folders_description",
                         "Projects are saved as folders with backups, logs, and exports inside the project folder"));
}

void FileAndFolderSettingsDialog::retranslate()
{
    // Runs first, since it would otherwise undo the window title and the descriptions set below.
    retranslateForm();
    setWindowTitle(Text(StartupLabel("Folders")));
    for (Button* const button : {browse_project_root, browse_log_root, browse_export_root, backup_folder_browser})
        button->setTitle(StartupLabel("Browse Folder"));
    for (Button* const button :
         {project_path_chooser, log_folder_chooser, default_export_root_chooser, backup_folder_chooser})
        button->setTitle(StartupLabel("Choose Folder"));
    autosave_enabled->setTitle(StartupLabel("Auto-Saves Enabled"));
    log_folder_line_edit->setTitle(StartupLabel("Log Folder"));
    project_root_line_edit->setTitle(StartupLabel("Project Root Path"));
    export_root_line_edit->setTitle(StartupLabel("Default Export Location"));
    backup_folder_line_edit->setTitle(StartupLabel("Default Backup Location"));
    autosave_duration->setTitle(StartupLabel("Autosave Duration"));
    checkpoint_duration->setTitle(StartupLabel("Checkpoint Duration"));
    setDescriptions();
}

bool FileAndFolderSettingsDialog::event(QEvent* event)
{
    // Qt sends this event when a translator is installed or removed. It is still passed to the
    // base class, whose result is returned.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    return QWidget::event(event);
}

void FileAndFolderSettingsDialog::chooseFolder(ApplicationOption<String>& option, TranslatedString const& item_name,
                                               Button* button)
{
    // Noted before the chooser is shown, as folderChosen has no other way to know which option to
    // write. If another button is pressed before an answer comes, the later option takes its
    // place.
    m_pending = &option;
    // The chooser is made on first use and kept. Connecting inside this block ties the signal
    // once; doing so at each call would run folderChosen several times for one answer.
    if (m_chooser == nullptr)
    {
        File memory = FileResource::PathToUserDynamicResources();
        memory.appendPath(String("recent_settings_folders.ini"));
        m_chooser = new FileChooserDialog(memory, false, nullptr);
        m_chooser->setShowRecents(false);
        connect(m_chooser, &FileChooserDialog::finishedSignal, this, [this]() { folderChosen(); });
        // The chooser has no parent widget; it goes with the page.
        connect(this, &QObject::destroyed, m_chooser, &QObject::deleteLater);
    }
    // Set again at each call, because the shared chooser may still carry the item name of another
    // option.
    FileFormat folder(UUID::CreateUUID("Folder"));
    folder.name = item_name;
    folder.extension = File::PathSepS;
    m_chooser->setOptions(Buffer<FileFormat>{folder}, false);
    m_chooser->setActionName(
        TranslatedString("choose_dir_format", "Choose [item_to_find]").replace(String("[item_to_find]"), item_name));
    // Opens at the option's present folder.
    m_chooser->setCurrentFile(File(option.value.get()));
    m_chooser->autoShowDialog(PopupInfo(button));
}

void FileAndFolderSettingsDialog::folderChosen()
{
    // Hidden before the early return, so that the chooser also closes when nothing was selected.
    QTTools::HideDialog(m_chooser, PopupInfo());
    Buffer<File> const selected = m_chooser->getSelected();
    // With no selection the options stay as they are. m_pending then keeps its value until the
    // next chooseFolder replaces it.
    if (selected.size() == 0 || m_pending == nullptr)
        return;
    // If several folders come back, the last one counts.
    String const chosen = selected[selected.size() - 1].getPath();
    // Compares addresses, so this is true only when the project root itself was being chosen, not
    // when another option holds the same path.
    if (m_pending == &FileAndFolderOptions::default_project_path)
    {
        // Read before the new root is stored at the end; afterwards the old one could no longer be
        // compared.
        String const old_root = WithOneSeparator(FileAndFolderOptions::default_project_path.value.get());
        // The video and image folders have no field on this page, yet they follow the project root
        // like the others.
        for (ApplicationOption<String>* const dependent :
             {&FileAndFolderOptions::default_log_path, &FileAndFolderOptions::default_export_path,
              &FileAndFolderOptions::default_video_path, &FileAndFolderOptions::default_image_path,
              &FileAndFolderOptions::default_backup_path})
        {
            // Only a folder directly below the old root moves. With the old root "/a/P", a log
            // folder "/a/P/Logs" qualifies, while "/a/P/x/Logs" and "/b/Logs" stay put. An empty
            // path stays empty, so an export folder left unset does not gain a location.
            File const current(dependent->value.get());
            if (dependent->value.get().isEmpty() ||
                WithOneSeparator(current.getParentDirectory().getPath()) != old_root)
                continue;
            // Keeps the folder's own name under the new root: with "/b/Q" chosen, "Logs" becomes
            // "/b/Q/Logs/". Only the setting changes; no file or folder on disk is moved here.
            String moved = WithOneSeparator(chosen);
            moved += current.getFolderName();
            moved += File::PathSepS;
            dependent->value.set(moved);
        }
    }
    m_pending->value.set(chosen);
    // Clears the request, so a further finished signal without a new chooseFolder changes nothing.
    m_pending = nullptr;
}

// Shows the option's folder in the system's file browser. An empty or missing path ends quietly,
// with no message and without creating the folder.
void FileAndFolderSettingsDialog::browse(ApplicationOption<String> const& option)
{
    // Only an existing folder is shown; the text is never run.
    String const path = option.value.get();
    if (path.isEmpty())
        return;
    File const folder(WithOneSeparator(path));
    if (!folder.exists())
        return;
    // This runs from a button's callback inside Qt's event handling, which an exception must not
    // cross, so a failure is shown in a dialog instead.
    try
    {
        ApplicationResource::OpenExplorerWindow(folder.getPath());
    }
    catch (Exception const& exception)
    {
        QTErrorDialog::CreateErrorDialog(exception, nullptr);
    }
}
} // namespace KALTO
