#pragma once
#include "Base/Containers/Dictionary.h"
#include "Base/Files/File.h"
#include "Base/Fonts/Font.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"

#include <cstdint>
#include <functional>
#include <shared_mutex>

namespace KALTO
{
/// The font files and the application's named fonts. Font names resolve to files in the user's and the
/// program's Fonts/ resource folders, among registered files and in the system font folders. The application
/// fonts are kept by name ("Default" stands in for any name that is not set), observed by listeners and kept
/// in the font settings file.
///
/// One reader-writer lock guards every table; listeners are called after it is released.
class FontEngine
{
  public:
    FontEngine() = delete;

    // Font files ------------------------------------------------------------------------------

    /// The file of the font's lower-cased family, with " bold" and " italic" variants where they are found;
    /// the file of "arial" (on this system LiberationSans-Regular.ttf when there is no such file) when the
    /// family's file does not exist.
    static File FindBestFitFontFile(Font const& font);
    /// Registers every entry of the folder under its file name without folder and extension.
    static void PullFontFromFolder(File const& folder);
    static bool HasFontFile(String const& name);
    /// Registers the file of a font name and the index given with it.
    static void SetFontFile(String const& name, File const& file, std::uint32_t index);
    /// Whether a font file named by text (a project or settings file) may be used: it is registered, or its
    /// real path lies inside the font folders.
    static bool IsAcceptedFontFile(File const& file);

    // Application fonts -----------------------------------------------------------------------

    /// Stores the font under the name, finds its file when it has none, and calls the name's listeners.
    /// Throws Exception for a name holding "~", "," or a line break, which the settings file cannot hold;
    /// then nothing is stored and no listener is called.
    static void SetApplicationFont(String const& name, Font const& font);
    /// A copy of the font of the name, else of "Default"; std::out_of_range when neither is set.
    static Font ApplicationFont(String const& name);
    static bool HasApplicationFont(String const& name);
    /// Stores the listener under the id for the name, replacing one with the same id. It is not called now.
    static void AddFontListener(String const& name, UUID id, std::function<void(String const&)> listener);
    static void RemoveFontListener(String const& name, UUID id);

    // Settings file ---------------------------------------------------------------------------

    static void SetSettingsFile(File const& file);
    /// Writes one line per application font: the name, "~" and the font's text form. Nothing happens
    /// before a settings file is set. FileException when the file cannot be written; it then stays as it was.
    static void SaveFontSettings();
    /// Reads the settings file into the application fonts; no listener is called. Nothing happens when the
    /// file does not exist. FileException when it cannot be opened; the fonts then stay as they were.
    static void ReadFontSettings();

  protected:
    /// The file of one font name: an unregistered name that is the path of a file inside the font folders;
    /// Fonts/<name>.ttf (spaces also as "-") in the user's and then the program's resource folder; the
    /// registered file, else the system font of that file name. Empty when none applies.
    static File TryFontName(String const& name);

    static Dictionary<String, String> s_font_files;
    static Dictionary<String, std::uint32_t> s_font_indices;
    static Dictionary<String, Font> s_system_fonts;
    static Dictionary<String, Font> s_application_fonts;
    static Dictionary<String, Dictionary<UUID, std::function<void(String const&)>>> s_app_font_listener;
    static File s_settings_file;
    static std::shared_mutex s_lock;
};
} // namespace KALTO
