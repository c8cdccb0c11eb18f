/*
 * Edits one translation beside a reference language and saves it. m_edited is the working state,
 * m_saved the state Discard returns to, and m_reference supplies the entries that become rows.
 * setTranslation loads the first two; typing in a row goes through textEdited into m_edited, while
 * updateTranslationList rebuilds the rows when the reference, the search, the filter or the whole
 * translation changes. The Save button depends on the name, the id and m_modified, and
 * updateSaveButton has to run after these change.
 */
#include "KALTO/Startup/LanguageEditor.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "KALTO/Startup/LanguageHighlighter.h"
#include "KALTO/Startup/StartupLabel.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Inputs/TranslationCombo.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace KALTO
{
namespace
{
// Looks the text up through Qt's own translators under the form's context, separately from
// TranslatedString. Qt returns the source text when it has no translation.
QString FormText(char const* text)
{
    return QCoreApplication::translate("LanguageEditorUI", text);
}

QString Q(String const& text)
{
    return StringStream<QString>::fromString(text);
}

// The reverse of Q, used to bring text typed into a Qt field back into the application's string
// type.
String S(QString const& text)
{
    String result;
    StringStream<QString>::toString(text, result);
    return result;
}

// The object name lets a widget be found by name or addressed in a style sheet. A null parent is
// for a widget that is handed to an owner later.
template <class T> T* Named(QWidget* parent, char const* name)
{
    auto* const widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}
} // namespace

// Turns the search text into one capture group for the highlighter. For example, [x] becomes
// (\[x\]), so the brackets match literally. An empty search gives (), which has nothing to
// highlight; updateTranslationList adds no rule in that case.
QString LanguageSearchPattern(QString const& search)
{
    QString escaped = search;
    // Backslashes come first: escaping them after the brackets would double the backslashes that
    // were just added.
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    for (char const* special : {"[", "]", "(", ")"})
        escaped.replace(QLatin1String(special), QLatin1String("\\") + QLatin1String(special));
    return QLatin1String("(") + escaped + QLatin1String(")");
}

// The reference is looked up before the form exists, but the note about a missing one has to wait
// for setupForm to create label_4. setupButtons and the connections likewise need the widgets made
// there.
LanguageEditor::LanguageEditor(QWidget* parent) : QWidget(parent)
{
    Dictionary<String, Translator> const available = Translator::GetAvailableTranslations(File());
    auto const english = available.find(String("en_US"));
    // The iterator may be read only when en_US was found. Otherwise m_reference keeps its default
    // value and the flag keeps the list empty until a reference is chosen.
    m_has_reference = english != available.end();
    if (m_has_reference)
        m_reference = english->second;
    setupForm();
    setWindowTitle(Q(StartupLabel("Translation Editor").translation()));
    if (!m_has_reference)
        label_4->setText(label_4->text() + QLatin1Char('\n') +
                         Q(TranslatedString("language_editor_no_reference",
                                            "No reference language (en_US) was found; nothing can be listed.")
                               .translation()));
    setupButtons();

    // Acts when editing ends, not on each key. The comparison avoids writing an unchanged name
    // back into m_edited.
    connect(language_name_edit, &QCustomLineEdit::editingFinishedSignal, this,
            [this]()
            {
                String const value = language_name_edit->getValue();
                if (value != m_edited.name())
                    m_edited.setName(value);
                updateSaveButton();
            });
    connect(language_id_edit, &QCustomLineEdit::editingFinishedSignal, this,
            [this]()
            {
                String const value = language_id_edit->getValue();
                if (value != m_edited.id())
                    m_edited.setID(value);
                updateSaveButton();
            });
    connect(reference_language, &TranslationCombo::edited, this,
            [this]()
            {
                Translator const chosen = reference_language->currentTranslation();
                // Picking the current reference again returns early, which spares rebuilding all
                // the rows. Without a reference the ids are not compared and the choice is
                // accepted.
                if (m_has_reference && chosen.id() == m_reference.id())
                    return;
                reference_language->setTranslation(chosen);
                // The reference and its flag must be set before updateTranslationList, which reads
                // both to decide what to list.
                m_reference = chosen;
                m_has_reference = true;
                updateTranslationList();
                updateSaveButton();
            });
    connect(search_widget, &QCustomLineEdit::editedSignal, this, [this]() { updateTranslationList(); });
    connect(show_only_missing, &QCheckBox::toggled, this, [this]() { updateTranslationList(); });
    // Should this call raise the edited signal, the handler above returns at once because the ids
    // are equal.
    if (m_has_reference)
        reference_language->setTranslation(m_reference);
    // An empty search is a normal state: it lists entries without a text filter, so clearing the
    // field has to be accepted.
    search_widget->customValidator()->allow_empty = true;
}

LanguageEditor::~LanguageEditor() = default;

// Builds the static frame from top to bottom: name, id and reference; search; column headings;
// scroll area; note; buttons. Texts are set at the end, once the widgets exist. The translation
// rows are not made here but by updateTranslationList.
void LanguageEditor::setupForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LanguageEditorUI"));
    resize(485, 289);
    auto* const vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));

    auto* const top = new QHBoxLayout();
    top->setObjectName(QStringLiteral("horizontalLayout"));
    auto* const label = Named<QCustomLabel>(this, "label");
    language_name_edit = Named<QCustomLineEdit>(this, "language_name_edit");
    auto* const label_2 = Named<QCustomLabel>(this, "label_2");
    language_id_edit = Named<QCustomLineEdit>(this, "language_id_edit");
    auto* const label_8 = Named<QCustomLabel>(this, "label_8");
    reference_language = Named<TranslationCombo>(this, "reference_language");
    // The casts give the list elements one common type; a braced list of different pointer types
    // would not compile in this loop.
    for (QWidget* const widget : {static_cast<QWidget*>(label), static_cast<QWidget*>(language_name_edit),
                                  static_cast<QWidget*>(label_2), static_cast<QWidget*>(language_id_edit),
                                  static_cast<QWidget*>(label_8), static_cast<QWidget*>(reference_language)})
        top->addWidget(widget);
    vertical->addLayout(top);

    auto* const search_row = new QHBoxLayout();
    search_row->setObjectName(QStringLiteral("horizontalLayout_4"));
    auto* const label_7 = Named<QLabel>(this, "label_7");
    search_widget = Named<QCustomLineEdit>(this, "search_widget");
    show_only_missing = Named<QCheckBox>(this, "show_only_missing");
    search_row->addWidget(label_7);
    search_row->addWidget(search_widget);
    search_row->addWidget(show_only_missing);
    vertical->addLayout(search_row);

    auto* const headings = new QHBoxLayout();
    headings->setObjectName(QStringLiteral("horizontalLayout_3"));
    auto* const label_6 = Named<QCustomLabel>(this, "label_6");
    auto* const label_5 = Named<QCustomLabel>(this, "label_5");
    label_6->setAlignment(Qt::AlignCenter);
    label_5->setAlignment(Qt::AlignCenter);
    headings->addWidget(label_6);
    headings->addWidget(label_5);
    vertical->addLayout(headings);

    scrollArea = Named<QScrollArea>(this, "scrollArea");
    // Lets the contents follow the width of the scroll area, so both text columns share the
    // available space.
    scrollArea->setWidgetResizable(true);
    // Belongs to the scroll area after setWidget. QScrollArea deletes it, with the widgets inside,
    // when updateTranslationList sets its own container, so no member may keep a pointer into it.
    auto* const contents = Named<QWidget>(nullptr, "scrollAreaWidgetContents");
    auto* const contents_layout = new QVBoxLayout(contents);
    contents_layout->setObjectName(QStringLiteral("verticalLayout_2"));
    contents_layout->setContentsMargins(0, 0, 0, 0);
    auto* const main_layout = new QGridLayout();
    main_layout->setObjectName(QStringLiteral("main_layout"));
    auto* const label_3 = Named<QLabel>(contents, "label_3");
    label_3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* const common_characters = Named<QPlainTextEdit>(contents, "common_characters");
    common_characters->setTextInteractionFlags(Qt::TextEditorInteraction | Qt::TextBrowserInteraction);
    common_characters->setBackgroundVisible(false);
    common_characters->setDocumentTitle(QStringLiteral("dd"));
    main_layout->addWidget(label_3, 0, 0);
    main_layout->addWidget(common_characters, 0, 1);
    contents_layout->addLayout(main_layout);
    scrollArea->setWidget(contents);
    vertical->addWidget(scrollArea);

    label_4 = Named<QLabel>(this, "label_4");
    label_4->setWordWrap(true);
    vertical->addWidget(label_4);

    auto* const buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    // The expanding spacer takes the spare width and pushes the buttons to the right.
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    new_button = Named<Button>(this, "new_button");
    copy_button = Named<Button>(this, "copy_button");
    browse_button = Named<Button>(this, "browse_button");
    save_button = Named<Button>(this, "save_button");
    discard_button = Named<Button>(this, "discard_button");
    for (Button* const button : {new_button, copy_button, browse_button, save_button, discard_button})
        buttons->addWidget(button);
    vertical->addLayout(buttons);

    // A placeholder title that the constructor replaces after this method returns.
    setWindowTitle(FormText("Form"));
    label->setText(FormText("Language Name"));
    label_2->setText(FormText("Language ID"));
    label_8->setText(FormText("Reference Language"));
    label_7->setText(FormText("Search"));
    show_only_missing->setText(FormText("Show Only Missing"));
    label_6->setText(FormText("Reference"));
    label_5->setText(FormText("Translation"));
    label_3->setText(FormText("Common Characters: "));
    label_4->setText(FormText("Note: Do not translate anything inside of the \"[]\" brackets"));
    new_button->setText(FormText("New"));
    copy_button->setText(FormText("Copy Reference"));
    browse_button->setText(FormText("Browse"));
    save_button->setText(FormText("Save"));
    discard_button->setText(FormText("Discard"));
}

