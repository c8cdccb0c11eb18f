/*
 * Shows and switches the visibility of a set of design objects, with an optional menu for meshes,
 * lines and points. Reports from targets reach onTargetUpdated, which enables the button if a
 * target has geometry and checks it if a target is visible. Both questions go through anyTarget,
 * which remembers a passing target or a recent failure of all to avoid walking the whole table.
 * Clicks and menu toggles change nothing directly but post a VisibleCommand to the manager.
 */
#include "KALTO/Properties/DesignObjectVisibleButton.h"

#include "Base/Text/Translator.h"
#include "KALTO/Library/VisibleCommand.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Iteration/BasicModelIterator.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Widgets/Buttons/Toggle.h"

#include <QMenu>
#include <QTimer>
#include <QWidgetAction>

namespace KALTO
{
DesignObjectVisibleButton::DesignObjectVisibleButton(QWidget* parent) : Button(parent)
{
    // Must come first: it makes the button checkable, and Qt ignores setChecked on a button that
    // is not.
    init();
    // As with targets none of which has geometry: shown as visible, but nothing to switch.
    setChecked(true);
    setEnabled(false);
}

DesignObjectVisibleButton::DesignObjectVisibleButton(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : Button(parent)
{
    init();
    setTarget(target);
}

DesignObjectVisibleButton::~DesignObjectVisibleButton()
{
    // The menu has no parent, so it is deleted here, after the button has let go of it. Its
    // actions are its children and own their toggles, so these go with it.
    setMenu(nullptr);
    delete m_menu;
}

void DesignObjectVisibleButton::init()
{
    setup(_t("Visibility"), String("invisible"), nullptr);
    setCheckedIconName(String("visible"));
    setCheckable(true);
}

DesignObject DesignObjectVisibleButton::lookAt(UUID const& id)
{
    auto const found = targets().find(id);
    if (found == targets().end())
        return DesignObject();
    ++m_target_looks;
    DynamicPointer<QTDesignObject> const& handle = found->second;
    if (handle.isNull() || handle->manager() == nullptr)
        return DesignObject();
    return handle->manager()->object(id);
}

bool DesignObjectVisibleButton::hasGeometry(UUID const& id)
{
    // An unknown id or a missing manager yields an invalid object, which counts as having no
    // geometry.
    Model const model(lookAt(id));
    return model.isValid() && model.hasGeometryDescendent();
}

bool DesignObjectVisibleButton::isVisibleTarget(UUID const& id)
{
    DesignObject const object = lookAt(id);
    Model const model(object);
    // A model answers through isVisible(); an object of another kind has only its own flag to go
    // by.
    return model.isValid() ? model.isVisible() : VisibleCommand::IsOwnVisible(object);
}

// Tells whether some target passes the check, with as few looks as possible. The witness is a
// target that passed last time, a null id meaning none; while it still passes, one look suffices.
// If 500 held targets all fail and each reports in the same pass, the first report costs 500 looks
// and the other 499 one each: 999 instead of 250000.
bool DesignObjectVisibleButton::anyTarget(bool (DesignObjectVisibleButton::*check)(UUID const&), UUID& witness,
                                          bool& none_fresh, UUID const& reported)
{
    // Only a report changes a target, and each one taken reports: while all were found failing in this pass,
    // only the reported one can have begun to pass.
    if (witness != UUID() && (this->*check)(witness))
        return true;
    // The null witness matters. none_fresh can still be set after a reported target became the
    // witness, and reports arriving while that witness passed were not checked themselves. Once it
    // fails, the whole table must be walked.
    if (none_fresh && witness == UUID())
    {
        if (!(this->*check)(reported))
            return false;
        witness = reported;
        return true;
    }
    witness = UUID();
    for (auto const& entry : targets())
    {
        if ((this->*check)(entry.first))
        {
            witness = entry.first;
            break;
        }
    }
    none_fresh = witness == UUID();
    // What was found failing is looked at again in the next pass: a change a target does not report itself
    // (an ancestor shown, say) is taken in there.
    if (none_fresh && !m_expiry_posted)
    {
        // One timer serves both checks, so the flag stops a second from being queued. Having this
        // button as its context, the timer does nothing once the button is gone.
        m_expiry_posted = true;
        QTimer::singleShot(0, this,
                           [this]()
                           {
                               m_expiry_posted = false;
                               m_none_with_geometry = false;
                               m_none_visible = false;
                           });
    }
    return witness != UUID();
}

void DesignObjectVisibleButton::onTargetUpdated(UUID id)
{
    if (!anyTarget(&DesignObjectVisibleButton::hasGeometry, m_geometry_witness, m_none_with_geometry, id))
    {
        // The reported target's visibility goes unread: what is known of the others' no longer covers all.
        m_none_visible = false;
        setChecked(true);
        setEnabled(false);
        return;
    }
    setEnabled(true);
    // One visible target among many is enough to show the button as checked.
    setChecked(anyTarget(&DesignObjectVisibleButton::isVisibleTarget, m_visible_witness, m_none_visible, id));
}

void DesignObjectVisibleButton::onClicked()
{
    Buffer<UUID> const ids = targetIDs();
    QTModelManager* const target_manager = manager();
    if (ids.isEmpty() || target_manager == nullptr)
        return;
    // The button's state is applied to all targets. If one of three was visible and the button is
    // then unchecked, the command carries false for all three ids.
    target_manager->postCommand(DynamicPointer<DesignCommand>(new VisibleCommand(isChecked(), ids)));
}

// Sets the visibility of the models below the targets whose geometry type lies between first_type
// and last_type, both included.
void DesignObjectVisibleButton::switchKind(std::uint32_t first_type, std::uint32_t last_type, bool visible)
{
    QTModelManager* const target_manager = manager();
    if (targetIDs().isEmpty() || target_manager == nullptr)
        return;
    Buffer<UUID> matching;
    BasicModelIterator walk(
        [&matching, first_type, last_type](Model const& model, Geometry const& geometry)
        {
            auto const type = static_cast<std::uint32_t>(geometry.getGeometryType());
            // The id check keeps a model from being listed twice when the walk meets it again, as
            // with overlapping targets.
            if (type >= first_type && type <= last_type && !matching.contains(model.uuid()))
                matching.add(model.uuid());
            // Returned for matches and others alike, so the walk also reaches children under a
            // model of another type.
            return ModelIterator::parse_children;
        });
    walk.parseAll(models());
    target_manager->postCommand(DynamicPointer<DesignCommand>(new VisibleCommand(visible, matching)));
}

void DesignObjectVisibleButton::setShowMeshVisibleToggle(bool show, bool checked)
{
    show_mesh_toggle = show;
    // Called before the state is set because it creates the toggle on first showing. A hidden
    // toggle made earlier still takes the new state; one never made has nowhere to keep it.
    updateToggles();
    if (m_mesh_toggle != nullptr)
        m_mesh_toggle->setChecked(checked);
}

void DesignObjectVisibleButton::setShowLineworkVisibleToggle(bool show, bool checked)
{
    show_lines_toggle = show;
    updateToggles();
    if (m_lines_toggle != nullptr)
        m_lines_toggle->setChecked(checked);
}

void DesignObjectVisibleButton::setShowPointsVisibleToggle(bool show, bool checked)
{
    show_points_toggle = show;
    updateToggles();
    if (m_points_toggle != nullptr)
        m_points_toggle->setChecked(checked);
}

void DesignObjectVisibleButton::updateToggles()
{
    // The states are read up front and handed back to the toggles below, so changing one entry
    // leaves the others as they were. A toggle not made yet starts unchecked.
    bool const mesh_checked = m_mesh_toggle != nullptr && m_mesh_toggle->isChecked();
    bool const lines_checked = m_lines_toggle != nullptr && m_lines_toggle->isChecked();
    bool const points_checked = m_points_toggle != nullptr && m_points_toggle->isChecked();
    if (!show_mesh_toggle && !show_lines_toggle && !show_points_toggle)
    {
        // The menu is only detached; it stays in m_menu with its toggles, ready to be shown again.
        setMenu(nullptr);
        return;
    }
    if (m_menu == nullptr)
        m_menu = new QMenu();
    QList<QAction*> const former = m_menu->actions();
    QList<QAction*> wanted;

    auto entry = [this, &wanted](bool show, char const* word, Toggle*& toggle, QWidgetAction*& action, bool checked,
                                 std::uint32_t first_type, std::uint32_t last_type)
    {
        // The toggle and its action are made once. Hiding takes the action out of the menu without
        // deleting it, so the toggle's state survives until it is shown again.
        if (show)
        {
            if (toggle == nullptr)
            {
                toggle = new Toggle(_t(word));
                toggle->setCheckable(true);
                toggle->setFunction([this, first_type, last_type](Button* pressed)
                                    { switchKind(first_type, last_type, pressed->isChecked()); });
                action = new QWidgetAction(m_menu);
                action->setDefaultWidget(toggle);
            }
            toggle->setChecked(checked);
            wanted.append(action);
        }
        else if (action != nullptr)
            m_menu->removeAction(action);
    };
    // The last two numbers are an inclusive range of geometry types: type 3 falls under Mesh (2 to
    // 4), type 1 under Lines and type 0 under Points.
    entry(show_mesh_toggle, "Mesh", m_mesh_toggle, m_mesh_action, mesh_checked, 2u, 4u);
    entry(show_lines_toggle, "Lines", m_lines_toggle, m_lines_action, lines_checked, 1u, 1u);
    entry(show_points_toggle, "Points", m_points_toggle, m_points_action, points_checked, 0u, 0u);

    // former was taken before entry() removed anything, so hiding an entry counts as a change too.
    if (wanted != former)
    {
        // Re-adding keeps the order Mesh, Lines, Points whichever came back.
        for (QAction* action : wanted)
            m_menu->removeAction(action);
        m_menu->addActions(wanted);
    }
    if (menu() != m_menu)
    {
        setMenu(m_menu);
        // This mode gives the menu its own arrow, so a press on the main part still switches the
        // overall visibility.
        setPopupMode(QToolButton::MenuButtonPopup);
    }
}
} // namespace KALTO
