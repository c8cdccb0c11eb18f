#pragma once
#include "Base/Containers/Relocatable.h"
#include "Base/Settings/KeyEvent.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

namespace KALTO
{
/// One rebindable command of a key controller: its id (the key in the hotkeys file, compared byte for
/// byte), its name as shown to the user and the key bound to it.
struct KeyOption
{
    String id;
    TranslatedString label;
    KeyEvent keyEvent;
};

KALTO_RELOCATABLE(KeyOption);
} // namespace KALTO