// Discard, Copy and Save ask first and act in the answer callback, so nothing has changed yet when
// the click handler returns. Any answer but the confirming one leaves the translation as it is.
void LanguageEditor::setupButtons()
{
    // Replaces both the working and the saved state without a question, so Discard cannot bring
    // the previous translation back afterwards.
    new_button->setup(StartupLabel("New"), String(), [this](Button*) { setTranslation(Translator()); });
    discard_button->setup(
        StartupLabel("Discard"), String(),
        [this](Button*)
        {
            QTTools::ShowMessageBox(
                StartupLabel("Revert Changes"),
                TranslatedString("revert_language_settings",
                                 "Language setting changes made since last save will be reverted. Are you sure?"),
                QMessageBox::Discard | QMessageBox::Cancel,
                [this](QTTools::StandardButton answer, PopupInfo const&)
                {
                    // Passes a copy because setTranslation assigns m_saved while it still reads
                    // its parameter by reference.
                    if (answer == QMessageBox::Discard)
                        setTranslation(Translator(m_saved));
                },
                PopupInfo(QRect()));
        });
    copy_button->setup(StartupLabel("Copy From Reference"), String(),
                       [this](Button*)
                       {
                           QTTools::ShowMessageBox(
                               StartupLabel("Copy From Reference"),
                               TranslatedString("copy_language_settings",
                                                "The current translation will be replaced with reference language "
                                                "and changes made since last save will be reverted. Are you sure?"),
                               QMessageBox::Ok | QMessageBox::Cancel,
                               [this](QTTools::StandardButton answer, PopupInfo const&)
                               {
                                   if (answer == QMessageBox::Ok)
                                       copyFromReference();
                               },
                               PopupInfo(QRect()));
                       });
    save_button->setup(StartupLabel("Save"), String(),
                       [this](Button*)
                       {
                           QTTools::ShowMessageBox(
                               StartupLabel("Save Changes"),
                               TranslatedString("save_language_settings",
                                                "Saving changes will override the old language. Are you sure?"),
                               QMessageBox::Save | QMessageBox::Cancel,
                               [this](QTTools::StandardButton answer, PopupInfo const&)
                               {
                                   if (answer == QMessageBox::Save)
                                       save();
                               },
                               PopupInfo(QRect()));
                       });
    browse_button->setup(StartupLabel("Browse"), String(),
                         [this](Button*)
                         {
                             // Exceptions are caught inside the click handler and shown as a
                             // dialog, since Qt does not support exceptions passing through its
                             // event handling.
                             try
                             {
                                 ApplicationResource::OpenExplorerWindow(m_edited.activeTranslatorFile().getPath());
                             }
                             catch (Exception const& exception)
                             {
                                 QTErrorDialog::CreateErrorDialog(exception, nullptr);
                             }
                         });
    for (Button* const button : {new_button, copy_button, browse_button, save_button, discard_button})
        button->setButtonState(Button::e_text_beside_icon_full_width);
}

