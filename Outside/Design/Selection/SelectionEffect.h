#pragma once

namespace KALTO
{
class DesignObjectLookup;
class Model;

/// What the scene shows for selected models. The lookup that owns the installed effect tells it of each
/// single selection and deselection, on the thread that changes the selection.
class SelectionEffect
{
  public:
    SelectionEffect() = default;
    SelectionEffect(SelectionEffect const&) = delete;
    SelectionEffect& operator=(SelectionEffect const&) = delete;
    virtual ~SelectionEffect();

    virtual void select(Model const& model, DesignObjectLookup* lookup) = 0;
    virtual void deselect(Model const& model, DesignObjectLookup* lookup) = 0;
};
} // namespace KALTO
