#include "Outside/Design/Commands/ManagedDesignCommand.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Properties/DesignPropertyRoles.h"

namespace KALTO
{
namespace
{
TranslatedString Text(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

/// Writes one text into a cell; the id is written as an id so that the lookup
/// re-keys the object.
void WriteText(DesignObject const& object, unsigned number, String const& text)
{
    if (number == DesignPropertyRoles::Number(DesignProperty::ID))
    {
        UUID id = object.uuid();
        StringStream<UUID>::fromString(text, id);
        object.setProperty(number, id);
        return;
    }
    object.setProperty(number, text);
}

/// The cell's text; a never-written cell gives its role's default. False when
/// there is neither.
bool ReadText(DesignObject const& object, unsigned number, String& text)
{
    if (number == DesignPropertyRoles::Number(DesignProperty::ID))
    {
        text = String();
        StringStream<UUID>::toString(object.uuid(), text);
        return true;
    }
    if (object.record()->readCell(number, text))
        return true;
    return DesignPropertyRoles::DefaultValue(number, text);
}
} // namespace

ManagedDesignCommand::ManagedDesignCommand(std::uint32_t kind) : m_kind(kind) {}

ManagedDesignCommand::ManagedDesignCommand(DesignProperty property, String const& value) : m_kind(SET_DESIGN_PROPERTY)
{
    String params;
    StringStream<DesignProperty>::toString(property, params);
    params.append("|");
    params.append(value);
    m_params = params;
}

DynamicPointer<DesignCommand> ManagedDesignCommand::ClearAll()
{
    auto* command = new ManagedDesignCommand(CLEAR_ALL);
    command->groupable = false;
    command->combinable = false;
    return DynamicPointer<DesignCommand>(command);
}

DynamicPointer<DesignCommand> ManagedDesignCommand::Delete()
{
    return DynamicPointer<DesignCommand>(new ManagedDesignCommand(DELETE));
}

DesignProperty ManagedDesignCommand::property(String* value) const
{
    unsigned const bar = m_params.indexOf('|');
    String const name = bar == String::npos ? m_params : m_params.substr(0, bar);
    if (value)
        *value = bar == String::npos ? String() : m_params.substr(bar + 1);
    DesignProperty property = DesignProperty::NONE;
    StringStream<DesignProperty>::fromString(name, property);
    return property;
}

// --- Command
// -----------------------------------------------------------------------------------------

void ManagedDesignCommand::execute(DesignObjectLookup* lookup)
{
    if (lookup == nullptr)
        throw Exception(Text("Command Error"), Text("The command has no scene to work on"));
    switch (m_kind)
    {
    case CLEAR_ALL:
        if (!is_undo)
            lookup->clearAll();
        return;
    case DELETE:
        deleteTargets(*lookup);
        return;
    case SET_DESIGN_PROPERTY:
        setDesignProperty(*lookup);
        return;
    default:
        throw Exception(Text("Unknown Command"),
                        Text("The command of kind [kind] is not known").replace("[kind]", String(m_kind)));
    }
}

void ManagedDesignCommand::setDesignProperty(DesignObjectLookup& lookup)
{
    String value;
    DesignProperty const which = property(&value);
    if (which == DesignProperty::NONE)
        throw Exception(Text("Unknown Property"),
                        Text("The property [property] is not known").replace("[property]", m_params));
    unsigned const number = DesignPropertyRoles::Number(which);
    WLock guard = lookup.writeLock();
    Time const now = Time::SystemTime();
    if (is_undo)
    {
        for (std::uint32_t i = 0; i < m_kept.size(); ++i)
        {
            DesignObject const object(m_kept[i]);
            if (!m_kept_valid[i] || !lookup.hasObjectID(object.uuid(), false))
                continue;
            WriteText(object, number, m_kept_texts[i]);
            object.updateDesignModifiedTime(now);
        }
        return;
    }
    // Written targets, by their index in the kept lists, so a failure can put
    // them back.
    Buffer<std::uint32_t> written;
    try
    {
        for (UUID const& id : target_ids)
        {
            DesignObject const object = lookup.object(id);
            if (!object)
                continue;
            std::uint32_t kept = m_kept.indexOf(object.record());
            if (kept == Buffer<DesignObjectBase::Pointer>::npos)
            {
                String old;
                bool const valid = ReadText(object, number, old);
                m_kept.add(object.record());
                m_kept_texts.add(old);
                m_kept_valid.add(valid);
                kept = m_kept.size() - 1;
            }
            written.add(kept);
            WriteText(object, number, value);
            object.updateDesignModifiedTime(now);
        }
    }
    catch (...)
    {
        for (std::uint32_t i = written.size(); i-- > 0;)
        {
            std::uint32_t const kept = written[i];
            if (!m_kept_valid[kept])
                continue;
            DesignObject const object(m_kept[kept]);
            try
            {
                WriteText(object, number, m_kept_texts[kept]);
                object.updateDesignModifiedTime(now);
            }
            catch (...)
            {
            }
        }
        throw;
    }
}

void ManagedDesignCommand::deleteTargets(DesignObjectLookup& lookup)
{
    WLock guard = lookup.writeLock();
    if (is_undo)
    {
        for (std::uint32_t i = m_erased.size(); i-- > 0;)
            (void)lookup.restoreModel(m_erased[i]);
        return;
    }
    m_erased.clear();
    UUID const active = lookup.activeProject();
    for (UUID const& id : target_ids)
    {
        if (id != active && (lookup.hasModelID(id, false) || lookup.hasLayerID(id, false)))
        {
            lookup.eraseModel(id);
            m_erased.add(id);
        }
        else if (lookup.hasObjectID(id, false))
        {
            lookup.deleteObject(id);
        }
    }
}

bool ManagedDesignCommand::canCombineWith(DesignCommand const& other) const
{
    auto const* managed = dynamic_cast<ManagedDesignCommand const*>(&other);
    if (!managed || m_kind != SET_DESIGN_PROPERTY || managed->m_kind != SET_DESIGN_PROPERTY || !combinable ||
        !managed->combinable)
        return false;
    DesignProperty const mine = property(nullptr);
    if (mine == DesignProperty::NONE || mine != managed->property(nullptr))
        return false;
    if (target_ids.size() != managed->target_ids.size())
        return false;
    for (std::uint32_t i = 0; i < target_ids.size(); ++i)
    {
        if (target_ids[i] != managed->target_ids[i])
            return false;
    }
    return true;
}

void ManagedDesignCommand::combineWith(DesignCommand const& other)
{
    if (auto const* managed = dynamic_cast<ManagedDesignCommand const*>(&other))
        m_params = managed->m_params;
}

TranslatedString ManagedDesignCommand::name() const
{
    switch (m_kind)
    {
    case CLEAR_ALL:
        return Text("Clear All");
    case DELETE:
        return Text("Delete");
    case SET_DESIGN_PROPERTY:
    {
        TranslatedString display;
        StringStream<DesignProperty>::toDisplayString(property(nullptr), display);
        return Text("Set [property]").replace("[property]", display);
    }
    default:
        return Text("Command");
    }
}

String ManagedDesignCommand::icon() const
{
    switch (m_kind)
    {
    case CLEAR_ALL:
        return String("new");
    case DELETE:
        return String("delete");
    default:
        return String();
    }
}
} // namespace KALTO
