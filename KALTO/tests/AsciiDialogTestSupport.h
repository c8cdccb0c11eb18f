#pragma once
// Finding the delimited-text dialog's widgets by their object names in tests.
#include "KALTO/ImportExport/FieldChooser.h"

#include <QString>
#include <QWidget>

namespace KALTO::Testing
{
/// The widget of that name below the parent, outside the field chooser (which reuses some of the names).
template <class T> T* AsciiDialogWidget(QWidget& parent, char const* name)
{
    for (T* const found : parent.findChildren<T*>(QString(name)))
    {
        bool in_chooser = false;
        for (QObject* above = found->parent(); above != nullptr && !in_chooser; above = above->parent())
            in_chooser = qobject_cast<FieldChooser*>(above) != nullptr;
        if (!in_chooser)
            return found;
    }
    return nullptr;
}
} // namespace KALTO::Testing