// m_edited is assigned before the two fields, so a handler that compares them finds equal values.
// m_modified is cleared before updateSaveButton reads it, and building the rows does not set it
// again, because they are filled before their signals are connected.
void LanguageEditor::setTranslation(Translator const& translation)
{
    m_edited = translation;
    m_saved = translation;
    language_name_edit->setValue(translation.name());
    language_id_edit->setValue(translation.id());
    m_modified = false;
    updateTranslationList();
    updateSaveButton();
}

void LanguageEditor::updateSaveButton()
{
    // Typing in a row or copying the reference sets m_modified. An empty name or id keeps the
    // button off even then.
    save_button->setEnabled(!m_edited.name().isEmpty() && !m_edited.id().isEmpty() && m_modified);
}

// m_saved is left alone, so Discard can still undo the copy. The rows are rebuilt because their
// fields show the texts from before it.
void LanguageEditor::copyFromReference()
{
    m_edited.copyTranslationsFrom(m_reference);
    updateTranslationList();
    m_modified = true;
    updateSaveButton();
}

void LanguageEditor::save()
{
    try
    {
        // If this throws, the assignment below is skipped and Discard still returns to the last
        // state that was saved.
        m_edited.saveTranslation(File());
        // The saved copy reads the file just written.
        m_saved = m_edited;
    }
    catch (Exception const& exception)
    {
        QTErrorDialog::CreateErrorDialog(exception, nullptr);
    }
}

