/*
 * Edits a project's name, folder, author and notes. Author and notes travel as property commands
 * through postPropertyChange, while name and folder together form a location, which fileChoosen
 * checks and hands to the project file manager as a move. updateValues runs the other way and
 * copies the stored properties into the fields that the user is not typing in. The folder can be
 * typed or picked in a file chooser that is made on first use and then reused; both routes end in
 * fileChoosen.
 */
#include "KALTO/Editors/ProjectEditor.h"

#include "Base/Text/RegexFunctions.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "FormatHub/Formats/FileFormat.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Projects/SaveOptions.h"
#include "KALTO/Properties/DesignObjectPaneTable.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Design/Settings/DesignSettings.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_ProjectUI.h"

#include <QSignalBlocker>
#include <QToolTip>

namespace KALTO
{
namespace
{
// Registers the editor by side effect: constructing the static instance below puts a factory into
// the pane table's project slot during static initialization, so no other code here has to name
// the class to open it.
struct ProjectEditorPaneRegistrar
{
    ProjectEditorPaneRegistrar()
    {
        DesignObjectPaneTable::Fill(DesignObjectPaneTable::Get().project_editor,
                                    DesignObjectPaneTable::EditorSlot(
                                        [](DesignObjectDialog&, DynamicPointer<QTDesignObject> const& target) -> Editor*
                                        { return new ProjectEditor(target, nullptr); }));
    }
};
ProjectEditorPaneRegistrar const project_editor_pane_registrar;

// These numbers are property keys: updateValues reads with them, and postPropertyChange casts them
// to DesignProperty for the command. Name and file are only read here, as changing them means
// moving the project.
constexpr unsigned ProjectEditorName = 5;
constexpr unsigned ProjectEditorNotes = 6;
constexpr unsigned ProjectEditorAuthor = 13;
constexpr unsigned ProjectEditorFile = 21;

TranslatedString ProjectEditorText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

QString ProjectEditorQString(String const& text)
{
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
}

// Goes through UTF-8, as its counterpart above does, and the size is taken from the bytes, not
// from the number of characters, which is smaller for accented text.
String ProjectEditorString(QString const& text)
{
    std::string const bytes = text.toStdString();
    return String(bytes.c_str(), static_cast<unsigned>(bytes.size()));
}

bool ProjectEditorMobileMode()
{
    return WidgetOptions::widget_mode.value.get() == static_cast<WidgetMode>(2);
}
} // namespace

ProjectEditor::ProjectEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : Editor(target, parent), m_ui(new Ui_ProjectUI())
{
    m_ui->setupUi(this);
    setWindowTitle(ProjectEditorQString(ProjectEditorText("Project").translation()));
    updateValues();

    m_ui->browse_project_name_button->setup(ProjectEditorText("Choose File"), "open",
                                            [this](Button*) { workingDirectory(); });
    m_ui->browse_project_name_button->setButtonState(Button::ButtonState(3));

    m_ui->project_name_label->setText(ProjectEditorQString(ProjectEditorText("Project Name").translation()));
    m_ui->project_name_line_edit->setTitle(ProjectEditorText("Project Name"));
    connect(m_ui->project_name_line_edit, &QCustomLineEdit::editingFinishedSignal, this, &ProjectEditor::fileChoosen);
    // Name and folder form one location, so each field checks its own new text against the other
    // field's current value. The text comes from the parameter because it is what is being
    // validated.
    m_ui->project_name_line_edit->customValidator()->custom_check = [this](QString const& text)
    { return willOverrideExisting(m_ui->work_directory_line_edit->getValue(), ProjectEditorString(text)) ? 9 : 0; };

    m_ui->directory_label->setText(ProjectEditorQString(ProjectEditorText("Directory").translation()));
    m_ui->work_directory_line_edit->setTitle(ProjectEditorText("Project Folder"));
    m_ui->work_directory_line_edit->customValidator()->setRegex(RegexFunctions::FolderRegex());
    connect(m_ui->work_directory_line_edit, &QCustomLineEdit::editingFinishedSignal, this, &ProjectEditor::fileChoosen);
    m_ui->work_directory_line_edit->customValidator()->custom_check = [this](QString const& text)
    { return willOverrideExisting(ProjectEditorString(text), m_ui->project_name_line_edit->getValue()) ? 9 : 0; };

    auto* const mode_listener = new QTResourceListener(
        [this]()
        {
            bool const shown = !ProjectEditorMobileMode();
            m_ui->directory_label->setVisible(shown);
            m_ui->work_directory_line_edit->setVisible(shown);
            m_ui->browse_project_name_button->setVisible(shown);
        },
        this);
    WidgetOptions::widget_mode.value.addListener(mode_listener);

    TranslatedString const author = DesignSettings::defaultSettings().author_label.get();
    m_ui->name_line_edit->setTitle(author);
    m_ui->name_label->setText(ProjectEditorQString(author.translation()));
    // The author is posted once, when editing ends, whereas the notes below are posted at each
    // change of the text.
    connect(m_ui->name_line_edit, &QCustomLineEdit::editingFinishedSignal, this,
            [this]() { postPropertyChange(ProjectEditorAuthor, m_ui->name_line_edit->getValue()); });

    m_ui->notes_box->setWindowTitle(ProjectEditorQString(ProjectEditorText("Notes").translation()));
    connect(m_ui->notes_box, &QTextEdit::textChanged, this,
            [this]() { postPropertyChange(ProjectEditorNotes, ProjectEditorString(m_ui->notes_box->toPlainText())); });

    if (InterfaceOrientationController* const controller = orientationController())
        controller->run(m_ui->directory_layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);

    // The listener reads the orientation anew at each run, so the grid is rebuilt for the state
    // that holds at that moment.
    auto* const horizontal_listener =
        new QTResourceListener([this]() { layoutGrid(QTTools::is_horizontal.get()); }, this);
    QTTools::is_horizontal.addListener(horizontal_listener);

    updateValues();
}

// The chooser is created without a parent, so Qt does not delete it along with the editor; it is
// null if the browse button was never used, which delete accepts. Deleting the Ui object frees
// only its pointers, as the widgets are children of the editor.
ProjectEditor::~ProjectEditor()
{
    delete m_file_chooser;
    delete m_ui;
}

// Characters are removed, not replaced: "Pit 3/North.v2" becomes "Pit 3Northv2". A name made up
// only of such characters comes back empty, which the callers treat as no name.
String ProjectEditor::getProjectName(String const& name)
{
    String cleaned = name;
    for (char const c : {'\\', '/', '.', ':', '"', '*', '>', '<', '|'})
        cleaned.removeAll(c);
    // Trimming comes last because a removal can expose a blank: "/ Pit" first becomes " Pit" and
    // then "Pit".
    cleaned.trimWhiteSpace();
    return cleaned;
}

// With "/" as separator, folder "/data" and name "Pit 1" give "/data/Pit 1/" when project folders
// are used and "/data/Pit 1.kto" when not. A folder that already ends in a separator gets no
// second one. An empty folder would give a relative path, so the callers rule that out first.
File ProjectEditor::getFileName(String const& directory, String const& name)
{
    String path = directory;
    if (!path.isEmpty() && !File::isPathSep(path[path.size() - 1]))
        path += File::PathSepS;
    path += getProjectName(name);
    if (FileAndFolderOptions::use_project_folders.value.get())
        path += File::PathSepS;
    else
        path += ".kto";
    return File(path);
}

// Follows the same option as getFileName, so that the two paths can be compared: folder with
// folder, or file with file. Without a manager or file manager the result is an empty File.
File ProjectEditor::currentLocation() const
{
    if (target().isNull() || target()->manager() == nullptr)
        return File();
    ProjectFileManager const* const files = target()->manager()->projectFileManager();
    if (files == nullptr)
        return File();
    return FileAndFolderOptions::use_project_folders.value.get() ? files->projectDirectory() : files->projectFile();
}

// The project's own location exists on disk but does not count as a conflict; otherwise an
// unchanged name would be rejected. A missing name or folder is no conflict either, since no
// location can be formed yet.
bool ProjectEditor::willOverrideExisting(String const& directory, String const& name) const
{
    if (directory.isEmpty() || getProjectName(name).isEmpty())
        return false;
    File const location = getFileName(directory, name);
    if (location.getPath() == currentLocation().getPath())
        return false;
    return location.exists();
}

void ProjectEditor::hideFileChooser()
{
    // The dialog is hidden and not deleted, so workingDirectory can show it again with its
    // connection and formats in place.
    if (m_file_chooser != nullptr)
        QTTools::HideDialog(m_file_chooser, PopupInfo());
}

// Refills the grid from scratch. Horizontally there are three rows with the label beside its
// field; vertically each pair takes two rows of one column, so the project name moves from (1,0)
// and (1,1) to (2,0) and (3,0).
void ProjectEditor::layoutGrid(bool horizontal)
{
    QGridLayout* const grid = m_ui->top_grid_layout;
    // The items of the widgets are the grid's own; the folder row's layout is put back itself.
    while (QLayoutItem* const item = grid->takeAt(0))
        if (item->layout() == nullptr)
            delete item;
    if (horizontal)
    {
        grid->addWidget(m_ui->directory_label, 0, 0);
        grid->addLayout(m_ui->directory_layout, 0, 1);
        grid->addWidget(m_ui->project_name_label, 1, 0);
        grid->addWidget(m_ui->project_name_line_edit, 1, 1);
        grid->addWidget(m_ui->name_label, 2, 0);
        grid->addWidget(m_ui->name_line_edit, 2, 1);
        return;
    }
    grid->addWidget(m_ui->directory_label, 0, 0);
    grid->addLayout(m_ui->directory_layout, 1, 0);
    grid->addWidget(m_ui->project_name_label, 2, 0);
    grid->addWidget(m_ui->project_name_line_edit, 3, 0);
    grid->addWidget(m_ui->name_label, 4, 0);
    grid->addWidget(m_ui->name_line_edit, 5, 0);
}

void ProjectEditor::updateValues()
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    QTModelManager* const manager = target()->manager();
    // Names given by default are stored as translated texts: the fields show them in the current language.
    TranslatedString name;
    TranslatedString author;
    TranslatedString notes;
    File file;
    {
        // The lock covers only the copying into local values; the widgets are filled after it is
        // released.
        auto const lock = manager->readLock();
        DesignObject const object = manager->object(target()->id());
        Model const model = object.isValid() ? Model(object) : Model();
        model.getProperty(ProjectEditorName, name);
        model.getProperty(ProjectEditorAuthor, author);
        model.getProperty(ProjectEditorNotes, notes);
        model.getProperty(ProjectEditorFile, file);
    }
    // A field with the focus is skipped here and below, so a refresh cannot overwrite what the
    // user is typing.
    if (!m_ui->project_name_line_edit->hasFocus())
        m_ui->project_name_line_edit->_setText(name.translation(), false);
    if (!m_ui->work_directory_line_edit->hasFocus())
    {
        // The field shows the folder that contains the project, to match what getFileName appends
        // the name to. Both "/data/Pit 1.kto" and, with project folders, "/data/Pit 1/" show
        // "/data". Only a directory without the project folder option is shown as it is.
        bool const show_parent = !file.isDirectory() || FileAndFolderOptions::use_project_folders.value.get();
        File const shown = show_parent ? file.getParentDirectory() : file;
        m_ui->work_directory_line_edit->_setText(shown.getPath(), false);
    }
    if (!m_ui->name_line_edit->hasFocus())
        m_ui->name_line_edit->_setText(author.translation(), false);
    if (!m_ui->notes_box->hasFocus())
    {
        QString const text = ProjectEditorQString(notes.translation());
        // Equal text is left alone because setText also clears the undo history.
        if (m_ui->notes_box->toPlainText() != text)
        {
            // Shown, not typed: only the user's edits post a command.
            QSignalBlocker const block(m_ui->notes_box);
            m_ui->notes_box->setText(text);
        }
    }
}

