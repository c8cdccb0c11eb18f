#pragma once
#include "Base/Settings/Resource.h"
#include "Base/Text/String.h"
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
/// The counters are atomic. Navigation by drag and wheel belongs to the views that draw the camera.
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

    /// Counts a press or click as an activation.
    void processMouseEvent(MouseEvent const& event, DesignObjectLookup* lookup, Camera* camera) override;

    /// Listen here for changes of the selection text.
    Resource<String> selection_text;
    /// Listen here for raises of the selection and activation counters.
    ResourceBase selection_count;
    ResourceBase activation_count;

  private:
    RWLock* m_lock;
    MouseActions m_actions[3];
    std::atomic<std::uint64_t> m_selection_counter{0};
    std::atomic<std::uint64_t> m_activation_counter{0};
};
} // namespace KALTO
