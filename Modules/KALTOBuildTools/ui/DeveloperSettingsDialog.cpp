/*
 * Binds the widgets of the form to the build options and folder variables, and gives every button
 * of the page its handler. Fields and Browse buttons work on the same value objects, so a chosen
 * path and a typed one end in the same place. Browsing takes two steps: browse remembers the
 * target value and opens the shared chooser, and onFileChosen writes the path when the chooser
 * reports. The ready-made actions are built as free scenes first, and showReadyMade then adds them
 * to the project and opens them.
 */
#include "Modules/KALTOBuildTools/ui/DeveloperSettingsDialog.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/EnvironmentalVariable.h"
#include "Base/Application/FileResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "FormatHub/Formats/FileFormat.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_DeveloperSettingsDialog.h"

#ifndef KALTO_SOURCE_REPOSITORY
// The build may define the address itself; this default lets the code compile when it does not.
#define KALTO_SOURCE_REPOSITORY ""
#endif

namespace KALTO
{
namespace
{
TranslatedString DeveloperLabel(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(String(english)), String(english));
}

// The vendors' public pages and the sections of the "API Info" page.
constexpr char const* GitDownloadPage = "https://git-scm.com/downloads";
constexpr char const* QtDownloadPage = "https://www.qt.io/download-qt-installer";
constexpr char const* VisualStudioDownloadPage = "https://visualstudio.microsoft.com/downloads/";

String ApiInfoSection(char const* section)
{
    // ApiInfoSection("qt") gives a file address ending in "Manuals/api_info.html#qt", so the
    // section name must match an anchor of that page.
    File const page = FileResource::PathToConstResources().getPath() + "Manuals/api_info.html";
    return String("file://") + page.getPath() + "#" + section;
}

/// The folder variable's value; a watcher made when none was made yet.
Resource<String>& FolderValue(char const* name)
{
    // Load is run when the watcher is missing, and the second lookup is then used without a check:
    // a name passed here must be one that Load makes a watcher for. The reference points into the
    // watcher, so fields and handlers that keep it rely on the watcher staying in place.
    if (BuildToolsOptions::Watcher(String(name)) == nullptr)
        BuildToolsOptions::Load();
    return BuildToolsOptions::Watcher(String(name))->value;
}

bool IsFolderValue(Resource<String> const* target)
{
    // The target is recognised by its address, not by its text, so two variables with equal values
    // are still told apart. A folder variable that gets a Browse button must be named in this list
    // too, or onFileChosen would skip the line break check for it.
    for (char const* name : {"QTDIR", "KALTO_SOURCE_DIR", "KALTO_API_DIR", "KALTO_OUT_DIR", "KALTO_PKG_DIR"})
    {
        EnvironmentalVariable const* const watcher = BuildToolsOptions::Watcher(String(name));
        if (watcher != nullptr && &watcher->value == target)
            return true;
    }
    return false;
}

bool HoldsLineBreak(String const& text)
{
    // A zero character counts as a break as well, since an environment value ends at the first
    // one.
    for (unsigned i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || text[i] == '\r' || text[i] == 0)
            return true;
    return false;
}

void OpenPage(String const& address)
{
    // Called from button handlers, so a failure is shown here instead of leaving through the Qt
    // event loop.
    try
    {
        ApplicationResource::OpenExplorerWindow(address);
    }
    catch (Exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(error);
    }
}
} // namespace

DeveloperSettingsDialog::DeveloperSettingsDialog(QTModelManager* manager, QWidget* parent)
    : QWidget(parent), m_manager(manager), m_form(std::make_unique<Ui::DeveloperSettingsDialog>())
{
    // The widgets exist only after setupUi, and init uses them at once.
    m_form->setupUi(this);
    init();
}

DeveloperSettingsDialog::~DeveloperSettingsDialog()
{
    // The chooser is made without a parent, so Qt does not delete it with the page. It is still
    // null when nothing was ever browsed, which delete accepts. The source listener needs no such
    // line, because the page is its parent.
    delete m_file_chooser;
}