// Does not write the property itself but posts a command to the manager. The stored value is read
// first under a short read lock, so finishing an edit without a change posts nothing.
void ProjectEditor::postPropertyChange(unsigned property, String const& text)
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    QTModelManager* const manager = target()->manager();
    String current;
    {
        auto const lock = manager->readLock();
        current = manager->object(target()->id()).getProperty<String>(property);
    }
    if (current == text)
        return;
    // The command takes the property and its new value as one string, with the property first and
    // "|" between them.
    String params;
    StringStream<DesignProperty>::toString(static_cast<DesignProperty>(property), params);
    params += "|";
    params += text;
    // The command is filled in completely before it is posted; ownership passes to the
    // DynamicPointer.
    auto* const command = new ManagedDesignCommand(ManagedDesignCommand::SET_DESIGN_PROPERTY);
    command->setParams(params);
    command->target_ids.add(target()->id());
    command->time_stamp = Time::SystemTime();
    manager->postCommand(DynamicPointer<DesignCommand>(command));
}

void ProjectEditor::workingDirectory()
{
    if (m_file_chooser == nullptr)
    {
        m_file_chooser = new FileChooserDialog(true, nullptr);
        // Connected once, at creation. Connecting at each click would run onChooserFinished
        // several times for one choice.
        connect(m_file_chooser, &FileChooserDialog::finishedSignal, this, &ProjectEditor::onChooserFinished);
        FileFormat folder(UUID::CreateUUID("Project"));
        folder.name = ProjectEditorText("Working Directory");
        folder.extension = File::PathSepS;
        Buffer<FileFormat> formats;
        formats.add(folder);
        m_file_chooser->setOptions(formats, false);
    }
    // Set at each opening, unlike the formats, so a default project path changed in the meantime
    // takes effect.
    m_file_chooser->setActionName(ProjectEditorText("Select Project Directory"));
    m_file_chooser->setCurrentDirectory(File(FileAndFolderOptions::default_project_path.value.get()));
    m_file_chooser->autoShowDialog(PopupInfo(m_ui->browse_project_name_button));
}

