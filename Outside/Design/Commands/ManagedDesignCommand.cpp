/*
 * Carries out one kind of scene edit, picked by a number, with its arguments packed into one text,
 * m_params, often as a name and a value divided by a bar. execute hands the work to a method for
 * properties, materials or deletion, or to runEdit, and these three take the lookup's write lock
 * themselves. The property and material edits store each old value in parallel m_kept lists before
 * overwriting it, and both undo and the recovery from a failed run write from those lists. Entries
 * stay across runs, so a command run again after a merge or a redo still undoes to the value from
 * before its first run.
 */
#include "Outside/Design/Commands/ManagedDesignCommand.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Properties/DesignPropertyRoles.h"

#include <optional>

namespace KALTO
{
namespace
{
/// Whether a model's row is open in the scene tree: the state a view keeps in the model, no edit of it.
constexpr ModelProperty TreeExpandedProperty = ModelProperty(4);

// The label is made from the English text itself, so a change of wording here can also change the
// label a translation is found by.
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
    // Stands as an undo step of its own, even when other commands carry the same time stamp.
    command->groupable = false;
    command->combinable = false;
    return DynamicPointer<DesignCommand>(command);
}

DynamicPointer<DesignCommand> ManagedDesignCommand::Delete()
{
    return DynamicPointer<DesignCommand>(new ManagedDesignCommand(DELETE));
}

DynamicPointer<DesignCommand> ManagedDesignCommand::SetUVMode(UVType type, Material::UVMode mode)
{
    auto* command = new ManagedDesignCommand(SET_UV_MODE);
    // Both enum values are written as numbers: type 0 with mode 2 gives "0|2". materialWrites
    // reads the type back and passes the mode on as text.
    command->m_params = String(static_cast<unsigned>(type)) + "|" + String(static_cast<unsigned>(mode));
    return DynamicPointer<DesignCommand>(command);
}

DynamicPointer<DesignCommand> ManagedDesignCommand::ColorByChannel(String const& channel)
{
    auto* command = new ManagedDesignCommand(COLOR_BY_CHANNEL);
    // The whole text is the channel name. materialWrites uses it unsplit for this kind, so a bar
    // inside the name does no damage.
    command->m_params = channel;
    return DynamicPointer<DesignCommand>(command);
}

DesignProperty ManagedDesignCommand::property(String* value) const
{
    // Splits at the first bar, so the value may contain bars itself: "Name|a|b" gives the name
    // "Name" and the value "a|b". Without a bar the whole text is the name and the value is empty.
    unsigned const bar = m_params.indexOf('|');
    String const name = bar == String::npos ? m_params : m_params.substr(0, bar);
    if (value)
        *value = bar == String::npos ? String() : m_params.substr(bar + 1);
    // Callers test for this starting value to find out that the name was not recognised.
    DesignProperty property = DesignProperty::NONE;
    StringStream<DesignProperty>::fromString(name, property);
    return property;
}

// --- Command
// -----------------------------------------------------------------------------------------

void ManagedDesignCommand::execute(DesignObjectLookup* lookup)
{
    // A manager may be built without a lookup and passes that null on; the kinds here all need a
    // scene.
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
    case SET_MODEL_PROPERTY:
        setDesignProperty(*lookup);
        return;
    case SET_MATERIAL_PROPERTY:
    case SET_UV_MODE:
    case COLOR_BY_CHANNEL:
        setMaterialValues(*lookup);
        return;
    default:
        // Depends on the numeric order of the kinds: a new kind numbered between these two goes to
        // runEdit unless it has a case of its own above.
        if (m_kind >= SET_TRANSFORM && m_kind <= MOVE_INTO)
            return runEdit(*lookup);
        throw Exception(Text("Unknown Command"),
                        Text("The command of kind [kind] is not known").replace("[kind]", String(m_kind)));
    }
}