String DeveloperSettingsDialog::SourceRepository()
{
    return String(KALTO_SOURCE_REPOSITORY);
}

void DeveloperSettingsDialog::init()
{
    Ui::DeveloperSettingsDialog& form = *m_form;
    setWindowTitle(StringStream<QString>::fromString(DeveloperLabel("Developer").translation()));
    for (QCustomLabel* label : {form.recommeneded_tools, form.kalto_api_title})
    {
        label->setLabelTheme(QCustomLabel::e_plain);
        label->setFontMultiplier(2.0f);
    }

    form.build_profile->setup(BuildToolsOptions::build_profile.name(), BuildToolsOptions::build_profile.value);
    form.git_command->setup(BuildToolsOptions::git_command.name(), BuildToolsOptions::git_command.value);
    form.vs_path->setup(BuildToolsOptions::msbuild_location.name(), BuildToolsOptions::msbuild_location.value);
    form.qt_path->setup(DeveloperLabel("KALTO Qt Directory"), FolderValue("QTDIR"));
    struct FolderField
    {
        QCustomLineEdit* field;
        char const* title;
        char const* variable;
    };
    FolderField const folders[] = {{form.source_path, "KALTO Source Directory", "KALTO_SOURCE_DIR"},
                                   {form.api_path, "KALTO API Directory", "KALTO_API_DIR"},
                                   {form.output_path, "KALTO Output Directory", "KALTO_OUT_DIR"},
                                   {form.package_path, "KALTO Package Directory", "KALTO_PKG_DIR"}};
    for (FolderField const& folder : folders)
    {
        folder.field->setup(DeveloperLabel(folder.title), FolderValue(folder.variable));
        folder.field->setPlaceholderText(
            StringStream<QString>::fromString(DeveloperLabel("Not Present").translation()));
    }
    // No environment variable holds a line break: such a text (pasted) is not taken, so the variable and
    // the user's environment never part.
    for (QCustomLineEdit* field : {form.qt_path, form.source_path, form.api_path, form.output_path, form.package_path})
        field->customValidator()->setRegex("[^\\r\\n]*");

    form.build_kalto_from_source->setup(BuildToolsOptions::build_from_source);
    m_source_listener =
        new QTResourceListener([this] { updateSourceRow(BuildToolsOptions::build_from_source.value.get()); }, this);
    BuildToolsOptions::build_from_source.value.addListener(m_source_listener);
    // The starting state is set directly, without the slide that updateSourceRow uses for later
    // changes on a visible page.
    form.source_label->setVisible(BuildToolsOptions::build_from_source.value.get());
    form.source_items->setVisible(BuildToolsOptions::build_from_source.value.get());

    // The extension given to the chooser decides what can be picked: the path separator stands for
    // a folder, while Git and MSBuild take the extension of the running program, as they are
    // programs of the same platform.
    String const folder = File::PathSepS;
    String program = FileResource::ExePath().getPath(File::EXTENSION);
    // A program without an extension (as on Linux): any file may be the program.
    if (program.isEmpty())
        program = ".*";
    // These three make handlers that run long after init has returned, so they capture copies of
    // their arguments and no local by reference.
    auto page = [](String const& address) { return [address](Button*) { OpenPage(address); }; };
    auto browser = [this](TranslatedString const& title, Resource<String>* target, String const& extension)
    { return [this, title, target, extension](Button* button) { browse(title, target, button, extension); }; };
    // The name is kept as a bare pointer, so it must be a string literal or something else that
    // outlives the button.
    auto single = [this](BuildAction kind, char const* name)
    { return [this, kind, name](Button* button) { addSingleAction(kind, name, button); }; };

    // One row per button: the widget, its text, its icon and what a press does. A new button of
    // the form is wired by adding a row here.
    struct Entry
    {
        Button* button;
        char const* text;
        char const* icon;
        std::function<void(Button*)> press;
    };
    Entry const entries[] = {
        {form.git_download_button, "Download", "download", page(GitDownloadPage)},
        {form.git_browse_button, "Browse", "open",
         browser(BuildToolsOptions::git_command.name(), &BuildToolsOptions::git_command.value, program)},
        {form.qt_download, "Download", "download", page(QtDownloadPage)},
        {form.qt_browse, "Browse", "open",
         browser(DeveloperLabel("KALTO Qt Directory"), &FolderValue("QTDIR"), folder)},
        {form.qt_help_button, "Help", "help", page(ApiInfoSection("qt"))},
        {form.vs_download_button, "Download", "download", page(VisualStudioDownloadPage)},
        {form.vs_browse_button, "Browse", "open",
         browser(DeveloperLabel("VCINSTALLDIR"), &BuildToolsOptions::msbuild_location.value, program)},
        {form.vs_help_button, "Help", "help", page(ApiInfoSection("visual-studio"))},
        {form.source_browse, "Browse", "open",
         browser(DeveloperLabel("KALTO Source Directory"), &FolderValue("KALTO_SOURCE_DIR"), folder)},
        {form.download_source, "Download", "download", [this](Button* button) { addCheckoutSource(button); }},
        {form.about_source_button, "About", "help", page(ApiInfoSection("source"))},
        {form.api_browse, "Browse", "open",
         browser(DeveloperLabel("KALTO API Directory"), &FolderValue("KALTO_API_DIR"), folder)},
        {form.download_api, "Download", "download", single(BuildAction::download_api, "Checkout API")},
        {form.about_api_button, "About", "help", page(ApiInfoSection("api"))},
        {form.browse_output, "Browse", "open",
         browser(DeveloperLabel("KALTO Output Directory"), &FolderValue("KALTO_OUT_DIR"), folder)},
        {form.generate_output, "Generate", "insert_column", single(BuildAction::generate_out, "Generate Output")},
        {form.about_output_button, "About", "help", page(ApiInfoSection("output"))},
        {form.browse_pkg, "Browse", "open",
         browser(DeveloperLabel("KALTO Package Directory"), &FolderValue("KALTO_PKG_DIR"), folder)},
        {form.generate_pkg, "Generate", "insert_column", single(BuildAction::generate_out, "Generate Output")},
        {form.about_package_button, "About", "help", page(ApiInfoSection("package"))},
    };
    for (Entry const& entry : entries)
    {
        entry.button->setup(DeveloperLabel(entry.text), String(entry.icon), entry.press);
        entry.button->setButtonState(Button::e_icon_only);
    }
}

