#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Text/BitFlag.h"
#include "Base/Text/String.h"
#include "Outside/Design/Iteration/ModelIterator.h"
#include "Outside/Design/Parameters/DesignParameter.h"
#include "Outside/Design/Types/PrimitiveProperty.h"

#include <cstdint>
#include <functional>

namespace KALTO
{
/// Collects the values of one design parameter from the models it walks, as texts in a unit with given
/// decimals (and, when asked, as numbers too).
///
/// Rows: one per model for model-level parameters (properties, special values, names the model has no vertex
/// column of), one per vertex for vertex parameters and for names of a vertex column of the model's geometry,
/// in vertex order, or in the order of the primitives when setCollectVerticesByPrimitive asked for it. Each
/// row knows its model and vertex index (all bits set for a model row). A walk gives no row for a model
/// without the value (so vertex columns and model columns stay in step); accumulate on one model gives the
/// parameter's default text, else the fallback's. An ignored parameter gives its column text per model.
///
/// Flags of the constructor: numbers_flag keeps each row's number (NaN for text), visible_flag leaves
/// hidden models out, geometry_flag leaves models without geometry out of model rows; text_flag and
/// index_flag are accepted for callers that state them (texts and indexes are always kept).
///
/// Option bytes (ModelIterator): the first makes a walk go into children, the second keeps the rows of
/// earlier walks (cacheValues switches it on).
class DesignParameterAccumulator : public ModelIterator
{
  public:
    static constexpr std::uint8_t numbers_flag = 0x01;
    static constexpr std::uint8_t geometry_flag = 0x02;
    static constexpr std::uint8_t visible_flag = 0x08;
    static constexpr std::uint8_t text_flag = 0x10;
    static constexpr std::uint8_t index_flag = 0x40;
    static constexpr std::uint32_t NoVertex = 0xFFFFFFFFu;

    explicit DesignParameterAccumulator(DesignParameter const& parameter, BitFlag flags = BitFlag(text_flag));

    // --- Settings ------------------------------------------------------------------------------------
    [[nodiscard]] DesignParameter const& parameter() const noexcept { return m_parameter; }
    /// Switches the constructor's flag bits of the mask on or off.
    void setFlag(std::uint8_t mask, bool on)
    {
        m_flags = BitFlag(static_cast<std::uint8_t>(on ? m_flags.flags() | mask : m_flags.flags() & ~mask));
    }
    [[nodiscard]] BitFlag flags() const noexcept { return m_flags; }
    void setMinDecimals(std::uint32_t decimals) { m_min_decimals = decimals; }
    void setMaxDecimals(std::uint32_t decimals) { m_max_decimals = decimals; }
    /// The unit texts are written in (empty: numbers as they are stored).
    void setUnit(ConstPointer<Unit> const& unit) { m_unit = unit; }
    [[nodiscard]] ConstPointer<Unit> const& unit() const noexcept { return m_unit; }
    /// Positions through the models' complete transforms (on by default) or in the models' own frames.
    void setGlobalTransform(bool global) { m_global = global; }
    /// Vertex rows only from geometries of that primitive kind, in the order of their primitives' indices.
    void setCollectVerticesByPrimitive(PrimitiveProperty primitive);
    /// Display texts show translated texts in the current language; edit texts keep them as stored.
    void setDisplay(bool display) { m_display = display; }
    /// Models the filter refuses give no rows (the walk still goes into their children).
    void setModelFilter(std::function<bool(Model const&)> filter) { m_filter = std::move(filter); }
    /// At most that many rows are kept.
    void setRowLimit(std::uint32_t limit) { m_limit = limit; }
    /// The text an ignored parameter gives each model.
    void setColumnText(String const& text) { m_column_text = text; }
    /// Forgets the rows and takes the parameter's unit (its own, else its default) for the target.
    void setToDefaults(Model const& target);
    /// Keeps the rows of earlier walks (the second option byte).
    void cacheValues() { setOption(keep_values_option, true); }

    // --- Collecting ----------------------------------------------------------------------------------
    /// Adds the rows of this model alone; a model without the value adds the text of fallback (NaN: empty).
    void accumulate(Model const& model, double fallback);
    void clear();

    [[nodiscard]] StringBuffer const& values() const noexcept { return m_values; }
    /// The numbers of the rows when numbers_flag was given (NaN where a row is no number); empty otherwise.
    [[nodiscard]] Buffer<double> const& numbers() const noexcept { return m_numbers; }
    [[nodiscard]] std::uint32_t rowCount() const noexcept { return m_values.size(); }
    /// Hands the collected values (numbers) over without copying; the accumulator keeps none.
    [[nodiscard]] StringBuffer takeValues() noexcept { return std::move(m_values); }
    [[nodiscard]] Buffer<double> takeNumbers() noexcept { return std::move(m_numbers); }
    /// The vertex index of the row; NoVertex for a model row or a row past the end.
    [[nodiscard]] std::uint32_t vertexIndex(std::uint32_t row) const;
    /// The model of the row; empty past the end.
    [[nodiscard]] Model model(std::uint32_t row) const;

    /// The texts of a number as the settings write it (unit, decimals); axis picks the unit's axis.
    [[nodiscard]] String formatNumber(double value, std::uint8_t axis) const;

  protected:
    ParseResult parseModel(Model const& model) override;
    void clearCollected() override { clear(); }

  private:
    void addRow(Model const& model, std::uint32_t vertex, String const& text, double number);
    /// The rows of one model; a walk adds none for a model without the value.
    void collect(Model const& model, double fallback, bool walking);
    /// Adds the vertex rows of the model; false when the parameter is no vertex value of it.
    bool addVertexRows(Model const& model);
    /// The model's value as text (and number); false when the model has none.
    bool modelValue(Model const& model, String& text, double& number) const;
    [[nodiscard]] bool full() const { return m_values.size() >= m_limit; }

    DesignParameter m_parameter;
    BitFlag m_flags;
    ConstPointer<Unit> m_unit;
    std::uint32_t m_min_decimals = 0;
    std::uint32_t m_max_decimals = 6;
    std::uint32_t m_limit = 0xFFFFFFFFu;
    bool m_global = true;
    bool m_display = true;
    bool m_by_primitive = false;
    PrimitiveProperty m_primitive = PrimitiveProperty::SOLID;
    String m_column_text;
    std::function<bool(Model const&)> m_filter;

    StringBuffer m_values;
    Buffer<double> m_numbers;
    Buffer<std::uint32_t> m_vertices;
    Buffer<DesignObjectBase::Pointer> m_models;
};
} // namespace KALTO
