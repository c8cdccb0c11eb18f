/*
 * Keeps a combo box and the colouring of a target object in step, in both directions. From the
 * target, an updated signal goes through updateSelection() to selectTargetsEntry(), which reads
 * the material's mode and sets the box's value. From the user, an edit reaches onComboChanged(),
 * which posts commands to the target and emits a signal for the owner's form. The list comes from
 * entries() and is refilled by updateItems(), at once for a new target but only on the next
 * pointer entry after an update. m_picked links the two directions while the box has the focus.
 */
#include "KALTO/Properties/ColorChannelCombo.h"

#include "Base/Text/Translator.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Parameters/DesignParameterFinder.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"

#include <QEvent>

namespace KALTO
{
namespace
{
/// The entry that stands for the owner's default colouring.
DesignParameter DefaultParameter()
{
    DesignParameter parameter("default");
    // Only the label is translated; selectTargetsEntry() selects this entry by the plain text
    // "default".
    parameter.setCustomDisplayName(_t("Default"));
    return parameter;
}

/// The material the target colours with, else an empty one; has_target_kind tells whether the target is
/// a material, a model or a layer at all.
Material TargetMaterial(QTDesignObject const& target, bool& has_target_kind)
{
    // The flag and the result answer different questions: a model without any root material gives
    // true with an invalid material, which the box shows as "No Material", while false makes the
    // caller leave the box as it is.
    has_target_kind = true;
    QTModelManager* manager = target.manager();
    if (manager == nullptr)
    {
        has_target_kind = false;
        return Material();
    }
    if (manager->hasMaterialID(target.id()))
        return target.getMaterial();
    Model const model = manager->modelOrLayer(target.id(), false);
    if (!model.isValid())
    {
        has_target_kind = false;
        return Material();
    }
    // The material for solids wins; the one for lines is asked for only when there is none for
    // solids, as for a pure linework model.
    Material material = model.getRootMaterial(PrimitiveProperty::SOLID);
    if (!material.isValid())
        material = model.getRootMaterial(PrimitiveProperty::LINES);
    return material;
}

/// A literal choice compared by its text; the hash only saves comparing most texts.
bool Is(String const& value, std::uint64_t hash, char const* literal)
{
    // The hash must be that of value, computed once by the caller, so that a run over many
    // literals does not hash the same text again.
    String const text(literal);
    return hash == text.hash() && value == text;
}
} // namespace

ColorChannelCombo::ColorChannelCombo(DynamicPointer<QTDesignObject> const& target, QCustomComboBox* combo)
    : ColorChannelCombo(target, UVType::DIFFUSE, combo)
{
}

ColorChannelCombo::ColorChannelCombo(DynamicPointer<QTDesignObject> const& target, UVType uv_type,
                                     QCustomComboBox* combo)
    : QObject(combo), m_target(target), m_uv_type(uv_type), m_combo(combo)
{
    init();
}

ColorChannelCombo::~ColorChannelCombo() = default;

void ColorChannelCombo::init()
{
    // The first selection comes before updateItems() because it refreshes has_image, which
    // entries() reads to decide on the "image" entry. updateItems() then selects once more, now
    // with the list filled.
    updateSelection();
    connect(m_combo, &QCustomComboBox::edited, this, &ColorChannelCombo::onComboChanged);
    m_combo->installEventFilter(this);
    connectTarget();
    updateItems();
    m_combo->setToolTip(_td("color_channel_combo_default_tooltip",
                            "Choose a property to color this object. Property may be a solid color, or up to "
                            "three colors can be defined with values related to the selected method."));
}

void ColorChannelCombo::setTarget(DynamicPointer<QTDesignObject> const& target)
{
    if (target.get() == m_target.get())
        return;
    // disconnectTarget() works on m_target, so it must run before the assignment; afterwards the
    // old object would stay connected and go on driving the box.
    disconnectTarget();
    m_target = target;
    updateSelection();
    connectTarget();
    updateItems();
}

void ColorChannelCombo::connectTarget()
{
    if (m_target)
        connect(m_target.get(), &QTDesignObject::updatedSignal, this, &ColorChannelCombo::onTargetUpdatedSlot);
}

void ColorChannelCombo::disconnectTarget()
{
    if (m_target)
        disconnect(m_target.get(), &QTDesignObject::updatedSignal, this, &ColorChannelCombo::onTargetUpdatedSlot);
}

Buffer<DesignParameter> ColorChannelCombo::entries() const
{
    Buffer<DesignParameter> parameters;
    if (m_uv_type == UVType::DIFFUSE)
    {
        // These seven names and the six vertex components below make thirteen candidates. A target
        // that is no model or layer, such as a material, has no data to check them against and
        // keeps them all.
        for (char const* name : {"distance", "scan_time", "pitch", "roll", "intensity", "real", "imaginary"})
            parameters.add(DesignParameter(name));
        for (unsigned property = 0; property < 2; ++property)
            for (std::uint32_t component = 0; component < 3; ++component)
                parameters.add(DesignParameter(static_cast<VertexProperty>(property), component));
        QTModelManager* manager = m_target ? m_target->manager() : nullptr;
        Model const model = manager != nullptr ? manager->modelOrLayer(m_target->id(), false) : Model();
        if (model.isValid())
        {
            // Added as a probe: it survives the filter below only if the model has that parameter,
            // and is then renamed to "vertex_colors".
            parameters.add(DesignParameter("color.X"));
            DesignParameterFinder finder;
            finder.parseAll(model);
            // Walking from the back keeps the indices still to be visited valid when an entry is
            // removed.
            for (auto i = parameters.size(); i-- > 0;)
                if (!finder.parameters().contains(parameters[i]))
                    parameters.removeAt(i);
        }
        // The list must hold "vertex_colors", the value that selectTargetsEntry() sets and
        // onComboChanged() recognises, or the pick would be posted as a channel name.
        DesignParameter const vertex_colors("color.X");
        for (auto i = parameters.size(); i-- > 0;)
            if (parameters[i] == vertex_colors)
                parameters[i] = DesignParameter("vertex_colors");
    }
    // Each insertion at 0 pushes the earlier ones down, so the last one made is listed first. With
    // every offer on, the list reads default, by_entitity, by_layer, image, solid_color, then the
    // channels and finally the background kinds.
    if (show_solid_option)
        parameters.insert(0, DesignParameter("solid_color"));
    if (show_background_options)
        for (char const* name : {"highlight", "background", "background_contrast", "background_contrast+"})
            parameters.add(DesignParameter(name));
    if (has_image || show_image_option)
        parameters.insert(0, DesignParameter("image"));
    if (show_layer_options)
    {
        parameters.insert(0, DesignParameter("by_layer"));
        parameters.insert(0, DesignParameter("by_entitity"));
    }
    if (show_default_option)
        parameters.insert(0, DefaultParameter());
    return parameters;
}

void ColorChannelCombo::updateItems()
{
    // Cleared before the rebuild, so the next pointer entry does not parse the model again unless
    // the target has been updated since.
    m_items_outdated = false;
    Buffer<DesignParameter> const parameters = entries();
    Buffer<String> ids;
    Buffer<TranslatedString> labels;
    for (DesignParameter const& parameter : parameters)
    {
        ids.add(parameter.stringID());
        labels.add(parameter.displayName());
    }
    // A rebuild while the user is in the box (the pointer entering it) keeps what the box shows.
    String const shown = m_combo->hasFocus() ? m_combo->getValue() : String();
    m_combo->setup(_t("Color Mode"), ids, labels);
    if (!shown.isEmpty())
        m_combo->setValue(shown);
    updateSelection();
}

void ColorChannelCombo::updateSelection()
{
    m_combo->setEnabled(static_cast<bool>(m_target));
    // A pick counts only while the focus stays. Without focus the box simply follows the target
    // and needs no record of it.
    if (!m_combo->hasFocus())
        m_picked = String();
    // Example: the user picks "pitch" and stays in the box. The update caused by the command finds
    // "pitch" in both places and may select. If the user has since changed the text, the two
    // differ and the box is left alone.
    bool const picked = !m_picked.isEmpty() && m_combo->getValue() == m_picked;
    if ((m_combo->hasFocus() && !picked) || !m_target)
        return;
    selectTargetsEntry();
    // What the box shows now stands for the target, so the box goes on following it.
    if (picked)
        m_picked = m_combo->getValue();
}

void ColorChannelCombo::selectTargetsEntry()
{
    bool has_target_kind = false;
    Material const material = TargetMaterial(*m_target, has_target_kind);
    if (!has_target_kind)
        return;
    // The BUILD property is read only from a valid material, thanks to the order of the two tests.
    if (!material.isValid() || !material.getProperty<bool>(DesignProperty::BUILD))
    {
        m_combo->setValue("No Material");
        return;
    }
    // Must precede the switch, where the IMAGE case already depends on the new value.
    has_image = material.hasImageData();
    // Kinds the owner does not offer fall back to its default entry.
    bool const default_fallback = show_default_option;
    // With show_default_option on and show_solid_option off, a solid colour shows as "default";
    // with both off it still shows as "solid_color", since there is no default entry to fall back
    // to.
    auto offered = [&](bool offer, char const* value) { return (offer || !default_fallback) ? value : "default"; };
    char const* value = "default";
    switch (material.getUVMode(m_uv_type))
    {
    case Material::UVMode::SOLID_COLOR:
        value = offered(show_solid_option, "solid_color");
        break;
    case Material::UVMode::VERTEX_COLORS:
        value = "vertex_colors";
        break;
    case Material::UVMode::COLOR_BY_CHANNEL:
        // The channel name is the entry's value itself, so it goes to the box directly and not
        // through the table of literals.
        m_combo->setValue(material.colorChannel());
        return;
    case Material::UVMode::BY_ENTITY:
        value = "by_entitity";
        break;
    case Material::UVMode::BACKGROUND_CONTRAST:
        value = offered(show_background_options, "background_contrast");
        break;
    case Material::UVMode::BACKGROUND_CONTRAST_PLUS:
        value = offered(show_background_options, "background_contrast+");
        break;
    case Material::UVMode::IMAGE:
        value = offered(has_image || show_image_option, "image");
        break;
    case Material::UVMode::BY_LAYER:
        value = "by_layer";
        break;
    case Material::UVMode::HIGHLIGHT:
        value = offered(show_background_options, "highlight");
        break;
    default:
        break;
    }
    m_combo->setValue(value);
}

void ColorChannelCombo::onTargetUpdatedSlot()
{
    // Rebuilding the list parses the whole model, so an update only marks it as outdated and
    // eventFilter() does the work when the pointer next enters the box. The selection is cheap
    // enough to follow at once.
    m_items_outdated = true;
    updateSelection();
}

void ColorChannelCombo::post(DynamicPointer<DesignCommand> const& command) const
{
    // Needs a target; onComboChanged() returns before any call when there is none.
    m_target->postCommand(command);
}

void ColorChannelCombo::onComboChanged()
{
    String const value = m_combo->getValue();
    if (value.isEmpty() || !m_target)
        return;
    // Recorded before any command is posted, so an update signal that arrives during the posting
    // already finds the pick and can follow the target.
    m_picked = value;
    auto mode = [this](Material::UVMode m) { post(ManagedDesignCommand::SetUVMode(m_uv_type, m)); };
    auto mid_value = [this]()
    {
        auto* command = new ManagedDesignCommand(ManagedDesignCommand::SET_MATERIAL_PROPERTY);
        String property;
        StringStream<Material::MaterialProperties>::toString(Material::MIDDLE_VALUE, property);
        String number;
        StringStream<double>::toString(1.0, number);
        // The command takes one string: the property's text, a bar, and the number's text.
        command->setParams(property + "|" + number);
        post(DynamicPointer<DesignCommand>(command));
    };
    // The kinds that are not value channels: the mode each sets, whether the ramp's middle goes to 1.0,
    // and the controls the owner shows next.
    enum Chosen : std::uint8_t
    {
        e_computed,
        e_solid
    };
    struct Kind
    {
        char const* value;
        Material::UVMode mode;
        bool mid_value_one;
        Chosen chosen;
    };
    using M = Material::UVMode;
    static Kind const kinds[] = {
        {"solid_color", M::SOLID_COLOR, false, e_solid},
        {"vertex_colors", M::VERTEX_COLORS, false, e_computed},
        {"by_entitity", M::BY_ENTITY, false, e_solid},
        {"background", M::BACKGROUND, false, e_computed},
        {"background_contrast", M::BACKGROUND_CONTRAST, true, e_computed},
        {"background_contrast+", M::BACKGROUND_CONTRAST_PLUS, true, e_solid},
        {"image", M::IMAGE, false, e_computed},
        {"by_layer", M::BY_LAYER, false, e_solid},
        {"highlight", M::HIGHLIGHT, true, e_solid},
    };
    std::uint64_t const hash = value.hash();
    for (Kind const& kind : kinds)
    {
        if (!Is(value, hash, kind.value))
            continue;
        // The mode is posted first and the ramp's middle value second, as two separate commands;
        // the signal to the owner follows both. For "highlight" that is the HIGHLIGHT mode, then
        // the middle at 1.0, then solidColorChosenSignal().
        mode(kind.mode);
        if (kind.mid_value_one)
            mid_value();
        if (kind.chosen == e_solid)
            emit solidColorChosenSignal();
        else
            emit computedColorChosenSignal();
        return;
    }
    // The default entry's own value counts as well as its label, which differs by language.
    if (value.isSameNoCase(_t("Default").translation()) || value == DefaultParameter().stringID())
    {
        mode(M::VERTEX_COLORS);
        emit colorChannelChosenSignal();
    }
    else
    {
        // What matches neither the table nor the default entry is taken as a channel name: "pitch"
        // is posted as ColorByChannel("pitch"). A new kind of entry therefore needs its own row in
        // the table.
        post(ManagedDesignCommand::ColorByChannel(value));
        emit colorChannelChosenSignal();
    }
}

bool ColorChannelCombo::eventFilter(QObject* watched, QEvent* event)
{
    if (m_items_outdated && event->type() == QEvent::Enter)
        updateItems();
    Q_UNUSED(watched);
    // False lets the event go on to the combo box, which still needs it for its own handling.
    return false;
}
} // namespace KALTO
