/*
 * Builds the start page: a column of large buttons beside a logo, over a background picture chosen
 * by theme. The constructor creates the widgets first, then wires the buttons to the window
 * manager and listens for changes of orientation, widget mode and theme. Those changes end in a
 * few update methods that derive stretches, directions, icons and fonts from the current options
 * and from two flags, one for the logo and one for Quick Start. Painting drives picture loading: a
 * repaint requests what it lacks, and the arriving picture triggers another repaint. Files dropped
 * on the page go to the model manager.
 */
#include "KALTO/Startup/GettingStartedDialog.h"

#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Ribbon/ColorThemeButton.h"
#include "KALTO/Ribbon/TouchDesktopThemeButton.h"
#include "KALTO/Settings/SettingsDialog.h"
#include "KALTO/Startup/AboutDialog.h"
#include "KALTO/Startup/StartupLabel.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/WindowContent.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ImageView.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace KALTO
{
namespace
{
// Looks the text up in the GettingStartedUI translation context. Qt returns the source text itself
// when no translation is found, so the result can be shown either way.
QString FormText(char const* text)
{
    return QCoreApplication::translate("GettingStartedUI", text);
}

// The parent owns the new button, so callers keep only a plain pointer. The button still has to be
// put in a layout by the caller.
Button* MakeButton(QWidget* parent, char const* name, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    auto* const button = new Button(parent);
    button->setObjectName(QLatin1String(name));
    button->setSizePolicy(horizontal, vertical);
    return button;
}

/// Shows a dock of the window manager at the button: full screen when touch-optimised.
void ShowDockAt(QCustomDockWidget* dock, Button* button)
{
    // The About handler passes the window manager's result straight in, so a missing dock has to
    // be tolerated here.
    if (dock == nullptr)
        return;
    PopupInfo const placement(button);
    if (WidgetOptions::IsTouchOptimized())
        dock->showDockFullscreen(true, placement);
    else
        dock->showDock(true, placement, nullptr);
}
} // namespace

// The order matters: setupForm must come first, because the later steps dereference the widgets
// and layouts it creates. The window manager and the model manager may be null; the handlers that
// use them check before each use.
GettingStartedDialog::GettingStartedDialog(QTModelManager* model_manager, WindowManager* window_manager,
                                           QWidget* parent)
    : QWidget(parent), m_window_manager(window_manager), m_model_manager(model_manager)
{
    setupForm();
    KaltO_Label->factor = 0.7;
    KaltO_Label->setImageID(String("kalto_full.png"), false);
    // Replaces the placeholder title that setupForm has just set.
    setWindowTitle(StringStream<QString>::fromString(StartupLabel("Home").translation()));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    update();
    connectStyle();
    setupButtons();
    // Asks for the picture ahead of the first paint. With no global style yet, paintEvent makes
    // the request itself.
    if (KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle())
        ensureBackroundLoaded(style->lightingTheme());
    quick_start_button->setVisible(m_quick_start_visible);
    new ColorThemeButton(theme_button, true);
    m_touch_desktop = new TouchDesktopThemeButton(m_window_manager, touch_theme);
    touch_theme->setVisible(WindowOptions::allow_touch_desktop_selection.value.get());
    setAcceptDrops(true);

    auto* const horizontal = new QTResourceListener([this]() { updateHorizontal(); }, this);
    QTTools::is_horizontal.addListener(horizontal, true);
    auto* const exit_listener = new QTResourceListener([this]() { updateTouchMode(); }, this);
    WindowOptions::show_exit_in_touch.value.addListener(exit_listener, true);
    // A change of widget mode affects the layout, the opacity and the fonts. The repaint is needed
    // as well, because the mobile mode draws no background picture.
    auto* const mode = new QTResourceListener(
        [this]()
        {
            updateTouchMode();
            updateOpacity();
            updateFont();
            update();
        },
        this);
    WidgetOptions::widget_mode.value.addListener(mode, false);

    for (Button* const button : {quick_start_button, new_project_button, load_project_button, settings_button,
                                 about_button, touch_theme, theme_button, exit_button})
        button->setBold(true);
    // setLogoVisible skips this step when the logo state does not change, so it is called here to
    // give the buttons their first icon sizes and states.
    updateLogoVisible();
}

GettingStartedDialog::~GettingStartedDialog() = default;

// Creates the widget tree and stores the parts that later methods rearrange. Other methods address
// layout items by index, so the order in which items are added here must be kept in step with the
// setStretch calls in updateTouchMode.
void GettingStartedDialog::setupForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("GettingStartedUI"));
    resize(748, 453);
    main_layout = new QHBoxLayout(this);
    main_layout->setObjectName(QStringLiteral("main_layout"));

    left_widget = new QWidget(this);
    left_widget->setObjectName(QStringLiteral("left_widget"));
    left_widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* const left_layout = new QHBoxLayout(left_widget);
    left_layout->setObjectName(QStringLiteral("horizontalLayout_4"));
    left_layout->setContentsMargins(0, 0, 0, 0);
    auto* const vertical_layout = new QVBoxLayout();
    vertical_layout->setObjectName(QStringLiteral("vertical_layout"));
    QMargins margins = vertical_layout->contentsMargins();
    margins.setTop(0);
    margins.setRight(0);
    vertical_layout->setContentsMargins(margins);
    vertical_layout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* const buttons_column = new QVBoxLayout();
    buttons_column->setObjectName(QStringLiteral("verticalLayout"));
    buttons_widget = new QWidget(left_widget);
    buttons_widget->setObjectName(QStringLiteral("buttons_widget"));
    auto* const buttons_row = new QHBoxLayout(buttons_widget);
    buttons_row->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttons_row->setContentsMargins(0, 0, 0, 0);
    main_button_layout = new QVBoxLayout();
    main_button_layout->setObjectName(QStringLiteral("main_button_layout"));

    auto* const quick_column = new QVBoxLayout();
    quick_column->setObjectName(QStringLiteral("verticalLayout_2"));
    quick_start_button =
        MakeButton(buttons_widget, "quick_start_button", QSizePolicy::Expanding, QSizePolicy::Expanding);
    quick_column->addWidget(quick_start_button);
    new_load_layout = new QVBoxLayout();
    new_load_layout->setObjectName(QStringLiteral("new_load_layout"));
    new_project_button =
        MakeButton(buttons_widget, "new_project_button", QSizePolicy::Expanding, QSizePolicy::Expanding);
    load_project_button =
        MakeButton(buttons_widget, "load_project_button", QSizePolicy::Expanding, QSizePolicy::Expanding);
    new_load_layout->addWidget(new_project_button);
    new_load_layout->addWidget(load_project_button);
    quick_column->addLayout(new_load_layout);
    main_button_layout->addLayout(quick_column);

    settings_and_theme_layout = new QVBoxLayout();
    settings_and_theme_layout->setObjectName(QStringLiteral("settings_and_theme_layout"));
    settings_layout = new QHBoxLayout();
    settings_layout->setObjectName(QStringLiteral("settings_layout"));
    QMargins settings_margins = settings_layout->contentsMargins();
    settings_margins.setTop(0);
    settings_layout->setContentsMargins(settings_margins);
    settings_button = MakeButton(buttons_widget, "settings_button", QSizePolicy::Expanding, QSizePolicy::Preferred);
    about_button = MakeButton(buttons_widget, "about_button", QSizePolicy::Expanding, QSizePolicy::Expanding);
    settings_layout->addWidget(settings_button);
    settings_layout->addWidget(about_button);
    settings_and_theme_layout->addLayout(settings_layout, 2);
    auto* const theme_row = new QHBoxLayout();
    theme_row->setObjectName(QStringLiteral("horizontalLayout"));
    touch_theme = MakeButton(buttons_widget, "touch_theme", QSizePolicy::Expanding, QSizePolicy::Expanding);
    theme_button = MakeButton(buttons_widget, "theme_button", QSizePolicy::Expanding, QSizePolicy::Expanding);
    theme_row->addWidget(touch_theme);
    theme_row->addWidget(theme_button);
    settings_and_theme_layout->addLayout(theme_row, 1);
    exit_button = MakeButton(buttons_widget, "exit_button", QSizePolicy::Expanding, QSizePolicy::Expanding);
    settings_and_theme_layout->addWidget(exit_button, 1);
    main_button_layout->addLayout(settings_and_theme_layout);
    buttons_row->addLayout(main_button_layout, 1);
    buttons_column->addWidget(buttons_widget);
    vertical_layout->addLayout(buttons_column);

    widget_container = new QWidget(left_widget);
    widget_container->setObjectName(QStringLiteral("widget_container"));
    // With the Ignored policy the size hints of added widgets do not widen the button column.
    widget_container->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    widgets_layout = new QHBoxLayout(widget_container);
    widgets_layout->setObjectName(QStringLiteral("widgets_layout"));
    widgets_layout->setContentsMargins(0, 0, 0, 0);
    vertical_layout->addWidget(widget_container);
    vertical_layout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Items 0 and 3 are the expanding spacers above and below. Equal stretch shares the spare
    // height between them, which keeps the buttons and the added widgets vertically centred.
    vertical_layout->setStretch(0, 1);
    vertical_layout->setStretch(3, 1);
    left_layout->addLayout(vertical_layout, 1);
    left_layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    main_layout->addWidget(left_widget, 1);
    KaltO_Label = new ImageView(this);
    KaltO_Label->setObjectName(QStringLiteral("KaltO_Label"));
    KaltO_Label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    main_layout->addWidget(KaltO_Label, 3);
    // Kept in a member because setLogoVisible takes the spacer out of the layout and puts it back
    // together with the logo.
    logo_spacer = new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    main_layout->addItem(logo_spacer);
    // Together with the factors given above, the column, logo and spacer now share the width
    // 1:3:1, so the logo aims at three fifths of it. updateTouchMode sets the same factors for the
    // non-touch layout.
    main_layout->setStretch(2, 1);

    for (Button* const button : {quick_start_button, new_project_button, load_project_button, about_button})
        button->setProperty("flat", true);
    setWindowTitle(FormText("Form"));
    quick_start_button->setText(FormText("Quick Start"));
    new_project_button->setText(FormText("New Project"));
    load_project_button->setText(FormText("Load Project"));
    settings_button->setText(FormText("Settings"));
    about_button->setText(FormText("About"));
    touch_theme->setText(QString());
    theme_button->setText(QString());
    exit_button->setText(FormText("Exit"));
}

