#pragma once

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <cstdint>
#include <functional>

namespace KALTO
{
/// The standard button arrangements of a properties dialog.
enum class DesignDialogStyle : std::uint8_t
{
    close = 0,         ///< "Close" (none in the mobile widget mode)
    create_cancel = 1, ///< "Create" and "Cancel"; cancelling deletes the new object
    next_back = 2,     ///< "Next" and "Back"
    finish_back = 3,   ///< "Finish" and "Back"
    next_only = 4,     ///< "Next"
    finish_only = 5,   ///< "Finish"
    no_buttons = 6     ///< no buttons
};

/// What a request to show an object's properties carries: the object, the pop-up's placement and dock
/// flags, the texts and icons of the confirm and second buttons, and what confirming and cancelling do.
/// A plain value: copies duplicate every member, the callbacks included.
///
/// Invariants kept by setupForStyle: the popup is windowable and not hidable; it is closable exactly when
/// its auto-hide title is off. A button is absent when its label and icon are both empty.
struct ShowPropertiesSettings
{
    /// The object's properties with the `close` arrangement.
    ShowPropertiesSettings(UUID const& id, PopupInfo const& popup);
    ShowPropertiesSettings(UUID const& id, DesignDialogStyle style, PopupInfo const& popup);
    ShowPropertiesSettings(ShowPropertiesSettings const&) = default;
    ShowPropertiesSettings(ShowPropertiesSettings&&) = default;
    ShowPropertiesSettings& operator=(ShowPropertiesSettings const&) = default;
    ShowPropertiesSettings& operator=(ShowPropertiesSettings&&) = default;
    ~ShowPropertiesSettings() = default;

    /// Sets the button texts and icons, the four dock flags of the popup and is_new_object for the style.
    /// delete_on_cancel is only ever set (by create_cancel), never cleared; keep_undocked is left alone.
    /// Values above 6 give no buttons.
    void setupForStyle(DesignDialogStyle style);

    UUID id;
    PopupInfo popup;
    TranslatedString confirm_label;
    String confirm_icon;
    TranslatedString cancel_label;
    String cancel_icon;
    /// The window manager never docks the dialog into its side arrangement.
    bool keep_undocked = false;
    /// Cancelling the dialog deletes the object.
    bool delete_on_cancel = false;
    /// The object was created for this dialog.
    bool is_new_object = false;
    /// Called when the dialog is confirmed; may be empty.
    std::function<void()> on_confirm;
    /// Called when the dialog is cancelled, before a deletion; may be empty.
    std::function<void()> on_cancel;
};
} // namespace KALTO
