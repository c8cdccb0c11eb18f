#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Text/String.h"

#include <cstdint>

namespace KALTO
{
/// The operating system: its name, kernel release and version numbers.
struct OSInformation
{
    /// The family code of a Linux system.
    static constexpr std::uint32_t LINUX_OS_TYPE = 13;

    std::uint32_t os_type = 0;
    String name;
    /// On Linux the kernel name and release, e.g. "Linux 6.1.0-18-amd64".
    String service_pack;
    std::int32_t major_version = -1;
    std::int32_t minor_version = -1;
    std::int32_t service_pack_major = -1;
};

/// One video controller. Numbers that are not known are all ones.
struct VideoCardInformation
{
    String status;
    String architecture_name;
    String name;
    String device_id;
    String driver_version;
    String video_processor;
    String video_mode_description;
    String adapter_dac_type;
    std::uint32_t card_kind = 0;
    std::int32_t config_manager_error_code = -1;
    std::uint32_t adapter_ram = UINT32_MAX;
    std::int32_t video_architecture = -1;
};
KALTO_RELOCATABLE(VideoCardInformation);

/// The computer: maker, model, processors, memory and video cards. Numbers that are not known
/// are all ones.
struct HardwareInformation
{
    String manufacturer;
    String model;
    std::uint32_t oem_id = UINT32_MAX;
    std::uint32_t number_of_processors = UINT32_MAX;
    std::uint32_t page_size = UINT32_MAX;
    std::uint32_t processor_type = UINT32_MAX;
    std::uint32_t active_processor_mask = UINT32_MAX;
    /// In KiB.
    std::uint64_t installed_memory = UINT64_MAX;
    Buffer<VideoCardInformation> video_cards;
};

KALTO_RELOCATABLE(OSInformation);
KALTO_RELOCATABLE(HardwareInformation);
} // namespace KALTO
