#include "Base/Settings/BasicKeyController.h"

#include "Base/Application/FileResource.h"
#include "Base/Files/File.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Settings/INIObject.h"

namespace KALTO
{
namespace
{
/// The title as a file name: no path separators, no "..", no zero bytes.
String SafeFileName(String name)
{
    for (char& c : name)
        if (c == '/' || c == '\\' || c == '\0')
            c = '_';
    name.replace(String(".."), String("__"));
    return name;
}
} // namespace

File BasicKeyController::HotkeysFile(TranslatedString const& title)
{
    String path = FileResource::PathToUserSettings().getPath();
    path.append("Hotkeys");
    path.append(File::PathSepS);
    path.append(SafeFileName(title.englishTranslation()));
    path.append(".ini");
    return File(path);
}

BasicKeyController::BasicKeyController(TranslatedString const& title) : INIInterface(HotkeysFile(title)), m_title(title)
{
}

BasicKeyController::~BasicKeyController() = default;

bool BasicKeyController::processKeyEvent(KeyEvent const& event, DesignObjectLookup* lookup, Camera* camera)
{
    for (KeyOption const& option : m_key_maps)
    {
        KeyEvent const& bound = option.keyEvent;
        if (bound.key != event.key || bound.modifiers != event.modifiers)
            continue;
        if (bound.eventType != event.eventType && bound.eventType != KeyEvent::ANY)
            continue;
        if (processKeyEvent(option.id, event, lookup, camera))
            return true;
    }
    return false;
}

void BasicKeyController::setKeyOption(KeyOption const& option)
{
    for (KeyOption& held : m_key_maps)
    {
        if (held.id == option.id)
        {
            held.id = option.id;
            held.label = option.label;
            held.keyEvent = option.keyEvent;
            if (saveOnChange)
                saveINIOptions(false);
            return;
        }
    }
    addKeyOption(option);
}

void BasicKeyController::addKeyOption(KeyOption const& option)
{
    m_key_maps.add(option);
    if (saveOnChange)
        saveINIOptions(false);
}

void BasicKeyController::getINI(INIFactory& factory)
{
    for (KeyOption& option : m_key_maps)
        factory.addINIOption(option.id, new INIFactory::INIObject<KeyEvent>(option.keyEvent));
}
} // namespace KALTO
