#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "KALTO/ModelManager/QTDesignObject.h"

#include <functional>

class QWidget;

namespace KALTO
{
class DesignObjectDialog;
class Editor;

/// The panes of the properties dialog's type table, one slot each, in the table's order. The dialog owns the
/// keys, order, index and kind of every pane; a slot only constructs its pane for the dialog's target
/// (without a parent). Each pane fills its slot once, from its own source file, through a static registrar.
/// An empty slot means the pane does not exist in this build: the dialog adds nothing for it.
///
/// Slots are filled before the first dialog is made and read on the user-interface thread afterwards;
/// filling a slot twice is a programming error and aborts (Fill).
struct DesignObjectPaneTable
{
    using EditorSlot = std::function<Editor*(DesignObjectDialog&, DynamicPointer<QTDesignObject> const&)>;
    using PageSlot = std::function<QWidget*(DesignObjectDialog&, DynamicPointer<QTDesignObject> const&)>;
    /// Adds panes itself (the station's editor with its tools, deployments and line of sight).
    using Procedure = std::function<void(DesignObjectDialog&, DynamicPointer<QTDesignObject> const&)>;

    EditorSlot camera_editor;                 // "camera", appended
    EditorSlot solid_material_editor;         // "material", appended
    EditorSlot linework_material_editor;      // "material", appended
    PageSlot gridlines_page;                  // "material", appended (target set by the slot)
    EditorSlot geometry_editor;               // "geometry", appended
    EditorSlot project_editor;                // "project", index 0
    EditorSlot text_editor;                   // "text", index 0
    Procedure station_panes;                  // "station"
    EditorSlot point_measurement_editor;      // "point_measurement", index 0
    EditorSlot drill_pattern_editor;          // "drill_pattern", index 0
    EditorSlot ground_surface_editor;         // "ground_surface", appended
    EditorSlot scan_editor;                   // "scan", appended
    EditorSlot orientation_operations_editor; // "calibration", "alignment", index 0
    PageSlot deployment_table_page;           // "calibration", "alignment", index 1
    EditorSlot image_model_editor;            // "image_model", index 0
    EditorSlot layer_editor;                  // a layer, appended after the type's panes

    /// The one instance (made on first use).
    [[nodiscard]] static DesignObjectPaneTable& Get();

    /// Fills an empty slot; aborts when it is filled already.
    template <class Signature> static void Fill(std::function<Signature>& slot, std::function<Signature> value)
    {
        if (slot)
            FilledTwice();
        slot = std::move(value);
    }

    /// Replaces the whole table for its lifetime (tests); the previous table comes back when it ends.
    class ScopedOverride
    {
      public:
        explicit ScopedOverride(DesignObjectPaneTable const& table);
        ~ScopedOverride();
        ScopedOverride(ScopedOverride const&) = delete;
        ScopedOverride& operator=(ScopedOverride const&) = delete;

      private:
        DesignObjectPaneTable* m_saved;
    };

  private:
    [[noreturn]] static void FilledTwice();
};
} // namespace KALTO
