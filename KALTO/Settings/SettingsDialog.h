#pragma once

#include "Base/Containers/Dictionary.h"
#include "Base/Text/String.h"

#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace KALTO
{
class Button;
class File;
class FileAndFolderSettingsDialog;
class KeystrokeWidget;
class LanguageEditor;
class ModelFileDialog;
class ModulesDialog;
class MouseEditorWidget;
class QTModelManager;
class QTResourceListener;
class RibbonSubGroup;
class SettingsUI;
class UnitsDialog;
class WindowManager;

/// The application's settings window: a tab widget of settings pages (General, module pages, Units,
/// Folders, Interface, Graphics, Station, Imports, Exports, Keystrokes, Modules) above a bar with the
/// Defaults and Accept buttons. Every control writes its option at once; the options are saved when
/// the dialog is hidden after a show that the user could see.
///
/// Invariants: the reset map holds at most one function per page (the first registered stays); a page
/// pointer is null until its set-up ran and stays null when the page is not built. Handlers of the
/// dialog never let an Exception reach Qt's event dispatch: they show it with QTErrorDialog.
/// User-interface thread only.
class SettingsDialog : public QWidget
{
    Q_OBJECT

  public:
    /// The window manager may be null (then no screen-layout settings, and the factory reset and an
    /// update install run at once); neither manager is owned.
    SettingsDialog(WindowManager* window_manager, QTModelManager* model_manager, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // Pages -----------------------------------------------------------------------------------------

    /// Inserts the page as a tab at the index (its tab shows the page's window title; past the end
    /// appends) and keeps the reset function under it unless the page has one already.
    void addSettingsMenu(QWidget* page, std::function<void()> reset, unsigned index);
    /// Takes the page's tab and reset function out; the page is not deleted.
    void removeSettingsMenu(QWidget* page);
    /// General becomes current, or no page in a vertical mobile interface (the tabs are a menu then).
    void prepareToShow();

    /// The form's widgets.
    [[nodiscard]] SettingsUI& form() const { return *m_ui; }
    /// Whether a reset function is registered for the page.
    [[nodiscard]] bool hasReset(QWidget* page) const;

    /// The per-format option dialogs of the Imports and Exports pages, made on the first click by
    /// whoever shows them (shown as pop-ups of their own, they are deleted with this dialog).
    [[nodiscard]] ModelFileDialog*& importOptionsDialog() { return m_import_options; }
    [[nodiscard]] ModelFileDialog*& exportOptionsDialog() { return m_export_options; }

    // Values the pages compute (exposed for their callers and tests) ---------------------------------

    /// The wallpaper size: the screen's logical size times its pixel ratio, halves away from zero.
    [[nodiscard]] static QSize BackgroundCanvasSize(QSize screen, double ratio);
    /// Where the logo goes on the wallpaper: scaled into 0.7 of the canvas keeping its shape, centred.
    [[nodiscard]] static QRect BackgroundLogoRect(QSize canvas, QSize logo);
    /// The slider position of a stored value: value × steps, truncated after adding the tolerance, so
    /// binary fractions of a written position (0.29 × 100 = 28.999…) give that position back.
    [[nodiscard]] static int SliderPosition(double value, double steps, double tolerance);
    /// A frame rate typed or chosen: only finite numbers above 0 are rates.
    [[nodiscard]] static std::optional<double> ReadFrameRate(String const& text);

  signals:
    void settingsAcceptedSignal();

  protected:
    bool event(QEvent* event) override;

    void updateTabLocation();
    void updateLayout();
    void retranslate();

    void setupMainTab();
    void setupFolderTab();
    void setupStationTab();
    void setupUnitsTab();
    void setupUITab();
    void setupGraphicsTab();
    void setupImportTab();
    void setupExportTab();
    void setupKeystrokeTab();
    /// Builds the "Mouse Controls" page; the constructor does not call it.
    void setupMouseSettingsTab();
    void updateImportSettingsRibbon();
    void updateExportSettingsRibbon();
    void resetUIToDefaults();
    void resetGeneralToDefaults();
    /// Writes the wallpaper "background.png" into the program's temporary folder and opens it.
    void createBackground();

    /// Asks, then resets the current page (the Defaults button).
    void resetCurrentPage(Button* origin);
    /// Runs a handler, showing an exception instead of letting it reach Qt.
    static void Guarded(std::function<void()> const& handler);

  private:
    void updateWidgetModeVisibility();
    void updateFormatButtons(RibbonSubGroup* group, bool import);

    std::unique_ptr<SettingsUI> m_ui;
    ModulesDialog* m_modules_page = nullptr;
    QTResourceListener* m_background_listener = nullptr;
    QTModelManager* m_model_manager;
    WindowManager* m_window_manager;
    UnitsDialog* m_units_page = nullptr;
    LanguageEditor* m_language_editor = nullptr;
    KeystrokeWidget* m_keystrokes_page = nullptr;
    FileAndFolderSettingsDialog* m_folders_page = nullptr;
    MouseEditorWidget* m_mouse_page = nullptr;
    RibbonSubGroup* m_import_group = nullptr;
    RibbonSubGroup* m_export_group = nullptr;
    QWidget* m_exports_page = nullptr;
    ModelFileDialog* m_import_options = nullptr;
    ModelFileDialog* m_export_options = nullptr;
    Dictionary<QWidget*, std::function<void()>> m_reset_map;
    bool m_shown = false;
};
} // namespace KALTO
