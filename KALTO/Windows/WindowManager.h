#pragma once

#include "Base/Containers/Buffer.h"
#include "FormatHub/Formats/FileRequest.h"
#include "KALTO/Windows/ExportRequest.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <QObject>

namespace KALTO
{
/// The owner of the main windows and of the flows that need them (export, import of dropped files,
/// properties, Save As). The model manager reaches the user interface only through these operations.
class WindowManager : public QObject
{
    Q_OBJECT

  public:
    WindowManager() = default;
    ~WindowManager() override;

    /// Closes what belongs to the project before the model manager clears everything.
    virtual void clearAll() = 0;
    /// Runs the export flow for the request's objects.
    virtual void exportFile(ExportRequest request) = 0;
    /// Runs the import flow for dropped files.
    virtual void importUserFiles(Buffer<FileRequest> const& requests, PopupInfo popup) = 0;
    /// Opens the properties of an object.
    virtual void showModelProperties(ShowPropertiesSettings const& settings) = 0;
    /// Refreshes the modified state of the windows after a save.
    virtual void updateModified() = 0;
    /// Shows the Save As flow for the active project.
    virtual void saveProjectAs(PopupInfo const& popup) = 0;
};
} // namespace KALTO
