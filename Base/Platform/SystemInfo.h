#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace KALTO::Platform
{
/// The folder that system files (/proc, /sys, /etc, pci.ids) are read under: "/" normally; a test
/// points it at a small fixture tree. Ends with '/'.
std::string SystemRoot();
void SetSystemRoot(std::string const& root);

struct OSRelease
{
    /// PRETTY_NAME of os-release; empty when there is none.
    std::string pretty_name;
    /// Kernel name and release, e.g. "Linux" and "6.1.0-18-amd64".
    std::string kernel_name;
    std::string kernel_release;
    int major_version = -1;
    int minor_version = -1;
};
OSRelease ReadOSRelease();

struct HardwareFacts
{
    /// Empty when unreadable.
    std::string manufacturer;
    std::string model;
    long processors = -1;
    long page_size = -1;
    bool has_processor_mask = false;
    std::uint32_t processor_mask = 0;
    /// MemTotal in KiB; UINT64_MAX when unreadable.
    std::uint64_t memory_kib = UINT64_MAX;
};
HardwareFacts ReadHardware();

struct VideoCardFacts
{
    std::uint32_t vendor_id = 0;
    std::uint32_t device_id = 0;
    /// The device's name from pci.ids; empty when not found.
    std::string device_name;
    /// The PCI slot, e.g. "0000:01:00.0".
    std::string slot;
    /// The bound kernel driver, empty when none.
    std::string driver;
    std::string driver_version;
    /// Video memory in bytes; 0 when not offered.
    std::uint64_t memory = 0;
};
/// One entry per /sys/class/drm/card<N> that has a device, in card number order.
std::vector<VideoCardFacts> ReadVideoCards();

/// The name of the effective user's account, else $USER; empty when neither is known.
std::string UserName();

/// The mount points whose block device sits on a USB or an MMC/SD bus, in mountinfo order, each
/// ending with '/'.
std::vector<std::string> RemovableMountPoints();
} // namespace KALTO::Platform
