#pragma once

#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

namespace KALTO::Testing
{
/// Types the path into the chooser once it shows and confirms it, then lets the events of the given time
/// run; false when the chooser did not show or has no name field.
inline bool ChooseInChooser(FileChooserDialog* chooser, QString const& typed, int settle_milliseconds = 200)
{
    if (!PumpUntil([chooser]() { return chooser->isVisible(); }, 3000))
        return false;
    QApplication::setActiveWindow(chooser);
    auto* edit = chooser->fileDialog()->findChild<QLineEdit*>("fileNameEdit");
    if (edit == nullptr)
        return false;
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
    PumpFor(settle_milliseconds);
    return true;
}
} // namespace KALTO::Testing