// Gives the buttons their labels, icons, tooltips and press handlers. The handlers read the
// members when pressed, not when set up, so a callback installed later still takes effect.
void GettingStartedDialog::setupButtons()
{
    quick_start_button->setup(StartupLabel("Quick Start"), String("lightning"),
                              [this](Button* button)
                              {
                                  // An installed callback takes precedence over the window manager
                                  // and also works when there is no window manager.
                                  if (m_quick_start_callback)
                                      m_quick_start_callback();
                                  else if (m_window_manager != nullptr)
                                      m_window_manager->onNewProjectSelected(false, PopupInfo(button));
                              });
    quick_start_button->setToolTip(TooltipType(1));
    // The label is picked when this line runs; a later change of field mode does not alter it
    // here.
    new_project_button->setup(WidgetOptions::IsFieldMode() ? StartupLabel("Start") : StartupLabel("New"), String("new"),
                              [this](Button*)
                              {
                                  if (m_window_manager != nullptr)
                                      m_window_manager->onNewProjectSelected(true, PopupInfo(QRect()));
                              });
    new_project_button->setToolTip(TooltipType(2));
    load_project_button->setup(StartupLabel("Open"), String("open"),
                               [this](Button* button)
                               {
                                   if (m_window_manager != nullptr)
                                       m_window_manager->userOpenProject(PopupInfo(button));
                               });
    load_project_button->setToolTip(TranslatedString("open_file_btn_tooltip", "Open an existing project file"));
    settings_button->setup(StartupLabel("Settings"), String("settings"),
                           [this](Button* button)
                           {
                               if (m_window_manager == nullptr)
                                   return;
                               DockWidget<SettingsDialog>* const dock = m_window_manager->settingsDialog();
                               if (dock == nullptr)
                                   return;
                               // The hook is optional. It must run before the dock is shown, so
                               // that the dialog is already prepared when it appears.
                               auto const& prepare = WindowContent::Get().dialogs.prepareToShow;
                               if (SettingsDialog* const dialog = dock->widget(); prepare && dialog != nullptr)
                                   prepare(*dialog);
                               ShowDockAt(dock, button);
                           });
    settings_button->setToolTip(TooltipType(6));
    about_button->setup(StartupLabel("About"), String("information"),
                        [this](Button* button)
                        {
                            if (m_window_manager != nullptr)
                                ShowDockAt(m_window_manager->aboutDialog(), button);
                        });
    about_button->setToolTip(TooltipType(4));
    exit_button->setup(StartupLabel("Exit"), String("exit"),
                       [this](Button* button)
                       {
                           // Popup placement is given in screen coordinates, hence the mapping: a
                           // 200 by 40 button whose corner is at screen position (100, 700) gives
                           // the rectangle (100, 700, 200, 40).
                           if (m_window_manager != nullptr)
                               m_window_manager->requestExit(
                                   PopupInfo(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
                       });
    exit_button->setToolTip(TooltipType(3));
    for (Button* const button : {quick_start_button, new_project_button, load_project_button})
        button->setButtonState(Button::e_text_under_large_icon);
}

// Can be called repeatedly: unique connections keep a second call for the same style from doubling
// the slots. Without a global style nothing is connected.
void GettingStartedDialog::connectStyle()
{
    KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle();
    if (style == nullptr)
        return;
    connect(style, &KALTOProxyStyle::lightingThemeChangedSignal, this, &GettingStartedDialog::updateBackgroundSlot,
            Qt::UniqueConnection);
    connect(style, &QObject::destroyed, this, &GettingStartedDialog::globalStyleDestroyedSlot, Qt::UniqueConnection);
}

void GettingStartedDialog::globalStyleDestroyedSlot()
{
    // The replacing style may not be complete while the old one is destroyed: follow it afterwards.
    QTimer::singleShot(0, this, [this]() { connectStyle(); });
}

// Only the missing marks are cleared; loaded pictures and running requests stay as they are. The
// new request itself comes from paintEvent, which the update schedules.
void GettingStartedDialog::updateBackgroundSlot()
{
    // A new theme may have its picture by now: ask once more.
    for (Background& background : m_backgrounds)
        background.missing = false;
    update();
}

// An empty function removes the callback, and Quick Start goes back to asking the window manager
// for a new project.
void GettingStartedDialog::setQuickStartCallback(std::function<void()> const& callback)
{
    m_quick_start_callback = callback;
}

// Before the page is on screen the button is switched directly; afterwards the change is animated.
// The flag has to be stored first, because updateTouchMode and updateHorizontal read it to choose
// stretches and the direction of the New and Open buttons.
void GettingStartedDialog::setQuickStartVisible(bool visible)
{
    m_quick_start_visible = visible;
    if (!isVisible())
        quick_start_button->setVisible(visible);
    else
        ResizeVisibleAnimation::run(quick_start_button, visible, true, -1, 0);
    updateTouchMode();
}

// Overrides the visibility the constructor took from the options. The choice is held by the button
// alone, with no flag beside it.
void GettingStartedDialog::setTouchThemeVisible(bool visible)
{
    if (!isVisible())
        touch_theme->setVisible(visible);
    else
        ResizeVisibleAnimation::run(touch_theme, visible, true, -1, 0);
    updateTouchMode();
}

bool GettingStartedDialog::showExit() const
{
    return WidgetOptions::IsTouchOptimized() && WindowOptions::show_exit_in_touch.value.get();
}

// Brings the page in line with the touch setting and the exit option. It is the common step after
// a change of mode, of the exit option or of a button's visibility, and can be repeated without
// harm because it sets states instead of toggling them.
void GettingStartedDialog::updateTouchMode()
{
    bool const touch = WidgetOptions::IsTouchOptimized();
    if (m_touch_desktop != nullptr && m_touch_desktop->alternate_mouse_icon != touch)
    {
        m_touch_desktop->alternate_mouse_icon = touch;
        m_touch_desktop->updateIcon();
    }
    setLogoVisible(!touch);
    buttons_widget->setVisible(touch);
    // Touch mode uses a second set of icons under the same base names, for example lightning_1 in
    // place of lightning.
    String const suffix = touch ? String("_1") : String();
    quick_start_button->setIconName(String("lightning") + suffix);
    new_project_button->setIconName(String("new") + suffix);
    load_project_button->setIconName(String("open") + suffix);
    settings_button->setIconName(String("settings") + suffix);
    about_button->setIconName(String("information") + suffix);
    exit_button->setIconName(String("exit") + suffix);
    bool const show_exit = showExit();
    updateHorizontal();
    // The items are the settings and about pair, the theme row and Exit. With Exit shown they
    // share the space 1:1:1; without it the hidden button takes no room and the first two share it
    // 2:1.
    settings_and_theme_layout->setStretch(0, show_exit ? 1 : 2);
    settings_and_theme_layout->setStretch(1, 1);
    settings_and_theme_layout->setStretch(2, 1);
    // Must follow setLogoVisible: a logo and spacer that were just added again come back with
    // stretch 0 and need their 3 and 1. While they are removed, items 1 and 2 do not exist and Qt
    // ignores these calls.
    main_layout->setStretch(1, touch ? 1 : 3);
    main_layout->setStretch(2, touch ? 0 : 1);
    // The project buttons get three quarters of the space when Quick Start or Exit is shown,
    // otherwise half.
    main_button_layout->setStretch(0, m_quick_start_visible || show_exit ? 3 : 1);
    main_button_layout->setStretch(1, 1);
    ResizeVisibleAnimation::run(exit_button, show_exit, true, -1, 0);
    updateFont();
}

// Chooses the directions of the nested button layouts. In a horizontal window without Quick Start,
// New and Open stand side by side, Settings and About share a row and the theme row lies below. In
// a vertical window without Exit, New and Open are stacked, and Settings above About stands beside
// the theme row.
void GettingStartedDialog::updateHorizontal()
{
    bool const horizontal = QTTools::is_horizontal.get();
    bool const show_exit = showExit();
    bool const either = horizontal || show_exit;
    settings_and_theme_layout->setDirection(either ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    settings_layout->setDirection(either ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    new_load_layout->setDirection(m_quick_start_visible || !horizontal ? QBoxLayout::TopToBottom
                                                                       : QBoxLayout::LeftToRight);
}

void GettingStartedDialog::setLogoVisible(bool visible)
{
    // updateTouchMode calls this on every refresh; the early return keeps the logo and spacer from
    // being added to the layout again.
    if (m_logo_visible == visible)
        return;
    m_logo_visible = visible;
    KaltO_Label->setVisible(visible);
    if (visible)
    {
        // Appending in this order puts the logo back at index 1 and the spacer at index 2, the
        // positions the stretch factors rely on.
        main_layout->addWidget(KaltO_Label);
        main_layout->addItem(logo_spacer);
    }
    else
    {
        // Removal only detaches the items from the layout and does not delete them, so the same
        // objects can be added again later.
        main_layout->removeWidget(KaltO_Label);
        main_layout->removeItem(logo_spacer);
    }
    updateLogoVisible();
}

void GettingStartedDialog::updateLogoVisible()
{
    // The project buttons get 2.5 times the base factor. In touch mode the base is 3, giving 7.5
    // for them and 3 for the others; outside touch mode with the logo shown it is 2.5 and 1.
    float const m = WidgetOptions::IsTouchOptimized() ? 3.0f : (m_logo_visible ? 1.0f : 2.0f);
    for (Button* const button : {new_project_button, load_project_button, quick_start_button})
        button->setIconSizeMultiplier(m * 2.5f);
    for (Button* const button : {about_button, settings_button, exit_button, theme_button, touch_theme})
        button->setIconSizeMultiplier(m);
    InterfaceOrientationController& controller = InterfaceOrientationController::Default();
    controller.run(main_layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);
    controller.run(main_button_layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);
    controller.run(quick_start_button, Button::e_text_under_large_icon, Button::e_text_under_large_icon);
    // Only the first state for New and Open depends on the logo. Quick Start is given the same
    // state twice, so its look does not vary.
    Button::ButtonState const first =
        m_logo_visible ? Button::e_text_beside_icon_flat : Button::e_text_under_large_icon;
    controller.run(load_project_button, first, Button::e_text_under_large_icon);
    controller.run(new_project_button, first, Button::e_text_under_large_icon);
    updateFont();
}

// Enlarges the text in tablet mode only, and more so when the logo leaves its room to the buttons.
// It reads the logo flag, so it has to run after that flag changes.
void GettingStartedDialog::updateFont()
{
    float multiplier = 1.0f;
    if (WidgetOptions::widget_mode.value.get() == e_tablet)
        multiplier = m_logo_visible ? 1.5f : 2.0f;
    for (Button* const button : {quick_start_button, new_project_button, load_project_button, settings_button,
                                 about_button, touch_theme, theme_button, exit_button})
        button->setFontMultiplier(multiplier);
}

void GettingStartedDialog::updateOpacity()
{
    // The mobile mode paints no picture behind the buttons, so they are fully opaque there; in
    // other modes the half opacity lets the picture show through.
    float const opacity = WidgetOptions::widget_mode.value.get() == e_mobile ? 1.0f : 0.5f;
    for (Button* const button : {quick_start_button, new_project_button, load_project_button, settings_button,
                                 about_button, touch_theme, theme_button, exit_button})
        button->setBackgroundOpacity(opacity);
}

// Slot 0 is the dark theme and slot 1 takes any other value, so callers check for light or dark
// first. The const overload must use the same mapping.
GettingStartedDialog::Background& GettingStartedDialog::background(KALTOLightingTheme theme)
{
    return m_backgrounds[theme == e_dark_theme ? 0 : 1];
}

GettingStartedDialog::Background const& GettingStartedDialog::background(KALTOLightingTheme theme) const
{
    return m_backgrounds[theme == e_dark_theme ? 0 : 1];
}

bool GettingStartedDialog::backgroundMissing(KALTOLightingTheme theme) const
{
    return (theme == e_light_theme || theme == e_dark_theme) && background(theme).missing;
}

// Not loaded does not mean missing: a picture that was never requested, or is still on its way,
// answers false to both questions.
bool GettingStartedDialog::backgroundLoaded(KALTOLightingTheme theme) const
{
    return (theme == e_light_theme || theme == e_dark_theme) && !background(theme).picture.isNull();
}

// Starts loading the theme's picture unless it is loaded, under way or known to be missing. It is
// cheap to call on every paint and returns before the picture is needed; themes other than light
// and dark are ignored.
void GettingStartedDialog::ensureBackroundLoaded(KALTOLightingTheme theme)
{
    if (theme != e_light_theme && theme != e_dark_theme)
        return;
    Background& slot = background(theme);
    // One request per theme at a time; a missing picture is not asked for again until the theme changes.
    if (!slot.picture.isNull() || slot.pending || slot.missing)
        return;
    String text;
    StringStream<KALTOLightingTheme>::toString(theme, text);
    // The file name comes from the theme's text in lower case: the text Dark would give
    // Images/dark_background.jpg.
    String const name = String("Images/") + text.toLower() + "_background.jpg";
    // Set before the request, so that a callback running at once can clear it. Set afterwards, the
    // mark would stay and block later requests.
    slot.pending = true;
    ++m_requests;
    // The picture may arrive after the page is gone; the guarded pointer then reads null and the
    // callback does nothing.
    QPointer<GettingStartedDialog> const page(this);
    QTIconManager::GetPixmapResource(
        name, QSize(-1, -1),
        [page, name](QPixmap const& picture)
        {
            if (page.isNull())
                return;
            String light;
            StringStream<KALTOLightingTheme>::toString(e_light_theme, light);
            // The slot is found again from the file name: a name containing the light theme's text
            // goes to the light slot, any other to the dark one.
            Background& target =
                page->background(name.indexOf(light, true) != String::npos ? e_light_theme : e_dark_theme);
            target.pending = false;
            target.picture = picture;
            // A failed load arrives as a null picture. Recording it stops paintEvent from asking
            // again on each repaint, and no repaint is requested because there is nothing new to
            // draw.
            target.missing = picture.isNull();
            if (!picture.isNull())
                page->update();
        },
        QIcon::Normal);
}

// Draws the background stretched over the whole page, without keeping the picture's proportions,
// and cross-fades while the theme changes. The mobile mode skips all of this.
void GettingStartedDialog::paintEvent(QPaintEvent* event)
{
    if (WidgetOptions::widget_mode.value.get() != e_mobile)
    {
        QPainter painter(this);
        QRect const target(0, 0, width(), height());
        KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle();
        // Without a style the page counts as light with its transition finished.
        double const t = style != nullptr ? style->themeTransitionPercent() : 1.0;
        KALTOLightingTheme const current = style != nullptr ? style->lightingTheme() : e_light_theme;
        if (t < 1.0 && style != nullptr)
        {
            KALTOLightingTheme const old = style->oldTheme();
            ensureBackroundLoaded(old);
            // The fade needs both pictures. If one is absent, the current picture, when loaded, is
            // drawn at full opacity with no fade.
            if (backgroundLoaded(old) && backgroundLoaded(current))
            {
                QPixmap const& picture = background(old).picture;
                painter.drawPixmap(target, picture, picture.rect());
                // The old picture is already down at full strength and the current one goes over
                // it with opacity t. At t = 0.25 the result is a quarter new and three quarters
                // old.
                painter.setOpacity(t);
                // Schedules the next frame of the fade; the repaints stop by themselves once t
                // reaches 1.
                update();
            }
        }
        ensureBackroundLoaded(current);
        if (backgroundLoaded(current))
        {
            QPixmap const& picture = background(current).picture;
            painter.drawPixmap(target, picture, picture.rect());
        }
    }
    QWidget::paintEvent(event);
}

// Puts a widget into the row below the buttons and makes it a child of that container. Null and
// widgets already in the row are ignored, so a repeated call does not restart the animation.
void GettingStartedDialog::addWidget(QWidget* widget)
{
    if (widget == nullptr || widgets_layout->indexOf(widget) >= 0)
        return;
    // A widget meant to be seen is hidden first and then revealed by the animation. The value 300
    // is passed only while the page is on screen; otherwise it is 0.
    if (!widget->isHidden() && widget->maximumWidth() > 0 && widget->maximumHeight() > 0)
    {
        widget->setParent(nullptr);
        widget->hide();
        widgets_layout->addWidget(widget);
        ResizeVisibleAnimation::run(widget, true, true, isVisible() ? 300 : 0, 0);
        return;
    }
    // Read before setParent, because changing the parent hides the widget and would lose its own
    // state. Hidden widgets thus stay hidden after the move.
    bool const hidden = widget->isHidden();
    widget->setParent(nullptr);
    widgets_layout->addWidget(widget);
    widget->setHidden(hidden);
}

void GettingStartedDialog::removeWidget(QWidget* widget)
{
    // Only the layout lets go of the widget. It remains a child of the container and keeps its
    // visibility, so hiding, moving or deleting it is up to the caller.
    widgets_layout->removeWidget(widget);
}

bool GettingStartedDialog::event(QEvent* event)
{
    bool const result = QWidget::event(event);
    switch (event->type())
    {
    case QEvent::ParentChange:
    case QEvent::ApplicationFontChange:
    case QEvent::FontChange:
        // Events can arrive before the form is built, while updateFont needs the buttons setupForm
        // creates.
        if (main_layout != nullptr)
            updateFont();
        break;
    default:
        break;
    }
    return result;
}

void GettingStartedDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The picture is scaled to the page size, so the whole area has to be redrawn and not just the
    // newly exposed part.
    update();
}

void GettingStartedDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
}

void GettingStartedDialog::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers a drop only after the drag was accepted, so unsupported data, or a page without
    // a model manager, never reaches dropEvent.
    if (m_model_manager != nullptr && m_model_manager->canProcessMimeData(event->mimeData()))
        event->acceptProposedAction();
}

void GettingStartedDialog::dropEvent(QDropEvent* event)
{
    if (m_model_manager == nullptr)
        return;
    // The drop position is local to the page, while placement uses screen coordinates. The
    // one-pixel rectangle anchors any popup at the point of the drop.
    QPoint const at = mapToGlobal(event->position().toPoint());
    m_model_manager->processMimeData(event->mimeData(), PopupInfo(QRect(at, QSize(1, 1))));
}

QSize GettingStartedDialog::sizeHint() const
{
    QScreen const* const screen = QTTools::ScreenForWidget(this);
    if (screen == nullptr)
        return QWidget::sizeHint();
    // Asks for the full screen height and the width divided by 1.3, cut to whole pixels: a 1920 by
    // 1080 screen gives 1476 by 1080.
    return {static_cast<int>(screen->geometry().width() / 1.3), screen->geometry().height()};
}

// Reports a small fixed size in place of the minimum QWidget would take from the layout, so a
// surrounding layout may shrink the page below what its buttons ask for.
QSize GettingStartedDialog::minimumSizeHint() const
{
    return {64, 64};
}
} // namespace KALTO
