#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Math/Vector.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Input/MouseControllerBase.h"
#include "Outside/Design/Input/MouseEvent.h"

#include <atomic>
#include <cstdint>

namespace KALTO
{
class RWLock;

/// The mouse controller of one camera: per mouse button what a click and what a drag does, the text of the
/// current selection, and counters of its selections and activations.
///
/// Click actions: 0 none, 1 selection, 6 zoom in, 7 zoom out, 8 context menu. Drag actions: 0 none,
/// 1 selection, 2 and 3 orbit, 4 pan, 5 look around, 6 and 7 zoom. Defaults: left 1 and 3, middle 0 and 4,
/// right 8 and 4.
///
/// Thread safety: values change under the controller's registry lock (keyed by its address) and the
/// resources tell their listeners after it is released, only on a change; getters copy under the lock.
/// The counters are atomic. Camera changes go through the camera's own locked setters, never while the
/// lookup's lock is held.
class MouseController : public MouseControllerBase
{
  public:
    /// The two actions of one mouse button; listen to the resources, read through the getters.
    class MouseActions
    {
      public:
        MouseActions(MouseActions const&) = delete;
        MouseActions& operator=(MouseActions const&) = delete;

        [[nodiscard]] std::uint8_t clickAction() const;
        void setClickAction(std::uint8_t action);
        [[nodiscard]] std::uint8_t dragAction() const;
        void setDragAction(std::uint8_t action);

        Resource<std::uint8_t> click_action;
        Resource<std::uint8_t> drag_action;

      private:
        friend class MouseController;
        MouseActions(RWLock* lock, std::uint8_t click, std::uint8_t drag);
        void set(Resource<std::uint8_t>& resource, std::uint8_t value);
        RWLock* m_lock;
    };

    MouseController();
    ~MouseController() override;

    /// The actions of a button; the left one for a value that names no button.
    [[nodiscard]] MouseActions& getDefaultAction(MouseEvent::MouseClickType button);
    [[nodiscard]] MouseActions const& getDefaultAction(MouseEvent::MouseClickType button) const;

    [[nodiscard]] String selectionText() const;
    void setSelectionText(String const& text);
    /// Raised each time the controller sets its camera's selection information; selection_count tells
    /// its listeners after each raise.
    [[nodiscard]] std::uint64_t selectionCounter() const noexcept;
    void incrementSelection();
    /// Raised when the camera's view is activated and on each press or click it receives;
    /// activation_count tells its listeners after each raise.
    [[nodiscard]] std::uint64_t activationCounter() const noexcept;
    void incrementActivation();

    /// Counts a press or click as an activation, offers the event to the panel controllers registered with
    /// the lookup's camera manager, and otherwise acts on it: click actions 1 select, 6 and 7 zoom in and
    /// out by 1.25, 8 request the context menu; drag actions 1 select by the selection controller's mode,
    /// 2 and 3 orbit, 4 pan, 5 look around, 6 and 7 zoom; the wheel zooms toward the pointer.
    void processMouseEvent(MouseEvent const& event, DesignObjectLookup* lookup, Camera* camera) override;

    /// Listen here for changes of the selection text.
    Resource<String> selection_text;
    /// Listen here for raises of the selection and activation counters.
    ResourceBase selection_count;
    ResourceBase activation_count;

    // --- Observables of the views (Input/MouseNavigation.cpp) ---------------------------------------
    /// Values change under the controller's lock; each setter tells its resource and then `changed`
    /// after releasing it, only on a change. Read through the getters.
    Resource<String> cursor_identifier;
    /// 0 touch, 8 desktop, 5 camera to location: the camera stays where it was put, so orbit and pan drags
    /// look around instead and the wheel zooms without moving it.
    Resource<std::uint8_t> input_mode{8};
    Resource<UUID> focus_id;
    Resource<Buffer<UUID>> selection;
    Resource<UUID> active_layer_id;
    /// Raised after any of the observables above changed.
    ResourceBase changed;

    [[nodiscard]] String cursorIdentifier() const;
    void setCursorIdentifier(String const& cursor);
    [[nodiscard]] std::uint8_t inputMode() const;
    void setInputMode(std::uint8_t mode);
    [[nodiscard]] UUID focusID() const;
    void setFocusID(UUID const& id);
    [[nodiscard]] Buffer<UUID> selectedIDs() const;
    /// Raises the selection-changed flag when the selection differs.
    void setSelection(Buffer<UUID> const& ids);
    /// True after a selection change until taken.
    bool takeSelectionChanged();
    [[nodiscard]] UUID activeLayerID() const;
    void setActiveLayerID(UUID const& id);
    /// Set by a click of the context-menu action, with its window position; cleared when taken.
    bool takeContextMenuRequest(Vector<2, double>& position);

  private:
    /// Turns an event no panel controller took into navigation or selection of the camera.
    void navigate(MouseEvent const& event, DesignObjectLookup* lookup, Camera& camera);
    template <class T> void setObservable(Resource<T>& resource, T const& value);

    Vector<2, double> m_last_pixel = Vector<2, double>::Filled(__builtin_nan(""));
    bool m_selection_changed = false;
    bool m_context_menu = false;
    Vector<2, double> m_context_position = Vector<2, double>::Filled(__builtin_nan(""));

    RWLock* m_lock;
    MouseActions m_actions[3];
    std::atomic<std::uint64_t> m_selection_counter{0};
    std::atomic<std::uint64_t> m_activation_counter{0};
};
} // namespace KALTO
