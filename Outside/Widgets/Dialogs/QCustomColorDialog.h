#pragma once

#include <QColor>
#include <QWidget>

class QColorDialog;

namespace KALTO
{
/// Qt's own colour dialog embedded as a child widget (never the platform's native dialog, so it works on
/// every platform). currentColorChanged follows every change of the colour; currentColorEdited only the
/// user's picks. User-interface thread only.
class QCustomColorDialog : public QWidget
{
    Q_OBJECT

  public:
    explicit QCustomColorDialog(QWidget* parent = nullptr);

    /// Option 0 ShowAlphaChannel, 1 NoButtons... as QColorDialog::ColorDialogOption's bit position, except
    /// that 2 is NoButtons as callers know it.
    void setOption(int option, bool on);
    /// The compact form: the basic and custom colour grids hidden.
    void setSmallDisplay(bool small);
    void setCurrentColor(QColor const& color);
    [[nodiscard]] QColor currentColor() const;
    [[nodiscard]] QColorDialog* dialog() const { return m_dialog; }

  signals:
    void currentColorChanged(QColor const& color);
    void currentColorEdited(QColor const& color);

  private:
    QColorDialog* m_dialog;
    bool m_setting = false;
};
} // namespace KALTO
