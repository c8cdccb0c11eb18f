#pragma once

#include "KALTO/Editors/Editor.h"

class Ui_ModelEditorUI;

namespace KALTO
{
/// The general "Properties" page of every design object but a project: name, author, creation software,
/// times, description and, for library objects, category and keywords, with the model-library actions.
/// Texts go to the object as design commands; the library actions write the object under the write lock.
class DesignObjectEditor : public Editor
{
    Q_OBJECT

  public:
    DesignObjectEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~DesignObjectEditor() override;

    void updateValues() override;

    [[nodiscard]] Ui_ModelEditorUI* form() const { return m_form; }

  public slots:
    void onDesignObjectUpdate();
    void searchTermsChanged();
    void updateSoftware();
    void descriptionChanged();

  private:
    void postTextChange(unsigned property, String const& text);
    /// Posts the command that sets one design property of the target to a value in text form.
    void postPropertyCommand(unsigned property, String const& value);
    /// Ends the typing in the form's focused field, so that a text typed without Return is written before a
    /// library button (which takes no focus) copies the object.
    void takeTypedText();
    void addToLibrary();
    void updateLibrary();
    void removeFromLibrary();

    Ui_ModelEditorUI* m_form;
    bool m_updating = false;
};
} // namespace KALTO
