#include "KALTO/Properties/DesignObjectDialogFactory.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/Translator.h"

namespace KALTO
{
namespace
{
/// Room made for the callbacks of one list before it grows.
constexpr std::uint32_t DialogSetupListRoom = 10;

/// An empty callback would only fail later, in the middle of building a dialog.
void RefuseEmptySetupCallback(DesignObjectDialogFactory::SetupCallback const& callback, String const& type)
{
    if (callback)
        return;
    TranslatedString message =
        _td("empty_dialog_setup_callback", "An empty setup callback cannot be registered for the type \"[type]\".");
    message.replace("[type]", type);
    throw Exception(_t("Properties Dialog Error"), message);
}
} // namespace

DesignObjectDialogFactory::DesignObjectDialogFactory() : m_general_callbacks(DialogSetupListRoom) {}

DesignObjectDialogFactory& DesignObjectDialogFactory::DefaultInstance()
{
    static DesignObjectDialogFactory instance;
    return instance;
}

void DesignObjectDialogFactory::addSetupCallback(String const& type, SetupCallback const& callback)
{
    RefuseEmptySetupCallback(callback, type);
    auto entry = m_type_callbacks.find(type);
    if (entry == m_type_callbacks.end())
        entry = m_type_callbacks.emplace(type, Buffer<SetupCallback>(DialogSetupListRoom)).first;
    entry.value().add(callback);
}

void DesignObjectDialogFactory::addSetupCallback(SetupCallback const& callback)
{
    RefuseEmptySetupCallback(callback, String());
    m_general_callbacks.add(callback);
}

void DesignObjectDialogFactory::setupDialog(String const& type, DynamicPointer<QTDesignObject> const& target,
                                            DesignObjectDialog* dialog)
{
    // The list is looked up again after every call: a callback may register more for this key (and the
    // table or the list may move while it does, so each callback is called from a copy).
    for (std::uint32_t i = 0;; ++i)
    {
        auto const entry = m_type_callbacks.find(type);
        if (entry == m_type_callbacks.end() || i >= entry->second.size())
            break;
        SetupCallback const callback = entry->second[i];
        callback(dialog, target);
    }
    for (std::uint32_t i = 0; i < m_general_callbacks.size(); ++i)
    {
        SetupCallback const callback = m_general_callbacks[i];
        callback(dialog, target);
    }
}
} // namespace KALTO
