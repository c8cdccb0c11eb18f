/*
 * Builds one grid row from a module's registry entry and carries out the actions of its menu. The
 * constructor leaves out parts the entry has no data for and calls createToolButton only when the
 * menu would hold at least one action. The row keeps the module's name instead of a reference and
 * looks the entry up again when the switch or the licence is used. Switching changes the entry in
 * memory at once, while this code saves the settings only when the user chooses to restart now.
 */
#include "KALTO/Startup/ModuleWidget.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/ModuleManager.h"
#include "Base/Errors/Exception.h"
#include "KALTO/Startup/StartupLabel.h"
#include "KALTO/Startup/WebAddress.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ImageView.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMenu>
#include <QTextEdit>

namespace KALTO
{
namespace
{
// An unknown name yields one shared default Module, so callers can read fields without a check. It
// is static because the returned reference must outlive the call, and find keeps the lookup from
// adding an entry.
Module const& ModuleOf(String const& name)
{
    static Module const none;
    auto const found = ModuleManager::modules.find(name);
    return found == ModuleManager::modules.end() ? none : found->second;
}

/// Runs a button's work; an error is shown and nothing else happens.
void ShowingErrors(std::function<void()> const& work)
{
    // Only Exception and types derived from it are handled here; anything else the work throws
    // reaches the caller.
    try
    {
        work();
    }
    catch (Exception const& exception)
    {
        QTErrorDialog::CreateErrorDialog(exception, nullptr);
    }
}
} // namespace

ModuleWidget::ModuleWidget(String const& name) : QFrame(nullptr), module_name(name)
{
    setObjectName(QStringLiteral("ModuleWidget"));
    Module const& module = ModuleOf(module_name);
    bool const mobile = WidgetOptions::widget_mode.value.get() == e_mobile;
    bool const show_icon = !mobile && !module.icon.isEmpty();
    // The icon, when shown, takes column 0 and pushes the rest one to the right: title, version
    // and button sit in columns 1, 2 and 3 with it, and in 0, 1 and 2 without it.
    int const c = show_icon ? 1 : 0;
    auto* const layout = new QGridLayout();

    String const display = module.display_name.translation();
    // An empty display name falls back to the module's registered name, and only when both are
    // empty is there no title.
    if (!display.isEmpty() || !module_name.isEmpty())
    {
        auto* const title = display.isEmpty() ? new QCustomLabel(TranslatedString(String(), module_name), this)
                                              : new QCustomLabel(module.display_name, this);
        title->setObjectName(QStringLiteral("module_title"));
        title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        title->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
        title->setLabelTheme(QCustomLabel::e_plain);
        layout->addWidget(title, 0, c);
    }
    if (!module.version.isEmpty())
    {
        auto* const version = new QCustomLabel(TranslatedString(String(), module.version), this);
        version->setObjectName(QStringLiteral("module_version"));
        version->setLabelTheme(QCustomLabel::e_dimmed);
        version->setAlignment(Qt::AlignRight | Qt::AlignTop);
        version->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
        layout->addWidget(version, 0, c + 1);
    }
    // The description runs below title and version, and below the button too if there is one. With
    // icon and button it starts in column 1 and spans 3, so it covers columns 1 to 3.
    int description_span = 2;
    // These are the same three conditions that createToolButton tests one by one. A new menu entry
    // needs its condition in both places, or a module offering only that entry gets no button.
    if (module.switchable || !module.license.isEmpty() || IsWebAddress(module.website))
    {
        Button* const button = createToolButton();
        button->setParent(this);
        layout->addWidget(button, 0, c + 2);
        description_span = 3;
    }
    bool const has_description = !module.description.translation().isEmpty();
    if (has_description)
    {
        auto* const description = new QCustomLabel(module.description, this);
        description->setObjectName(QStringLiteral("module_description"));
        description->setWordWrap(true);
        description->setLabelTheme(QCustomLabel::e_dimmed);
        if (!mobile)
        {
            // The wrapped lines ask their height for the width they get; the page scrolls instead of cutting them.
            QSizePolicy policy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
            policy.setHeightForWidth(true);
            description->setSizePolicy(policy);
        }
        layout->addWidget(description, 1, c, 1, description_span);
    }
    if (show_icon)
    {
        auto* const icon = new ImageView(this);
        icon->setObjectName(QStringLiteral("module_icon"));
        if (!module.active)
            icon->setIconMode(QIcon::Disabled);
        icon->setIconID(module.icon);
        // With a description the icon spans both rows, so its height is shared between them
        // instead of stretching the title row alone.
        layout->addWidget(icon, 0, 0, has_description ? 2 : 1, 1, Qt::AlignLeft | Qt::AlignTop);
    }
    // The spacer sits in the first row after the content and takes up spare height, which keeps
    // the content at the top.
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding), has_description ? 2 : 1, 0);
    setLayout(layout);
    setFrameShape(QFrame::Box);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Sets the menu and active_action members along the way, so a second call would replace them. The
