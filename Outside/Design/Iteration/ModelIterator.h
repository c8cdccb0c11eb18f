#pragma once
#include "Base/Containers/Buffer.h"
#include "Outside/Design/Objects/Model.h"

#include <cstdint>

namespace KALTO
{
/// Walks model trees in pre-order, children in order, leaving out deleted models. What parseModel
/// answers decides whether the walk goes into a model's children. The walk keeps its own stack, so a
/// tree of any depth is safe.
class ModelIterator
{
  public:
    enum ParseResult : std::uint8_t
    {
        /// Go on into the model's children.
        parse_children = 0,
        /// Leave the model's children out.
        skip_children = 1
    };

    /// The option bytes a walk reads.
    enum Option : std::uint8_t
    {
        /// Go into the children of the models handed over (on by default); off, only those models are seen.
        descend_option = 0,
        /// Keep what an earlier walk collected (off by default): off, a walk starts by forgetting it.
        keep_values_option = 1
    };

    ModelIterator() = default;
    virtual ~ModelIterator() = default;

    void parseAll(Model const& model);
    void parseAll(Buffer<Model> const& models);

    void setOption(Option option, bool on) { m_options[option] = on ? 1 : 0; }
    [[nodiscard]] bool option(Option option) const { return m_options[option] != 0; }

  protected:
    virtual ParseResult parseModel(Model const& model) = 0;
    /// Forgets what earlier walks collected; called when a walk starts without keep_values_option.
    virtual void clearCollected() {}
    /// Called when the outermost walk has seen every model, for work that needs them all.
    virtual void finishCollected() {}

  private:
    void walk(Model const& model);

    Buffer<DesignObjectBase::Pointer> m_stack;
    std::uint8_t m_options[2] = {1, 0};
    /// Nesting of parseAll calls: only the outermost one starts afresh.
    std::uint32_t m_depth = 0;
};
} // namespace KALTO
