// A window manager that keeps every properties request instead of showing a dialog.
#pragma once

#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/Windows/WindowManager.h"

#include <QRect>
#include <vector>

namespace KALTO::Testing
{
/// Keeps the ids, the placements and the whole requests, in the order asked.
class PropertiesRecordingWindows : public WindowManager
{
  public:
    explicit PropertiesRecordingWindows(QTModelManager* manager) : WindowManager(manager) {}
    QWidget* mainWindow() const override { return nullptr; }
    void clearAll() override {}
    void exportFile(ExportRequest) override {}
    void importUserFiles(Buffer<FileRequest> const&, PopupInfo) override {}
    void updateModified() override {}
    void saveProjectAs(PopupInfo const&) override {}
    void showModelProperties(ShowPropertiesSettings const& request) override
    {
        shown.add(request.id);
        popups.add(request.popup.rect());
        requests.push_back(request);
    }

    Buffer<UUID> shown;
    Buffer<QRect> popups;
    std::vector<ShowPropertiesSettings> requests;
};
} // namespace KALTO::Testing
