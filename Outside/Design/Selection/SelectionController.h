#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Math/Vector.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Selection/SelectionArea.h"

#include <cstdint>
#include <functional>
#include <mutex>

namespace KALTO
{
class Camera;
class DesignObjectLookup;
struct MouseEvent;

/// How the views select, and the selection masks of a lookup.
///
/// By entity a click selects the picked model (none: the selection is cleared). A rectangle (press, drag,
/// release) or a polygon (clicks, closed by a double click) selects the models whose projected bounds lie
/// inside it, or, inverted, wholly outside it; for each selected point geometry the vertices on the chosen
/// side are recorded as its DesignSelection in the lookup. A mask is a region swept along the view; while
/// any mask is enabled, every vertex outside all enabled masks gets status bit 0x04 (and 0x02 while the
/// excluded region is hidden) in the geometry's status byte (ControllerGeometry); clearing the masks
/// removes them.
///
/// Thread safety: the state is guarded by the controller's own lock; the update callback is called after
/// it is released, on the thread that made the change. Nothing here holds that lock while it takes the
/// lookup's.
class SelectionController
{
  public:
    enum SubSelectionMode : std::uint8_t
    {
        ENTITY = 0,
        RECTANGLE = 1,
        POLYGON = 2
    };
    static constexpr std::uint8_t OutsideMaskBit = 0x04;
    static constexpr std::uint8_t HiddenBit = 0x02;

    explicit SelectionController(DesignObjectLookup* lookup);
    SelectionController(SelectionController const&) = delete;
    SelectionController& operator=(SelectionController const&) = delete;

    // --- Modes ----------------------------------------------------------------------------------------
    [[nodiscard]] SubSelectionMode subSelectionMode() const;
    void setSubSelectionMode(SubSelectionMode mode);
    void setInvertedSelection(bool inverted);
    [[nodiscard]] bool isInvertedSelection() const;
    /// The hint the views show while no command gives one.
    void defaultHint(TranslatedString const& text);
    [[nodiscard]] TranslatedString hint() const;
    void setUpdateCallback(std::function<void()> callback);

    // --- Masks ----------------------------------------------------------------------------------------
    [[nodiscard]] Buffer<SelectionArea<3, double>> masks() const;
    void addMask(SelectionArea<3, double> const& mask);
    /// Ignored past the number of masks.
    void setMaskEnabled(std::uint32_t index, bool enabled);
    void highlightMask(std::uint32_t index);
    void clearMaskHighlight();
    /// All bits set while none is highlighted.
    [[nodiscard]] std::uint32_t highlightedMask() const;
    void darkenMaskExclusion(bool darken);
    [[nodiscard]] bool darkensMaskExclusion() const;
    void setHideMaskExclusion(bool hide);
    [[nodiscard]] bool hidesMaskExclusion() const;
    /// Forgets the masks (their status bits go) and/or empties the lookup's selection.
    void clear(bool masks, bool selection);
    /// Writes the status bits of every geometry from the enabled masks.
    void applyMasks();

    // --- Selecting ------------------------------------------------------------------------------------
    /// Selects by the sub-selection mode from the view's events.
    void processMouseEvent(MouseEvent const& event, Camera const& camera);
    /// Selects the pick under the pixel.
    void selectAt(Vector<2, double> const& pixel, Camera const& camera);
    /// Selects by a closed outline of window pixels (a rectangle's two corners make four).
    void selectOutline(Buffer<Vector<2, double>> const& outline, Camera const& camera);
    /// A mask from an outline of window pixels, swept along the camera's view.
    [[nodiscard]] static SelectionArea<3, double> MaskFromOutline(Buffer<Vector<2, double>> const& outline,
                                                                  Camera const& camera);

  private:
    void tellUpdate();

    DesignObjectLookup* m_lookup;
    mutable std::mutex m_mutex;
    SubSelectionMode m_mode = ENTITY;
    bool m_inverted = false;
    TranslatedString m_hint;
    std::function<void()> m_update;
    Buffer<SelectionArea<3, double>> m_masks;
    std::uint32_t m_highlight = 0xFFFFFFFFu;
    bool m_darken = true;
    bool m_hide = false;
    // The outline being drawn and the press of a rectangle.
    Buffer<Vector<2, double>> m_outline;
    Vector<2, double> m_press = Vector<2, double>::Filled(__builtin_nan(""));
};
} // namespace KALTO
