#pragma once

#include "Base/Containers/Relocatable.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"

namespace KALTO
{
/// A file format that an importer or exporter handles: its titles, identity, extension, icon and what can
/// be done with it. A plain value: two records are the same format when their ids are equal; lists of
/// formats never compare names.
struct FileFormat
{
    /// Title shown in file choosers and dialogs.
    TranslatedString name;
    /// One-line description shown beside the title.
    TranslatedString description;
    /// The format's identity, made from a fixed text so that it is the same in every run.
    UUID id;
    /// The extension with its leading dot (".csv"); ".*" takes any file; compared without regard to case.
    String extension;
    /// Icon resource name.
    String icon;
    bool read_supported = false;
    bool write_supported = false;
    /// Read and written through a user column template.
    bool uses_template = false;

    FileFormat() = default;
    /// Empty texts, no extension or icon, all flags false.
    explicit FileFormat(UUID const& format_id) : id(format_id) {}
};
KALTO_RELOCATABLE(FileFormat);
} // namespace KALTO
