#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Settings/SoftwareService.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"

#include <cstdint>
#include <mutex>

namespace KALTO
{
class Camera;
class DesignObjectLookup;
class ModelEditController;
class SelectionController;
struct KeyEvent;
struct MouseEvent;

/// A model command that a module adds to the edit controller: a title, an icon and an id, and the
/// handling of the view's events while it is the active function. The defaults pick the clicked model into
/// the function's selection (telling onSelect) and finish and cancel through the controller.
class ModelFunction : public SoftwareService
{
  public:
    ModelFunction(TranslatedString const& title, String const& icon, UUID const& id);
    ModelFunction(ModelFunction const&) = delete;
    ModelFunction& operator=(ModelFunction const&) = delete;
    virtual ~ModelFunction();

    [[nodiscard]] TranslatedString title() const { return m_title; }
    [[nodiscard]] String icon() const { return m_icon; }
    [[nodiscard]] UUID id() const { return m_id; }
    [[nodiscard]] Buffer<UUID> selection() const;

    [[nodiscard]] virtual TranslatedString group() const;
    [[nodiscard]] virtual TranslatedString hint() const;
    [[nodiscard]] virtual TranslatedString expandedHint() const;
    [[nodiscard]] virtual bool acceptsSelection() const;
    virtual void processMouseEvent(MouseEvent const& event, DesignObjectLookup* lookup, Camera* camera);
    virtual bool processKeyEvent(KeyEvent const& event, DesignObjectLookup* lookup, Camera* camera);
    virtual void beginCommand();
    [[nodiscard]] virtual bool canAutoFinishNow() const;
    [[nodiscard]] virtual std::uint32_t minimumSelectionCount() const;
    virtual void setupFilters(SelectionController* controller);
    virtual void onSelect(Buffer<UUID> const& selection);
    [[nodiscard]] virtual bool needsPlacedPoints() const;
    virtual void clearPoints();
    virtual void requestCancel();
    virtual void requestFinish();
    virtual void requestFinishSelection();
    virtual void setController(ModelEditController* controller);

  protected:
    [[nodiscard]] ModelEditController* controller() const;

  private:
    TranslatedString m_title;
    String m_icon;
    UUID m_id;
    mutable std::mutex m_mutex;
    Buffer<UUID> m_selection;
    ModelEditController* m_controller = nullptr;
};
} // namespace KALTO
