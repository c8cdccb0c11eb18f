/*
 * Assembles the settings window and hands WindowContent the functions through which other code
 * creates, docks and extends it. The constructor sets up the form first, then the pages, and
 * translates last, because later steps use widgets made by earlier ones. Listeners on orientation
 * and widget mode then rearrange the tabs and hide controls. The Defaults button looks up the
 * current page's function in m_reset_map, which addSettingsMenu() and removeSettingsMenu()
 * maintain, while show and hide events refresh the format ribbons and save the options. The rest
 * computes sizes and slider values and paints the wallpaper.
 */
#include "KALTO/Settings/SettingsDialog.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/File.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Text/Translator.h"
#include "KALTO/Settings/SettingsUI.h"
#include "KALTO/Startup/FileAndFolderSettingsDialog.h"
#include "KALTO/Startup/ModulesDialog.h"
#include "KALTO/Windows/WindowContent.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Design/Settings/DesignSettings.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Dialogs/UnitsDialog.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Keys/KeystrokeWidget.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QSlider>
#include <QTransform>
#include <cmath>

namespace KALTO
{
namespace
{
/// The settings dialog and its dock for the window manager, from this class's own source.
struct Registrar
{
    // Stores one std::function per dialog operation, so callers of WindowContent need only the
    // function signatures and not this class's definition.
    Registrar()
    {
        WindowContent::Dialogs& dialogs = WindowContent::Get().dialogs;
        WindowContent::Fill(dialogs.createSettingsDialog,
                            std::function<SettingsDialog*(WindowManager*, QTModelManager*)>(
                                [](WindowManager* window_manager, QTModelManager* model_manager)
                                { return new SettingsDialog(window_manager, model_manager); }));
        WindowContent::Fill(
            dialogs.settingsDialog,
            std::function<DockWidget<SettingsDialog>*(WindowManager&, SettingsDialog*, std::function<void()>)>(
                [](WindowManager& window_manager, SettingsDialog* dialog,
                   std::function<void()> accepted) -> DockWidget<SettingsDialog>*
                {
                    // Without a dialog there is nothing to dock, so callers must be ready for a
                    // null dock.
                    if (dialog == nullptr)
                        return nullptr;
                    auto* const dock = new DockWidget<SettingsDialog>(dialog, window_manager.container());
                    dock->setAllowAutoHideTitle(true);
                    // The dock is the context object of the connection, so Qt drops the connection
                    // when the dock is destroyed and the stored callback cannot run after that.
                    QObject::connect(dialog, &SettingsDialog::settingsAcceptedSignal, dock,
                                     [accepted = std::move(accepted)]()
                                     {
                                         // An empty std::function is allowed here; calling it
                                         // would throw std::bad_function_call.
                                         if (accepted)
                                             accepted();
                                     });
                    return dock;
                }));
        // The index arrives signed and is raised to at least 0 before the cast. Without that, -1
        // would become the largest unsigned value and addSettingsMenu() would append the page
        // instead of putting it first.
        WindowContent::Fill(dialogs.addSettingsMenu,
                            std::function<void(SettingsDialog&, QWidget*, std::function<void()> const&, int)>(
                                [](SettingsDialog& dialog, QWidget* page, std::function<void()> const& reset, int index)
                                { dialog.addSettingsMenu(page, reset, unsigned(std::max(index, 0))); }));
        WindowContent::Fill(dialogs.removeSettingsMenu,
                            std::function<void(SettingsDialog&, QWidget*)>([](SettingsDialog& dialog, QWidget* page)
                                                                           { dialog.removeSettingsMenu(page); }));
        WindowContent::Fill(dialogs.prepareToShow, std::function<void(SettingsDialog&)>([](SettingsDialog& dialog)
                                                                                        { dialog.prepareToShow(); }));
    }
};
// Constructing this object during static initialization does the registration; no function has to
// be called for it.
Registrar const registrar;

// Gives the text in the current language. The parameter is a copy, so retranslating it leaves the
// caller's object alone.
QString Text(TranslatedString text)
{
    text.retranslate();
    return StringStream<QString>::fromString(text.translation());
}

// Halves move away from zero whatever the floating-point rounding mode: 2.5 gives 3 and -2.5 gives
// -3.
long RoundHalfAway(double value)
{
    return std::lround(value);
}
} // namespace

SettingsDialog::SettingsDialog(WindowManager* window_manager, QTModelManager* model_manager, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<SettingsUI>()), m_model_manager(model_manager),
      m_window_manager(window_manager)
{
    // Has to come before the listeners and the page set-up, which use the form's widgets.
    m_ui->setupUi(this);

    auto* const orientation = new QTResourceListener([this]() { updateTabLocation(); }, m_ui->settings_tab);
    QTTools::is_horizontal.addListener(orientation, true);
    auto* const mode = new QTResourceListener(
        [this]()
        {
            updateTabLocation();
            updateWidgetModeVisibility();
        },
        m_ui->settings_tab);
    // A mode change can affect both the tab arrangement and which controls are shown, so this
    // listener does both; the orientation listener needs only the first.
    WidgetOptions::widget_mode.value.addListener(mode);

    QTIconManager::SetWindowIcon(String("settings"), this);
    setWindowTitle(Text(TranslatedString("settings", "Settings")));

    setupMainTab();
    setupFolderTab();
    setupStationTab();
    setupUnitsTab();
    setupUITab();
    setupGraphicsTab();
    updateLayout();
    setupImportTab();
    setupExportTab();
    setupKeystrokeTab();

    // Accept saves nothing itself: it emits the signal, and whoever is connected, such as the
    // callback given with the dock, decides what follows. Saving happens on the hide event.
    m_ui->accept_button->setup(TranslatedString("accept", "Accept"), String("check"),
                               [this](Button*) { emit settingsAcceptedSignal(); });
    m_ui->reset_to_defaults_button->setup(TranslatedString("defaults", "Defaults"), String("undo"),
                                          [this](Button* button) { resetCurrentPage(button); });
    InterfaceOrientationController::Default().run(m_ui->accept_button, Button::e_text_beside_icon_full_width,
                                                  Button::e_text_under_large_icon);
    InterfaceOrientationController::Default().run(m_ui->reset_to_defaults_button, Button::e_text_beside_icon_full_width,
                                                  Button::e_text_under_large_icon);
    m_ui->bottom_widget->setAutoFillBackground(true);
    m_ui->bottom_widget->setBackgroundRole(QPalette::AlternateBase);
    m_ui->accept_button->setDefault(true);

    // Added straight to the tab widget and not through addSettingsMenu(), so no reset function is
    // stored here and Defaults does nothing on this page unless one is registered later.
    m_modules_page = new ModulesDialog();
    m_ui->settings_tab->addTab(m_modules_page);

    // Runs last because it titles the pages through their pointers and skips those that are still
    // null.
    retranslate();
}

SettingsDialog::~SettingsDialog()
{
    delete m_background_listener;
    m_background_listener = nullptr;
    // The stored functions are destroyed while the child widgets still exist, since QWidget
    // deletes its children only after this body has finished.
    m_reset_map.clear();
    // The mouse page is made without a tab's ownership only when it was never inserted.
    m_ui.reset();
}

// --- Pages ---------------------------------------------------------------------------------------------

void SettingsDialog::addSettingsMenu(QWidget* page, std::function<void()> reset, unsigned index)
{
    if (page == nullptr)
        return;
    // The minimum is taken in unsigned arithmetic before the cast to int, so a huge index cannot
    // turn negative. With three tabs, index 10 becomes 3 and the page goes to the end.
    m_ui->settings_tab->insertTab(int(std::min<unsigned>(index, unsigned(m_ui->settings_tab->count()))), page);
    // An empty function takes up the entry too. To give a page a different function, remove it
    // with removeSettingsMenu() first.
    if (m_reset_map.find(page) == m_reset_map.end())
        m_reset_map.add(page, std::move(reset));
}

void SettingsDialog::removeSettingsMenu(QWidget* page)
{
    // indexOf() gives -1 for a page without a tab; its reset function is still erased below.
    int const index = m_ui->settings_tab->indexOf(page);
    if (index >= 0)
        m_ui->settings_tab->removeTab(index);
    m_reset_map.erase(page);
}

bool SettingsDialog::hasReset(QWidget* page) const
{
    auto const found = m_reset_map.find(page);
    // A page registered with an empty function counts as having no reset, so the Defaults button
    // asks no question that it could not act on.
    return found != m_reset_map.end() && bool(found->second);
}

void SettingsDialog::prepareToShow()
{
    // This is the exact opposite of the menu condition in updateTabLocation(); change the two
    // together, or a menu could open with a page already selected.
    if (QTTools::is_horizontal.get() || WidgetOptions::widget_mode.value.get() != e_mobile)
        m_ui->settings_tab->setCurrentIndex(0);
    else
        m_ui->settings_tab->setCurrentIndex(-1);
}

// Called by both listeners, so it reads both values afresh. A mobile interface turned from
// vertical to horizontal goes from the menu back to tabs on the left.
void SettingsDialog::updateTabLocation()
{
    if (WidgetOptions::widget_mode.value.get() == e_mobile && !QTTools::is_horizontal.get())
        m_ui->settings_tab->setupAsMenu();
    else
        m_ui->settings_tab->setTabPosition(QTabWidget::West, true);
    // Leaving the menu shows a page again without a page-change signal.
    m_ui->reset_to_defaults_button->setEnabled(m_ui->settings_tab->currentIndex() >= 0);
}

void SettingsDialog::updateWidgetModeVisibility()
{
    bool const mobile = WidgetOptions::widget_mode.value.get() == e_mobile;
    bool const several_languages = Translator::GetAvailableTranslations().size() > 1;
    // Needs a choice to offer: with a single translation the button stays hidden in every mode.
    m_ui->edit_language_button->setVisible(several_languages && !mobile);
    m_ui->virtual_keyboard_toggle->setVisible(!mobile);
    m_ui->vibration_toggle->setVisible(mobile);
    m_ui->bottom_section_toggle->setVisible(!mobile);
}

void SettingsDialog::updateLayout()
{
    InterfaceOrientationController& controller = InterfaceOrientationController::Default();
    // updateTabLocation() does not touch these layouts; the shared controller receives their two
    // directions here. A further box layout that should follow the interface orientation belongs
    // in this list.
    for (QBoxLayout* const layout : {m_ui->field_settings_layout, m_ui->touch_settings_layout,
                                     m_ui->graphics_upper_layout, m_ui->screen_layout_layout})
        controller.run(layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);
}

// --- Defaults, show, hide and language ---------------------------------------------------------------

void SettingsDialog::resetCurrentPage(Button* origin)
{
    QWidget* const page = m_ui->settings_tab->currentWidget();
    // In menu form there may be no current page, and then the button has no effect.
    if (page == nullptr || !hasReset(page))
        return;
    String page_name;
    StringStream<QString>::toString(page->windowTitle(), page_name);
    // The title keeps the page name as written and the message uses it in lower case: "Units"
    // gives "Reset Units To Defaults" and "reset all units settings". Translations must keep the
    // [dialog_name] placeholder for this to work.
    TranslatedString title("reset_dialog_settings_confirm_title", "Reset [dialog_name] To Defaults");
    title.replace(String("[dialog_name]"), page_name);
    TranslatedString text("reset_dialog_settings_confirm_message",
                          "Are you sure you want to reset all [dialog_name] settings to the original defaults?");
    text.replace(String("[dialog_name]"), page_name.toLower());
    // The answer comes through a callback, and the dialog or the page may be gone by then. These
    // pointers become null in that case, where a captured this would dangle.
    QPointer<SettingsDialog> guard(this);
    QPointer<QWidget> asked(page);
    QTTools::ShowMessageBox(
        title, text, QMessageBox::RestoreDefaults | QMessageBox::Cancel,
        [guard, asked](QTTools::StandardButton answer, PopupInfo)
        {
            if (answer != QMessageBox::RestoreDefaults || guard.isNull() || asked.isNull())
                return;
            // Looked up again instead of captured, because the page may have been removed while
            // the question was open.
            auto const found = guard->m_reset_map.find(asked.data());
            if (found == guard->m_reset_map.end() || !found->second)
                return;
            // A copy is run because the reset may change the map, which could destroy the stored
            // function in the middle of its own call.
            std::function<void()> const reset = found->second;
            QTTools::RunGuarded(reset);
        },
        PopupInfo(origin));
}

bool SettingsDialog::event(QEvent* event)
{
    switch (event->type())
    {
    case QEvent::Show:
        // Remembers whether this show counted as visible to the user; the hide branch saves only
        // then.
        m_shown = QTTools::IsVisibleToUser(this);
        QTTools::RunGuarded(
            [this]()
            {
                updateImportSettingsRibbon();
                updateExportSettingsRibbon();
            });
        break;
    case QEvent::Hide:
        // Clearing the flag after saving means a second hide without a new visible show writes
        // nothing.
        if (m_shown)
        {
            // The two saves are guarded separately so that an exception in the first does not skip
            // the second.
            QTTools::RunGuarded([]() { DesignSettings::defaultSettings().saveINIOptions(false); });
            QTTools::RunGuarded([]() { ApplicationResource::SaveUserOptions(false); });
            m_shown = false;
        }
        break;
    case QEvent::LanguageChange:
        retranslate();
        break;
    default:
        break;
    }
    // The base class receives each event, including those handled above; the switch only adds work
    // and consumes nothing.
    return QWidget::event(event);
}

// --- Values ------------------------------------------------------------------------------------------

QSize SettingsDialog::BackgroundCanvasSize(QSize screen, double ratio)
{
    // A 1366 × 768 screen at ratio 1.25 gives 1707.5 × 960, which becomes 1708 × 960.
    return QSize(int(RoundHalfAway(screen.width() * ratio)), int(RoundHalfAway(screen.height() * ratio)));
}

QRect SettingsDialog::BackgroundLogoRect(QSize canvas, QSize logo)
{
    // For a 1920 × 1080 canvas the box is 1344 × 756, and a 400 × 100 logo is scaled to 1344 ×
    // 336. QRect::center() works in whole pixels and gives (959, 539), so the corner is (287,
    // 371).
    QSize const box(int(RoundHalfAway(canvas.width() * 0.7)), int(RoundHalfAway(canvas.height() * 0.7)));
    QSize const scaled = logo.scaled(box, Qt::KeepAspectRatio);
    QPoint const centre = QRect(QPoint(0, 0), canvas).center();
    QPoint const corner(centre.x() - int(RoundHalfAway(scaled.width() / 2.0)),
                        centre.y() - int(RoundHalfAway(scaled.height() / 2.0)));
    return QRect(corner, scaled);
}

int SettingsDialog::SliderPosition(double value, double steps, double tolerance)
{
    // Truncation goes toward zero, so the tolerance matters just below a whole step: 0.57 × 100 is
    // slightly under 57 and would give 56 without it. The sum must be finite and fit an int, as
    // the conversion is undefined otherwise.
    return int(std::trunc(value * steps + tolerance));
}

std::optional<double> SettingsDialog::ReadFrameRate(String const& text)
{
    // Starts as NaN, so text that leaves the value unset is rejected by the finite check instead
    // of passing as a number.
    double rate = std::nan("");
    StringStream<double>::fromString(text, rate);
    if (!std::isfinite(rate) || rate <= 0.0)
        return std::nullopt;
    return rate;
}

// --- Background picture ------------------------------------------------------------------------------

void SettingsDialog::createBackground()
{
    // Shared by all dialogs in the process and used only without a window manager: the first call
    // takes the dark picture, the next the light one.
    static bool s_alternate = false;
    QScreen* const screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    QSize const canvas_size = BackgroundCanvasSize(screen->size(), screen->devicePixelRatio());
    bool const horizontal = QTTools::is_horizontal.get();
    QPixmap canvas(canvas_size);
    // A new QPixmap has undefined contents; this also defines what remains if no background
    // picture is found.
    canvas.fill(Qt::transparent);

    String picture;
    if (m_window_manager != nullptr)
    {
        // Without a global style the light theme is used. The theme's text in lower case forms the
        // file name, so the pictures must be named to match.
        KALTOLightingTheme const theme =
            KALTOProxyStyle::GlobalStyle() != nullptr ? KALTOProxyStyle::GlobalStyle()->lightingTheme() : e_light_theme;
        String name;
        StringStream<KALTOLightingTheme>::toString(theme, name);
        picture = String("Images/") + name.toLower() + String("_background.jpg");
    }
    else
    {
        s_alternate = !s_alternate;
        picture = String(s_alternate ? "Images/dark_background.jpg" : "Images/light_background.jpg");
    }

    {
        // The inner scope ends the painter before the canvas is saved below.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::LosslessImageRendering);
        QPixmap background = QTIconManager::LocalPixmapResource(picture, QSize(-1, -1));
        // The quarter turn swaps width and height, so a landscape picture fits a vertical canvas.
        // It is then stretched to the whole canvas without keeping its proportions, so turning it
        // first limits the distortion.
        if (!horizontal && !background.isNull())
            background = background.transformed(QTransform().rotate(90.0, Qt::ZAxis), Qt::FastTransformation);
        if (!background.isNull())
            painter.drawPixmap(canvas.rect(), background);
        QPixmap const logo = QTIconManager::LocalPixmapResource(String("kalto_full"), QSize(-1, -1));
        if (!logo.isNull())
            painter.drawPixmap(BackgroundLogoRect(canvas_size, logo.size()), logo);
    }

    File const file(FileResource::ProgramTempPath().getPath() + String("background.png"));
    QString const path = StringStream<QString>::fromString(file.getPath());
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so an earlier
    // picture survives a failed attempt.
    QSaveFile output(path);
    // The order matters: commit() is reached only after the PNG was written completely.
    bool const written = output.open(QIODevice::WriteOnly) && canvas.save(&output, "PNG", -1) && output.commit();
    if (!written)
    {
        output.cancelWriting();
        QTErrorDialog::CreateErrorDialog(
            FileException(file,
                          TranslatedString("background_not_written", "The background picture could not be written"),
                          FileException::FILE_CREATION_FAILED),
            QTTools::log());
        // Leaves before the opening step, so an older picture is not shown as if it were the new
        // one.
        return;
    }
    QTTools::RunGuarded([file]() { ApplicationResource::OpenFile(file); });
}

// --- Texts -------------------------------------------------------------------------------------------

void SettingsDialog::retranslate()
{
    // The form's own texts go first; where both set the same text, the titles and tooltips below
    // win.
    m_ui->retranslateUi(this);

    struct PageTitle
    {
        QWidget* page;
        char const* id;
        char const* english;
    };
    for (PageTitle const& title :
         {PageTitle{m_exports_page, "exports", "Exports"}, PageTitle{m_import_group, "imports", "Imports"},
          PageTitle{m_keystrokes_page, "keystrokes", "Keystrokes"}, PageTitle{m_units_page, "units", "Units"},
          PageTitle{m_folders_page, "folders", "Folders"}})
    {
        // A page that was not built has a null pointer and is skipped. The title set here also
        // supplies the name in the Defaults question, which therefore follows the language.
        if (title.page != nullptr)
            title.page->setWindowTitle(Text(TranslatedString(title.id, title.english)));
    }

    struct Tooltip
    {
        QWidget* control;
        char const* id;
        char const* english;
    };
    SettingsUI const& ui = *m_ui;
    // Texts with paragraph tags are shown by Qt as rich text, so translations should keep the
    // tags.
    Tooltip const tooltips[] = {
        {ui.user_name_line_edit, "user_name_tooltip",
         "This default username is used to autimatically fill in fields where a creator or owner is defined."},
        {ui.use_projections, "allow_gps_settings",
         "This allows the software to interface with GPS devices where applicable. Also allows viewing options for "
         "setting up coordinate planes. Recommended 'off' unless interfacing with GPS"},
        {ui.managed_wifi, "managed_wifi_tooltip",
         "Allows the software to interface directly with wireless on this device. If 'off' Software will allow "
         "configuration through native dialogs."},
        {ui.edit_language_button, "edit_language_tooltip",
         "Change any of the existing text within the application. If you would like to see additional language "
         "options in the list, please contact us to make a request."},
        {ui.reset_to_factory_defaults_button, "reset_to_factory_defaults_tooltip",
         "Reset all settings to the factory default settings. This requires software restart."},
        {ui.ui_scale_combo, "ui_scale_combo_tooltip",
         "<p><strong>User Interface Scale</strong></p>Select a scale for non-text items to ensure a best fit for "
         "this application"},
        {ui.text_scale_combo, "text_scale_combo_tooltip",
         "<p><strong>Text Scale</strong></p>Select a scale for text items to ensure a best fit for this application"},
        {ui.use_animation_toggle, "toggle_interface_animation_time_tooltip",
         "Enable the appearance of transitions between various tabs, controls, and windows"},
        {ui.animation_time_slider, "interface_animation_time_tooltip",
         "<p><strong>Animation Time</strong></p>Control the length of time for transitions between various tabs, "
         "controls, and windows"},
        {ui.bottom_section_toggle, "use_bottom_section_tooltip",
         "In Desktop mode, activates a frame at the bottom of the screen for slected information."},
        {ui.moveable_tabs_toggle, "moveable_tabs_toggle_tooltip",
         "Allows tabs to be docked and undocked and moved around. Note this feature is BETA and may cause "
         "instabilities."},
        {ui.right_sided_button, "right_sided_button_tooltip",
         "<p><strong>Right Side Tabs</strong></p>Position tabs on the right-hand side of the screen."},
        {ui.left_sided_button, "left_sided_button_tooltip",
         "<p><strong>Left Side Tabs</strong></p>Position tabs on the left-hand side of the screen."},
        {ui.touch_fullscreen, "touch_fullscreen_tooltip",
         "Toggle between fullscreen mode and window mode when in touch mode"},
        {ui.sound_toggle, "sound_toggle_tooltip", "Toggles sound effects on or off"},
        {ui.speech_toggle, "speech_toggle_tooltip", "Toggles spoken reports and updates on or off"},
        {ui.vibration_toggle, "vibration_toggle_tooltip",
         "Enables vibration feedback when buttons or tabs are selected"},
        {ui.virtual_keyboard_toggle, "virtual_keyboard_toggle_tooltip",
         "When appropriate, show an onscreen keypad for data entry"},
        {ui.default_point_size, "default_point_size_tooltip",
         "Change the thickness of lines or effects displayed in the 3D View"},
        {ui.frame_rate_combo, "frame_rate_combo_tooltip",
         "The number of frames to be displayed in the 3D View per second expressed in frames per second(fps)"},
        {ui.use_anti_aliasing, "use_anti_aliasing_tooltip",
         "Helps eliminate jagged lines that appear in objects or lines within the 3D-Scene"},
    };
    // Unlike the page titles, these rows have no null check: a control listed in the table must
    // exist once setupUi() has run.
    for (Tooltip const& tooltip : tooltips)
        tooltip.control->setToolTip(Text(TranslatedString(tooltip.id, tooltip.english)));

    setWindowTitle(Text(TranslatedString("settings", "Settings")));
}
} // namespace KALTO
