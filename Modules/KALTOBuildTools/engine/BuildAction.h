#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;
class TranslatedString;

/// The kind of a build action. The order is the order in which kinds are offered, listed and placed on the
/// ribbon; `invalid` follows the last kind and stands for no kind. Kinds are stored as their id texts.
enum class BuildAction : std::uint8_t
{
    workflow,
    index_loop,
    variable_loop,
    file_loop,
    git_action,
    git_clone,
    set_variable,
    visual_studio_action,
    qt_creator_action,
    setup_composer,
    run,
    process_files,
    list_files,
    run_file,
    copy_files,
    move_files,
    generate_api,
    download_api,
    generate_out,
    generate_easy_include,
    collect_statistics,
    zip,
    unzip,
    delete_files,
    build_shaders,
    create_module,
    create_factory,
    translate,
    play_sound,
    text_to_speech,
    stop_process,
    log_message,
    exit_software,
    invalid
};

/// The kind of an action's start condition; `is_true` is the default of an action without one.
enum class StartupCriteriaType : std::uint8_t
{
    is_undefined,
    is_defined,
    contains,
    is_equal_to,
    is_not_equal_to,
    does_not_contain,
    is_true,
    is_false,
    file_exists,
    file_not_exists
};

/// What follows an action's last failed attempt; `stop_workflow` is the default.
enum class FailureAction : std::uint8_t
{
    stop_workflow,
    ignore,
    shutdown_software,
    prompt_user
};

/// Ids are fixed lower-case texts (the stored form); parsing ignores letter case.
template <> class StringStream<BuildAction>
{
  public:
    /// Appends the id ("invalid" for `invalid`); nothing for a value outside the enumeration.
    static void toString(BuildAction const& value, String& text);
    /// Always writes the value: the matching kind, or `invalid` when the text names none.
    static void fromString(String const& text, BuildAction& value);
    /// Assigns the kind's label; a value outside the enumeration leaves the display text unchanged.
    static void toDisplayString(BuildAction const& value, TranslatedString& display);
};

template <> class StringStream<StartupCriteriaType>
{
  public:
    /// Appends the id; nothing for a value outside the enumeration.
    static void toString(StartupCriteriaType const& value, String& text);
    /// Leaves the value unchanged when the text names no type (callers preset the default).
    static void fromString(String const& text, StartupCriteriaType& value);
    static void toDisplayString(StartupCriteriaType const& value, TranslatedString& display);
};

template <> class StringStream<FailureAction>
{
  public:
    static void toString(FailureAction const& value, String& text);
    /// Leaves the value unchanged when the text names no failure action.
    static void fromString(String const& text, FailureAction& value);
};
} // namespace KALTO
