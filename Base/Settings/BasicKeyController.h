#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Settings/INIInterface.h"
#include "Base/Settings/KeyControllerBase.h"
#include "Base/Settings/KeyOption.h"
#include "Base/Text/TranslatedString.h"

namespace KALTO
{
class File;

/// The base of the key controllers that the user can rebind: a list of key options matched against each
/// event, kept in a hotkeys file of its own, `<user settings>/Hotkeys/<English title>.ini`.
///
/// A deriving controller puts its defaults in place (resetKeyControllerToDefaults), reads the file
/// (readINIOptions), registers itself with the default KeyController and then sets saveOnChange, so that
/// every later change of an option saves the file.
class BasicKeyController : public KeyControllerBase, public INIInterface
{
  public:
    explicit BasicKeyController(TranslatedString const& title);
    ~BasicKeyController() override;

    /// Offers the event to every option bound to it (same key and modifiers, same event type or a binding
    /// for either) in the order they were added, until the command of one handles it.
    bool processKeyEvent(KeyEvent const& event, DesignObjectLookup* lookup, Camera* camera) override;
    /// Runs the command of a matched option; true when it handled the event.
    virtual bool processKeyEvent(String const& id, KeyEvent const& event, DesignObjectLookup* lookup,
                                 Camera* camera) = 0;
    /// Puts the controller's default options in place.
    virtual void resetKeyControllerToDefaults() = 0;
    /// Replaces the option of the same id in its place, or adds the option when no option has that id.
    virtual void setKeyOption(KeyOption const& option);
    /// Appends the option.
    virtual void addKeyOption(KeyOption const& option);

    /// Binds every option's key under its id.
    void getINI(INIFactory& factory) override;

    Buffer<KeyOption> const& currentKeyMaps() const { return m_key_maps; }
    TranslatedString const& keyControllerTitle() const { return m_title; }

    /// The hotkeys file of a controller title: separators and ".." in the title are replaced, so the file
    /// always lies in the Hotkeys folder.
    static File HotkeysFile(TranslatedString const& title);

    /// When set, every change of an option saves the hotkeys file at once.
    bool saveOnChange = false;

  protected:
    /// Removes every key option (the file is not touched).
    void clearKeyOptions() { m_key_maps.clear(); }

  private:
    Buffer<KeyOption> m_key_maps;
    TranslatedString m_title;
};
} // namespace KALTO
