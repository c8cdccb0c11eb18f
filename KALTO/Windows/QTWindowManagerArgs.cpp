/*
 * Carries out the start-up arguments. readArgs splits the list into name and value pairs and
 * passes each to readArg, which starts a new project, opens further windows, switches to touch
 * mode or requests an import. The import alone is put off, on a timer; unrecognised names are
 * ignored.
 */
#include "Base/Application/ApplicationResource.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/Windows/WindowArguments.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QTimer>

namespace KALTO
{
void QTWindowManager::readArgs(Buffer<String> const& args)
{
    WindowArguments::ForEachOption(args, [this](String const& name, String const& value) { readArg(name, value); });
}

void QTWindowManager::readArg(String const& name, String const& value)
{
    switch (WindowArguments::Recognise(name))
    {
    case WindowArguments::Option::New:
        ApplicationResource::last_proper_shutdown = true;
        onNewProjectSelected(PopupInfo());
        break;
    case WindowArguments::Option::Open:
    {
        Buffer<FileFormat> formats;
        ModelFactory::DefaultFactory().getSupportedFormats(formats, true);
        Buffer<FileRequest> requests;
        for (String const& path : WindowArguments::OpenPaths(value))
        {
            FileRequest request{File(path), FileFormat()};
            // The first format whose extension ends the path wins, so the order of the formats
            // decides between shared endings. A path that matches none is still requested, with an
            // empty FileFormat.
            for (FileFormat const& format : formats)
            {
                if (!format.extension.isEmpty() && path.endsWith(format.extension, true))
                {
                    request.format = format;
                    break;
                }
            }
            requests.add(request);
        }
        // The requests are captured by copy, because the local buffer is gone when the timer
        // fires.
        QTimer::singleShot(1500, this, [this, requests]() { importUserFiles(requests, PopupInfo()); });
        break;
    }
    case WindowArguments::Option::Screen:
    {
        std::optional<std::uint32_t> const count = WindowArguments::ScreenCount(value, WidgetOptions::ui_log.get());
        if (!count)
            break;
        // Starts at 1, so a count of 3 makes windows 1 and 2, and a count of 0 or 1 makes none.
        for (std::uint32_t index = 1; index < *count; ++index)
            createWindow(index);
        break;
    }
    case WindowArguments::Option::Touch:
        if (WidgetOptions::widget_mode.value.get() != e_tablet)
            WidgetOptions::widget_mode.value.set(e_tablet);
        break;
    case WindowArguments::Option::Unknown:
        break;
    }
}
} // namespace KALTO
