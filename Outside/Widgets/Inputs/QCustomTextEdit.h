#pragma once

#include "Base/Text/String.h"

#include <QTextEdit>

namespace KALTO
{
/// A multi-line plain-text field. User-interface thread only.
///
/// A value set from code emits nothing; each change the user makes emits edited, and leaving the field
/// after a change emits editingFinished. While not editable it is read-only (text can still be selected
/// and copied). Markup is never read, so pasted or set texts cannot load resources.
class QCustomTextEdit : public QTextEdit
{
    Q_OBJECT

  public:
    explicit QCustomTextEdit(QWidget* parent = nullptr);

    void setEditable(bool editable);
    [[nodiscard]] bool isEditable() const { return !isReadOnly(); }
    /// Shows the text; emits nothing.
    void setValue(String const& value);
    [[nodiscard]] String getValue() const;

  signals:
    /// The user changed the text.
    void edited();
    /// The user left the field after changing it.
    void editingFinished();

  protected:
    void focusOutEvent(QFocusEvent* event) override;

  private:
    bool m_setting = false;
    bool m_changed = false;
};
} // namespace KALTO
