/*
 * Defines the widget options with their defaults and ranges, and answers the questions about the
 * interface mode that follow from them. The widget mode is the source: a listener recomputes the
 * field mode from it, and SetFieldMode() writes the widget mode, not the derived flag. The
 * definitions run from top to bottom during static initialization, so the listener and the ranges
 * must stay below the objects they touch.
 */
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include "Base/Settings/BasicResourceListener.h"
#include "Base/Text/Translator.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <QGuiApplication>
#include <QInputDevice>

namespace KALTO
{
namespace
{
TranslatedString Label(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}
} // namespace

void StringStream<WidgetMode>::toString(WidgetMode const& value, String& text)
{
    // Appends to what the text already holds; e_tablet adds "1".
    text += String(static_cast<int>(value));
}

void StringStream<WidgetMode>::fromString(String const& text, WidgetMode& value)
{
    int const number = StringStream<int>::Parse(text.c_str());
    // The range is tested before the cast, so 7 or -1 becomes e_desktop while 2 gives e_mobile.
    value = number >= e_desktop && number <= e_mobile ? static_cast<WidgetMode>(number) : e_desktop;
}

// One source file defines the group label before the options that copy it.
TranslatedString WidgetOptions::options_label = Label("Widget Options");
ApplicationOption<WidgetMode> WidgetOptions::widget_mode(options_label, Label("Widget Mode"), e_desktop);
Resource<bool> WidgetOptions::field_mode(false);
namespace
{
// Keeps field_mode in step with the widget mode; the first listener of the mode, so it is current before
// any other listener runs.
struct FieldModeFollower
{
    FieldModeFollower()
    {
        // Both resources are defined above in this source file, so they are constructed by the
        // time this runs.
        WidgetOptions::widget_mode.value.addListener(
            new BasicResourceListener(
                []() { WidgetOptions::field_mode.set(WidgetOptions::widget_mode.value.get() == e_mobile); }),
            false);
    }
} const s_field_mode_follower;
} // namespace
ApplicationOption<bool> WidgetOptions::field_mode_fullscreen(options_label, Label("Field Mode Fullscreen"), true);
ApplicationOption<double> WidgetOptions::ui_scale(options_label, Label("UI Scale"), 1.0);
ApplicationOption<double> WidgetOptions::font_scale(options_label, Label("Font Scale"), 1.0);
ApplicationOption<double> WidgetOptions::animation_scale(options_label, Label("Animation Scale"), 1.0);
ApplicationOption<bool> WidgetOptions::global_allow_docking(options_label, Label("Global Allow Docking"), false);
ApplicationOption<bool> WidgetOptions::use_keypad_in_touch(options_label, Label("Use Keypad In Touch"), true);
namespace
{
// What the interface page can set: the scale choices 50% to 250%; an animation scale of 0 (off) or the
// slider's 0.2 to 8.0.
[[maybe_unused]] bool const s_ranges_set = []
{
    WidgetOptions::ui_scale.setRange(0.5, 2.5);
    WidgetOptions::font_scale.setRange(0.5, 2.5);
    WidgetOptions::animation_scale.setRange(0.0, 8.0);
    return true;
}();
} // namespace
Resource<QWidget*> WidgetOptions::new_window_parent(nullptr);
Resource<InfoPipe*> WidgetOptions::ui_log(nullptr);
std::function<void(bool, PopupInfo const&)> WidgetOptions::request_exit_function;

bool WidgetOptions::IsTouchOptimized()
{
    return widget_mode.value.get() != e_desktop;
}

bool WidgetOptions::IsFieldMode()
{
    return field_mode.get();
}

void WidgetOptions::SetFieldMode(bool on)
{
    // Switching off acts only in the mobile mode, so a tablet or desktop layout stays as it is.
    // The mode used before mobile is not remembered: the device list decides between tablet and
    // desktop.
    if (on)
        widget_mode.value.set(e_mobile);
    else if (widget_mode.value.get() == e_mobile)
        widget_mode.value.set(DefaultSystemWidgetMode());
}

WidgetMode WidgetOptions::DefaultSystemWidgetMode()
{
    // The cast gives null both for no application and for a plain QCoreApplication, so the device
    // list is not asked for in either case.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return e_desktop;
    for (QInputDevice const* device : QInputDevice::devices())
        if (device->type() == QInputDevice::DeviceType::TouchScreen)
            return e_tablet;
    return e_desktop;
}
} // namespace KALTO
