/*
 * Checks what a ShowPropertiesSettings holds once it is built from an object id, a dialog style
 * and a popup placement: button labels, icons, dock flags and the delete and new-object marks. One
 * table drives the first test through eight styles in both widget modes. The later tests cover the
 * constructor without a style, a second style applied to the same object, and copied and moved
 * callbacks. The widget mode is in force before the settings are built, since style 0 comes out
 * differently on mobile.
 */
#include "KALTO/Windows/ShowPropertiesSettings.h"

#include "Base/Text/Translator.h"
#include "KALTO/tests/WidgetModeScope.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace KALTO;
using KALTO::Testing::WidgetModeScope;

namespace
{
// One table row. An empty string means that the label or icon must come out empty, so a look at
// the first character tells whether a text is expected.
struct Expected
{
    char const* confirm;
    char const* confirm_icon;
    char const* cancel;
    char const* cancel_icon;
    bool closable;
    bool auto_hide_title;
    bool delete_on_cancel;
    bool is_new_object;
};

/// A placement whose four dock flags are the opposite of what any style gives, with one flag no style touches.
PopupInfo Placement()
{
    PopupInfo popup;
    popup.setFlag(PopupInfo::e_hidable);
    popup.setFlag(PopupInfo::e_full_screen);
    return popup;
}
} // namespace

TEST(ShowPropertiesSettingsTest, EveryStyleInBothWidgetModes)
{
    // The row index is cast to the style, so the order has to follow the enumerators' values. Row
    // 1 is the one row that deletes on cancel and marks a new object; closable and auto_hide_title
    // are opposites in each row.
    Expected const desktop[] = {
        {"Close", "check", "", "", true, false, false, false},
        {"Create", "check", "Cancel", "close_highlight", false, true, true, true},
        {"Next", "right_arrow", "Back", "left_arrow", false, true, false, false},
        {"Finish", "check", "Back", "left_arrow", false, true, false, false},
        {"Next", "right_arrow", "", "", false, true, false, false},
        {"Finish", "check", "", "", false, true, false, false},
        {"", "", "", "", true, false, false, false},
        {"", "", "", "", false, true, false, false},
    };
    UUID const id = UUID::CreateUUID();
    for (WidgetMode mode : {e_desktop, e_mobile})
    {
        WidgetModeScope scope(mode);
        for (int style = 0; style < 8; ++style)
        {
            Expected expected = desktop[style];
            // On mobile, style 0 loses its confirm label and icon, yet the popup still has to be
            // closable.
            if (style == 0 && mode == e_mobile)
                expected.confirm = expected.confirm_icon = "";
            ShowPropertiesSettings const settings(id, DesignDialogStyle(style), Placement());
            SCOPED_TRACE(::testing::Message() << "style " << style << ", mode " << int(mode));
            EXPECT_EQ(settings.id, id);
            EXPECT_EQ(settings.confirm_label.englishTranslation(), String(expected.confirm));
            EXPECT_EQ(settings.confirm_icon, String(expected.confirm_icon));
            EXPECT_EQ(settings.cancel_label.englishTranslation(), String(expected.cancel));
            EXPECT_EQ(settings.cancel_icon, String(expected.cancel_icon));
            if (*expected.confirm != 0)
            {
                EXPECT_EQ(settings.confirm_label.translationID(), Translator::DefaultLabel(expected.confirm));
            }
            if (*expected.cancel != 0)
            {
                EXPECT_EQ(settings.cancel_label.translationID(), Translator::DefaultLabel(expected.cancel));
            }
            EXPECT_EQ(settings.popup.hasFlag(PopupInfo::e_closable), expected.closable);
            EXPECT_EQ(settings.popup.hasFlag(PopupInfo::e_auto_hide_title), expected.auto_hide_title);
            // The placement set e_hidable and the style has to clear it; e_windowable was unset
            // and has to be added; e_full_screen has to come through untouched.
            EXPECT_FALSE(settings.popup.hasFlag(PopupInfo::e_hidable));
            EXPECT_TRUE(settings.popup.hasFlag(PopupInfo::e_windowable));
            EXPECT_TRUE(settings.popup.hasFlag(PopupInfo::e_full_screen));
            EXPECT_EQ(settings.delete_on_cancel, expected.delete_on_cancel);
            EXPECT_EQ(settings.is_new_object, expected.is_new_object);
            EXPECT_FALSE(settings.keep_undocked);
        }
    }
}

TEST(ShowPropertiesSettingsTest, TwoArgumentFormIsTheCloseStyle)
{
    // Desktop mode matters here: on mobile the close style has no "Close" label.
    WidgetModeScope scope(e_desktop);
    ShowPropertiesSettings const settings(UUID::CreateUUID(), Placement());
    EXPECT_EQ(settings.confirm_label.englishTranslation(), String("Close"));
    EXPECT_EQ(settings.confirm_icon, String("check"));
    EXPECT_TRUE(settings.cancel_label.isEmpty());
    EXPECT_TRUE(settings.popup.hasFlag(PopupInfo::e_closable));
    EXPECT_FALSE(settings.on_confirm);
    EXPECT_FALSE(settings.on_cancel);
}

TEST(ShowPropertiesSettingsTest, ALaterStyleKeepsDeletingOnCancel)
{
    WidgetModeScope scope(e_desktop);
    ShowPropertiesSettings settings(UUID::CreateUUID(), DesignDialogStyle::create_cancel, PopupInfo());
    settings.keep_undocked = true;
    // A second style is no full reset: labels, icons and is_new_object follow the new style, while
    // delete_on_cancel stays true from the first and keep_undocked stays as the caller set it.
    settings.setupForStyle(DesignDialogStyle::close);
    EXPECT_EQ(settings.confirm_label.englishTranslation(), String("Close"));
    EXPECT_TRUE(settings.cancel_label.isEmpty());
    EXPECT_TRUE(settings.cancel_icon.isEmpty());
    EXPECT_TRUE(settings.delete_on_cancel);
    EXPECT_FALSE(settings.is_new_object);
    EXPECT_TRUE(settings.keep_undocked);
    EXPECT_TRUE(settings.popup.hasFlag(PopupInfo::e_closable));
}

TEST(ShowPropertiesSettingsTest, CopiesCallTheSameTargetsAndOutliveNothing)
{
    // The lambdas hold the counters by shared_ptr value, so the use count tells how many copies of
    // the targets are alive.
    auto confirms = std::make_shared<int>(0);
    auto cancels = std::make_shared<int>(0);
    ShowPropertiesSettings original(UUID::CreateUUID(), DesignDialogStyle::next_back, PopupInfo());
    original.on_confirm = [confirms]() { ++*confirms; };
    original.on_cancel = [cancels]() { ++*cancels; };
    {
        std::optional<ShowPropertiesSettings> copy(original);
        copy->on_confirm();
        copy->on_cancel();
        EXPECT_EQ(copy->id, original.id);
        EXPECT_EQ(copy->cancel_label, original.cancel_label);
        ShowPropertiesSettings moved(std::move(*copy));
        moved.on_confirm();
        copy.reset();
    }
    original.on_confirm();
    original.on_cancel();
    // Copy, moved object and original confirm once each, which makes 3; the moved object does not
    // cancel, hence 2.
    EXPECT_EQ(*confirms, 3);
    EXPECT_EQ(*cancels, 2);
    // Only the original still holds the targets.
    EXPECT_EQ(confirms.use_count(), 2);
}
