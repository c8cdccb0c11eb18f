#pragma once

#include "Base/Files/File.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <functional>

namespace KALTO
{
class InfoPipe;

/// How a project is saved, copied or moved: where reports go, where a Save As prompt is placed, the
/// target of a copy or move, and the flags of the operation. Taken by constant reference; work that is
/// deferred keeps a copy.
struct SaveOptions
{
    /// Receives progress, messages and file-operation reports; parent of error dialogs. May be null.
    InfoPipe* log = nullptr;
    PopupInfo popup;
    /// The target of a copy or move (a folder path ends with the separator).
    File file;
    /// Works at once on the calling thread: no Save As prompt, the write is synchronous.
    bool save_now = false;
    /// In project folders mode, file is the project folder itself rather than the folder that holds it.
    bool is_project_folder = false;
    /// The project stays or becomes temporary; such a save is not a user save.
    bool is_temp = false;
    bool save_preview = true;
    /// Told once the write has ended: whether the project file was written, and that file. With save_now
    /// on the calling thread before the save returns, otherwise on the thread that wrote (the model
    /// manager's save thread, or the capture's thread). A project without a file format that can hold it
    /// is told false.
    std::function<void(bool, File)> on_saved;
};
} // namespace KALTO
