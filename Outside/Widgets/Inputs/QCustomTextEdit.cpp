/*
 * Tells the user's changes from texts set by code with two flags: m_setting mutes the change
 * handler while setValue runs, and m_changed remembers an edit until the focus leaves.
 */
#include "Outside/Widgets/Inputs/QCustomTextEdit.h"

#include "Outside/Widgets/Text/StringStreamQString.h"

namespace KALTO
{
QCustomTextEdit::QCustomTextEdit(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    connect(this, &QTextEdit::textChanged, this,
            [this]()
            {
                if (m_setting)
                    return;
                m_changed = true;
                emit edited();
            });
}

void QCustomTextEdit::setEditable(bool editable)
{
    setReadOnly(!editable);
}

void QCustomTextEdit::setValue(String const& value)
{
    QString const text = StringStream<QString>::fromString(value);
    // Setting an equal text again would still reset the cursor and the undo history.
    if (text == toPlainText())
        return;
    m_setting = true;
    setPlainText(text);
    m_setting = false;
}

String QCustomTextEdit::getValue() const
{
    String value;
    StringStream<QString>::toString(toPlainText(), value);
    return value;
}

void QCustomTextEdit::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    if (m_changed)
    {
        // Cleared before the signal, so a slot that makes the field lose the focus again does not
        // report the same edit twice.
        m_changed = false;
        emit editingFinished();
    }
}
} // namespace KALTO
