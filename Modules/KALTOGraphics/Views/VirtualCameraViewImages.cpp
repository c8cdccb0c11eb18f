// The 3D view's screenshots and PDF output.
#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/LogManager.h"
#include "Base/Settings/GenericOption.h"
#include "Base/Settings/GenericOptionGroup.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Formats/FileRequest.h"
#include "KALTO/Graphics/CaptureInfo.h"
#include "KALTO/Graphics/GraphicsManagerBase.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Modules/KALTOGraphics/Views/VirtualCameraView.h"
#include "Modules/KALTOGraphics/Windows/QTGraphicsWindow.h"
#include "Outside/Design/Models/ImageModel.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Icons/DesignPixmapResolver.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace KALTO
{
namespace
{
/// The "PDF Paper" options of a view's PDF.
GenericOptionGroup ViewPdfPaper(bool orthographic, double dpi)
{
    // The grid option starts on for an orthographic camera and off for a perspective one, while
    // the border starts off for both. WritePDF stores the group under the key "pdf_paper".
    GenericOptionGroup group(_t("PDF Paper"), String());
    group.addOption(GenericOption("draw_grid", _t("Draw Grid"), orthographic));
    group.addOption(GenericOption("draw_border", _t("Draw Border"), false));
    group.addOption(GenericOption("margins", _t("Margins"), std::int32_t(20)));
    group.addOption(GenericOption("dpi", _t("DPI"), dpi));
    return group;
}

/// A file beside the target with its extension, that the writer fills before it replaces the target.
File ViewPdfPartFile(File const& target)
{
    // The result has the form ".<name>.<uuid><extension>" in the target's own folder. The fresh
    // UUID keeps two jobs that write the same target from sharing a part file, and staying in one
    // folder lets the finished file replace the target by a move within that folder.
    String name(".");
    name += target.getPath(File::NAME);
    name += ".";
    String id;
    StringStream<UUID>::toString(UUID::CreateUUID(), id);
    name += id;
    name += target.getPath(File::EXTENSION);
    File part = target.getParentDirectory();
    part.appendPath(name);
    return part;
}
} // namespace

TranslatedString VirtualCameraView::ScreenshotName(Time const& time)
{
    TranslatedString name("screenshot_name", "Screenshot [datetime]");
    name.replace("[datetime]", time.toString(true, "YY-MM-DD HH:mm:ss"));
    return name;
}

QImage VirtualCameraView::screenshot()
{
    return m_graphics_window ? m_graphics_window->getImage() : QImage();
}

double VirtualCameraView::pdfDPI() const
{
    // Scales the logical DPI to device pixels: a pixel ratio of 2 with a logical DPI of 96 gives
    // 192. The ratio belongs to this widget, so the menu reads the value before it starts the
    // writer job.
    return devicePixelRatioF() * QTTools::DPI();
}

// Fills one CaptureRequest and hands it to the graphics manager. True means only that the request
// was handed over; the picture itself arrives through the result callback, which must therefore
// not count on the view still being there.
bool VirtualCameraView::sendCapture(bool background, std::function<void(QImage const&)> result)
{
    DynamicPointer<Camera> const current = camera();
    if (!current || !m_model_manager)
        return false;
    // Without a graphics manager nothing is queued and the callback is dropped uncalled.
    GraphicsManagerBase* const graphics = m_model_manager->graphicsManager();
    if (!graphics)
        return false;
    auto* request = new CaptureRequest();
    if (m_graphics_window)
    {
        // With a window the picture has the window's size in real pixels. The other branch falls
        // back on the widget's logical size with its longer side as reference, so an 800 by 600
        // widget asks for 800 x 600 with reference 800.
        request->size = m_graphics_window->pixelSize();
        request->referenceSize = double(m_graphics_window->referencePixelSize());
    }
    else
    {
        request->size = Vector<2, std::uint32_t>(std::uint32_t(width()), std::uint32_t(height()));
        request->referenceSize = double(std::max(width(), height()));
    }
    request->orientation = Vector<3, double>(0.0, 0.0, 0.0);
    request->snapLocation = SnapLocation(25);
    request->object = current->uuid();
    // Without the background option the alpha is zero, so areas that no object covers stay
    // transparent.
    RGBColor const colour = background ? current->backgroundColor() : RGBColor(1.0, 1.0, 1.0, 0.0);
    // Packs the four channels into one 32-bit value with alpha in the top byte, then red, green
    // and blue in the lowest.
    request->background = std::uint32_t(colour.a) << 24 | std::uint32_t(colour.r) << 16 | std::uint32_t(colour.g) << 8 |
                          std::uint32_t(colour.b);
    request->orthographic = false;
    request->autoCrop = false;
    // The request's id is built from the camera's id and a fixed word, not created afresh for each
    // screenshot.
    request->id = current->uuid().appendUUID("screenshot");
    request->callback = std::move(result);
    graphics->requestCapture(DynamicPointer<CaptureRequest>(request));
    return true;
}

void VirtualCameraView::screenshotToClipboard(bool background)
{
    // The lambda captures nothing of the view, so it does not matter to it whether the view is
    // closed before the picture arrives.
    sendCapture(background,
                [](QImage const& image)
                {
                    // A deep copy, since the posted job runs after this callback has returned and
                    // the reference may no longer hold by then. The clipboard belongs to the
                    // user-interface thread, hence the detour through postToThread.
                    QImage const copy = image.copy();
                    QTTools::postToThread([copy]()
                                          { QGuiApplication::clipboard()->setImage(copy, QClipboard::Clipboard); });
                });
}

void VirtualCameraView::screenshotToObject(bool background)
{
    // Manager and camera are copied into locals so that the callback captures them and not the
    // view. The manager is not tested here because sendCapture refuses a null one before it passes
    // the callback on, so inside the lambda it was set at the time of the request.
    QTModelManager* const manager = m_model_manager;
    DynamicPointer<Camera> const current = camera();
    if (!current)
        return;
    sendCapture(background,
                [manager, current](QImage const& image)
                {
                    ImageModel model(Scene(ScreenshotName(Time::SystemTime()), nullptr));
                    String image_id;
                    // The model keeps only this id, not the pixels: the picture goes to the
                    // resolver under the same string that setImage stores below. Deriving it from
                    // the model's UUID gives each screenshot object an image id of its own.
                    StringStream<UUID>::toString(model.uuid().appendUUID("image"), image_id);
                    (void)DesignPixmapResolver::Convert(image_id, image);
                    model.setImage(image_id);
                    // The transform is read when the picture arrives, not when it was asked for.
                    if (current)
                        model.setTransform(current->getCompleteTransform());
                    {
                        // The write lock covers just the insertion and is released at the end of
                        // this block, before the properties dialog is posted, so the dialog does
                        // not open under the lock.
                        WLock const lock = manager->writeLock();
                        manager->addModel(model);
                    }
                    // The posted job gets the id and not the local model; the dialog finds the
                    // object through the manager.
                    UUID const id = model.uuid();
                    QTTools::postToThread(
                        [manager, id]()
                        {
                            ShowPropertiesSettings settings(id, PopupInfo());
                            settings.setupForStyle(DesignDialogStyle::create_cancel);
                            manager->ShowProperties(settings);
                        });
                });
}

// Runs on the caller's thread and blocks until the file is written. Exceptions of the writer pass
// through to the caller; RunPDFWriter is the variant that turns them into dialogs.
bool VirtualCameraView::toPDF(File const& file)
{
    DynamicPointer<Camera> const current = camera();
    if (!current)
        return false;
    return WritePDF(file, m_model_manager, current->uuid(), current->isOrthographic(), pdfDPI());
}

// Lets the writer fill a part file beside the target and moves it over the target only after
// success. Being static and fed with plain values, it reads no member of a view. It has three
// outcomes: true, false, or an exception from the writer, which is passed on after the part file
// is removed.
bool VirtualCameraView::WritePDF(File const& file, QTModelManager* manager, UUID const& camera_id, bool orthographic,
                                 double dpi)
{
    ModelFactory& factory = ModelFactory::DefaultFactory();
    // These cases fail silently, whereas a missing format below shows its own dialog before
    // returning false. A caller that gets false should therefore not assume the user has been
    // told.
    if (!factory.canWrite(file) || !manager || camera_id == UUID())
        return false;
    // The writing formats of the file's extension, as every PDF export asks for them.
    Buffer<FileFormat> formats;
    factory.getSupportedFormatsForExtension(formats, false, file.getPath(File::EXTENSION));
    if (formats.isEmpty())
    {
        QTErrorDialog::CreateErrorDialog(Exception(_t("No PDF Engine Detected"), _t("No PDF Engine Detected."), true));
        return false;
    }
    File const folder = file.getParentDirectory();
    // nextPDFFile only names its folder, so the first PDF of a session may find that it does not
    // exist yet.
    if (!folder.exists())
        folder.create(false);
    File part = ViewPdfPartFile(file);
    // The writer is given the part file, never the target. Taking the first format relies on the
    // check for an empty list above.
    FactoryParameters parameters(FileRequest{part, formats[0]}, "default");
    // This assignment replaces the options as a whole, so the "pdf_paper" group has to be added
    // after it or it would be lost.
    parameters.options = factory.defaultWriteOptions(parameters);
    if (LogManager* const logs = manager->logManager())
        parameters.setInfoPipe(logs->getLog("DEFAULT"));
    parameters.lookup = manager;
    // The only object to write is the camera; the roots are looked up from the same id so that
    // they belong to the camera's scene.
    parameters.root_ids = manager->getRootObjectIDs(camera_id, false);
    parameters.ids = Buffer<UUID>{camera_id};
    parameters.options.option_groups.add("pdf_paper", ViewPdfPaper(orthographic, dpi));

    bool written = false;
    try
    {
        written = factory.writeFile(parameters);
    }
    catch (...)
    {
        // A writer that gives up leaves neither its partial file nor a changed target behind.
        if (part.exists())
            part.deleteFile();
        throw;
    }
    // Both conditions count: a writer may report success without having produced the file, and
    // then there is nothing to move.
    if (written && part.exists())
    {
        File target = file;
        if (part.moveTo(target, true))
            return true;
    }
    // Reached when the writer returned false or the move failed; the part file is removed so that
    // it does not stay behind in the target's folder.
    if (part.exists())
        part.deleteFile();
    return false;
}

// The body of the writer thread. Both handlers end in an error dialog, so no exception of the
// writer leaves the job; a plain false from WritePDF just means that nothing is opened.
void VirtualCameraView::RunPDFWriter(File const& file, QTModelManager* manager, UUID const& camera_id,
                                     bool orthographic, double dpi)
{
    try
    {
        // Only a file this job wrote is opened: an older one of that name, or none, is not.
        if (WritePDF(file, manager, camera_id, orthographic, dpi))
            ApplicationResource::OpenFile(file);
    }
    catch (Exception& error)
    {
        if (file.exists() && manager && manager->projectFileManager())
        {
            File copy = manager->projectFileManager()->defaultBrowseDirectory(false);
            copy.appendPath(file.getPath(File::NAME | File::EXTENSION));
            file.copyTo(copy, true);
            TranslatedString message("pdf_rewrite_error", "[error_message]\n\nPDF has been saved to:\n[file_location]");
            message.replace("[error_message]", error.message());
            message.replace("[file_location]", copy.getPath());
            error.setMessage(message);
        }
        QTErrorDialog::CreateErrorDialog(error);
    }
    catch (...)
    {
        // Catches what is not an Exception, such as a standard library error, which carries no
        // translated message to show.
        QTErrorDialog::CreateErrorDialog(
            Exception(_t("Could not Save PDF"), _t("An unexpected error occured while saving the pdf"), true));
    }
}
} // namespace KALTO
