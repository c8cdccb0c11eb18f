#pragma once
#include "Base/Application/FileResource.h"
#include "Base/tests/FileTestSupport.h"
#include "Base/tests/ScopedVariable.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"

#include <string>
#include <sys/stat.h>

namespace KALTO::Testing
{
/// A fresh temporary home (HOME and the XDG folders point into it) with optional source and API folders,
/// the folder variables set or removed, the option "Build KALTO From Source" set, and the folder watchers
/// loaded, and the program's user data folder inside it. Everything is restored and removed at the end.
class BuildToolsSandbox
{
  public:
    struct Setup
    {
        bool source_present = false;
        bool api_present = false;
        bool from_source = false;
        /// Whether the variables are set at all (pointing at missing folders when not present).
        bool variables_set = true;
    };

    explicit BuildToolsSandbox(Setup const& setup)
        : m_home("HOME", m_dir.path().c_str()), m_config("XDG_CONFIG_HOME", (m_dir / "config").c_str()),
          m_data("XDG_DATA_HOME", (m_dir / "data").c_str()),
          m_source("KALTO_SOURCE_DIR", setup.variables_set ? (m_dir / "source/").c_str() : nullptr),
          m_api("KALTO_API_DIR", setup.variables_set ? (m_dir / "api/").c_str() : nullptr),
          m_from_source(BuildToolsOptions::build_from_source.value.get())
    {
        if (setup.source_present)
            makeFolder("source/");
        if (setup.api_present)
            makeFolder("api/");
        BuildToolsOptions::build_from_source.value.set(setup.from_source);
        BuildToolsOptions::Load();
        FileResource::SetPathToUserDynamicResources(File(String(makeFolder("userdata/").c_str())));
    }
    ~BuildToolsSandbox()
    {
        // Found again from the environment at the next use.
        FileResource::SetPathToUserDynamicResources(File());
        BuildToolsOptions::Unload();
        BuildToolsOptions::build_from_source.value.set(m_from_source);
    }
    BuildToolsSandbox(BuildToolsSandbox const&) = delete;
    BuildToolsSandbox& operator=(BuildToolsSandbox const&) = delete;

    /// Makes a folder (and its parents) below the sandbox; the relative path ends with '/'.
    std::string makeFolder(std::string const& relative) const
    {
        std::string const path = m_dir / relative;
        std::string const command = "mkdir -p '" + path + "'";
        if (std::system(command.c_str()) != 0)
            ADD_FAILURE() << "mkdir failed for " << path;
        return path;
    }
    std::string path(std::string const& relative = std::string()) const { return m_dir / relative; }

  private:
    ScratchFolder m_dir;
    ScopedVariable m_home;
    ScopedVariable m_config;
    ScopedVariable m_data;
    ScopedVariable m_source;
    ScopedVariable m_api;
    bool m_from_source;
};
} // namespace KALTO::Testing
