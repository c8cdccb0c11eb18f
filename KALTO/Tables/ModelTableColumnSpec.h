#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Objects/DesignObject.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Parameters/DesignParameter.h"

#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>

namespace KALTO
{
class DesignParameterAccumulator;

/// One step from a table's row object towards the object whose parameter a column shows.
struct ModelTableRelativePathObject
{
    /// 0: the parent; 1: the last child; 10 + i: the child at index i; 2 to 9 reach no object.
    std::uint32_t relation = 0;
    /// When not empty, only children of this model type count (relations 1 and 10 + i).
    String type;
    /// Makes the missing child when a child step finds none and the walk may create.
    std::function<void(Model const&)> creator;
};
// std::function keeps only trivially copyable callables in place, so the step moves by plain copy.
KALTO_RELOCATABLE(ModelTableRelativePathObject);

/// One column of a table of design objects: what the column shows of a row object (a design parameter of
/// the object or of an object reached from it, the object's material, or a push button that calls back with
/// the row's id), how it edits, sorts and compares, and what its header says.
///
/// A plain value, copied with every field. A default-constructed column is "unset": a parameter
/// column whose parameter is ignored, so isValid() is false and it shows nothing.
///
/// Reading a cell never creates anything; writing one (and pressing it in a table) may create a missing
/// child through the path step's creator. Nothing here reports an error: objects that cannot be reached give
/// empty values, empty texts or false.
struct ModelTableColumnSpec
{
    enum ModelTableType : std::uint32_t
    {
        PARAMETER = 0,
        MATERIAL = 1,
        SPECIAL_CALLBACK = 2
    };

    using RelativePathObject = ModelTableRelativePathObject;

    // --- Construction --------------------------------------------------------------------------------
    ModelTableColumnSpec();
    explicit ModelTableColumnSpec(std::function<void(UUID)> const& callback);
    ModelTableColumnSpec(TranslatedString const& text, String const& icon, std::function<void(UUID)> const& callback);
    explicit ModelTableColumnSpec(DesignParameter const& parameter);
    ModelTableColumnSpec(DesignParameter const& parameter, Buffer<RelativePathObject> path);
    explicit ModelTableColumnSpec(ModelTableType kind);
    ModelTableColumnSpec(ModelTableColumnSpec const&) = default;
    ModelTableColumnSpec(ModelTableColumnSpec&&) = default;
    ModelTableColumnSpec& operator=(ModelTableColumnSpec const&) = default;
    ModelTableColumnSpec& operator=(ModelTableColumnSpec&&) = default;

    // --- Cells ---------------------------------------------------------------------------------------
    /// The object whose parameter the column shows, walked from the row object; invalid when a step finds
    /// nothing. With create, a child step without children calls its creator first.
    [[nodiscard]] DesignObject getTarget(DesignObject const& object, bool create) const;
    /// The cell value for the row object in a Qt item role.
    [[nodiscard]] QVariant data(DesignObject const& object, int role) const;
    /// Writes an edited cell. Always false: the table refreshes when the object reports its update.
    bool setData(DesignObject const& object, QVariant const& value, int role);
    /// The cell's text, as the search compares it.
    [[nodiscard]] String stringDisplayData(DesignObject const& object) const;
    [[nodiscard]] TranslatedString headerTitle() const;

    // --- Kind and editing ----------------------------------------------------------------------------
    [[nodiscard]] bool isValid() const;
    [[nodiscard]] bool isTextEditable() const;
    [[nodiscard]] bool isCheckEditable() const;

    // --- Sorting -------------------------------------------------------------------------------------
    /// What the comparisons read of one row object: its target and the target's values (or material
    /// name). Comparing two keys answers as comparing the two objects, so a sort may read each row once.
    struct SortKey
    {
        DesignObject target;
        StringBuffer values;
        Buffer<double> numbers;
        String material;
        bool has_material = false;
        /// The parameter's values compare as numbers.
        bool is_number = false;
    };
    [[nodiscard]] SortKey sortKey(DesignObject const& object) const;
    /// Reads the keys of many objects for one column, each as sortKey gives it: one accumulator serves
    /// them all. Lives no longer than the column it reads for.
    class SortKeyReader
    {
      public:
        explicit SortKeyReader(ModelTableColumnSpec const& spec);
        ~SortKeyReader();
        SortKeyReader(SortKeyReader&&) noexcept;
        SortKeyReader(SortKeyReader const&) = delete;
        SortKeyReader& operator=(SortKeyReader const&) = delete;
        [[nodiscard]] SortKey read(DesignObject const& object);

      private:
        ModelTableColumnSpec const* m_spec;
        /// Made at the first parameter value read.
        std::unique_ptr<DesignParameterAccumulator> m_accumulator;
        bool m_is_number = false;
    };

    /// Rows whose target cannot be reached are never equal to others and sort first.
    [[nodiscard]] bool isSortEqual(DesignObject const& a, DesignObject const& b) const;
    [[nodiscard]] bool isSortLessThan(DesignObject const& a, DesignObject const& b) const;
    [[nodiscard]] bool isSortEqual(SortKey const& a, SortKey const& b) const;
    [[nodiscard]] bool isSortLessThan(SortKey const& a, SortKey const& b) const;

    /// A key made ready for the many comparisons of a sort: the target's identity and, for a parameter
    /// key with exactly one value, that value (as a number for number parameters). Other keys are
    /// compared through the key itself, which must outlive the cell.
    struct SortCell
    {
        DesignObjectBase const* target = nullptr;
        SortKey const* key = nullptr;
        String text;
        double number = 0.0;
        std::uint32_t count = 0;
        bool is_number = false;
    };
    /// The cell of a key. A single text value moves into the cell: the key then serves the comparisons
    /// of this sort only.
    [[nodiscard]] SortCell sortCell(SortKey& key) const;
    /// What one sort column decides for a pair of rows: the first goes first, it does not, or the pair
    /// is equal here and the next column decides. As isSortEqual, then isSortLessThan, of the two keys.
    enum class SortStep : std::uint8_t
    {
        first,
        not_first,
        next
    };
    [[nodiscard]] SortStep sortStep(SortCell const& a, SortCell const& b) const;

    ModelTableType kind = PARAMETER;
    TranslatedString title;
    TranslatedString cell_text;
    String cell_icon;
    bool pressed = false;
    bool may_edit = false;
    bool editable = false;
    std::uint32_t first_format = 2;
    std::uint32_t second_format = 0;
    std::function<void(UUID)> callback;
    DesignParameter parameter;
    Buffer<RelativePathObject> path;

  protected:
    [[nodiscard]] QVariant parameterData(DesignObject const& target, int role) const;

  private:
    /// The values of the parameter collected from the models, one per model holding it.
    [[nodiscard]] StringBuffer collectValues(Buffer<Model> const& models, bool display) const;
    /// The material name compared by MATERIAL columns; false when the object has none.
    [[nodiscard]] static bool MaterialName(DesignObject const& object, String& name);
};
} // namespace KALTO

namespace KALTO
{
// As its path steps, the column definition moves by plain copy.
KALTO_RELOCATABLE(ModelTableColumnSpec);
} // namespace KALTO
