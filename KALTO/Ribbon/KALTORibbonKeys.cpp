#include "Base/Settings/KeyController.h"
#include "Base/Text/Translator.h"
#include "KALTO/Ribbon/KALTORibbon.h"
#include "Outside/Widgets/Buttons/Button.h"

#include <algorithm>
#include <vector>

namespace KALTO
{
namespace
{
struct RibbonCommand
{
    char const* name;
    char const* label;
    std::uint32_t key;
    std::uint8_t modifiers;
};

/// In their fixed order; the index is the command's value.
constexpr RibbonCommand ribbon_commands[] = {
    {"SAVE", "Save", 83, KeyEvent::CTRL},
    {"SAVE_AS", "Save As", 83, KeyEvent::CTRL | KeyEvent::SHIFT},
    {"OPEN_PROJECT", "Open Project", 79, KeyEvent::CTRL},
    {"UNDO", "Undo", 90, KeyEvent::CTRL},
    {"REDO", "Redo", 89, KeyEvent::CTRL},
    {"HELP", "Help", 72, KeyEvent::CTRL},
    {"SETTINGS", "Settings", 256, KeyEvent::CTRL},
};

UUID RibbonCommandsId()
{
    return UUID::CreateUUID("Ribbon Commands");
}

/// The living ribbons, oldest first (user-interface thread only): when the registered one goes, the
/// oldest remaining one takes the key commands over.
std::vector<KALTORibbon*>& LivingRibbons()
{
    static std::vector<KALTORibbon*> ribbons;
    return ribbons;
}
} // namespace

void KALTORibbon::resetKeyControllerToDefaults()
{
    clearKeyOptions();
    for (RibbonCommand const& command : ribbon_commands)
        addKeyOption(KeyOption{String(command.name), _t(command.label),
                               KeyEvent(command.key, command.modifiers, KeyEvent::ANY)});
}

void KALTORibbon::registerKeyCommands()
{
    saveOnChange = false;
    resetKeyControllerToDefaults();
    readINIOptions();
    KeyController::DefaultKeyController().addController(RibbonCommandsId(), this);
    saveOnChange = true;
    LivingRibbons().push_back(this);
}

void KALTORibbon::unregisterKeyCommands()
{
    std::vector<KALTORibbon*>& living = LivingRibbons();
    living.erase(std::remove(living.begin(), living.end(), this), living.end());
    KeyController& registry = KeyController::DefaultKeyController();
    UUID const id = RibbonCommandsId();
    if (registry.controller(id) != static_cast<KeyControllerBase*>(this))
        return;
    registry.removeController(id);
    if (living.empty())
        return;
    // The bindings may have changed on the keystrokes page since the heir read them.
    KALTORibbon* const heir = living.front();
    bool const save = heir->saveOnChange;
    heir->saveOnChange = false;
    heir->resetKeyControllerToDefaults();
    heir->readINIOptions();
    heir->saveOnChange = save;
    registry.addController(id, heir);
}

Button* KALTORibbon::commandButton(unsigned command) const
{
    switch (command)
    {
    case 0:
        return m_save_button;
    case 1:
        return m_save_as_button;
    case 2:
        return m_open_button;
    case 3:
        return m_undo_button;
    case 4:
        return m_redo_button;
    case 5:
        return m_about_button;
    case 6:
        return m_settings_button;
    default:
        return nullptr;
    }
}

bool KALTORibbon::processKeyEvent(KeyEvent const& event, DesignObjectLookup* lookup, Camera* camera)
{
    // The release of a key that pressed a command carries no modifiers when they were let go first: it
    // still belongs to that press, which must end (run the command, leave the button up).
    if (event.eventType == KeyEvent::RELEASED && m_pressed_key != 0 && event.key == m_pressed_key)
    {
        m_pressed_key = 0;
        if (Button* const button = commandButton(m_pressed_command))
            button->virtualMouseEvent(QEvent::MouseButtonRelease);
        return true;
    }
    return BasicKeyController::processKeyEvent(event, lookup, camera);
}

bool KALTORibbon::processKeyEvent(String const& command, KeyEvent const& event, DesignObjectLookup*, Camera*)
{
    if (event.eventType != KeyEvent::PRESSED && event.eventType != KeyEvent::RELEASED)
        return false;
    // A key without a code would match every binding that was cleared.
    if (event.key == 0)
        return false;
    std::uint64_t const wanted = command.hashUpper();
    for (unsigned i = 0; i < std::size(ribbon_commands); ++i)
    {
        if (String(ribbon_commands[i].name).hashUpper() != wanted)
            continue;
        Button* const button = commandButton(i);
        if (button == nullptr || !button->isEnabled())
            return false;
        m_pressed_key = event.eventType == KeyEvent::PRESSED ? event.key : 0;
        m_pressed_command = i;
        button->virtualMouseEvent(event.eventType == KeyEvent::PRESSED ? QEvent::MouseButtonPress
                                                                       : QEvent::MouseButtonRelease);
        return true;
    }
    return false;
}
} // namespace KALTO
