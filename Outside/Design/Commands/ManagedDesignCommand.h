#pragma once
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Angle.h"
#include "Base/Text/InterpolationValues.h"
#include "Outside/Design/Commands/DesignCommand.h"
#include "Outside/Design/Objects/DesignObjectBase.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Properties/DesignProperty.h"

#include <cstdint>

namespace KALTO
{
/// A command of a numbered kind whose parameters are one text, built by the
/// library's factories.
///
/// Kinds:
/// - CLEAR_ALL (ClearAll()): the lookup's clearAll(), which also empties the
/// command history; not undoable.
/// - DELETE (Delete(), targets filled by the caller): erases target models and
/// layers (undo restores them
///   with their children) and deletes the other targets and the active project
///   (not restorable).
/// - SET_DESIGN_PROPERTY: the parameter text is the property's text form, "|",
/// and the value's text,
///   split at the first "|" so the value may hold any character. Under the
///   lookup's write lock each target the lookup knows gets the value through
///   its cell's text setter and is stamped; the old texts are kept on the first
///   run and written back by undo. When a target fails, the targets written so
///   far get their old texts back before the exception leaves.
/// - SET_MATERIAL_PROPERTY: the parameter text is a Material::MaterialProperties text form, "|" and the value's
///   text; it is written on each target that is a material, else on the root material (solid primitives) of a
///   model or layer target. SET_UV_MODE (SetUVMode()) and COLOR_BY_CHANNEL (ColorByChannel()) write a UV mode,
///   and mode 3 with the channel name, to the same targets. Undo puts the kept values back as for
///   SET_DESIGN_PROPERTY.
/// A kind without a behaviour here throws "Unknown Command" when run.
///
/// Two commands of kind SET_DESIGN_PROPERTY combine when both are combinable
/// and name the same property and targets: the older keeps its undo texts and
/// takes the newer value.
class ManagedDesignCommand : public DesignCommand
{
  public:
    enum Kind : std::uint32_t
    {
        CLEAR_ALL = 1,
        DELETE = 2,
        SET_MATERIAL_PROPERTY = 4,
        SET_MODEL_PROPERTY = 5,
        SET_DESIGN_PROPERTY = 7,
        SET_UV_MODE = 8,
        COLOR_BY_CHANNEL = 9
    };

    explicit ManagedDesignCommand(std::uint32_t kind);
    /// A SET_DESIGN_PROPERTY command writing value; the caller adds the targets.
    ManagedDesignCommand(DesignProperty property, String const& value);

    // --- Factories
    // -----------------------------------------------------------------------------------
    [[nodiscard]] static DynamicPointer<DesignCommand> ClearAll();
    [[nodiscard]] static DynamicPointer<DesignCommand> Delete();
    /// Sets the mode of the UV type on the targets' materials.
    [[nodiscard]] static DynamicPointer<DesignCommand> SetUVMode(UVType type, Material::UVMode mode);
    /// Colours the targets' materials by the channel: UV type 0 in mode 3 and the channel's name.
    [[nodiscard]] static DynamicPointer<DesignCommand> ColorByChannel(String const& channel);
    /// Corrects the drift of the target scans: each point turns about the scan's vertical axis by the
    /// heading change times its share of the scan (the "scan_time" column over the scan's duration, shaped
    /// by the interpolation; the whole change without that column or duration). The new heading offset is
    /// the angle, or the stored offset plus the angle when relative; it is stored with the scan. Undoable.
    [[nodiscard]] static DynamicPointer<DesignCommand> CalibrateScan(Angle<double> angle, bool relative,
                                                                     InterpolationValues interpolation);
    /// Removes filter `index` from the targets' geometry filter chains (undoable; see GeometryFilter).
    [[nodiscard]] static DynamicPointer<DesignCommand> RemoveActiveFilter(std::uint32_t index);

    // --- Parameters
    // ----------------------------------------------------------------------------------
    [[nodiscard]] std::uint32_t kind() const noexcept { return m_kind; }
    void setParams(String const& params) { m_params = params; }
    [[nodiscard]] String const& params() const noexcept { return m_params; }

    // --- Command
    // -------------------------------------------------------------------------------------
    void execute(DesignObjectLookup* lookup) override;
    [[nodiscard]] bool canCombineWith(DesignCommand const& other) const override;
    void combineWith(DesignCommand const& other) override;
    [[nodiscard]] TranslatedString name() const override;
    [[nodiscard]] String icon() const override;

  private:
    /// Splits the parameter text at its first "|": the property (NONE when
    /// unknown) and the value.
    [[nodiscard]] DesignProperty property(String* value) const;
    void setDesignProperty(DesignObjectLookup& lookup);
    /// The material writes of the command (material property numbers, UV_MODE + t for a UV mode) and values.
    void materialWrites(Buffer<std::uint32_t>& properties, StringBuffer& values) const;
    void setMaterialValues(DesignObjectLookup& lookup);
    void deleteTargets(DesignObjectLookup& lookup);

    std::uint32_t m_kind;
    String m_params;
    /// The objects whose old text is kept (held by record, so an object whose id
    /// the command rewrites is still found), and those texts, in the same order.
    Buffer<DesignObjectBase::Pointer> m_kept;
    StringBuffer m_kept_texts;
    /// Whether the kept text is a value of the cell (false: the cell had none and
    /// undo leaves it).
    Buffer<bool> m_kept_valid;
    /// For material commands: the property of each kept text.
    Buffer<std::uint32_t> m_kept_properties;
    /// The models the last forward run erased.
    Buffer<UUID> m_erased;
};
} // namespace KALTO
