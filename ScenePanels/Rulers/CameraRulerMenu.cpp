/*
 * Builds the ruler button's menu from toggles wrapped in widget actions and connects them with the
 * camera. A click on a grid toggle writes into the camera, while a click on a ruler toggle only
 * emits requestShowRuler(). In the other direction, setShowRuler() and updateFromModel() bring the
 * toggles up to date. The callbacks read the camera and the lock pointer at the time of the click,
 * so both may be exchanged after construction.
 */
#include "ScenePanels/Rulers/CameraRulerMenu.h"

#include "Base/Text/Translator.h"
#include "Outside/Design/Cameras/CameraBackground.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/Toggle.h"

#include <QMenu>
#include <QWidgetAction>
#include <cmath>
#include <limits>

namespace KALTO
{
CameraRulerMenu::CameraRulerMenu(Button* ruler_button, void const* lock)
    : m_button(ruler_button), m_name(_t("Ruler")), m_lock(lock)
{
    init();
}

CameraRulerMenu::CameraRulerMenu(DynamicPointer<Camera> const& camera, Button* ruler_button, void const* lock)
    : m_button(ruler_button), m_name(_t("Ruler")), m_camera(camera), m_lock(lock)
{
    init();
}

CameraRulerMenu::~CameraRulerMenu()
{
    // The button may outlive the menu object; it keeps no pointer to a deleted menu.
    if (m_button != nullptr && m_button->menu() == m_menu)
        m_button->setMenu(nullptr);
    // The menu has no parent and a tool button does not own its menu, so it is deleted here. The
    // actions are its children and own their toggles, which also covers grid actions currently
    // taken out of the menu.
    delete m_menu;
}

void CameraRulerMenu::init()
{
    m_menu = new QMenu();
    m_menu->setContentsMargins(4, 4, 4, 4);
    // Hands back the toggle and, through the reference, its action: setShowRuler() needs the
    // actions to insert and remove entries.
    auto make = [this](TranslatedString const& title, QWidgetAction*& action)
    {
        auto* toggle = new Toggle(title);
        action = new QWidgetAction(m_menu);
        action->setDefaultWidget(toggle);
        m_menu->addAction(action);
        return toggle;
    };
    m_show_grid = make(_t("Show Grid"), m_show_grid_action);
    m_lock_grid = make(_t("Lock Grid"), m_lock_grid_action);
    // Both ruler toggles start without a title; retitle() below supplies it and needs both of them
    // to exist.
    m_vertical = make(TranslatedString(), m_vertical_action);
    m_horizontal = make(TranslatedString(), m_horizontal_action);
    m_show_grid->setObjectName("show_grid");
    m_lock_grid->setObjectName("lock_grid");
    m_vertical->setObjectName("vertical_ruler");
    m_horizontal->setObjectName("horizontal_ruler");
    retitle();

    m_show_grid->setFunction(
        [this](Button* toggle)
        {
            if (!m_camera)
                return;
            // The flag is set before the background is updated, so that the update meets the new
            // state.
            m_camera->setShowGrid(toggle->isChecked());
            CameraBackground(m_camera).update(m_lock);
        });
    m_lock_grid->setFunction(
        [this](Button* toggle)
        {
            m_grid_locked = toggle->isChecked();
            if (!m_camera)
                return;
            // NaN means "not locked", which updateFromModel() tests for. Locking freezes the
            // spacing of the moment: at a spacing of 10 the camera is locked to 10.
            m_camera->setLockedGridSpacing(m_grid_locked ? m_camera->getGridSpacing()
                                                         : std::numeric_limits<double>::quiet_NaN());
        });
    // Either toggle reports the state of both, so the receiver gets the complete wish with each
    // signal.
    auto const ask = [this](Button*) { emit requestShowRuler(m_vertical->isChecked(), m_horizontal->isChecked()); };
    m_vertical->setFunction(ask);
    m_horizontal->setFunction(ask);

    if (m_button != nullptr)
    {
        m_button->setMenu(m_menu);
        m_button->setPopupMode(QToolButton::InstantPopup);
        // No arrow beside the icon.
        m_button->setStyleSheet("QToolButton::menu-indicator { image: none; }");
    }
}

void CameraRulerMenu::retitle()
{
    auto title = [this](char const* orientation)
    {
        // The placeholders let a translation choose the word order; in English the name "Ruler"
        // gives "Vertical Ruler".
        TranslatedString text(Translator::DefaultLabel(String("ui_ruler_name")),
                              String("[ruler_orientation] [ruler_label]"));
        text.replace(String("[ruler_orientation]"), _t(String(orientation)));
        text.replace(String("[ruler_label]"), m_name);
        return text;
    };
    m_vertical->setTitle(title("Vertical"));
    m_horizontal->setTitle(title("Horizontal"));
}

void CameraRulerMenu::setShowRuler(TranslatedString const& name, bool vertical, bool horizontal, bool show_grid_entries)
{
    m_vertical->setChecked(vertical);
    m_horizontal->setChecked(horizontal);
    // Acts only on a change, with m_grid_entries remembering what the menu holds now.
    if (show_grid_entries != m_grid_entries)
    {
        if (show_grid_entries)
        {
            // Each entry goes directly before the vertical one, so inserting in this order gives
            // Show Grid, Lock Grid, Vertical, Horizontal.
            m_menu->insertAction(m_vertical_action, m_show_grid_action);
            m_menu->insertAction(m_vertical_action, m_lock_grid_action);
        }
        else
        {
            m_menu->removeAction(m_show_grid_action);
            m_menu->removeAction(m_lock_grid_action);
        }
        m_grid_entries = show_grid_entries;
    }
    if (!(name == m_name))
    {
        m_name = name;
        retitle();
    }
}

void CameraRulerMenu::updateFromModel()
{
    if (!m_camera)
        return;
    m_show_grid->setChecked(m_camera->showGrid());
    m_lock_grid->setChecked(!std::isnan(m_camera->lockedGridSpacing()));
}
} // namespace KALTO
