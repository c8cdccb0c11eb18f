/*
 * Makes the View, Edit, Draw and Measure groups when they are first to be shown, and afterwards
 * shows or hides their docks. The title is the key: the ribbon is asked whether it has a group of
 * that title, which keeps a repeated call from building it twice. Edit, Draw and Measure need the
 * main window manager, an editor panel and a setup function from WindowContent, while View is put
 * together here from camera and viewport controls. showGroups calls these methods on each update,
 * so a group that could not be made is tried again later.
 */
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "KALTO/Cameras/CameraLocationWidget.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Ribbon/ColorThemeButton.h"
#include "KALTO/Ribbon/KALTORibbon.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/Windows/WindowContent.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/ColorChooserButton.h"
#include "Outside/Widgets/Ribbon/Ribbon.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"

namespace KALTO
{
namespace
{
// The largest std::uint32_t, beyond any index a sub-group could reach. Each addButton call below
// passes it as the position.
constexpr std::uint32_t append_index = 4294967295u;
} // namespace

// Does nothing for a null group or for one without a dock. Showing puts the dock into the ribbon's
// own section.
void KALTORibbon::showGroupDock(RibbonGroup* group, bool show)
{
    if (group == nullptr)
        return;
    QCustomDockWidget* const dock = m_ribbon->groupDock(group);
    if (dock == nullptr)
        return;
    if (show)
        dock->showDock(true, e_center, m_ribbon->section());
    else
        dock->removeDock(false);
}

// Makes, shows or hides one group, depending on show and on whether the ribbon knows the title.
// Hiding a group that was never made does nothing. panel_dock fetches the panel, setup fills the
// new group from the panel's content widget, and group receives the result; on an early return it
// keeps its old value.
void KALTORibbon::showPanelGroup(bool show, TranslatedString const& title,
                                 std::function<QCustomDockWidget*(QTWindowManager&)> const& panel_dock,
                                 std::function<void(QWidget*, RibbonGroup*)> const& setup, RibbonGroup*& group)
{
    if (show && !m_ribbon->hasGroup(title))
    {
        // Made only when the panel exists and can fill the group; nothing stands in for it.
        QTWindowManager* const manager = mainWindowManager();
        if (manager == nullptr || !setup)
            return;
        QCustomDockWidget* const dock = panel_dock(*manager);
        if (dock == nullptr || dock->mainWidget() == nullptr)
            return;
        // Stored through the reference before setup runs, so the ribbon's member is already set
        // while the group is being filled.
        group = m_ribbon->addGroup(title);
        setup(dock->mainWidget(), group);
        return;
    }
    if (m_ribbon->hasGroup(title))
        showGroupDock(m_ribbon->group(title), show);
}

// An empty setupModelRibbon means that no Edit group is made. The lambda names its return type so
// that the panel is passed on as a plain QCustomDockWidget.
void KALTORibbon::showEdit(bool show)
{
    showPanelGroup(
        show, _t("Edit"), [](QTWindowManager& manager) -> QCustomDockWidget* { return manager.modelEditor(); },
        WindowContent::Get().draw_and_model.setupModelRibbon, m_edit_group);
}

// Unlike the other groups here, View needs no main window manager. All of its content is built on
// the first call with show set; later calls only show or hide the dock.
void KALTORibbon::showView(bool show)
{
    TranslatedString const title = _t("View");
    if (!show || m_ribbon->hasGroup(title))
    {
        if (m_ribbon->hasGroup(title))
            showGroupDock(m_ribbon->group(title), show);
        return;
    }
    m_view_group = m_ribbon->addGroup(title);

    auto* const location = new CameraLocationWidget(m_model_manager);
    m_view_group->addSubGroup(location->widget());

    RibbonSubGroup* const window = m_view_group->addSubGroup(_t("Window"));
    struct LayoutEntry
    {
        char const* label;
        char const* icon;
        ViewportLayoutTheme theme;
    };
    static constexpr LayoutEntry layouts[] = {{"1-Panel", "window", ViewportLayoutTheme(1)},
                                              {"2-Panel", "two_window", ViewportLayoutTheme(2)},
                                              {"Right-Side", "three_window_right", ViewportLayoutTheme(3)},
                                              {"Left-Side", "three_window_left", ViewportLayoutTheme(4)},
                                              {"4-Panel", "four_window", ViewportLayoutTheme(5)}};
    for (LayoutEntry const& entry : layouts)
    {
        auto* const button = new Button();
        // The click handler captures this copy, as it runs long after the loop and its entry
        // reference are gone.
        ViewportLayoutTheme const theme = entry.theme;
        button->setup(
            _t(entry.label), String(entry.icon),
            Guarded([this, theme](Button*) { m_model_manager->cameraManager().setDefaultLayoutTheme(theme); }));
        window->addButton(button, append_index, false);
    }
    auto* const color_theme = new Button();
    new ColorThemeButton(color_theme, false);
    window->addButton(color_theme, append_index, false);
    // Kept so that updateButtonStates can show or hide the button with color_theme_shown.
    m_color_theme_buttons.add(color_theme);

    TranslatedString const background_title = _t("Background");
    m_view_group->addSubGroup(background_title);
    auto* const colour = new ColorChooserButton();
    colour->setTitle(_t("Color"));
    colour->setIconName(String("paint_brush"));
    colour->setButtonState(Button::e_text_under_large_icon);
    // Button and option update each other: an edit writes the option, and m_background_listener
    // writes the option back to the button. The comparison ends that circle, because a colour
    // equal to the option changes nothing and notifies nobody.
    connect(colour, &ColorChooserButton::colorEdited, this,
            [colour]()
            {
                Resource<RGBColor>& option = ViewportOptions::camera_background.value;
                RGBColor const picked = colour->color.get();
                if (picked == option.get())
                    return;
                option.value = picked;
                option.refreshListeners();
            });
    (*m_view_group)[background_title].addButton(colour, append_index, false);
    m_background_button = colour;

    auto* const grid = new Button();
    grid->setCheckable(true);
    grid->setChecked(true);
    grid->setup(_t("Grid"), String("grid"),
                Guarded(
                    [this](Button* button)
                    {
                        // The lock needs a name: it is then held to the end of the handler and
                        // covers the change to the cameras, whereas an unnamed temporary would be
                        // released at once.
                        WLock const lock = m_model_manager->writeLock();
                        m_model_manager->cameraManager().setCameraShowGrid(button->isChecked());
                    }));
    (*m_view_group)[background_title].addButton(grid, append_index, false);

    auto* const editor = new Button();
    editor->setup(_t("Editor"), String("edit_properties"),
                  Guarded(
                      [this](Button* button)
                      {
                          DynamicPointer<Camera> const camera = m_model_manager->cameraManager().selectedCamera();
                          // Without a selected camera there is nothing to edit, so no dialog
                          // opens.
                          if (!camera)
                              return;
                          ShowPropertiesSettings settings(camera->uuid(), PopupInfo(button));
                          settings.setupForStyle(DesignDialogStyle(0));
                          m_model_manager->ShowProperties(settings);
                      }));
    (*m_view_group)[background_title].addButton(editor, append_index, false);

    // Replaces any earlier listener, so that one listener at most is held for the background
    // colour.
    delete m_background_listener;
    m_background_listener = new QTResourceListener(
        [this]()
        {
            if (m_background_button != nullptr)
                m_background_button->color.set(ViewportOptions::camera_background.value.get());
        },
        this);
    ViewportOptions::camera_background.value.addListener(m_background_listener, false);
}

// The title comes from the draw editor itself, so the editor is needed even to hide the group.
// That title must stay the same between calls, because the group is found by it.
void KALTORibbon::showDraw(bool show)
{
    QTWindowManager* const manager = mainWindowManager();
    if (manager == nullptr)
        return;
    QCustomDockWidget* const editor = manager->drawEditor();
    if (editor == nullptr)
        return;
    TranslatedString const title = editor->title();
    if (show && !m_ribbon->hasGroup(title))
    {
        auto const& setup = WindowContent::Get().draw_and_model.setupDrawRibbon;
        if (!setup || editor->mainWidget() == nullptr)
            return;
        m_draw_group = m_ribbon->addGroup(title);
        // Connected before setup runs, so an icon change made while the group is being filled also
        // reaches the group's dock.
        if (QCustomDockWidget* const group_dock = m_ribbon->groupDock(title))
            connect(editor, &QCustomDockWidget::windowIconChanged, group_dock, &QCustomDockWidget::setIconSlot);
        setup(editor->mainWidget(), m_draw_group);
        return;
    }
    if (m_ribbon->hasGroup(title))
        showGroupDock(m_ribbon->group(title), show);
}

// Follows the same path as showEdit, with the measure editor as the panel; an empty
// setupMeasureRibbon leaves the group out.
void KALTORibbon::showMeasure(bool show)
{
    showPanelGroup(
        show, _t("Measure"), [](QTWindowManager& manager) -> QCustomDockWidget* { return manager.measureEditor(); },
        WindowContent::Get().measure.setupMeasureRibbon, m_measure_group);
}
} // namespace KALTO
