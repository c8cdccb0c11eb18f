#pragma once

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <cstdint>

namespace KALTO
{
/// The look of an object's properties dialog, by number (0: the plain properties dialog).
enum class DesignDialogStyle : std::uint8_t
{
};

/// Which object's properties to show and how: the object, the placement, the texts and icons of the
/// confirm and cancel buttons and the dialog style. A plain value.
struct ShowPropertiesSettings
{
    ShowPropertiesSettings() = default;
    ShowPropertiesSettings(UUID const& object_id, PopupInfo const& placement) : id(object_id), popup(placement) {}
    ~ShowPropertiesSettings() = default;

    /// Prepares the settings for the style; the style is kept.
    void setupForStyle(DesignDialogStyle dialog_style) { style = dialog_style; }

    UUID id;
    PopupInfo popup;
    TranslatedString confirm_text;
    TranslatedString cancel_text;
    String confirm_icon;
    String cancel_icon;
    DesignDialogStyle style = DesignDialogStyle(0);
};
} // namespace KALTO