void DeveloperSettingsDialog::updateSourceRow(bool visible)
{
    // The label and the items change together; the casts give the braced list a single element
    // type.
    for (QWidget* row : {static_cast<QWidget*>(m_form->source_label), static_cast<QWidget*>(m_form->source_items)})
    {
        // Slides while the page is seen; a hidden page only takes the new state.
        if (isVisible())
            ResizeVisibleAnimation::run(row, visible, false, -1, 0);
        else
            row->setVisible(visible);
    }
}

void DeveloperSettingsDialog::browse(TranslatedString const& title, Resource<String>* target, Button* button,
                                     String const& extension)
{
    // The choice arrives later through a signal that carries no target, so the target waits in
    // this member. Another browse before a choice is made replaces it.
    m_browse_target = target;
    if (m_file_chooser == nullptr)
    {
        // The chooser is made at the first browse and reused, so its signal is connected once and
        // one choice gives one call of onFileChosen.
        m_file_chooser = new FileChooserDialog(false, nullptr);
        connect(m_file_chooser, &FileChooserDialog::onFileChoosenSignal, this, [this] { onFileChosen(); });
    }
    // The chooser filters by file formats, so a throwaway format with a fresh id carries the
    // wanted extension.
    FileFormat format(UUID::CreateUUID());
    format.name = title;
    format.extension = extension;
    format.read_supported = true;
    m_file_chooser->setOptions(Buffer<FileFormat>{format}, false);
    // For the Qt folder the button text in English becomes "Choose KALTO Qt Directory".
    TranslatedString action(String("browse_generic_option"), String("Choose [name]"));
    action.replace(String("[name]"), title.translation());
    m_file_chooser->setActionName(action);
    m_file_chooser->autoShowDialog(PopupInfo(button));
}