// Writes one value into the same property of the targets. The property name is resolved before the
// lock is taken and before anything is written, so an unknown name throws with the scene
// unchanged.
void ManagedDesignCommand::setDesignProperty(DesignObjectLookup& lookup)
{
    String value;
    unsigned number = 0;
    bool const models_only = m_kind == SET_MODEL_PROPERTY;
    if (models_only)
    {
        // A model property names itself by role name or number; anything else is unknown.
        unsigned const bar = m_params.indexOf('|');
        String const name = bar == String::npos ? m_params : m_params.substr(0, bar);
        value = bar == String::npos ? String() : m_params.substr(bar + 1);
        ModelProperty which = ModelProperty(0xFF);
        StringStream<ModelProperty>::fromString(name, which);
        // 0xFF marks a name that was not recognised, yet "255" is a valid way to write that very
        // number. So "255|1" passes this test, while an unknown word in front of the bar throws.
        if (which == ModelProperty(0xFF) && name != "255")
            throw Exception(Text("Unknown Property"),
                            Text("The property [property] is not known").replace("[property]", m_params));
        number = DesignPropertyRoles::Number(which);
    }
    else
    {
        DesignProperty const which = property(&value);
        if (which == DesignProperty::NONE)
            throw Exception(Text("Unknown Property"),
                            Text("The property [property] is not known").replace("[property]", m_params));
        number = DesignPropertyRoles::Number(which);
    }
    // Opening or closing a tree row stamps the model, so that other views follow, but leaves the project
    // unchanged.
    std::optional<QuietDesignChanges> quiet;
    // quiet lasts to the end of the method and so covers undo, the writes and the recovery alike.
    // Being built before the guard, it is destroyed after the write lock is released.
    if (models_only && number == DesignPropertyRoles::Number(TreeExpandedProperty))
        quiet.emplace();
    WLock guard = lookup.writeLock();
    // Read once, so the objects changed in this run share one modification time.
    Time const now = Time::SystemTime();
    if (is_undo)
    {
        for (std::uint32_t i = 0; i < m_kept.size(); ++i)
        {
            DesignObject const object(m_kept[i]);
            // An invalid entry had neither a cell nor a default, so there is no text to write
            // back. The id is asked of the record, not taken from target_ids, because a change of
            // the ID property gives the object a new one.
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
            // A target that is missing, or is no model when a model property is set, is passed
            // over; the others still get the value.
            if (!object || (models_only && !object.isDesignType(DesignObjectBase::model_kind)))
                continue;
            // An object already kept is not read again, since its cell may now hold a value this
            // command wrote. This covers a second run as well as an id listed twice in target_ids.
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
            // Noted before the write, so a target whose write or time update throws is put back
            // too.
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
            // A failure to put one target back must not stop the rest, nor replace the first
            // exception, which is thrown again below.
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

// Turns m_params into two parallel lists: values[i] is to be written to properties[i].
// COLOR_BY_CHANNEL gives two pairs, the other kinds one. Throws on an unknown name, which
// setMaterialValues relies on happening before it locks or writes.
void ManagedDesignCommand::materialWrites(Buffer<std::uint32_t>& properties, StringBuffer& values) const
{
    unsigned const bar = m_params.indexOf('|');
    String const head = bar == String::npos ? m_params : m_params.substr(0, bar);
    String const tail = bar == String::npos ? String() : m_params.substr(bar + 1);
    if (m_kind == COLOR_BY_CHANNEL)
    {
        // Colouring by channel takes two writes: the diffuse UV mode is switched over, and the
        // material is told which channel to use.
        properties.add(Material::UV_MODE + static_cast<unsigned>(UVType::DIFFUSE));
        values.add(String(static_cast<unsigned>(Material::UVMode::COLOR_BY_CHANNEL)));
        properties.add(Material::COLOR_CHANNEL);
        values.add(m_params);
        return;
    }
    if (m_kind == SET_UV_MODE)
    {
        // Starts one past the last type, so a head that is not recognised fails the same range
        // test as a number that is too large.
        UVType type = UVType(UVTypeCount);
        StringStream<UVType>::fromString(head, type);
        if (static_cast<unsigned>(type) >= UVTypeCount)
            throw Exception(Text("Unknown Property"),
                            Text("The property [property] is not known").replace("[property]", m_params));
        properties.add(Material::UV_MODE + static_cast<unsigned>(type));
        values.add(tail);
        return;
    }
    Material::MaterialProperties which = Material::MaterialProperties(0xFFFFFFFFu);
    StringStream<Material::MaterialProperties>::fromString(head, which);
    String probe;
    // An empty material is asked only to learn whether the property is known; the text it gives is
    // not used.
    if (!Material().propertyText(which, probe))
        throw Exception(Text("Unknown Property"),
                        Text("The property [property] is not known").replace("[property]", m_params));
    properties.add(which);
    values.add(tail);
}

namespace
{
bool IsUVMode(std::uint32_t property)
{
    // UV modes take a block of property numbers, one for each UV type: UV_MODE + 1 is the mode of
    // type 1. They have their own getter and setter, so reading and writing must tell them apart
    // from other properties.
    return property >= Material::UV_MODE && property < Material::UV_MODE + UVTypeCount;
}

String ReadMaterialText(Material const& material, std::uint32_t property)
{
    // The mode is kept as a decimal number, the form WriteMaterialText reads, so that old modes
    // fit into m_kept_texts beside other values.
    if (IsUVMode(property))
        return String(static_cast<unsigned>(material.getUVMode(UVType(property - Material::UV_MODE))));
    String text;
    material.propertyText(Material::MaterialProperties(property), text);
    return text;
}

void WriteMaterialText(Material const& material, std::uint32_t property, String const& text)
{
    if (IsUVMode(property))
    {
        unsigned mode = 0;
        StringStream<unsigned>::fromString(text, mode);
        // A number above 255 is not passed on but replaced with mode 0: "300" sets 0, "255" stays
        // 255.
        material.setUVMode(UVType(property - Material::UV_MODE), mode > 255 ? 0u : mode);
        return;
    }
    material.setPropertyText(Material::MaterialProperties(property), text);
}

/// The material a target stands for: itself, else the root material a model or layer draws solids with.
Material TargetMaterial(DesignObjectLookup& lookup, UUID const& id)
{
    if (lookup.hasMaterialID(id, false))
        return lookup.material(id);
    Model const model = lookup.modelOrLayer(id);
    return model.isValid() ? model.getRootMaterial(PrimitiveProperty::SOLID) : Material();
}
} // namespace

// Works like setDesignProperty, but an old value belongs to a pair of material and property,
// because one run may write two properties of a material.
void ManagedDesignCommand::setMaterialValues(DesignObjectLookup& lookup)
{
    Buffer<std::uint32_t> properties;
    StringBuffer values;
    materialWrites(properties, values);
    WLock guard = lookup.writeLock();
    Time const now = Time::SystemTime();
    if (is_undo)
    {
        for (std::uint32_t i = m_kept.size(); i-- > 0;)
        {
            // Goes by the kept record rather than by target_ids, so the material that was written
            // is restored even if the model has a different root material by now.
            Material const material{DesignObject(m_kept[i])};
            WriteMaterialText(material, m_kept_properties[i], m_kept_texts[i]);
            material.updateModifiedTime(now);
        }
        return;
    }
    Buffer<std::uint32_t> written;
    try
    {
        for (UUID const& id : target_ids)
        {
            Material const material = TargetMaterial(lookup, id);
            if (!material.isValid())
                continue;
            for (std::uint32_t p = 0; p < properties.size(); ++p)
            {
                std::uint32_t kept = Buffer<DesignObjectBase::Pointer>::npos;
                // Two models can share a root material, and the second would then read the value
                // just written for the first. Finding the pair here keeps the original. An entry
                // is added only when none matches, so there is at most one to find.
                for (std::uint32_t k = 0; k < m_kept.size(); ++k)
                {
                    if (m_kept[k] == material.record() && m_kept_properties[k] == properties[p])
                        kept = k;
                }
                if (kept == Buffer<DesignObjectBase::Pointer>::npos)
                {
                    m_kept.add(material.record());
                    m_kept_texts.add(ReadMaterialText(material, properties[p]));
                    // Keeps the lists equally long; the undo of material values does not read it.
                    m_kept_valid.add(true);
                    m_kept_properties.add(properties[p]);
                    kept = m_kept.size() - 1;
                }
                // Noted before the write, so that a write which throws partway is put back as
                // well.
                written.add(kept);
                WriteMaterialText(material, properties[p], values[p]);
            }
            material.updateModifiedTime(now);
        }
    }
    catch (...)
    {
        // An index can occur twice when targets share a material; the same kept text is then
        // written twice.
        for (std::uint32_t i = written.size(); i-- > 0;)
        {
            std::uint32_t const kept = written[i];
            try
            {
                WriteMaterialText(Material(DesignObject(m_kept[kept])), m_kept_properties[kept], m_kept_texts[kept]);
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
        // Last erased, first restored: with A erased before B, B returns first, so A meets the
        // scene as its own removal left it.
        for (std::uint32_t i = m_erased.size(); i-- > 0;)
            (void)lookup.restoreModel(m_erased[i]);
        return;
    }
    // A redo fills the list anew; without this, the ids of the first run would be restored twice
    // by the next undo.
    m_erased.clear();
    UUID const active = lookup.activeProject();
    for (UUID const& id : target_ids)
    {
        // The active project does not go to eraseModel even when it is a target. Ids that the
        // lookup does not know at their turn are passed over.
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

// Merging needs the same property and the same targets in the same order; {A, B} and {B, A} stay
// apart. combineWith takes over the parameters alone, so the targets and old values of this
// command must fit the newer one as they are.
bool ManagedDesignCommand::canCombineWith(DesignCommand const& other) const
{
    auto const* managed = dynamic_cast<ManagedDesignCommand const*>(&other);
    if (!managed || m_kind != SET_DESIGN_PROPERTY || managed->m_kind != SET_DESIGN_PROPERTY || !combinable ||
        !managed->combinable)
        return false;
    DesignProperty const mine = property(nullptr);
    // Two unrecognised names both give NONE and would otherwise count as the same property.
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
    // The kept old values stay untouched. If a cell held "a", this command wrote "b" and the newer
    // one brings "c", the next run writes "c" and undo returns to "a".
    if (auto const* managed = dynamic_cast<ManagedDesignCommand const*>(&other))
        m_params = managed->m_params;
}

// The manager calls this from updateTexts with its write lock held, so the name is built from the
// kind and m_params alone, without asking the manager or the lookup.
TranslatedString ManagedDesignCommand::name() const
{
    switch (m_kind)
    {
    case CLEAR_ALL:
        return Text("Clear All");
    case DELETE:
        return Text("Delete");
    case SET_MATERIAL_PROPERTY:
    case SET_UV_MODE:
    case COLOR_BY_CHANNEL:
        return Text("Edit Material");
    case SET_DESIGN_PROPERTY:
    {
        TranslatedString display;
        StringStream<DesignProperty>::toDisplayString(property(nullptr), display);
        return Text("Set [property]").replace("[property]", display);
    }
    case SET_MODEL_PROPERTY:
    {
        unsigned const bar = m_params.indexOf('|');
        ModelProperty which = ModelProperty(0xFF);
        StringStream<ModelProperty>::fromString(bar == String::npos ? m_params : m_params.substr(0, bar), which);
        TranslatedString display(bar == String::npos ? m_params : m_params.substr(0, bar));
        StringStream<ModelProperty>::toDisplayString(which, display);
        return Text("Set [property]").replace("[property]", display);
    }
    case SET_TRANSFORM:
        return Text("Move");
    case SET_METADATA:
        return Text("Set Metadata");
    case SET_UV_COLOR:
    case SET_MODEL_MATERIAL_MODE:
        return Text("Edit Material");
    case SET_NORMAL_MODE:
    case SET_WINDING_MODE:
    case CALCULATE_TANGENTS:
        return Text("Edit Geometry");
    case FLIP_NORMALS:
        return Text("Invert");
    case SMOOTH_LAPLACIAN:
    case SMOOTH_COTANGENT:
        return Text("Smooth");
    case REMOVE_SMOOTHING:
        return Text("No Smoothing");
    case MAKE_CLOSED_SOLID:
        return Text("Fill Holes");
    case SLICE_INTO_POLYLINES:
        return Text("Slice");
    case GROUP:
        return Text("Group");
    case EXPLODE:
        return Text("Explode");
    case MOVE_INTO:
        return Text("Move Into Group");
    default:
        // An unknown kind still gets a name, because the manager asks for it on entering the
        // command as running, before execute has a chance to report the kind.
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
