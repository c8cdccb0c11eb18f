#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/UUID.h"
#include "KALTO/Properties/DesignWidget.h"

namespace KALTO
{
class Button;
class QTDesignObject;

/// The registry through which modules and other libraries add buttons of their own to every selection
/// panel. A registered factory is a prototype: each panel installs a clone of it (one per id) and owns that
/// clone for its life; the panel asks the clone once for its buttons and then, at every controls update
/// with targets, lets it bring them up to date with the selection.
///
/// The registry holds the first factory registered under an id; the registered objects live until exit.
/// User-interface thread only.
class SelectionButtonFactory
{
  public:
    SelectionButtonFactory() = default;
    SelectionButtonFactory(SelectionButtonFactory const&) = default;
    SelectionButtonFactory(SelectionButtonFactory&&) = default;
    SelectionButtonFactory& operator=(SelectionButtonFactory const&) = default;
    SelectionButtonFactory& operator=(SelectionButtonFactory&&) = default;
    // Panels delete the clones they installed through this base.
    virtual ~SelectionButtonFactory() = default;

    // --- Contract ------------------------------------------------------------------------------------
    /// The factory's identity: one panel holds one factory per id.
    [[nodiscard]] virtual UUID id() = 0;
    /// Appends the buttons it offers; called once per panel. The panel's ribbon group then owns them.
    virtual void createButtons(Buffer<Button*>& buttons) = 0;
    /// Brings the buttons up to date; called at every controls update with targets.
    virtual void updateButtons(DesignWidget::PropertiesStruct const& properties,
                               Buffer<DynamicPointer<QTDesignObject>> const& targets) = 0;
    /// A new factory object for one more panel; the caller owns it.
    [[nodiscard]] virtual SelectionButtonFactory* clone() = 0;

    // --- Registry ------------------------------------------------------------------------------------
    /// Registers the factory under its id; an id registered already keeps its first factory (the new one
    /// is not taken over and stays the caller's).
    static void RegisterDefault(SelectionButtonFactory* factory);
    /// A clone of every registered factory, in the registry's order; the caller owns them.
    [[nodiscard]] static Buffer<SelectionButtonFactory*> DefaultFactories();
};
} // namespace KALTO
