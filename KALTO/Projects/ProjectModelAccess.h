#pragma once

#include "Base/Text/String.h"

namespace KALTO
{
class Model;

/// The model getter and setter through which the design library reads and writes models kept in project
/// files (static members only). Both go through the default format registry with the project format, so
/// the project format's factory must be enabled before they are first used.
class ProjectModelAccess
{
  public:
    ProjectModelAccess() = delete;

    /// Puts GetModel and SetModel on the default design settings.
    static void Install();
    /// Fills model with the last model read from the project file at path. False, after one error report,
    /// for a missing or unreadable file; false without a report when the read gave nothing.
    static bool GetModel(String const& path, Model& model);
    /// Writes the model as the one scene of a project file at path; true when it was written.
    static bool SetModel(String const& path, Model const& model);
};
} // namespace KALTO
