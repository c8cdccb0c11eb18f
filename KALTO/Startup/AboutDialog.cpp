/*
 * Shows the program's name, version, update button, manuals, license text and module list as pages
 * of one tab widget. A static object registers two factories with WindowContent during static
 * initialization: one makes the dialog, the other wraps an existing dialog in a closable dock. The
 * constructor first has setupForm() build the widgets with provisional texts, then puts in the
 * real name and version, drops the parts that have no content and appends the modules page. Manual
 * buttons lead to openManual(), which opens a web address directly and passes other names through
 * ResourceResolver before opening the resulting file.
 */
#include "KALTO/Startup/AboutDialog.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Settings/LocalResourceResolver.h"
#include "Base/Settings/ResourceResolver.h"
#include "KALTO/Startup/ManualManager.h"
#include "KALTO/Startup/ModulesDialog.h"
#include "KALTO/Startup/StartupLabel.h"
#include "KALTO/Startup/WebAddress.h"
#include "KALTO/Windows/WindowContent.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/UpdateButton.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Layout/TouchScrollManager.h"
#include "Outside/Widgets/Services/UpdateCheckManager.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Views/ImageView.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace KALTO
{
namespace
{
// Looks the text up in translation context "AboutDialogUI". Qt returns the source text itself when
// no translation is found, so a missing entry shows up as English.
QString FormText(char const* text)
{
    return QCoreApplication::translate("AboutDialogUI", text);
}

// Converts the program's own String to the QString that Qt widgets take.
QString Q(String const& text)
{
    return StringStream<QString>::fromString(text);
}

/// The product's terms, shipped with the program's resources.
QString LicenseText()
{
    // An empty path counts as "no such file". That case and a failed open both give an empty
    // string, so the license page is then blank and no error is raised.
    File const file = LocalResourceResolver::LocalFile(String("Text/license.html"));
    if (file.getPath().isEmpty())
        return {};
    QFile source(Q(file.getPath()));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(source.readAll());
}

/// The dialog and its dock for the window manager, from this class's own source.
struct Registrar
{
    // Runs during static initialization, so it must only store the factories. The widgets are
    // created later, when a factory is called with a window manager.
    Registrar()
    {
        WindowContent::Dialogs& dialogs = WindowContent::Get().dialogs;
        WindowContent::Fill(dialogs.createAboutDialog,
                            std::function<AboutDialog*(WindowManager&)>([](WindowManager& window_manager)
                                                                        { return new AboutDialog(&window_manager); }));
        WindowContent::Fill(dialogs.aboutDialog,
                            std::function<DockWidget<AboutDialog>*(WindowManager&, AboutDialog*)>(
                                [](WindowManager& window_manager, AboutDialog* dialog) -> DockWidget<AboutDialog>*
                                {
                                    // Without a dialog there is nothing to wrap, so the caller
                                    // gets null back and has to expect it.
                                    if (dialog == nullptr)
                                        return nullptr;
                                    auto* const dock = new DockWidget<AboutDialog>(dialog, window_manager.container());
                                    dock->setClosable(true);
                                    return dock;
                                }));
    }
};
// Its construction is what performs the registration. Nothing refers to it by name, yet without it
// this code would fill neither factory.
Registrar const registrar;
} // namespace

// The widget parameter is unnamed and ignored: the base class gets null, so the dialog starts
// without a parent and its creator decides who owns it. setupForm() has to come first, because the
// rest of the body uses the widgets it creates and replaces its provisional texts.
AboutDialog::AboutDialog(WindowManager* manager, QWidget*)
    : QWidget(nullptr), button_group(new QButtonGroup(nullptr)), window_manager(manager)
{
    setupForm();
    QTIconManager::SetWindowIcon(String("information"), this);
    setWindowTitle(Q(StartupLabel("About").translation()));
    icon_label->setImageID(String("kalto_full.png"), false);
    InterfaceOrientationController::Default().run(manuals_layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);

    check_for_updates_button->setButtonState(Button::e_text_beside_icon_flat);
    // The row is for programs that can look for updates.
    check_for_updates_button->setUpdateChecker(UpdateCheckManager::ApplicationUpdateChecker());
    // The checker must be set before this test. Taking the row out of the layout does not delete
    // it: about_tab is still its parent, so the button pointer stays valid for the callback set
    // further down.
    if (!check_for_updates_button->hasChecker())
    {
        check_for_updates_widget->hide();
        left_version_layout->removeWidget(check_for_updates_widget);
    }

    // The suffix is added after translation, so it stays English in every language. A development
    // build of "Name" reads "Name (Beta Version)".
    String name = ApplicationResource::application_name.get().translation();
    if (ApplicationResource::is_development_version.get())
        name += " (Beta Version)";
    application_name_label->setText(Q(name));
    application_version_label->setText(Q(ApplicationResource::application_version.get()));

    UpdateButton* const button = check_for_updates_button;
    // The update action is not run here but handed to the window manager along with an exit
    // request. The popup rectangle is the button's own area in global coordinates. Without a
    // window manager the action is dropped.
    check_for_updates_button->setUpdateCallback(
        [this, button](std::function<void()> action)
        {
            if (window_manager == nullptr)
                return;
            PopupInfo popup(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
            window_manager->requestExitWithFunction(std::move(action), popup);
        });

    // Index 1 is the manuals page because setupForm() adds About, Manuals and License in that
    // order. Changing that order means changing this index too.
    if (ManualManager::DefaultManager().manualCount() == 0)
        tab_widget->removeTab(1);
    else
        setupManualPage();

    // Added after the possible removal above, so it comes last either way. The pointer is kept
    // because sizeHint() asks this page for its width.
    modules_tab = new ModulesDialog();
    tab_widget->addTab(modules_tab);
    TouchScrollManager::Run(license_info);
}

AboutDialog::~AboutDialog()
{
    // The group was created without a parent, so Qt's parent-child cleanup does not reach it.
    // Deleting it leaves the buttons alone, as they belong to manual_chooser.
    delete button_group;
}

// Creates the pages and their layouts, and gives the widgets object names by which they can be
// found. The order of the addTab() calls matters, since the constructor and the tab text below
// address pages by index.
void AboutDialog::setupForm()
{
    setObjectName(QStringLiteral("AboutDialogUI"));
    resize(491, 228);
    auto* const vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setContentsMargins(0, 0, 0, 0);
    tab_widget = new QCustomTabWidget(this);
    tab_widget->setObjectName(QStringLiteral("tab_widget"));
    vertical->addWidget(tab_widget);

    about_tab = new QWidget();
    about_tab->setObjectName(QStringLiteral("about_tab"));
    verticalLayout_3 = new QVBoxLayout(about_tab);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    icon_label = new ImageView(about_tab);
    icon_label->setObjectName(QStringLiteral("icon_label"));
    icon_label->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    // Stretch 1 against 0 for the layouts below gives the spare height to the logo.
    verticalLayout_3->addWidget(icon_label, 1);
    left_version_layout = new QVBoxLayout();
    left_version_layout->setObjectName(QStringLiteral("left_version_layout"));
    application_name_label = new QLabel(about_tab);
    application_name_label->setObjectName(QStringLiteral("application_name_label"));
    QFont bold = application_name_label->font();
    bold.setBold(true);
    application_name_label->setFont(bold);
    application_name_label->setAlignment(Qt::AlignCenter);
    left_version_layout->addWidget(application_name_label);
    application_version_label = new QCustomLabel(about_tab);
    application_version_label->setObjectName(QStringLiteral("application_version_label"));
    application_version_label->setAlignment(Qt::AlignCenter);
    left_version_layout->addWidget(application_version_label);
    auto* const module_row = new QHBoxLayout();
    module_row->setObjectName(QStringLiteral("horizontalLayout_7"));
    module_row->addStretch(1);
    module_list_layout = new QGridLayout();
    module_list_layout->setObjectName(QStringLiteral("module_list_layout"));
    module_row->addLayout(module_list_layout);
    module_row->addStretch(1);
    left_version_layout->addLayout(module_row);
    check_for_updates_widget = new QWidget(about_tab);
    check_for_updates_widget->setObjectName(QStringLiteral("check_for_updates_widget"));
    auto* const update_row = new QHBoxLayout(check_for_updates_widget);
    update_row->setObjectName(QStringLiteral("horizontalLayout_6"));
    update_row->setContentsMargins(0, 0, 0, 0);
    // Equal expanding spacers on both sides keep the update button centered.
    update_row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    check_for_updates_button = new UpdateButton(check_for_updates_widget);
    check_for_updates_button->setObjectName(QStringLiteral("check_for_updates_button"));
    update_row->addWidget(check_for_updates_button);
    update_row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    left_version_layout->addWidget(check_for_updates_widget);
    verticalLayout_3->addLayout(left_version_layout);
    auto* const footer = new QHBoxLayout();
    footer->setObjectName(QStringLiteral("horizontalLayout"));
    footer->addStretch();
    label_4 = new QLabel(about_tab);
    label_4->setObjectName(QStringLiteral("label_4"));
    label_4->setAlignment(Qt::AlignCenter);
    footer->addWidget(label_4);
    footer->addStretch();
    verticalLayout_3->addLayout(footer);
    tab_widget->addTab(about_tab, StartupLabel("About"));

    manuals = new QWidget();
    manuals->setObjectName(QStringLiteral("manuals"));
    manuals_layout = new QHBoxLayout(manuals);
    manuals_layout->setObjectName(QStringLiteral("manuals_layout"));
    manual_chooser = new QWidget(manuals);
    manual_chooser->setObjectName(QStringLiteral("manual_chooser"));
    manual_chooser->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    manual_button_layout = new QGridLayout(manual_chooser);
    manual_button_layout->setObjectName(QStringLiteral("manual_button_layout"));
    manuals_layout->addWidget(manual_chooser);
    tab_widget->addTab(manuals, StartupLabel("Manuals"));

    tab = new QWidget();
    tab->setObjectName(QStringLiteral("tab"));
    auto* const license_layout = new QVBoxLayout(tab);
    license_layout->setObjectName(QStringLiteral("verticalLayout_2"));
    license_layout->setContentsMargins(0, 0, 0, 0);
    license_info = new QTextBrowser(tab);
    license_info->setObjectName(QStringLiteral("license_info"));
    license_info->setFrameShape(QFrame::NoFrame);
    license_info->setFrameShadow(QFrame::Plain);
    license_info->setLineWidth(0);
    // Links react to mouse and keyboard, but the text cannot be selected or edited.
    license_info->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Keeps the browser from loading a clicked link in place of the license text; a click only
    // emits the anchorClicked signal.
    license_info->setOpenLinks(false);
    license_layout->addWidget(license_info);
    tab_widget->addTab(tab, StartupLabel("License"));
    tab_widget->setCurrentIndex(0);

    // The title and the two "TextLabel" texts are provisional; the constructor overwrites them as
    // soon as this method returns.
    setWindowTitle(FormText("Form"));
    application_name_label->setText(FormText("TextLabel"));
    application_version_label->setText(FormText("TextLabel"));
    check_for_updates_button->setText(FormText("Check For Updates"));
    // Replaces the label given to addTab() for page 0. The temporary UTF-8 array lives until the
    // end of the statement, so its data pointer is valid while the String is built.
    tab_widget->setTabText(0, TranslatedString(String(), String(FormText("About").toUtf8().constData())));
    license_info->setHtml(LicenseText());
    // The year is that of the build, so it does not change with the current date.
    label_4->setText(QStringLiteral("KALTO Workbench \u00A9 %1").arg(ApplicationResource::BuildTime().year(true)));
}

void AboutDialog::setVisible(bool visible)
{
    QWidget::setVisible(visible);
}

QSize AboutDialog::sizeHint() const
{
    QSize size = QWidget::sizeHint();
    size.setHeight(static_cast<int>(size.height() * 1.5));
    size.setWidth(std::max(size.width(), modules_tab != nullptr ? modules_tab->sizeHint().width() : 0));
    return size;
}

// Creates one button per manual in a grid two columns wide. The constructor calls it only when
// there is at least one manual.
void AboutDialog::setupManualPage()
{
    Buffer<Manual> const& list = ManualManager::DefaultManager().manuals();
    for (unsigned int i = 0; i < list.size(); ++i)
    {
        // The click handler captures this copy, so it does not depend on the manager's list after
        // the loop.
        String const file = list[i].file;
        auto* const button = new Button(
            list[i].name, list[i].icon, [file](Button*) { openManual(file); }, manual_chooser);
        button->setObjectName(QStringLiteral("manual_button"));
        button_group->addButton(button);
        // Fills row by row: manual 3 lands in row 1, column 1, and manual 4 starts row 2.
        manual_button_layout->addWidget(button, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
}

// Needs no dialog instance, so the click handlers capture just the file name. Exceptions end in an
// error dialog here instead of passing into Qt's event handling, which does not support them.
void AboutDialog::openManual(String const& file)
{
    try
    {
        if (IsWebAddress(file))
        {
            ApplicationResource::OpenExplorerWindow(file);
            return;
        }
        ResourceResolver::CheckAndUnzipResource(file,
                                                [](bool success, String const& path)
                                                {
                                                    // If the resource could not be provided, nothing is
                                                    // opened and this callback shows no message.
                                                    if (!success)
                                                        return;
                                                    // The callback has its own handler because the outer
                                                    // one covers it only while openManual() is still
                                                    // running.
                                                    try
                                                    {
                                                        ApplicationResource::OpenFile(File(path));
                                                    }
                                                    catch (Exception const& exception)
                                                    {
                                                        QTErrorDialog::CreateErrorDialog(exception, nullptr);
                                                    }
                                                });
    }
    catch (Exception const& exception)
    {
        QTErrorDialog::CreateErrorDialog(exception, nullptr);
    }
}
} // namespace KALTO
