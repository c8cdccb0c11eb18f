#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Text/String.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace KALTO
{
class InfoPipe;

/// The command-line grammar of the main window manager, free of any interface library so that it can be
/// checked and fuzzed on its own.
///
/// An argument list is read as a run of options. Elements before the first one that begins with "-" are
/// skipped. An element that begins with "-" starts an option whose name is the whole element, dashes
/// included; its value is the following elements up to the next one beginning with "-", joined with "|"
/// (no "|" in front of the first joined element, nor while the value is still empty). Options keep their
/// command-line order and may repeat.
///
/// Only the names of `Option` mean anything to the window manager; every other name (the build actions'
/// kinds and parameters among them, and "--relaunch") is recognised as `Option::Unknown` and ignored. Names
/// are matched without regard to ASCII case: a 64-bit hash of the lower-cased name picks the candidate and
/// a case-blind comparison of the texts confirms it, so no other text can collide into a known name.
class WindowArguments
{
  public:
    /// What a recognised option does.
    enum class Option : std::uint8_t
    {
        Unknown, ///< ignored without a message
        New,     ///< "--new", "-n": start with a new project; the value is ignored
        Open,    ///< "--open", "-o": open or import the "|"-separated paths of the value
        Screen,  ///< "--screen", "-s": the value is the number of main windows
        Touch,   ///< "--touch", "-t": switch to tablet mode; the value is ignored
    };

    /// One option as read: the name with its dashes, the value possibly empty.
    struct Argument
    {
        String name;
        String value;
    };

    // --- Names --------------------------------------------------------------------------------
    // The long forms, also what the program passes to itself when it restarts.
    static constexpr char const* NewName = "--new";
    static constexpr char const* OpenName = "--open";
    static constexpr char const* ScreenName = "--screen";
    static constexpr char const* TouchName = "--touch";
    /// Lets a restarted instance start while the old one may still hold the single-instance lock; the
    /// window manager itself ignores it.
    static constexpr char const* RelaunchName = "--relaunch";

    /// The most main windows "--screen" creates; larger counts are cut to it.
    static constexpr std::uint32_t MaxScreens = 16;
    /// Level of the line written for a "--screen" value that is not a whole number.
    static constexpr unsigned char InvalidScreenLevel = 50;

    // --- Grammar ------------------------------------------------------------------------------
    /// Calls visit(name, value) for each option in command-line order; each call returns before the
    /// next option is collected.
    static void ForEachOption(Buffer<String> const& args,
                              std::function<void(String const& name, String const& value)> const& visit);
    /// All options of the list, in order.
    [[nodiscard]] static Buffer<Argument> Split(Buffer<String> const& args);

    // --- Meaning ------------------------------------------------------------------------------
    /// The option a name stands for, or Option::Unknown.
    [[nodiscard]] static Option Recognise(String const& name) noexcept;

    /// The number of main windows a "--screen" value asks for: a non-empty run of decimal digits, cut to
    /// MaxScreens. Anything else (empty, a sign, blanks, letters) gives no count; then, when a log is
    /// given, one line at InvalidScreenLevel says the value was ignored.
    [[nodiscard]] static std::optional<std::uint32_t> ScreenCount(String const& value, InfoPipe* log = nullptr);
    /// The text of that line.
    [[nodiscard]] static String InvalidScreenMessage(String const& value);

    /// The paths of an "--open" value: split at every "|", empty pieces kept.
    [[nodiscard]] static Buffer<String> OpenPaths(String const& value);
};

KALTO_RELOCATABLE(WindowArguments::Argument);
} // namespace KALTO
