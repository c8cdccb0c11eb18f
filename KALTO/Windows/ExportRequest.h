#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Text/UUID.h"
#include "FormatHub/Formats/FileFormat.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

namespace KALTO
{
/// What an export flow writes: the objects, the preferred format, the formats to offer (empty: every
/// format that can write the objects), where the chooser is shown and whether it lists recent files.
/// A plain value.
struct ExportRequest
{
    ExportRequest() = default;
    ExportRequest(Buffer<UUID> const& object_ids, PopupInfo const& placement) : ids(object_ids), popup(placement) {}

    Buffer<UUID> ids;
    FileFormat format;
    Buffer<FileFormat> formats;
    PopupInfo popup;
    bool show_recents = false;
};
} // namespace KALTO
