/*
 * Translates a dialog style into button texts, icons and dock flags. Both constructors copy the
 * caller's placement and end in setupForStyle, which changes only that copy. One switch settles
 * the second button and another the confirm button, because the styles group differently for each:
 * next_back shares its second button with finish_back but its confirm button with next_only.
 */
#include "KALTO/Windows/ShowPropertiesSettings.h"

#include "Base/Text/Translator.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

namespace KALTO
{
ShowPropertiesSettings::ShowPropertiesSettings(UUID const& object_id, PopupInfo const& placement)
    : ShowPropertiesSettings(object_id, DesignDialogStyle::close, placement)
{
}

ShowPropertiesSettings::ShowPropertiesSettings(UUID const& object_id, DesignDialogStyle style,
                                               PopupInfo const& placement)
    : id(object_id), popup(placement)
{
    setupForStyle(style);
}

void ShowPropertiesSettings::setupForStyle(DesignDialogStyle style)
{
    popup.setFlag(PopupInfo::e_windowable, true);
    popup.setFlag(PopupInfo::e_hidable, false);
    // For create_cancel this is false, so the popup cannot be closed directly and its title
    // auto-hides; for close it is the other way round.
    bool const plain = style == DesignDialogStyle::close || style == DesignDialogStyle::no_buttons;
    popup.setFlag(PopupInfo::e_closable, plain);
    popup.setFlag(PopupInfo::e_auto_hide_title, !plain);

    switch (style)
    {
    case DesignDialogStyle::create_cancel:
        cancel_label = _t("Cancel");
        cancel_icon = "close_highlight";
        delete_on_cancel = true;
        is_new_object = true;
        break;
    case DesignDialogStyle::next_back:
    case DesignDialogStyle::finish_back:
        is_new_object = false;
        cancel_label = _t("Back");
        cancel_icon = "left_arrow";
        break;
    // Clears explicitly, because a repeated call may find the button of an earlier style still
    // set.
    default:
        is_new_object = false;
        cancel_label = TranslatedString();
        cancel_icon = String();
        break;
    }

    switch (style)
    {
    case DesignDialogStyle::close:
        // The mode is read once, here; a later change of mode leaves settings already made as they
        // are.
        if (WidgetOptions::widget_mode.value.get() == e_mobile)
        {
            confirm_label = TranslatedString();
            confirm_icon = String();
        }
        else
        {
            confirm_label = _t("Close");
            confirm_icon = "check";
        }
        break;
    case DesignDialogStyle::create_cancel:
        confirm_label = _t("Create");
        confirm_icon = "check";
        break;
    case DesignDialogStyle::next_back:
    case DesignDialogStyle::next_only:
        confirm_label = _t("Next");
        confirm_icon = "right_arrow";
        break;
    case DesignDialogStyle::finish_back:
    case DesignDialogStyle::finish_only:
        confirm_label = _t("Finish");
        confirm_icon = "check";
        break;
    default:
        confirm_label = TranslatedString();
        confirm_icon = String();
        break;
    }
}
} // namespace KALTO