void ProjectEditor::onChooserFinished()
{
    Buffer<File> const selected = m_file_chooser->getSelected();
    // An empty selection means nothing was chosen, so the dialog just goes away and the folder
    // field keeps its text.
    if (selected.size() == 0)
    {
        hideFileChooser();
        return;
    }
    m_ui->work_directory_line_edit->_setText(selected[0].getPath(), false);
    // The choice takes the same path as a typed folder. fileChoosen also decides about the dialog:
    // it stays open when the project already exists there, so another folder can be picked.
    fileChoosen();
}

// Moves the project once both fields give a new, unoccupied location. An incomplete entry or the
// current location changes nothing, and an occupied location is refused, so an existing project is
// not overwritten.
void ProjectEditor::fileChoosen()
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    String const directory = m_ui->work_directory_line_edit->getValue();
    String const name = getProjectName(m_ui->project_name_line_edit->getValue());
    if (directory.isEmpty() || name.isEmpty())
        return;
    File const location = getFileName(directory, name);
    if (location.getPath() == currentLocation().getPath())
    {
        hideFileChooser();
        return;
    }
    if (location.exists())
    {
        // The hint is placed over the chooser, so it needs one to exist; for typed text the
        // fields' own checks report the conflict.
        if (m_file_chooser != nullptr)
            QToolTip::showText(
                m_file_chooser->mapToGlobal(QPoint(m_file_chooser->width() / 2, 0)),
                ProjectEditorQString(ProjectEditorText("Project already exists in this directory").translation()));
        return;
    }
    hideFileChooser();
    QTModelManager* const manager = target()->manager();
    ProjectFileManager* const files = manager->projectFileManager();
    if (files == nullptr)
        return;
    SaveOptions options;
    options.file = location;
    options.save_now = false;
    options.is_project_folder = true;
    options.is_temp = false;
    options.save_preview = true;
    files->moveProject(options);
    // Taken only after moveProject has returned, for the time stamp alone. The object is looked up
    // afresh under the lock and may be gone by then, hence the check.
    auto const lock = manager->writeLock();
    DesignObject const object = manager->object(target()->id());
    if (object.isValid())
        Model(object).updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO
