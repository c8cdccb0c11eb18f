// The right-button menu of the 3D view.
#include "Base/Application/FileResource.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/BasicThread.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KALTO/Graphics/GraphicsManagerBase.h"
#include "KALTO/Library/ContextMenuCallback.h"
#include "KALTO/Library/ContextMenuManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Modules/KALTOGraphics/Views/VirtualCameraView.h"
#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QAction>
#include <QMenu>
#include <memory>
#include <mutex>
#include <vector>

namespace KALTO
{
namespace
{
// Hands over the byte count along with the pointer, so the text is decoded as UTF-8 over its full
// length without a search for a terminator.
QString MenuQString(TranslatedString const& text)
{
    String const& shown = text.translation();
    return QString::fromUtf8(shown.c_str(), static_cast<qsizetype>(shown.size()));
}

/// The "PDF Writer" threads of the views' menus. A thread is kept until a later job finds it finished (or
/// the program ends), since a thread cannot free itself while it runs.
class ViewPdfWriterThreads
{
  public:
    // The one instance is created at the first PDF job and lives until the program ends, so the
    // threads outlast the view whose menu started them.
    static ViewPdfWriterThreads& Instance()
    {
        static ViewPdfWriterThreads threads;
        return threads;
    }
    void start(std::function<void()> const& job)
    {
        // Held over both the clean-up and the start, so that two callers cannot change the list at
        // once.
        std::lock_guard const guard(m_mutex);
        // Finished threads are freed here and nowhere else before program end. With two finished
        // and one running, the list shrinks to one and then grows to two with the new job.
        std::erase_if(m_threads, [](std::unique_ptr<BasicThread> const& thread) { return !thread->isRunning(); });
        m_threads.push_back(std::make_unique<BasicThread>("PDF Writer", false, job));
        m_threads.back()->start();
    }

