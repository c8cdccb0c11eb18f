#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"
#include "Outside/Design/Iteration/ModelIterator.h"
#include "Outside/Design/Parameters/DesignParameter.h"

#include <cstdint>

namespace KALTO
{
/// Writes texts back into the value a design parameter names, through the same roles the accumulator
/// reads: cells for properties, the transform for positions and rotations (read in the parameter's unit, the
/// world placement kept for global values; a rotation keeps the place and scale), the parent's name, metadata or visibility for names, and vertex
/// columns for vertex parameters.
///
/// Each model the walk meets takes the next text; a vertex parameter writes its texts to the vertices from
/// the row set with setRow on (the row is a vertex index). A text that does not read as the value leaves the
/// value as it was. Written objects are stamped.
class DesignParameterSetter : public ModelIterator
{
  public:
    enum class SetMode : std::uint8_t
    {
        /// The text replaces the value.
        REPLACE = 0
    };

    explicit DesignParameterSetter(DesignParameter const& parameter, SetMode mode = SetMode::REPLACE);

    /// The first vertex written for vertex parameters.
    void setRow(std::uint32_t row) { m_row = row; }
    void setValues(Buffer<String> const& values) { m_values = values; }
    /// Starts again with the first text, in the parameter's unit (its own, else its default).
    void setToDefaults(Model const& target);
    void setUnit(ConstPointer<Unit> const& unit) { m_unit = unit; }
    /// Positions are world positions (on by default) or in the models' own frames.
    void setGlobalTransform(bool global) { m_global = global; }
    /// How many texts were written into a value.
    [[nodiscard]] std::uint32_t writtenCount() const noexcept { return m_written; }

  protected:
    ParseResult parseModel(Model const& model) override;
    void clearCollected() override { m_next = 0; }

  private:
    bool writeModel(Model const& model, String const& text);
    void writeVertices(Model const& model);
    /// The text read as a value in the unit (on the axis); NaN when it does not read.
    [[nodiscard]] double readNumber(String const& text, std::uint8_t axis) const;

    DesignParameter m_parameter;
    SetMode m_mode;
    ConstPointer<Unit> m_unit;
    Buffer<String> m_values;
    std::uint32_t m_row = 0;
    std::uint32_t m_next = 0;
    std::uint32_t m_written = 0;
    bool m_global = true;
};
} // namespace KALTO
