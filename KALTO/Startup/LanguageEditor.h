#pragma once
#include "Base/Text/String.h"
#include "Base/Text/Translator.h"

#include <QWidget>

class QCheckBox;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QScrollArea;

namespace KALTO
{
class Button;
class QCustomLabel;
class QCustomLineEdit;
class TranslationCombo;

/// The translation editor: for every text id of a reference language, the reference text beside the text
/// of the language being edited. Works on copies; only Save writes the edited language's own file.
/// Invariant: Save is enabled exactly when the edited language has a name and an id and was modified.
class LanguageEditor : public QWidget
{
  public:
    explicit LanguageEditor(QWidget* parent = nullptr);
    ~LanguageEditor() override;

    /// Starts a fresh edit of a copy of the translation: fields filled, unmodified, rows rebuilt.
    void setTranslation(Translator const& translation);
    /// Rebuilds the rows from the reference table, the search text and the missing-only filter.
    void updateTranslationList();

    [[nodiscard]] Translator const& editedTranslation() const { return m_edited; }
    [[nodiscard]] Translator const& referenceTranslation() const { return m_reference; }
    [[nodiscard]] bool isModified() const { return m_modified; }
    /// True when the program's translations hold no "en_US" to compare with.
    [[nodiscard]] bool hasReference() const { return m_has_reference; }

  private:
    void setupForm();
    void setupButtons();
    void updateSaveButton();
    void textEdited(String const& id, QPlainTextEdit* field);
    void copyFromReference();
    void save();

    bool m_modified = false;
    bool m_has_reference = false;
    Translator m_edited;
    Translator m_reference;
    Translator m_saved;

    // The form's widgets (object names as in the form).
    QCustomLineEdit* language_name_edit = nullptr;
    QCustomLineEdit* language_id_edit = nullptr;
    TranslationCombo* reference_language = nullptr;
    QCustomLineEdit* search_widget = nullptr;
    QCheckBox* show_only_missing = nullptr;
    QScrollArea* scrollArea = nullptr;
    QLabel* label_4 = nullptr;
    Button* new_button = nullptr;
    Button* copy_button = nullptr;
    Button* browse_button = nullptr;
    Button* save_button = nullptr;
    Button* discard_button = nullptr;
};

/// The search text as a literal-ish highlight pattern: backslash, "[", "]", "(" and ")" escaped (backslashes
/// first), enclosed in "(" and ")"; other characters keep their pattern meaning.
[[nodiscard]] QString LanguageSearchPattern(QString const& search);
} // namespace KALTO
