// Shared pieces of the command panel tests: picking a combo entry and finding a button as a user does, a
// camera view that shows nothing, and a view factory registered once and switched on per test.
#pragma once

#include "Base/Text/String.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "ScenePanels/Cameras/CameraView.h"
#include "ScenePanels/Viewports/ViewportFactory.h"

#include <QComboBox>
#include <QTest>
#include <QWidget>
#include <utility>

namespace KALTO::Testing
{
/// Picks the entry as a user does: from the first entry down by keys (each step is a pick).
inline void PickEntry(QComboBox* combo, int index)
{
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
}

/// The first button below the parent with that title; with visible_only, one the user can see.
inline Button* ButtonTitled(QWidget* parent, char const* title, bool visible_only = false)
{
    for (Button* button : parent->findChildren<Button*>())
        if (button->title().translation() == String(title) && (!visible_only || button->isVisibleTo(parent)))
            return button;
    return nullptr;
}

/// A view of a camera that draws nothing; its id is its camera's.
class StubCameraView : public CameraView
{
  public:
    explicit StubCameraView(DynamicPointer<Camera> camera) : m_camera(std::move(camera)) {}
    void updateView() override {}
    void setTouchTheme(bool) override {}
    void setSwapMode(SwapMode) override {}
    [[nodiscard]] UUID id() const override { return m_camera ? m_camera->uuid() : UUID(); }
    DynamicPointer<Camera> camera() override { return m_camera; }
    [[nodiscard]] ConstPointer<Camera> camera() const override { return ConstPointer<Camera>(m_camera); }

  protected:
    DynamicPointer<Camera> m_camera;
};

/// A factory registered on first use and accepting every camera while on. The registry never shrinks, so
/// each test switches it on and off again.
template <class Derived> class SwitchedViewFactory : public ViewportFactory
{
  public:
    static Derived& Instance()
    {
        static Derived* factory = []()
        {
            auto* made = new Derived;
            ViewportFactory::AddFactory(made);
            return made;
        }();
        return *factory;
    }
    bool canCreateCameraView(DynamicPointer<Camera> const&, DesignObjectLookup*) override { return on; }
    bool on = false;
};
} // namespace KALTO::Testing
