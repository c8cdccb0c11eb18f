/*
 * Offers number keys that edit a copy of a line edit's text. Focus entering a QCustomLineEdit
 * makes it the current field and loads its text into the editor; the keys change only the editor,
 * and enter writes the result back. Showing and hiding is left to whoever listens to the two
 * request signals, while m_requested notes that a popup was asked for and not yet withdrawn.
 */
#include "Outside/Widgets/Keypad/Keypad.h"

#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace KALTO
{
namespace
{
// Key texts in rows; the names of the edit keys are what the user reads on them.
char const* const KeyRows[5][4] = {{"7", "8", "9", "\u232b"},
                                   {"4", "5", "6", "C"},
                                   {"1", "2", "3", "Esc"},
                                   {"\u00b1", "0", ".", "Enter"},
                                   {nullptr, nullptr, nullptr, nullptr}};
} // namespace

Keypad::Keypad(QWidget* parent) : QWidget(parent)
{
    auto* const layout = new QVBoxLayout(this);
    m_editor = new QLineEdit(this);
    m_editor->setObjectName("keypad_editor");
    layout->addWidget(m_editor);
    auto* const grid = new QGridLayout();
    layout->addLayout(grid);
    // The row of null pointers ends the table.
    for (int row = 0; KeyRows[row][0] != nullptr; ++row)
        for (int column = 0; column < 4; ++column)
        {
            QString const key = QString::fromUtf8(KeyRows[row][column]);
            auto* const button = new QPushButton(key, this);
            button->setObjectName("key " + key);
            // Keys never take the focus, so pressing them leaves the field current.
            button->setFocusPolicy(Qt::NoFocus);
            button->setMinimumSize(48, 40);
            connect(button, &QPushButton::clicked, this, [this, key]() { pressKey(key); });
            grid->addWidget(button, row, column);
        }
    // This signal reports focus changes of the whole application, so fields need not register with
    // the keypad.
    connect(qApp, &QApplication::focusChanged, this, &Keypad::onFocusChanged);
    connect(m_editor, &QLineEdit::returnPressed, this, &Keypad::enter);
}

Keypad::~Keypad() = default;

Keypad* Keypad::DefaultKeypad()
{
    // The guarded pointer turns null when the keypad is deleted, so a later call makes a new one
    // instead of returning a dangling pointer.
    static QPointer<Keypad> keypad;
    if (keypad.isNull())
    {
        keypad = new Keypad();
        keypad->setWindowFlag(Qt::Tool);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, keypad.data(), &QObject::deleteLater);
    }
    return keypad.data();
}

void Keypad::onFocusChanged(QWidget*, QWidget* now)
{
    if (auto* const field = qobject_cast<QCustomLineEdit*>(now))
    {
        if (!WidgetOptions::IsTouchOptimized() || !WidgetOptions::use_keypad_in_touch.value.get())
            return;
        // Coming back to the same field leaves m_last alone, so it still names the field edited
        // before.
        if (field != m_current)
        {
            m_last = m_current;
            m_current = field;
        }
        m_editor->setText(field->text());
        m_requested = true;
        emit requestPopupSignal();
        return;
    }
    // Focus moving into the keypad, such as a click in its editor, keeps the request alive. A null
    // widget, as when the application loses the focus, asks to hide.
    if (!m_requested || (now != nullptr && (now == this || isAncestorOf(now))))
        return;
    m_requested = false;
    emit requestHideSignal();
}

void Keypad::pressKey(QString const& key)
{
    QString text = m_editor->text();
    if (key.size() == 1 && key[0].isDigit())
        text += key;
    else if (key == ".")
    {
        // Takes one decimal point at most and puts a 0 before a leading one: "-" becomes "-0.",
        // "12" becomes "12.".
        if (!text.contains('.'))
            text += text.isEmpty() || text == "-" ? "0." : ".";
    }
    else if (key == QString::fromUtf8("\u00b1"))
        text = text.startsWith('-') ? text.mid(1) : "-" + text;
    else if (key == QString::fromUtf8("\u232b"))
        text.chop(1);
    else if (key == "C")
        text.clear();
    else if (key == "Enter")
        return enter();
    else if (key == "Esc")
        return escape();
    // Enter and Esc have returned by now; a key matching no branch writes the text back unchanged.
    m_editor->setText(text);
}

void Keypad::enter()
{
    // Null when no field was taken up or it was deleted meanwhile; the typed text is then dropped
    // and only the hide request remains.
    if (QCustomLineEdit* const field = m_current.data())
    {
        field->setText(m_editor->text());
        // Taken as the user's edit: the field checks and writes the text as when Return is pressed in it.
        emit field->returnPressed();
    }
    // Cleared before the signal, so a focus change caused by hiding does not ask to hide a second
    // time.
    m_requested = false;
    emit requestHideSignal();
}

void Keypad::escape()
{
    m_requested = false;
    emit requestHideSignal();
}

void Keypad::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
    {
        escape();
        return;
    }
    QWidget::keyPressEvent(event);
}
} // namespace KALTO
