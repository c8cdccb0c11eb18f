/*
 * Shows and edits the general properties of one design object, and adds, updates or removes its
 * library entry. Values flow in through updateValues, which copies them under the manager's read
 * lock and fills the widgets after releasing it. Typed descriptions and keywords flow out through
 * postTextChange, which posts a command if the text differs from the stored one. The library
 * actions take the write lock instead and change the object directly. An empty target is accepted:
 * the form is built, but there is nothing to read or post.
 */
#include "KALTO/Properties/DesignObjectEditor.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "KALTO/Library/LibraryManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Settings/DesignSettings.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "ui_ModelEditorUI.h"

#include <QCompleter>
#include <QFontDatabase>
#include <QStringList>

namespace KALTO
{
namespace
{
// Property numbers, passed as they are to getProperty and setProperty and cast to DesignProperty
// for commands and the software box. Each must match the model's number for that property: a wrong
// one still compiles, but reads or writes something else.
constexpr unsigned DesignEditorDescription = 6;
constexpr unsigned DesignEditorDescriptionEditable = 7;
constexpr unsigned DesignEditorCreated = 8;
constexpr unsigned DesignEditorModified = 9;
constexpr unsigned DesignEditorSoftware = 14;
constexpr unsigned DesignEditorKeywords = 22;
constexpr unsigned DesignEditorLibraryId = 36;

QString DesignEditorQString(TranslatedString const& text)
{
    return QString::fromUtf8(text.translation().c_str());
}

// QString::toStdString yields UTF-8, the encoding DesignEditorQString reads back. Going through
// c_str() cuts the text at an embedded zero character.
String DesignEditorPlainText(QString const& text)
{
    std::string const bytes = text.toStdString();
    return String(bytes.c_str());
}

// An invalid time shows "NaN" in both places. Otherwise the label stops at the minute and the
// tooltip adds seconds and fractions.
void DesignEditorShowTime(QLabel* label, Time const& time)
{
    if (!time.isValid())
    {
        label->setText("NaN");
        label->setToolTip("NaN");
        return;
    }
    label->setText(QString::fromUtf8(time.toString(true, "YYYY-MM-DD HH:mm").c_str()));
    label->setToolTip(QString::fromUtf8(time.toString(true, "YYYY-MM-DD HH:mm:ss.ffff").c_str()));
}
} // namespace

DesignObjectEditor::DesignObjectEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : Editor(target, nullptr), m_form(new Ui_ModelEditorUI())
{
    if (parent != nullptr)
        setParent(parent);
    // Creates the widgets that the m_form members point to, so it has to come before the first use
    // of any of them.
    m_form->setupUi(this);
    setWindowTitle(DesignEditorQString(_t("Properties")));

    // These boxes are bound to a property of the target, as is the category box below.
    // updateValues does not fill them, unlike the description and keywords, which this class reads
    // and posts itself.
    m_form->name_textbox->setTarget(target);
    m_form->name_textbox->setDesignProperty(DesignProperty::NAME);
    m_form->software_value->setTarget(target);
    m_form->software_value->setDesignProperty(static_cast<DesignProperty>(DesignEditorSoftware));
    m_form->author_textbox->setTarget(target);
    m_form->author_textbox->setDesignProperty(DesignProperty::AUTHOR);

    if (target)
    {
        // The translated categories are collected once, here. Categories the library gains later
        // do not appear in this completer.
        QStringList categories;
        DynamicPointer<LibraryManager> const library = target->manager()->libraryManager();
        if (library)
            for (TranslatedString const& category : library->getCategories())
                categories.append(DesignEditorQString(category));
        auto* const completer = new QCompleter(categories, this);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        // The popup lists every category whatever has been typed; the typed text just decides
        // which one is marked as current.
        completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        m_form->category_line_edit->setCompleter(completer);
    }
    m_form->category_line_edit->setTarget(target);
    m_form->category_line_edit->setDesignProperty(DesignProperty::CATEGORY);

    m_form->description_textbox->setWindowTitle(DesignEditorQString(_t("Description")));
    // Connected before the first updateValues, so filling the box already calls
    // descriptionChanged. The comparison in postTextChange keeps text equal to the stored one from
    // being posted.
    connect(m_form->description_textbox, &QTextEdit::textChanged, this, &DesignObjectEditor::descriptionChanged);
    m_form->keywords->setWindowTitle(DesignEditorQString(_t("Keywords")));
    connect(m_form->keywords, &QTextEdit::textChanged, this, &DesignObjectEditor::searchTermsChanged);
    connect(m_form->update_software_button, &QToolButton::clicked, this, &DesignObjectEditor::updateSoftware);

    m_form->description_textbox->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    updateValues();

    TranslatedString const author = DesignSettings::defaultSettings().author_label.get();
    m_form->author_textbox->setTitle(author);
    m_form->author_label->setText(author);

    // Shared setup of the three library buttons. The wrapper drops the Button argument, so an
    // action needs no parameters.
    auto const library_button = [](Button* button, char const* label, std::function<void()> action)
    {
        button->setButtonState(static_cast<Button::ButtonState>(6));
        button->setup(_t(label), String(), [action = std::move(action)](Button*) { action(); });
    };
    library_button(m_form->add_to_library_button, "Add to Library", [this]() { addToLibrary(); });
    library_button(m_form->remove_from_library_button, "Remove From Library", [this]() { removeFromLibrary(); });
    library_button(m_form->update_library_button, "Update Library Object", [this]() { updateLibrary(); });

    orientationController()->run(m_form->top_layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);
    orientationController()->run(m_form->library_widget_layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);

    updateValues();
}

DesignObjectEditor::~DesignObjectEditor()
{
    // Frees just the structure of pointers. The widgets are children of this editor and are
    // deleted by the QWidget destructor afterwards.
    delete m_form;
}

// For an object that is no longer valid, the defaults below are shown: empty texts, default times
// and an editable description. Each exit after m_updating is set has to clear it, or later updates
// would do nothing.
void DesignObjectEditor::updateValues()
{
    // Changing the widgets emits signals; a call that comes back here because of them returns at
    // once.
    if (m_updating)
        return;
    m_updating = true;
    if (!target())
    {
        m_updating = false;
        return;
    }
    QTModelManager* const manager = target()->manager();
    TranslatedString description;
    TranslatedString keywords;
    Time modified;
    Time created;
    bool editable = true;
    UUID library_id;
    {
        // The update thread and imports write the scene meanwhile.
        RLock const lock = manager->readLock();
        DesignObject const object = manager->object(target()->id());
        if (object.isValid())
        {
            library_id = object.getProperty<UUID>(DesignEditorLibraryId);
            description = object.getProperty<TranslatedString>(DesignEditorDescription);
            keywords = object.getProperty<TranslatedString>(DesignEditorKeywords);
            modified = object.getProperty<Time>(DesignEditorModified);
            created = object.getProperty<Time>(DesignEditorCreated);
            editable = object.getProperty<bool>(DesignEditorDescriptionEditable);
        }
    }
    DynamicPointer<LibraryManager> const library = manager->libraryManager();
    // An id the library does not know counts as not in the library, so the add button is offered
    // again. One of the add button and the library widget is shown, the other hidden.
    bool const in_library = library && library->hasID(library_id);
    // While the editor is not visible, as during construction, the change takes no time.
    int const duration = isVisible() ? 300 : 0;
    ResizeVisibleAnimation::run(m_form->add_to_library_button, !in_library, true, duration, 0);
    ResizeVisibleAnimation::run(m_form->library_widget, in_library, true, duration, 0);

    // A box being typed in is left alone, since setPlainText would replace the text and reset the
    // cursor and undo history. A change from elsewhere shows at the first update after it loses
    // focus.
    if (!m_form->description_textbox->hasFocus())
        m_form->description_textbox->setPlainText(DesignEditorQString(description));
    if (!m_form->keywords->hasFocus())
        m_form->keywords->setPlainText(DesignEditorQString(keywords));
    DesignEditorShowTime(m_form->modified_time, modified);
    DesignEditorShowTime(m_form->created_time, created);
    m_form->description_textbox->setReadOnly(!editable);
    m_updating = false;
}

void DesignObjectEditor::onDesignObjectUpdate()
{
    updateValues();
}

// Runs at every change of the text, not at the end of typing. The stored value is read under the
// read lock, and the command is posted after that lock is released.
void DesignObjectEditor::postTextChange(unsigned property, String const& text)
{
    if (!target())
        return;
    String current;
    {
        RLock const lock = target()->manager()->readLock();
        current = target()->manager()->object(target()->id()).getProperty<String>(property);
    }
    if (current != text)
        postPropertyCommand(property, text);
}

// Joins the property's text form, a "|" and the unchanged value: for the value "Box" the
// parameters end in "|Box". The target is used untested, so callers check it first.
void DesignObjectEditor::postPropertyCommand(unsigned property, String const& value)
{
    String params;
    StringStream<DesignProperty>::toString(static_cast<DesignProperty>(property), params);
    params += "|";
    params += value;
    auto* const command = new ManagedDesignCommand(ManagedDesignCommand::SET_DESIGN_PROPERTY);
    command->setParams(params);
    target()->postCommand(DynamicPointer<DesignCommand>(command));
}

void DesignObjectEditor::descriptionChanged()
{
    postTextChange(DesignEditorDescription, DesignEditorPlainText(m_form->description_textbox->toPlainText()));
}

void DesignObjectEditor::searchTermsChanged()
{
    postTextChange(DesignEditorKeywords, DesignEditorPlainText(m_form->keywords->toPlainText()));
}

void DesignObjectEditor::updateSoftware()
{
    if (!target())
        return;
    TranslatedString const software = ApplicationResource::ApplicationNameAndVersion();
    TranslatedString current;
    {
        RLock const lock = target()->manager()->readLock();
        current = target()->manager()->object(target()->id()).getProperty<TranslatedString>(DesignEditorSoftware);
    }
    if (current == software)
        return;
    String value;
    // The name is a TranslatedString, so it is posted in its stream form, not as plain text like
    // the description.
    StringStream<TranslatedString>::toString(software, value);
    postPropertyCommand(DesignEditorSoftware, value);
}

// Ends typing in this editor before a library action. focusWidget may name a child that was
// focused earlier, hence the hasFocus test. Call it before taking the write lock: losing focus
// runs the box's handlers, which may need the manager's lock themselves.
void DesignObjectEditor::takeTypedText()
{
    QWidget* const focused = focusWidget();
    if (focused != nullptr && focused->hasFocus() && isAncestorOf(focused))
        focused->clearFocus();
}

// The buttons do not switch here; that happens at the next updateValues.
void DesignObjectEditor::addToLibrary()
{
    if (!target())
        return;
    takeTypedText();
    QTModelManager* const manager = target()->manager();
    WLock const lock = manager->writeLock();
    DesignObject const object = manager->object(target()->id());
    if (!object.isValid())
        return;
    // The object's own id becomes its library id, which updateLibrary and removeFromLibrary later
    // read back to find the entry.
    object.setProperty<UUID>(DesignEditorLibraryId, target()->id());
    if (DynamicPointer<LibraryManager> const library = manager->libraryManager())
        library->addToLibrary(target()->id(), UUID());
    object.updateDesignModifiedTime(Time::SystemTime());
}

void DesignObjectEditor::updateLibrary()
{
    if (!target())
        return;
    takeTypedText();
    QTModelManager* const manager = target()->manager();
    WLock const lock = manager->writeLock();
    DesignObject const object = manager->object(target()->id());
    if (!object.isValid())
        return;
    UUID const library_id = object.getProperty<UUID>(DesignEditorLibraryId);
    // Stamped before the library call, so the object already carries its new time when the library
    // receives it.
    object.updateDesignModifiedTime(Time::SystemTime());
    if (DynamicPointer<LibraryManager> const library = manager->libraryManager())
        library->addToLibrary(target()->id(), library_id);
}

void DesignObjectEditor::removeFromLibrary()
{
    if (!target())
        return;
    QTModelManager* const manager = target()->manager();
    WLock const lock = manager->writeLock();
    DesignObject const object = manager->object(target()->id());
    if (!object.isValid())
        return;
    // Read before the next line clears it, because the removal below still needs the old id.
    UUID const library_id = object.getProperty<UUID>(DesignEditorLibraryId);
    object.setProperty<UUID>(DesignEditorLibraryId, UUID());
    // After "Add" the library id is this object's own id: only the library entry and its file go, the object
    // being edited stays in the project.
    if (DynamicPointer<LibraryManager> const library = manager->libraryManager())
        library->removeFromLibrary(library_id, false);
    object.updateDesignModifiedTime(Time::SystemTime());
}
} // namespace KALTO
