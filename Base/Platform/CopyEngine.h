#pragma once
#include <cstdint>
#include <string>

namespace KALTO::Platform
{
/// Receives what a copy does: the start, the kind of operation, bytes done of the total, the
/// end; and is asked between blocks whether to stop.
class CopySink
{
  public:
    virtual ~CopySink() = default;
    virtual void start() = 0;
    /// The action under way, numbered as the copy-error table's operations (2 copying).
    virtual void setOperation(unsigned int action) = 0;
    virtual void updateProgress(std::uint64_t total, std::uint64_t done) = 0;
    virtual void finish() = 0;
    virtual bool cancelRequested() = 0;
};

/// Copies files and folder trees. Every file is written to a hidden temporary beside its target
/// and renamed into place, so a failed or cancelled copy never leaves a partial file under a
/// real name and never destroys an existing target. Folders are copied whole (dot-entries
/// included); links are recreated as links and never followed; FIFOs, sockets and devices are
/// skipped; existing targets are replaced without asking. The copy stops at the first error.
class CopyEngine
{
  public:
    static constexpr std::uint32_t Success = 0;
    static constexpr std::uint32_t UserCancelled = 0x80270000u;
    static constexpr std::uint32_t SameFile = 0x80270003u;
    static constexpr std::uint32_t DestinationSubtree = 0x80270009u;
    static constexpr std::uint32_t FolderOntoFile = 0x8027000Bu;
    static constexpr std::uint32_t FileOntoFolder = 0x8027000Cu;
    static constexpr std::uint32_t FileTooLarge = 0x8027000Du;
    static constexpr std::uint32_t PathTooDeep = 0x8027001Eu;
    static constexpr std::uint32_t AccessDeniedSource = 0x80270021u;
    static constexpr std::uint32_t AccessDeniedDestination = 0x80270022u;
    static constexpr std::uint32_t SourceNotFound = 0x80270023u;
    static constexpr std::uint32_t DestinationNotFound = 0x80270024u;
    static constexpr std::uint32_t DiskFull = 0x80270032u;
    static constexpr std::uint32_t ReadOnly = 0x8027003Fu;

    /// The action number reported to the sink while copying.
    static constexpr unsigned int ActionCopying = 2;

    /// Copies source to destination_folder/new_name (new_name empty: the source's own name).
    /// With sync set every file is synced before its rename and its folder after it.
    /// Returns Success, one of the codes above, or the errno of any other failure.
    static std::uint32_t Copy(std::string const& source, std::string const& destination_folder,
                              std::string const& new_name, CopySink* sink, bool sync = false);

    /// The code of an errno met on the source or on the destination side.
    static std::uint32_t CodeOfError(int error, bool on_source);
};
} // namespace KALTO::Platform
