#include "Outside/Widgets/Dialogs/QCustomColorDialog.h"

#include <QColorDialog>
#include <QVBoxLayout>

namespace KALTO
{
QCustomColorDialog::QCustomColorDialog(QWidget* parent) : QWidget(parent), m_dialog(new QColorDialog(this))
{
    m_dialog->setOption(QColorDialog::DontUseNativeDialog, true);
    // Embedded: a plain child widget, not a window of its own.
    m_dialog->setWindowFlags(Qt::Widget);
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_dialog);
    m_dialog->show();
    connect(m_dialog, &QColorDialog::currentColorChanged, this,
            [this](QColor const& color)
            {
                emit currentColorChanged(color);
                if (!m_setting)
                    emit currentColorEdited(color);
            });
}

void QCustomColorDialog::setOption(int option, bool on)
{
    switch (option)
    {
    case 0:
        m_dialog->setOption(QColorDialog::ShowAlphaChannel, on);
        break;
    case 2:
        m_dialog->setOption(QColorDialog::NoButtons, on);
        break;
    default:
        // The native dialog is never used: it cannot be embedded.
        break;
    }
}

void QCustomColorDialog::setSmallDisplay(bool small)
{
    // The colour grids and their labels are the dialog's first children; hiding them leaves the picker.
    for (QObject* const child : m_dialog->children())
        if (auto* const widget = qobject_cast<QWidget*>(child))
        {
            QString const name = widget->metaObject()->className();
            if (name.contains("WellArray") || name == "QLabel" || name == "QPushButton")
                widget->setVisible(!small);
        }
}

void QCustomColorDialog::setCurrentColor(QColor const& color)
{
    m_setting = true;
    m_dialog->setCurrentColor(color);
    m_setting = false;
}

QColor QCustomColorDialog::currentColor() const
{
    return m_dialog->currentColor();
}
} // namespace KALTO
