/*
 * Turns widgets into PDF pages in two stages: the widgets are first rendered into a design scene
 * with one camera each, then a registered format writes those cameras to disk. The immediate
 * export does both stages in the calling thread. The deferred one waits on a timer, builds the
 * scene in the timer callback and hands the scene with its camera ids to a writer thread. Both end
 * in the same write function, which works on a temporary file and moves it over the target only
 * after success.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Settings/GenericOption.h"
#include "Base/Settings/GenericOptionGroup.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/BasicThread.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Formats/FileRequest.h"
#include "KALTO/Painting/ScenePaintEngine.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Widgets/Containers/RelocatableQPointer.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/WidgetIterator.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <mutex>
#include <vector>

namespace KALTO
{
namespace
{
/// The "PDF Paper" options every PDF is written with.
GenericOptionGroup PdfPaperOptions(double scale)
{
    GenericOptionGroup group(_t("PDF Paper"), String());
    group.addOption(GenericOption("draw_grid", _t("Draw Grid"), false));
    group.addOption(GenericOption("draw_border", _t("Draw Border"), false));
    group.addOption(GenericOption("margins", _t("Margins"), 20));
    // Holds a ratio to 96 DPI, as both exports pass it: a screen at 144 DPI gives 1.5, one at 96
    // gives 1.0.
    group.addOption(GenericOption("dpi", _t("DPI"), scale));
    return group;
}

/// The writer threads of deferred exports. A thread is kept until a later export finds it finished (or the
/// program ends), since a thread cannot free itself while it runs.
class PdfWriterThreads
{
  public:
    static PdfWriterThreads& Instance()
    {
        // Built on the first export and destroyed at program exit, so the threads it owns last
        // beyond the call that started them.
        static PdfWriterThreads threads;
        return threads;
    }
    void start(std::function<void()> const& task)
    {
        std::lock_guard const guard(m_mutex);
        // Clears out finished threads before the new one is added, so isRunning is asked only of
        // threads that were already started.
        std::erase_if(m_threads, [](std::unique_ptr<BasicThread> const& thread) { return !thread->isRunning(); });
        m_threads.push_back(std::make_unique<BasicThread>("PDF Thread", false, task));
        m_threads.back()->start();
    }

  private:
    // Guards m_threads, which start both prunes and extends.
    std::mutex m_mutex;
    // Held by pointer so that a running thread object stays at its address when the vector grows
    // or is pruned.
    std::vector<std::unique_ptr<BasicThread>> m_threads;
};

/// Runs a step of a deferred export; what it throws is shown to the user.
void RunPdfStep(std::function<void()> const& step)
{
    try
    {
        step();
    }
    catch (Exception const& error)
    {
        // An Exception is shown as it is, while a standard exception is wrapped in one first.
        QTErrorDialog::CreateErrorDialog(error);
    }
    catch (std::exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(Exception(error));
    }
}
} // namespace

bool ScenePaintEngine::ModelsToPDF(File const& file, DesignObjectLookup& lookup, Buffer<UUID> const& ids, double scale)
{
    if (ids.isEmpty())
        return false;
    ModelFactory& registry = ModelFactory::DefaultFactory();
    Buffer<FileFormat> formats;
    // Fills formats from the extension of the target; the first match becomes the writer, which is
    // why an empty result has to return before formats[0] is read.
    registry.getSupportedFormatsForExtension(formats, false, file.getPath(File::EXTENSION));
    if (formats.isEmpty())
    {
        QTErrorDialog::CreateErrorDialog(Exception(_t("No PDF Engine Detected"), _t("No PDF Engine Detected.")));
        return false;
    }
    File temporary = file.generateTempFile();
    FactoryParameters parameters(FileRequest{temporary, formats[0]}, "default");
    // Has to come before the paper group is added, since this assignment replaces the whole
    // options value.
    parameters.options = registry.defaultWriteOptions(parameters);
    parameters.lookup = &lookup;
    parameters.root_ids = lookup.getRootObjectIDs(false);
    parameters.ids = ids;
    parameters.options.option_groups.add("pdf_paper", PdfPaperOptions(scale));

    bool written = false;
    try
    {
        written = registry.writeFile(parameters);
    }
    catch (...)
    {
        // A writer that gives up leaves neither its partial file nor a changed target behind.
        if (temporary.exists())
            temporary.deleteFile();
        // Passed on after the cleanup, so the caller decides how to report it; the deferred export
        // shows it through RunPdfStep.
        throw;
    }
    // Success needs both the writer's word and a file on disk; a leftover from a writer that
    // reported failure is deleted.
    if (!written || !temporary.exists())
    {
        if (temporary.exists())
            temporary.deleteFile();
        return false;
    }
    File target = file;
    if (temporary.moveTo(target, true))
        return true;
    if (temporary.exists())
        temporary.deleteFile();
    return false;
}

void ScenePaintEngine::WidgetsToPDF(File const& file, Buffer<QWidget*> const& widgets, QSize size)
{
    if (widgets.isEmpty())
        return;
    // Can live on the stack because the write below finishes before this function returns.
    DesignObjectLookup lookup;
    lookup.setupDefaultScene();
    Buffer<UUID> const cameras = PrepareWidgetsViews(lookup, widgets, size);
    ModelsToPDF(file, lookup, cameras, QTTools::DPI() / 96.0);
}

void ScenePaintEngine::AutoWidgetsToPDF(File file, WidgetIterator widgets, QSize size, bool send)
{
    // Widgets may go before the job runs: each is watched from now on, and one gone counts as none.
    auto watched = std::make_shared<Buffer<QPointer<QWidget>>>();
    for (std::uint32_t i = 0; i < widgets.reportCount(); ++i)
        watched->add(QPointer<QWidget>(widgets.getReport(i)));
    QTimer::singleShot(500, Qt::PreciseTimer,
                       [file, watched, size, send]()
                       {
                           RunPdfStep(
                               [&]()
                               {
                                   Buffer<QWidget*> alive;
                                   // A destroyed widget yields a null entry instead of being
                                   // skipped, so the list keeps its length and order.
                                   for (QPointer<QWidget> const& widget : *watched)
                                       alive.add(widget.data());
                                   WidgetIterator const iterator(alive);
                                   // Shared because the writer thread uses the scene after this
                                   // callback has returned, and because a task stored in
                                   // std::function must be copyable.
                                   auto lookup = std::make_shared<DesignObjectLookup>();
                                   lookup->setupDefaultScene();
                                   (void)PrepareWidgetsViews(*lookup, iterator, size);
                                   lookup->clearAll();
                                   // Only the camera ids of this second pass reach the writer;
                                   // those of the first are discarded and its scene content is
                                   // cleared.
                                   Buffer<UUID> const cameras = PrepareWidgetsViews(*lookup, iterator, size);
                                   double const scale = QTTools::DPI() / 96.0;
                                   PdfWriterThreads::Instance().start(
                                       [file, lookup, cameras, scale, send]() mutable
                                       {
                                           RunPdfStep(
                                               [&]()
                                               {
                                                   // Only a file this export wrote is opened, never an older one under
                                                   // the same name.
                                                   if (ModelsToPDF(file, *lookup, cameras, scale) && file.exists())
                                                   {
                                                       if (send)
                                                           ApplicationResource::SendFile(file);
                                                       else
                                                           ApplicationResource::OpenFile(file);
                                                   }
                                               });
                                           // The finished thread may stay in the list until a
                                           // later export, so its task gives up its hold on the
                                           // scene here.
                                           lookup.reset();
                                       });
                               });
                       });
}
} // namespace KALTO