  private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<BasicThread>> m_threads;
};
} // namespace

// Works on bytes in four steps: replace or drop characters, strip the front, limit the length,
// strip the end. "../a:b" becomes "._a_b" after the first step, as the second dot is dropped and
// slash and colon turn into underscores, and "_a_b" once the leading dot is gone.
String VirtualCameraView::SafeFileName(String const& name)
{
    std::string out;
    std::string const in(name.c_str(), name.size());
    // The bytes must be unsigned: with a signed char the bytes of a multi-byte UTF-8 character
    // would be negative and fall under the control character test below.
    for (unsigned char const c : in)
    {
        if (c < 0x20 || c == 0x7F)
            continue;
        if (c == '/' || c == '\\' || c == ':')
            out += '_';
        else if (c == '.' && !out.empty() && out.back() == '.')
            continue; // a run of dots is one dot: ".." never appears
        else
            out += static_cast<char>(c);
    }
    // Dots in front would hide the file or climb out of the folder.
    std::size_t const first = out.find_first_not_of(". ");
    // A name of nothing but dots and spaces ends up empty here and gets the fallback name at the
    // end.
    out = first == std::string::npos ? std::string() : out.substr(first);
    constexpr std::size_t limit = 100;
    if (out.size() > limit)
    {
        // out[cut] is the first byte to be dropped. If a three-byte character fills bytes 99 to
        // 101, byte 100 is a continuation byte, so cut moves to 99 and the whole character goes.
        std::size_t cut = limit;
        // Never in the middle of a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    // This has to follow the cut, which can leave a space or a dot at the new end.
    while (!out.empty() && (out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    if (out.empty())
        out = "View";
    return String(out.c_str());
}

// Builds the name from the camera's name and the number of entries in the folder, without creating
// anything; WritePDF makes the folder when needed. With three entries a camera named "Front" gives
// "Front_4.pdf". A missing folder counts as zero, and without a camera the name stays empty, which
// leads to "View_1.pdf".
File VirtualCameraView::nextPDFFile() const
{
    File folder = FileResource::ProgramTempPath();
    folder.appendPath("PDF_Screenshots/");
    std::size_t count = 0;
    if (folder.exists())
        count = folder.getChildren().size();
    String name;
    if (ConstPointer<Camera> const current = camera())
        name = current->getProperty<TranslatedString>(DesignProperty::NAME).translation();
    String file_name = SafeFileName(name);
    file_name += "_";
    file_name += String(std::to_string(count + 1).c_str());
    file_name += ".pdf";
    File file = folder;
    file.appendPath(file_name);
    return file;
}

// Builds the menu, blocks in exec until the user has chosen, then acts on the choice. The subjects
// and the pick are taken once before the menu opens and handed to both buildMenu and
// actionTriggered, so an action applies to what was under the pointer at the click even if the
// pointer has moved since.
void VirtualCameraView::showContextMenu(QPoint const& pos)
{
    DynamicPointer<Camera> const current = camera();
    if (!m_model_manager || !current)
        return;
    QTModelManager* const manager = m_model_manager;
    UUID const camera_id = current->uuid();

    // The subject: the model under the pointer, when it is selected or the pointer is right on it.
    SelectionInfo const pick = current->selectionInfo();
    Buffer<UUID> subjects;
    // An unset id means that no model is near the pointer; the subject list then stays empty.
    UUID const nearest = pick.nearestModel();
    if (nearest != UUID())
    {
        Model const model = manager->model(nearest, false);
        // The distance is squared, so the limit of 0.0001 stands for a distance of 0.01. A
        // selected model is accepted at a greater distance too.
        if (model.isValid() && (model.isSelected() || pick.screenClosestDistanceSqr(false) < 0.0001))
            subjects.add(nearest);
    }
    TranslatedString label;
    if (subjects.size() == 1)
    {
        String const name =
            manager->object(subjects[0]).getProperty<TranslatedString>(DesignProperty::NAME).translation();
        // A model without a name still gets a label, so an empty label always means that there is
        // no subject and the options section is left out.
        label = name.isEmpty() ? _t("Model") : TranslatedString(name);
    }

    QMenu menu;
    // Fixed before the menu opens, so the file that canWrite is asked about is the one the job
    // writes.
    File const pdf_file = nextPDFFile();
    // An action stays null when its entry is not offered. The comparisons after exec rely on
    // chosen being non-null, so a null action can never match.
    QAction* copy_action = nullptr;
    QAction* object_action = nullptr;
    QAction* pdf_action = nullptr;
    QAction* settings_action = nullptr;

    if (!m_custom_menus.empty())
    {
        // Custom menus take the place of the standard entries instead of adding to them: as soon
        // as one is registered, the screenshot, PDF and settings entries are not built.
        for (auto const& [key, callback] : m_custom_menus)
            if (callback)
                callback->buildMenu(manager, &menu, subjects, pick);
    }
    else
    {
        if (!label.isEmpty())
            menu.addSection(MenuQString(label) + " " + MenuQString(_t("Options")));
        if (ContextMenuManager* const entries = manager->contextMenuManager())
            entries->buildMenu(&menu, subjects, pick);
        menu.addSection(MenuQString(_t("View Options")));
        QMenu* screenshot_menu = nullptr;
        GraphicsManagerBase* const graphics = manager->graphicsManager();
        // Without a surface there is no screenshot submenu, and the PDF entry further down moves
        // up into the main menu.
        if (graphics && graphics->deviceHasSurface())
        {
            screenshot_menu = menu.addMenu(QTIconManager::GetIconResourceBlocking("image", QIcon::Normal),
                                           MenuQString(_t("Screenshot")));
            copy_action = screenshot_menu->addAction(QTIconManager::GetIconResourceBlocking("copy", QIcon::Normal),
                                                     MenuQString(_t("Copy to Clipboard")));
            object_action = screenshot_menu->addAction(QTIconManager::GetIconResourceBlocking("object", QIcon::Normal),
                                                       MenuQString(_t("Create Object")));
        }
        ModelFactory& factory = ModelFactory::DefaultFactory();
        if (factory.canWrite(pdf_file))
        {
            QIcon const icon = QTIconManager::GetIconResourceBlocking(factory.getIcon(pdf_file), QIcon::Normal);
            pdf_action = (screenshot_menu ? screenshot_menu : &menu)->addAction(icon, MenuQString(_t("Open As PDF")));
        }
        if (WidgetOptions::widget_mode.value.get() != e_mobile)
            settings_action = menu.addAction(QTIconManager::GetIconResourceBlocking("camera_settings", QIcon::Normal),
                                             MenuQString(_t("View Settings")));
    }

    // Runs a nested event loop while the menu is open and returns null when the user dismisses it.
    QAction* const chosen = menu.exec(pos);
    if (!chosen)
        return;
    // The menu object still has its position and size after it has closed; they tell the dialogs
    // where the click took place.
    PopupInfo placement(QRect(menu.mapToGlobal(QPoint(0, 0)), menu.size()));

    if (chosen == settings_action)
        manager->ShowProperties(ShowPropertiesSettings(camera_id, placement));
    else if (chosen == copy_action)
        screenshotToClipboard(false);
    else if (chosen == object_action)
        screenshotToObject(false);
    else if (chosen == pdf_action)
    {
        // The job gets copies: the view may close while it runs.
        bool const orthographic = current->isOrthographic();
        // Read here because it depends on the widget, which the writer thread must not touch.
        double const dpi = pdfDPI();
        File const file = pdf_file;
        ViewPdfWriterThreads::Instance().start([file, manager, camera_id, orthographic, dpi]()
                                               { RunPDFWriter(file, manager, camera_id, orthographic, dpi); });
    }
    else if (!m_custom_menus.empty())
    {
        // Each callback is told of the chosen action, whichever of them added it, so a callback
        // has to recognise its own actions.
        for (auto const& [key, callback] : m_custom_menus)
            if (callback)
                callback->actionTriggered(manager, chosen, subjects, pick, placement);
    }
    else if (ContextMenuManager* const entries = manager->contextMenuManager())
        entries->actionTriggered(chosen, subjects, pick, placement);
}
} // namespace KALTO
