// Typing into a line edit as a user does: the whole text selected and deleted, the new text typed, the
// edit ended with Return.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QTest>

namespace KALTO::Testing
{
/// Replaces the field's text as a user would (select all, delete, type) and ends the edit with Return.
inline void TypeIntoWindowField(QLineEdit* field, QString const& text)
{
    QApplication::setActiveWindow(field->window());
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

/// The same in a field of a pane the test made itself, its window shown first so that it takes the keys.
inline void TypeIntoShownField(QLineEdit* field, QString const& text)
{
    field->window()->show();
    TypeIntoWindowField(field, text);
}
} // namespace KALTO::Testing
