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
    /// Keeps a shown box that waits for an answer in front of the window that has the keyboard (the window
    /// manager keeps it above that one) and gives it the keyboard. A window shown later raises the boxes that
    /// wait again (Show does).
    static void KeepInFront(QWidget* box);
    /// Hides the widget, then runs the popup's callback.
    static void Hide(QWidget* widget, PopupInfo const& popup);
};
} // namespace KALTO
