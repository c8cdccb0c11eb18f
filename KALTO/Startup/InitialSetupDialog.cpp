/*
 * Builds the wizard's pages and leads the user through them. During static initialisation a
 * registrar gives WindowContent the functions that create a wizard and add, remove or query its
 * pages. The constructor picks the pages from the stored setup state, adds the button row and then
 * registers for language changes. Moving through the stack with the buttons, or adding or removing
 * a page, ends in updateWidgets, which derives the button texts and the window title from the
 * current index. Size hints are taken afresh once after the set of pages changes.
 */
#include "KALTO/Startup/InitialSetupDialog.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Ribbon/ColorThemeButton.h"
#include "KALTO/Ribbon/TouchDesktopThemeButton.h"
#include "KALTO/Startup/FileAndFolderSettingsDialog.h"
#include "KALTO/Startup/QCustomTranslator.h"
#include "KALTO/Startup/StartupLabel.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/WindowContent.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Dialogs/UnitsDialog.h"
#include "Outside/Widgets/Inputs/TranslationCombo.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ImageView.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace KALTO
{
namespace
{
// Yields a plain copy of the translation as it is at the call, so a title made with it does not
// follow a later language switch; retranslate sets such titles again.
QString Q(TranslatedString const& text)
{
    return StringStream<QString>::fromString(text.translation());
}

// A null parent suits widgets that a layout or the stack adopts soon after, such as the welcome
// page and the two navigation buttons.
template <class T> T* Named(QWidget* parent, char const* name)
{
    auto* const widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

/// The wizard's steps for the window manager, from this class's own source.
struct Registrar
{
    // Runs before main, when no QApplication exists, so it stores functions and must not create a
    // widget itself. A wizard is built when the stored function is called.
    Registrar()
    {
        WindowContent::Dialogs& dialogs = WindowContent::Get().dialogs;
        WindowContent::Fill(dialogs.initialSetupDialog,
                            std::function<InitialSetupDialog*(WindowManager&, std::function<void()>)>(
                                [](WindowManager& window_manager, std::function<void()> finished)
                                {
                                    // Made without a parent: the caller of the stored function
                                    // receives the pointer and has to settle where the wizard
                                    // belongs and when it is deleted.
                                    auto* const dialog = new InitialSetupDialog(&window_manager, nullptr);
                                    // The dialog is both sender and context, so the connection and
                                    // the callback held in it end with the dialog. An empty
                                    // callback is accepted and skipped.
                                    QObject::connect(dialog, &InitialSetupDialog::finishedSignal, dialog,
                                                     [finished = std::move(finished)]()
                                                     {
                                                         if (finished)
                                                             finished();
                                                     });
                                    return dialog;
                                }));
        WindowContent::Fill(dialogs.addWidget,
                            std::function<void(InitialSetupDialog&, QWidget*)>(
                                [](InitialSetupDialog& dialog, QWidget* page) { dialog.addWidget(page); }));
        WindowContent::Fill(dialogs.removeWidget,
                            std::function<void(InitialSetupDialog&, QWidget*)>(
                                [](InitialSetupDialog& dialog, QWidget* page) { dialog.removeWidget(page); }));
        WindowContent::Fill(dialogs.hasContent,
                            std::function<bool(InitialSetupDialog const&)>([](InitialSetupDialog const& dialog)
                                                                           { return dialog.hasContent(); }));
        WindowContent::Fill(dialogs.resetDialog, std::function<void(InitialSetupDialog&)>([](InitialSetupDialog& dialog)
                                                                                          { dialog.resetDialog(); }));
    }
};
// Constructing this object is what fills the entries; nothing reads it afterwards.
Registrar const registrar;
} // namespace

// One flag for all instances: it reflects the latest show, hide or destruction of a wizard.
bool InitialSetupDialog::s_visible = false;

// The order matters. The stack and the message label must exist before setupInitialPage uses them,
// m_main_layout before setupButtons appends to it, and both buttons before the language listener
// is registered, because retranslate writes to them.
InitialSetupDialog::InitialSetupDialog(WindowManager* window_manager, QWidget* parent)
    : QWidget(parent), m_window_manager(window_manager)
{
    setObjectName(QStringLiteral("InitialSetupDialog"));
    m_stack = Named<QCustomStackedWidget>(this, "page_stack");
    // Starts as a child of the wizard because retranslate sets its text whichever pages exist;
    // setupInitialPage moves it into the welcome page when there is one.
    m_message = Named<QCustomLabel>(this, "message_label");
    // A dialog window: the window manager keeps it above the main window it waits in front of.
    setWindowFlag(Qt::Dialog, true);
    setWindowModality(Qt::WindowModal);
    // Three outcomes: unfinished setup gives the welcome, units and folder pages; finished setup
    // on a development version gives the welcome page alone, without language and theme choices;
    // otherwise the stack stays empty and hasContent is false until a page is added.
    bool const finished = ApplicationResource::has_finished_initial_setup.value.get();
    if (!finished || ApplicationResource::is_development_version.get())
        setupInitialPage();
    else
        m_message->hide();
    if (!finished)
    {
        setupUnitsTab();
        setupFolderTab();
    }
    m_main_layout = new QVBoxLayout();
    m_main_layout->setContentsMargins(0, 0, 0, 0);
    m_main_layout->setSpacing(0);
    m_main_layout->addWidget(m_stack);
    setupButtons();
    setLayout(m_main_layout);
    auto* const listener = new QTResourceListener([this]() { retranslate(); }, this);
    Translator::main_translator.addListener(listener);
    m_page_hints_fresh = false;
}

InitialSetupDialog::~InitialSetupDialog()
{
    // Needed when a wizard is destroyed while shown: the base destructor can no longer reach this
    // class's setVisible, so the flag would stay set.
    s_visible = false;
}

void InitialSetupDialog::setupInitialPage()
{
    // Touch mode on a horizontal screen counts as compact. The notes and the enlarged message font
    // are left out then, which keeps the page lower.
    bool const compact = WidgetOptions::IsTouchOptimized() && QTTools::is_horizontal.get();
    bool const finished = ApplicationResource::has_finished_initial_setup.value.get();
    m_welcome_page = Named<QWidget>(nullptr, "welcome_page");
    auto* const row = new QHBoxLayout();
    m_logo = Named<ImageView>(m_welcome_page, "logo");
    m_logo->setIconID(String("kalto"));
    row->addWidget(m_logo, 1);
    auto* const column = new QVBoxLayout();
    row->addLayout(column, 1);

    m_message->setParent(m_welcome_page);
    m_message->setWordWrap(true);
    m_message->setMinimumSize(30, 30);
    // Ignored horizontally, so a long message wraps inside the column instead of widening the
    // page; the minimum size keeps the label from collapsing.
    m_message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    m_message->setLabelTheme(QCustomLabel::e_heading);
    if (!compact)
        m_message->setFontMultiplier(1.5f);
    m_message->setAlignment(Qt::AlignCenter);
    column->addWidget(m_message);

    if (!finished)
    {
        m_language_label = Named<QCustomLabel>(m_welcome_page, "language_label");
        m_language_label->setText(TranslatedString("settingsui_language", "Language"));
        column->addWidget(m_language_label);
        m_language = Named<TranslationCombo>(m_welcome_page, "language_combo");
        m_language->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The switch is made as soon as a language is picked and does not wait for Next or Finish.
        connect(m_language, &TranslationCombo::edited, this,
                [this]() { QCustomTranslator::SwitchLanguage(m_language->currentTranslation()); });
        column->addWidget(m_language);
        if (!compact)
        {
            m_language_note = Named<QCustomLabel>(m_welcome_page, "language_note");
            m_language_note->setWordWrap(true);
            m_language_note->setText(TranslatedString("initial_setup_language_desc",
                                                      "*This can be changed later via Settings \u2023 General"));
            column->addWidget(m_language_note);
            column->addSpacing(style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing));
        }
        // Column 0 holds the lighting choice and column 1 the touch choice, with labels in row 0
        // and buttons in row 1. The lighting note in row 2 spans both columns. Column 1 has no
        // label or button when touch selection is not allowed.
        auto* const grid = new QGridLayout();
        m_lighting_label = Named<QCustomLabel>(m_welcome_page, "lighting_label");
        m_lighting_label->setText(TranslatedString("initial_setup_lighting_label", "Lighting Theme"));
        grid->addWidget(m_lighting_label, 0, 0);
        m_lighting_button = Named<Button>(m_welcome_page, "lighting_button");
        new ColorThemeButton(m_lighting_button, false);
        grid->addWidget(m_lighting_button, 1, 0);
        if (!compact)
        {
            m_lighting_note = Named<QCustomLabel>(m_welcome_page, "lighting_note");
            m_lighting_note->setWordWrap(true);
            m_lighting_note->setText(
                TranslatedString("initial_setup_lighting_desc", "*This can be changed later from the Main Menu"));
            grid->addWidget(m_lighting_note, 2, 0, 1, 2);
        }
        if (WindowOptions::allow_touch_desktop_selection.value.get())
        {
            m_touch_label = Named<QCustomLabel>(m_welcome_page, "touch_label");
            m_touch_label->setText(TranslatedString("initial_setup_touch_label", "Touch Theme"));
            grid->addWidget(m_touch_label, 0, 1);
            m_touch_button = Named<Button>(m_welcome_page, "touch_button");
            new TouchDesktopThemeButton(m_window_manager, m_touch_button);
            grid->addWidget(m_touch_button, 1, 1);
        }
        column->addLayout(grid);
    }
    // A provisional title: retranslate replaces it with the one that names the application.
    m_welcome_page->setWindowTitle(QStringLiteral("Welcome"));
    m_welcome_page->setLayout(row);
    m_welcome_page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The row can run side by side or top to bottom; in the second case the logo stands above the
    // message and the choices.
    InterfaceOrientationController::Default().run(row, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);
    m_stack->addWidget(m_welcome_page);
}

void InitialSetupDialog::setupUnitsTab()
{
    m_units_page = new UnitsDialog(UnitManager::DefaultManager(), this);
    m_units_page->setObjectName(QStringLiteral("units_page"));
    m_units_page->setAutosize(true);
    // updateWidgets copies this page title to the wizard's window while the page is current.
    m_units_page->setWindowTitle(Q(StartupLabel("Units")));
    m_stack->addWidget(m_units_page);
}

void InitialSetupDialog::setupFolderTab()
{
    m_folder_page = new FileAndFolderSettingsDialog(this);
    // The height hint of the folder page is ignored, so a tall page does not push up the height of
    // the stack.
    m_folder_page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    m_stack->addWidget(m_folder_page);
}

// Needs m_main_layout, to whose end the button row is added. Both buttons start without a parent
// and become children of button_row when its layout takes them.
void InitialSetupDialog::setupButtons()
{
    m_next = Named<Button>(nullptr, "next_button");
    m_next->setup(StartupLabel("Next"), String("right_arrow"), [this](Button*) { next(); });
    m_next->setDefault(true);
    m_previous = Named<Button>(nullptr, "previous_button");
    m_previous->setup(StartupLabel("Previous"), String("left_arrow"), [this](Button*) { previous(); });
    // Keeps the shape of both buttons in step with the widget mode: text under a large icon for
    // touch, full-width text beside the icon otherwise.
    auto* const listener = new QTResourceListener(
        [this]()
        {
            Button::ButtonState const state = WidgetOptions::IsTouchOptimized() ? Button::e_text_under_large_icon
                                                                                : Button::e_text_beside_icon_full_width;
            m_next->setButtonState(state);
            m_previous->setButtonState(state);
        },
        this);
    WidgetOptions::widget_mode.value.addListener(listener);
    auto* const row = Named<QWidget>(this, "button_row");
    auto* const layout = new QHBoxLayout(row);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    m_main_layout->addWidget(row);
}

// The welcome page's title has to be set before the closing updateWidgets call, which copies the
// current page's title to the window.
void InitialSetupDialog::retranslate()
{
    bool const beta = ApplicationResource::is_development_version.get();
    TranslatedString title = beta ? TranslatedString("welcome_dialog_beta_title", "Thanks for Beta Testing [app name]")
                                  : TranslatedString("welcome_dialog_title", "Welcome to [app name]");
    TranslatedString message =
        beta ? TranslatedString("welcome_dialog_beta_message",
                                "Thank you for beta testing [app name]. We hope your experience is a great one!")
             : TranslatedString("welcome_dialog_message",
                                "Thank you for trying [app name]. We hope your experience is a great one!");
    // All four texts use the same placeholder, so one replacement after the choice serves the beta
    // and the normal wording.
    title.replace(String("[app name]"), ApplicationResource::application_name.get());
    message.replace(String("[app name]"), ApplicationResource::application_name.get());
    // Page and label pointers stay null when the constructor did not build them, for example
    // m_units_page once setup is finished.
    if (m_welcome_page != nullptr)
        m_welcome_page->setWindowTitle(Q(title));
    if (m_units_page != nullptr)
        m_units_page->setWindowTitle(Q(StartupLabel("Units")));
    if (m_language_label != nullptr)
        m_language_label->setText(TranslatedString("settingsui_language", "Language"));
    m_message->setText(message);
    m_previous->setTitle(StartupLabel("Previous"));
    updateWidgets();
}

// With three pages, index 0 gives Exit and Next, index 1 Previous and Next, index 2 Previous and
// Finish. A single page gives Exit and Finish together. An index of -1 with a count of 0 also
// gives Exit and Finish, and the window title stays as it was because there is no current page.
void InitialSetupDialog::updateWidgets()
{
    int const index = m_stack->currentIndex();
    if (index > 0)
    {
        m_previous->setTitle(StartupLabel("Previous"));
        m_previous->setIconName(String("left_arrow"));
    }
    else
    {
        m_previous->setTitle(StartupLabel("Exit"));
        m_previous->setIconName(String("exit"));
    }
    m_next->setEnabled(true);
    m_next->setTitle(index == m_stack->count() - 1 ? StartupLabel("Finish") : StartupLabel("Next"));
    m_previous->setEnabled(true);
    if (QWidget* const page = m_stack->currentWidget())
        setWindowTitle(page->windowTitle());
}

void InitialSetupDialog::next()
{
    // With three pages, index 1 is below 2 and slides on, while index 2 falls through to the
    // finish. An empty stack finishes as well.
    if (m_stack->currentIndex() < m_stack->count() - 1)
    {
        m_stack->slideInNext();
        updateWidgets();
        return;
    }
    // HideDialog is called before the signal goes out, so handlers that open the next window run
    // after the request to hide this one.
    QTTools::HideDialog(this, PopupInfo());
    emit finishedSignal();
    updateWidgets();
}

void InitialSetupDialog::previous()
{
    // On the first page the button reads Exit and ends the application, not just the wizard:
    // finishedSignal is not emitted, so the finished callback does not run. An index of -1 takes
    // the same path.
    if (m_stack->currentIndex() <= 0)
    {
        // Leaves the event loop; the model manager's threads end with the normal shutdown.
        QCoreApplication::exit(0);
        return;
    }
    m_stack->slideInPrev();
    updateWidgets();
}

void InitialSetupDialog::addWidget(QWidget* page)
{
    m_stack->addWidget(page);
    // Makes the next size request take in the hints of the new page.
    m_page_hints_fresh = false;
    // A page after the last one makes the old last page a middle one: its button no longer reads Finish.
    updateWidgets();
}

void InitialSetupDialog::removeWidget(QWidget* page)
{
    m_stack->removeWidget(page);
    m_page_hints_fresh = false;
    // Removing the last page can make the one before it the last, and its button then has to read
    // Finish.
    updateWidgets();
}

void InitialSetupDialog::resetDialog()
{
    // An empty stack has no index 0 to go to.
    if (m_stack->count() > 0)
        m_stack->setCurrentIdx(0);
}

bool InitialSetupDialog::hasContent() const
{
    // False after a finished setup on a non-development version to which no page was added, so a
    // caller can tell that there is nothing to show.
    return m_stack->count() > 0;
}

void InitialSetupDialog::setVisible(bool visible)
{
    // QWidget's show and hide both go through this virtual method, so the flag follows them as
    // well as direct calls.
    s_visible = visible;
    QWidget::setVisible(visible);
}

// Const so that both hint getters can call it, which is why the flag is mutable. Repeated size
// requests cost one check until addWidget or removeWidget clears the flag.
void InitialSetupDialog::refreshPageHints() const
{
    if (m_page_hints_fresh)
        return;
    // Set before the loops, so that a size request arriving while they run returns at the check
    // above instead of starting over.
    m_page_hints_fresh = true;
    // A layout caches the hints of its items (nested layouts and widgets alike) until it is activated,
    // which happens to a page only when it is first shown.
    for (QLayout* layout : m_stack->findChildren<QLayout*>())
        layout->invalidate();
    // Tells the enclosing layouts that widget hints may have changed too. The search is recursive,
    // so widgets nested deep inside a page are reached.
    for (QWidget* widget : m_stack->findChildren<QWidget*>())
        widget->updateGeometry();
}

// Half as wide again as the layout asks, and at most half the screen high. A hint of 400 by 700 on
// a screen 1080 high becomes 600 by 540. The cast drops fractions, so a width of 401 gives 601.
// With no screen found, the height stays as it is.
QSize InitialSetupDialog::sizeHint() const
{
    refreshPageHints();
    QSize size = QWidget::sizeHint();
    size.setWidth(static_cast<int>(size.width() * 1.5));
    if (QScreen const* const screen = QTTools::ScreenForWidget(this))
        size.setHeight(std::min(size.height(), screen->geometry().height() / 2));
    return size;
}

// Uses the same width factor as sizeHint, so 200 by 300 becomes 300 by 300. The height is not
// limited by the screen here.
QSize InitialSetupDialog::minimumSizeHint() const
{
    refreshPageHints();
    QSize size = QWidget::minimumSizeHint();
    size.setWidth(static_cast<int>(size.width() * 1.5));
    return size;
}
} // namespace KALTO
