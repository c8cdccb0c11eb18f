#pragma once

#include "Outside/Widgets/Dialogs/PopupInfo.h"

class QWidget;

namespace KALTO
{
/// The library's own placement of dialogs, used when no pop-up handler is set and by the handler's base
/// bodies (static members only). User-interface thread.
class DialogPlacement
{
  public:
    DialogPlacement() = delete;

    /// Shows the widget as a tool window placed as QTTools::ShowDialog describes.
    static void Show(QWidget* widget, PopupInfo const& target, PopupInfo const& origin);
    /// Hides the widget, then runs the popup's callback.
    static void Hide(QWidget* widget, PopupInfo const& popup);
};
} // namespace KALTO
