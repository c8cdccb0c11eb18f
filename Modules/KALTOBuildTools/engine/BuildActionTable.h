#pragma once
#include "Modules/KALTOBuildTools/engine/BuildAction.h"

namespace KALTO
{
/// The fixed table of the kinds, in enumeration order with `invalid` last: id, label, category, icon,
/// whether the kind needs the source tree, and the failure keywords a new action of the kind gets.
namespace BuildActionTable
{
struct Row
{
    BuildAction kind;
    char const* id;
    char const* label;
    /// Empty for `invalid`.
    char const* category;
    char const* icon;
    bool needs_source;
    char const* failure_keywords;
};

extern Row const Rows[];
/// Rows in the table, `invalid` included.
constexpr unsigned Count = static_cast<unsigned>(BuildAction::invalid) + 1;

/// The row of a kind; null for a value outside the enumeration.
[[nodiscard]] Row const* Find(BuildAction kind) noexcept;
} // namespace BuildActionTable
} // namespace KALTO
