#pragma once

#include "Base/Colors/RGBColor.h"
#include "Base/Settings/ApplicationOption.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Widgets/Buttons/TooltipTextManager.h"

#include <QEvent>
#include <QPointer>
#include <QToolButton>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

namespace KALTO
{
class QTResourceListener;

/// The tool button of every form: a translated title, an icon by name and a function run with the button
/// on a user click. User-interface thread only.
///
/// The function runs only on a click (a checkable button has flipped first); setChecked never runs it.
/// The title follows a language change unless a form text (setText) was shown after it. A button bound
/// to a yes/no option shows the option, writes it on a click and follows its changes from any thread
/// without writing back; binding again drops the earlier binding.
class Button : public QToolButton
{
    Q_OBJECT

  public:
    /// How the title and icon are laid out.
    enum ButtonState : std::uint8_t
    {
        e_text_under_large_icon = 0,
        e_text_beside_icon_flat = 1,
        e_text_beside_icon_framed = 2,
        e_icon_only = 3,
        e_icon_only_no_hover = 4,
        e_state_5 = 5,
        e_text_beside_icon_full_width = 6
    };

    explicit Button(QWidget* parent = nullptr);
    Button(TranslatedString const& title, String const& icon, std::function<void(Button*)> function,
           QWidget* parent = nullptr);
    Button(TranslatedString const& title, String const& icon, QWidget* parent = nullptr);
    ~Button() override;

    // Set-up and binding -----------------------------------------------------------------------

    void setup(TranslatedString const& title, String const& icon, std::function<void(Button*)> function);
    /// Binds the button to the option (checkable), titled with the option's name. The option must outlive
    /// the binding (options are static in practice).
    void setup(ApplicationOption<bool>& option);
    void setup(TranslatedString const& title, ApplicationOption<bool>& option);
    /// Ends a binding; nothing when unbound.
    void unbind();

    // Texts -------------------------------------------------------------------------------------

    /// Shows the title; it follows language changes.
    void setTitle(TranslatedString const& title);
    [[nodiscard]] TranslatedString const& title() const { return m_title; }
    /// Shows a form's own text (already translated by the form) and keeps the title.
    void setText(QString const& text);
    void setToolTip(TranslatedString const& tooltip);
    void setToolTip(TooltipType type);
    /// A form's own tooltip text (already translated by the form).
    void setToolTip(QString const& tooltip);
    void setToolTip(char const* tooltip) { setToolTip(TranslatedString(tooltip)); }

    // Icon and look -------------------------------------------------------------------------------

    void setIconName(String const& icon);
    [[nodiscard]] String const& iconName() const { return m_icon_name; }
    /// The icon shown while checked; empty: the normal icon.
    void setCheckedIconName(String const& icon);
    void setButtonState(ButtonState state);
    [[nodiscard]] ButtonState buttonState() const { return m_state; }
    void setFunction(std::function<void(Button*)> function);
    /// Fills the button with the colour; with contrast_text the text becomes black or white to stand out.
    void setBackgroundColor(RGBColor const& color, bool contrast_text);
    [[nodiscard]] std::optional<RGBColor> backgroundColor() const { return m_background; }
    /// Share of the background colour's opacity drawn, 0 to 1.
    void setBackgroundOpacity(float opacity);
    [[nodiscard]] float backgroundOpacity() const { return m_background_opacity; }
    void setBold(bool bold);
    void setIconSizeMultiplier(float multiplier);
    void setFontMultiplier(float multiplier);
    /// A flat button draws its frame only under the mouse.
    void setFlat(bool flat) { setAutoRaise(flat); }

    // Behaviour -------------------------------------------------------------------------------------

    /// Shows the widget below the button: as a pop-up (closing on a click outside) or as a tool window.
    void showPopupMenu(QWidget* widget, bool popup);
    /// Return or Enter in the button's window clicks it, unless a text field has the focus.
    void setDefault(bool is_default);
    [[nodiscard]] bool isDefault() const { return m_default; }
    /// A press then a release act as one click; a release without a press does nothing.
    void virtualMouseEvent(QEvent::Type type);

    /// Called with true when the pointer enters the button and false when it leaves.
    void setHoverFunction(std::function<void(Button*, bool)> function) { m_hover_function = std::move(function); }
    /// The tooltip shown while the button is disabled (empty: the usual one).
    void setDisabledToolTip(TranslatedString const& tooltip);
    /// A fixed state is kept when the interface orientation changes.
    void requestFixedState(bool fixed) { m_fixed_state = fixed; }
    [[nodiscard]] bool hasFixedState() const { return m_fixed_state; }
    /// The alignment (Qt::Alignment bits) of the title and icon where the button draws them itself.
    void setAlignment(int alignment);
    [[nodiscard]] int alignment() const { return m_alignment; }
    /// A progress strip along the bottom edge: 0 to 1 (clamped); NaN draws none.
    void setProgressPercent(float percent);
    [[nodiscard]] float progressPercent() const { return m_progress; }

    /// The name of the sound buttons play on a click; empty: none.
    static String s_default_sound;

  protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Called on each click before the function; the bound option is written here.
    virtual void onClicked();

  private:
    void init();
    void paintButton(QPaintEvent* event);
    void showTitle();
    void updateIcon();
    void updateFont();
    void applyState();

    TranslatedString m_title;
    TranslatedString m_tooltip;
    String m_icon_name;
    String m_checked_icon_name;
    std::function<void(Button*)> m_function;
    std::function<void(Button*, bool)> m_hover_function;
    TranslatedString m_disabled_tooltip;
    std::optional<RGBColor> m_background;
    ApplicationOption<bool>* m_option = nullptr;
    QTResourceListener* m_option_listener = nullptr;
    float m_background_opacity = 1.0f;
    float m_icon_multiplier = 1.0f;
    float m_font_multiplier = 1.0f;
    ButtonState m_state = e_text_beside_icon_flat;
    bool m_form_text_shown = false;
    bool m_bold = false;
    bool m_default = false;
    bool m_virtual_pressed = false;
    bool m_fixed_state = false;
    int m_alignment = Qt::AlignCenter;
    float m_progress = std::numeric_limits<float>::quiet_NaN();
};
} // namespace KALTO