// Runs on each change of a row's text and stores it in m_edited under the row's id. The list is
// not rebuilt, so with Show Only Missing a row stays in place while its text is typed and goes at
// the next rebuild.
void LanguageEditor::textEdited(String const& id, QPlainTextEdit* field)
{
    QString const text = field->toPlainText();
    m_edited.translationINI().addManagedOption(id, S(text), true);
    m_modified = true;
    field->setToolTip(text);
    updateSaveButton();
}

// Builds a new container with two grid rows per entry and swaps it into the scroll area. An entry
// is left out when the missing filter or the search rejects it. Since m_edited supplies the texts,
// edits survive a rebuild.
void LanguageEditor::updateTranslationList()
{
    scrollArea->setEnabled(false);
    // Without a reference the dictionary is empty, the loop does not run and the container holds
    // just the spacer.
    Dictionary<String, String> const reference =
        m_has_reference ? m_reference.translatedStrings() : Dictionary<String, String>();
    auto* const container = new QWidget();
    container->setObjectName(QStringLiteral("translation_rows"));
    auto* const grid = new QGridLayout(container);
    // Equal stretch gives the reference and the translation half the width each.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // The height follows the style: a large icon size of 32 gives fields 64 high.
    int const row_height = 2 * style()->pixelMetric(QStyle::PM_LargeIconSize);
    bool const only_missing = show_only_missing->isChecked();
    String const search = search_widget->getValue();
    QString const search_text = Q(search);
    QRegularExpression const highlight(LanguageSearchPattern(search_text));
    QTextCharFormat found;
    found.setBackground(Qt::yellow);
    int r = 0;
    for (auto const& [id, reference_text] : reference)
    {
        // An empty result is what counts as missing, so a translation stored as empty text is
        // listed as missing too.
        String const current = m_edited.convertText(id, String());
        if (only_missing && !current.isEmpty())
            continue;
        QString const current_text = Q(current);
        QString const reference_q = Q(reference_text);
        // A row stays if the id, the reference or the translation contains the search text,
        // whatever the case. Searching for open keeps an entry with the id FILE_OPEN even when
        // neither text has the word. Skipped entries leave r unchanged, so the grid gets no gaps.
        if (!search.isEmpty() && !Q(id).contains(search_text, Qt::CaseInsensitive) &&
            !reference_q.contains(search_text, Qt::CaseInsensitive) &&
            !current_text.contains(search_text, Qt::CaseInsensitive))
            continue;
        auto* const id_label = new QCustomLabel(TranslatedString(String(), id), container);
        id_label->setObjectName(QStringLiteral("translation_id"));
        id_label->setWordWrap(true);
        id_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        id_label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        grid->addWidget(id_label, r, 0);

        // Created before the reference label because the label takes its palette and text colour
        // role from this field.
        auto* const field = new QPlainTextEdit(container);
        auto* const reference_label = new QLabel(reference_q, container);
        reference_label->setObjectName(QStringLiteral("reference_text"));
        reference_label->setBackgroundRole(QPalette::AlternateBase);
        reference_label->setAutoFillBackground(true);
        reference_label->setForegroundRole(field->foregroundRole());
        reference_label->setPalette(field->palette());
        reference_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // With the size ignored and the height fixed, a long reference text wraps in its column
        // and cannot widen the grid or make its row taller than the field beside it.
        reference_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        reference_label->setFixedHeight(row_height);
        reference_label->setWordWrap(true);
        grid->addWidget(reference_label, r + 1, 0);

        field->setObjectName(QStringLiteral("translation_text"));
        // Carries the entry's id on the widget, so a field can be matched to its entry from
        // outside.
        field->setProperty("translation_id", Q(id));
        field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        field->setFixedHeight(row_height);
        // Tab moves on to the next field instead of putting a tab character into the translation.
        field->setTabChangesFocus(true);
        // The search rule is added before the text is set, so the first highlighting pass already
        // covers it.
        auto* const highlighter = new LanguageHighlighter(field->document());
        if (!search.isEmpty())
            highlighter->addRule(highlight, found);
        // Set before textChanged is connected; otherwise filling the row would call textEdited and
        // mark an untouched translation as modified.
        field->setPlainText(current_text);
        field->setToolTip(current_text);
        // A copy, because id refers into the local dictionary, which is gone when the connected
        // lambda runs.
        String const row_id = id;
        connect(field, &QPlainTextEdit::textChanged, this, [this, row_id, field]() { textEdited(row_id, field); });
        grid->addWidget(field, r + 1, 1);
        // The id takes one grid row, the reference and the field the next: the first entry shown
        // uses rows 0 and 1, the third rows 4 and 5.
        r += 2;
    }
    // Takes the spare height below the last entry, so that a short list stays at the top.
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), r, 1);
    container->setAttribute(Qt::WA_ShowWithoutActivating);
    // Comes after the layout is filled, as QScrollArea expects. It takes ownership and deletes the
    // former container; the old fields go with it, and so do their connections.
    scrollArea->setWidget(container);
    scrollArea->setEnabled(true);
}
} // namespace KALTO