// button is returned without a parent, and the caller has to give it one; the menu belongs to the
// button.
Button* ModuleWidget::createToolButton()
{
    Module const& module = ModuleOf(module_name);
    auto* const button = new Button(nullptr);
    button->setObjectName(QStringLiteral("module_menu_button"));
    button->setIconName(String("r:90+dock_menu"));
    menu = new QMenu(button);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    // The menu opens from the whole button; no arrow beside the icon.
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    // Ignoring the vertical hint keeps the button from making the title row taller than its text
    // needs.
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    button->setButtonState(Button::e_icon_only);
    if (module.switchable)
    {
        active_action = menu->addAction(StringStream<QString>::fromString(StartupLabel("Active").translation()));
        active_action->setCheckable(true);
        active_action->setChecked(module.active);
        // QAction emits triggered when the user activates it, not on setChecked, so the setChecked
        // call in setModuleActivated does not come back here.
        connect(active_action, &QAction::triggered, this, [this](bool checked) { setModuleActivated(checked); });
    }
    if (!module.license.isEmpty())
    {
        QAction* const license =
            menu->addAction(StringStream<QString>::fromString(StartupLabel("License").translation()));
        connect(license, &QAction::triggered, this, [this]() { showLicense(); });
    }
    if (IsWebAddress(module.website))
    {
        QAction* const website =
            menu->addAction(StringStream<QString>::fromString(StartupLabel("Website").translation()));
        // The handler holds its own copy of the address and needs neither the registry nor this
        // row's fields when it runs.
        String const address = module.website;
        connect(website, &QAction::triggered, this,
                [address]() { ShowingErrors([&]() { ApplicationResource::OpenExplorerWindow(address); }); });
    }
    return button;
}

void ModuleWidget::setModuleActivated(bool active)
{
    // Keeps the tick in step when the call comes from code instead of the menu.
    if (active_action != nullptr)
        active_action->setChecked(active);
    auto const found = ModuleManager::modules.find(module_name);
    if (found != ModuleManager::modules.end())
        found.value().active = active;
    // Kept in a variable because the answer is recognised by its translation id, which works
    // whatever language the button is shown in.
    TranslatedString const restart_now("Restart Now");
    QTTools::ShowMessageBox(
        StartupLabel("Restart Required"),
        TranslatedString("module_settings_restart_required",
                         "A restart of the software is required before this change can take effect."),
        Buffer<TranslatedString>{restart_now, StartupLabel("Restart Later")},
        [restart_now](TranslatedString const& answer, PopupInfo const& popup)
        {
            if (answer.translationID() != restart_now.translationID())
                return;
            // Becomes true only after the save has returned normally. If saving throws, the error
            // is shown, no exit is requested, and the changed switch stays in memory.
            bool saved = false;
            ShowingErrors(
                [&]()
                {
                    ModuleManager::SaveModuleSettings();
                    saved = true;
                });
            if (saved)
                QTTools::RequestExit(true, popup);
        },
        PopupInfo());
}

void ModuleWidget::showLicense()
{
    Module const& module = ModuleOf(module_name);
    auto* const text = new QTextEdit(nullptr);
    text->setObjectName(QStringLiteral("module_license_text"));
    // The window has no parent to delete it, so it deletes itself on closing.
    text->setAttribute(Qt::WA_DeleteOnClose);
    text->setReadOnly(true);
    text->setPlainText(StringStream<QString>::fromString(module.license));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                  Qt::LinksAccessibleByKeyboard);
    text->setWindowTitle(StringStream<QString>::fromString(StartupLabel("License Information").translation()));
    QFont const fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    text->setFont(fixed);
    // In a fixed-width font 81 dashes measure 81 columns, so licence text with hard line breaks of
    // about 80 characters is not wrapped again.
    text->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(QString(81, QLatin1Char('-'))));
    PopupInfo popup;
    popup.setFlag(PopupInfo::e_full_screen, WidgetOptions::IsTouchOptimized());
    QTTools::ShowDialog(text, popup);
}
} // namespace KALTO
