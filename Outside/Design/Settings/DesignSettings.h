#pragma once
#include "Base/Settings/INIInterface.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <functional>
#include <mutex>

namespace KALTO
{
class File;
class INIFactory;
class Model;

/// The settings of the design library that live in a settings file of their own, and the callbacks through
/// which the library reads and writes whole projects.
///
/// The callbacks may be set and read from different threads: each is guarded, and readers get copies. The
/// values are not guarded; they are set on the user-interface thread.
class DesignSettings : public INIInterface
{
  public:
    /// Fills the model from the project file at the path; true when it did.
    using ModelGetter = std::function<bool(String const& path, Model& model)>;
    /// Writes the model as a project file at the path; true when it did.
    using ModelSetter = std::function<bool(String const& path, Model const& model)>;

    /// Settings at their defaults, with no settings file.
    DesignSettings();
    /// Settings at their defaults, saved to and read from the file (not read here).
    explicit DesignSettings(File const& file);
    DesignSettings(DesignSettings const&) = delete;
    DesignSettings& operator=(DesignSettings const&) = delete;
    ~DesignSettings() override;

    /// The process-wide settings on "design_settings.ini" in the program settings folder, read from that file
    /// at the first call when it exists. Never destroyed.
    static DesignSettings& defaultSettings();

    void setModelGetter(ModelGetter getter);
    void setModelSetter(ModelSetter setter);
    /// A copy of the getter; empty when none was set.
    [[nodiscard]] ModelGetter modelGetter() const;
    /// A copy of the setter; empty when none was set.
    [[nodiscard]] ModelSetter modelSetter() const;

    /// The word shown for the author of a project.
    Resource<TranslatedString> author_label;
    /// On: the library gathers what helps to find faults, at some cost of speed.
    Resource<bool> debug_mode;

    /// The hole and row name formats new drill patterns start with ("[row_letter][hole_number]" and
    /// "[row_number]").
    Resource<TranslatedString> default_hole_name_format{DefaultHoleNameFormat()};
    Resource<TranslatedString> default_row_name_format{DefaultRowNameFormat()};
    /// The titles of the two reference locations of an orientation ("Front Location", "Back Location").
    Resource<TranslatedString> front_location_title{DefaultFrontLocationTitle()};
    Resource<TranslatedString> back_location_title{DefaultBackLocationTitle()};
    [[nodiscard]] static TranslatedString DefaultFrontLocationTitle();
    [[nodiscard]] static TranslatedString DefaultBackLocationTitle();
    [[nodiscard]] static TranslatedString DefaultHoleNameFormat();
    [[nodiscard]] static TranslatedString DefaultRowNameFormat();

    /// Sets the values that the user edits on the general settings page to their defaults.
    void setUserSettingsToDefaults();
    /// Sets the graphics values to their defaults; the settings hold none of their own yet.
    void setGraphicsSettingsToDefaults();

    void getINI(INIFactory& factory) override;
    void prepareForINI(INIFactory& factory) override;
    void finishReadingINI(INIFactory& factory) override;
    /// Makes the file's folder when it is missing, then writes the file; false on any failure.
    bool saveINIOptions(File& file, bool flag) override;
    using INIInterface::saveINIOptions;

    /// The default of the author label.
    [[nodiscard]] static TranslatedString DefaultAuthorLabel();

  private:
    mutable std::mutex m_callback_mutex;
    ModelGetter m_model_getter;
    ModelSetter m_model_setter;
    /// The author label's text form while the settings are read or written.
    String m_author_label_text;
};
} // namespace KALTO