void DeveloperSettingsDialog::onFileChosen()
{
    Buffer<File> const selected = m_file_chooser->getSelected();
    Resource<String>* const target = m_browse_target;
    // Cleared before anything else happens, so a further signal without a new browse finds no
    // target and writes nothing.
    m_browse_target = nullptr;
    QTTools::HideDialog(m_file_chooser, PopupInfo());
    if (selected.isEmpty() || target == nullptr)
        return;
    String const path = selected[0].getPath();
    // Choosing the value already held ends here, so the variable or option is not written again.
    if (path == target->get())
        return;
    // The field's validator covers typed and pasted text only; a path from the chooser goes
    // straight to the value and needs its own check. Git and MSBuild paths are plain options and
    // are not held to this rule.
    if (IsFolderValue(target) && HoldsLineBreak(path))
    {
        TranslatedString const title(Translator::DefaultLabel(String("Invalid environment variable")),
                                     String("Invalid environment variable"));
        TranslatedString const text(
            Translator::DefaultLabel(String("invalid_environment_variable_path")),
            String("A folder whose path holds a line break cannot be kept in the environment."));
        QTTools::ShowMessageBox(title, text, QMessageBox::Ok, nullptr);
        return;
    }
    try
    {
        target->set(path);
    }
    catch (Exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(error);
    }
}

void DeveloperSettingsDialog::addSingleAction(BuildAction kind, char const* name, Button* button)
{
    Scene const scene(DeveloperLabel(name));
    // The definition wraps the scene, so its setters change the model that showReadyMade adds
    // afterwards. No lock is taken, as the manager does not know the scene yet.
    BuildActionDefinition const action(scene);
    action.setAction(kind);
    action.setProperty(DesignProperty::NAME, DeveloperLabel(name));
    showReadyMade(scene, button);
}

void DeveloperSettingsDialog::addCheckoutSource(Button* button)
{
    Scene const scene(DeveloperLabel("Checkout Source"));
    BuildActionDefinition const workflow(scene);
    workflow.setAction(BuildAction::workflow);
    workflow.setProperty(DesignProperty::NAME, DeveloperLabel("Checkout Source"));
    // Expanded in this local copy, because the folder test needs a real path. The option keeps its
    // text with the variables in it.
    File source(BuildToolsOptions::SourceDir());
    source.expandEnvironmentalVars();
    BuildActionDefinition const checkout(scene.createChild());
    // An existing source folder is updated with a pull, and a missing one is filled by a clone.
    // The pull names the folder through its variable, while the clone receives the path expanded
    // above.
    if (BuildToolsOptions::FolderExists(source.getPath()))
        checkout.setupAsGitPull(File(String("$(KALTO_SOURCE_DIR)")));
    else
        checkout.setupAsGitClone(source, SourceRepository(), String("b2023"));
    // Created after the checkout, so it stands after it among the children: the script it runs
    // lies in the folder that the checkout fills.
    BuildActionDefinition(scene.createChild())
        .setupAsRun(File(String("$(KALTO_SOURCE_DIR)/SetupEnvironment.bat")), String());
    showReadyMade(scene, button);
}

void DeveloperSettingsDialog::showReadyMade(Scene const& scene, Button* button)
{
    if (m_manager == nullptr)
        return;
    // Set on the top action before it is added, so both the single actions and the checkout
    // workflow enter the project with this rule in place.
    BuildActionDefinition(scene).setFailureAction(FailureAction::stop_workflow);
    {
        // The lock covers the insertion alone and is released before the properties are shown.
        WLock const lock = m_manager->writeLock();
        m_manager->addModel(scene);
    }
    ShowPropertiesSettings settings(scene.uuid(), PopupInfo());
    settings.setupForStyle(DesignDialogStyle::no_buttons);
    PopupInfo placement(button);
    placement.setFlag(PopupInfo::e_first);
    settings.popup = placement;
    m_manager->ShowProperties(settings);
}
} // namespace KALTO
