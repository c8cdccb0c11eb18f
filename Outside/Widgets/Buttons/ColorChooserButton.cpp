/*
 * Shows a colour as a swatch icon and lets the user edit it in a non-modal dialog. The colour
 * value is the shared state: both the dialog and code set it, and a listener redraws the swatch.
 */
#include "Outside/Widgets/Buttons/ColorChooserButton.h"

#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace KALTO
{
ColorChooserButton::ColorChooserButton(QWidget* parent)
    : Button(parent), color(RGBColor(255, 255, 255)),
      m_listener(new QTResourceListener([this]() { updateSwatch(); }, this))
{
    color.addListener(m_listener, true);
    updateSwatch();
}

ColorChooserButton::~ColorChooserButton()
{
    // Both are removed here, before the members that their callbacks use are destroyed.
    delete m_dialog.data();
    delete m_listener;
}

void ColorChooserButton::setShowAlpha(bool show)
{
    m_show_alpha = show;
    if (m_dialog)
        m_dialog->setOption(QColorDialog::ShowAlphaChannel, show);
}

void ColorChooserButton::onClicked()
{
    Button::onClicked();
    // A dialog that is already open is brought forward, so a second click does not open another.
    if (m_dialog)
    {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    auto* const dialog = new QColorDialog(QTTools::convert(color.get()), this);
    m_dialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QColorDialog::DontUseNativeDialog, true);
    dialog->setOption(QColorDialog::ShowAlphaChannel, m_show_alpha);
    dialog->setModal(false);
    connect(dialog, &QColorDialog::colorSelected, this,
            [this](QColor const& picked)
            {
                RGBColor chosen = QTTools::convert(picked);
                // Without the alpha channel the dialog cannot edit opacity, so a colour stored
                // with alpha 128 keeps 128.
                if (!m_show_alpha)
                    chosen.a = color.get().a;
                color.set(chosen);
                emit colorEdited();
            });
    QTTools::ShowDialog(dialog, PopupInfo(), PopupInfo(this));
}

void ColorChooserButton::updateSwatch()
{
    int const side = std::max(8, iconSize().width());
    QPixmap swatch(side, side);
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(QTTools::convert(color.get()));
    // An outline drawn with a pen reaches one pixel past the rectangle's size, hence the 1 taken
    // off.
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    painter.end();
    setIcon(QIcon(swatch));
}
} // namespace KALTO
