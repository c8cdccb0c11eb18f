#pragma once

#include "Base/Colors/RGBColor.h"
#include "Base/Settings/Resource.h"
#include "Outside/Widgets/Buttons/Button.h"

#include <QColorDialog>
#include <QPointer>

namespace KALTO
{
class QTResourceListener;

/// A button that shows a colour as a swatch and lets the user pick another: a click opens a non-modal
/// colour dialog from the button; accepting sets color and then emits colorEdited, cancelling changes
/// nothing. User-interface thread only.
class ColorChooserButton : public Button
{
    Q_OBJECT

  public:
    explicit ColorChooserButton(QWidget* parent = nullptr);
    ~ColorChooserButton() override;

    /// Whether the dialog offers the alpha channel.
    void setShowAlpha(bool show);
    [[nodiscard]] bool showsAlpha() const { return m_show_alpha; }
    /// The open dialog; null while none is open.
    [[nodiscard]] QColorDialog* dialog() const { return m_dialog.data(); }

    /// The colour shown; set from code it emits nothing.
    Resource<RGBColor> color;

  signals:
    void colorEdited();

  protected:
    void onClicked() override;

  private:
    void updateSwatch();

    QPointer<QColorDialog> m_dialog;
    QTResourceListener* m_listener;
    bool m_show_alpha = false;
};
} // namespace KALTO
