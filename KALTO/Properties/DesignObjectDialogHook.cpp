// The properties dock of the window manager, filled from the properties dialog's own folder.
#include "Base/Text/Translator.h"
#include "KALTO/Editors/Editor.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/Windows/WindowContent.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Widgets/Docks/DockWidget.h"

#include <QIcon>

namespace KALTO
{
namespace
{
// Gives null when the dock has no main widget or holds another kind of content, because
// qobject_cast answers null in both cases. Docks of other content reach the hooks below too, so a
// caller has to test the result before using it.
DesignObjectDialog* DockedDesignDialog(QCustomDockWidget const& dock)
{
    return qobject_cast<DesignObjectDialog*>(dock.mainWidget());
}

// Connects the design dialog hooks of the window content from its constructor, so that defining
// one static object of this type is enough. The window manager can then create and dock these
// dialogs through function objects, without calling this folder by name.
struct DesignDialogHookRegistrar
{
    DesignDialogHookRegistrar()
    {
        WindowContent::DesignDialogs& hook = WindowContent::Get().design_dialogs;
        WindowContent::Fill(hook.createDesignObjectDialog,
                            std::function<DesignObjectDialog*(WindowManager&, DynamicPointer<QTDesignObject> const&,
                                                              ShowPropertiesSettings const&)>(
                                [](WindowManager&, DynamicPointer<QTDesignObject> const& object,
                                   ShowPropertiesSettings const& settings) -> DesignObjectDialog*
                                {
                                    // The dialog requires a non-empty target, so an empty one ends
                                    // here with null and the caller has to expect that.
                                    if (!object)
                                        return nullptr;
                                    return new DesignObjectDialog(object, settings);
                                }));
        WindowContent::Fill(
            hook.setupDesignDock,
            std::function<DockWidget<DesignObjectDialog>*(WindowManager&, DesignObjectDialog*,
                                                          ShowPropertiesSettings const&, std::function<void()>, bool)>(
                [](WindowManager& windows, DesignObjectDialog* dialog, ShowPropertiesSettings const& settings,
                   std::function<void()> forget, bool may_dock) -> DockWidget<DesignObjectDialog>*
                {
                    if (dialog == nullptr)
                        return nullptr;
                    auto* const dock = new DockWidget<DesignObjectDialog>(dialog, windows.container());
                    // The flags are read independently of one another: settings with just
                    // e_closable set give a dock that closes but cannot be made a window, hidden
                    // or have its title hidden automatically.
                    dock->setClosable(settings.popup.hasFlag(PopupInfo::e_closable));
                    dock->setWindowable(settings.popup.hasFlag(PopupInfo::e_windowable));
                    dock->setHidable(settings.popup.hasFlag(PopupInfo::e_hidable));
                    dock->setAllowAutoHideTitle(settings.popup.hasFlag(PopupInfo::e_auto_hide_title));
                    // With the window manager as context object, Qt drops the connection when
                    // either the dialog or the manager is destroyed, so the callback cannot run
                    // for a manager that is gone. It is moved into the lambda and must not be used
                    // further down.
                    QObject::connect(dialog, &DesignObjectDialog::dialogFinishedSignal, &windows,
                                     [forget = std::move(forget)]()
                                     {
                                         // Calling an empty std::function throws
                                         // std::bad_function_call, so a caller may pass none.
                                         if (forget)
                                             forget();
                                     });
                    // Both the caller and the dialog have to agree. Otherwise the editors keep
                    // their direction, and the dialog keeps its title and icon.
                    if (may_dock && dialog->allowDocking())
                    {
                        for (Editor* editor : dialog->editors())
                            editor->setHorizontal(false);
                        dialog->setCustomTitle(_t("Edit"));
                        // After the title: retitling sets the dialog's icon again.
                        dialog->setWindowIcon(QIcon());
                    }
                    return dock;
                }));
        WindowContent::Fill(hook.fullscreenTouch, std::function<bool(QCustomDockWidget const&)>(
                                                      [](QCustomDockWidget const& dock)
                                                      {
                                                          DesignObjectDialog* const dialog = DockedDesignDialog(dock);
                                                          return dialog != nullptr && dialog->fullscreenTouch();
                                                      }));
        WindowContent::Fill(hook.allowDocking, std::function<bool(QCustomDockWidget const&)>(
                                                   [](QCustomDockWidget const& dock)
                                                   {
                                                       DesignObjectDialog* const dialog = DockedDesignDialog(dock);
                                                       return dialog != nullptr && dialog->allowDocking();
                                                   }));
        WindowContent::Fill(hook.relayoutEditors,
                            std::function<void(QCustomDockWidget&)>(
                                [](QCustomDockWidget& dock)
                                {
                                    // A dock with other content is left untouched. The docking
                                    // setup above gives the editors the same vertical direction.
                                    if (DesignObjectDialog* const dialog = DockedDesignDialog(dock))
                                        for (Editor* editor : dialog->editors())
                                            editor->setHorizontal(false);
                                }));
    }
};
// Exists for its constructor, which runs during static initialization. C++ fixes no order between
// source files there, so the constructor must not rely on namespace-scope objects defined
// elsewhere.
DesignDialogHookRegistrar const design_dialog_hook_registrar;
} // namespace
} // namespace KALTO
