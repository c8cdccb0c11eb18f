#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Files/File.h"
#include "Base/Text/UUID.h"
#include "FormatHub/Factories/FactoryParameters.h"

#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace KALTO
{
class AboutDialog;
class AsciiModelFileDialog;
class AutoModelFileDialog;
class Button;
class DesignObjectDialog;
class DownloadDatasetWidget;
class DrawCommandsWidget;
struct FileFormat;
class InitialSetupDialog;
class KALTORibbon;
class LibraryWidget;
class MeasurementCommandsWidget;
class Model;
class ModelCommandsWidget;
class QCustomDockWidget;
class QTDesignObject;
class QTModelManager;
class QTWindowManager;
class RibbonGroup;
class SceneTreeWidget;
class SelectionWidget;
class SettingsDialog;
struct ShowPropertiesSettings;
class WindowManager;
template <class T> class DockWidget;

/// The steps of the window managers, the main window and the ribbon that make, wrap, wire or call
/// content classes which those hubs cannot name: each content class fills its slots once, from its own
/// source file, through a static registrar (the library is one shared object, so every registrar has
/// run before a hub exists). An empty slot means that content does not exist in this build: the hub
/// then does what it does without that dock or dialog (nothing), and the factories return null.
///
/// Slots are filled before the first hub is made and read on the user-interface thread afterwards;
/// filling a slot twice is a programming error and aborts (Fill).
struct WindowContent
{
    /// The about, settings and initial-setup dialogs.
    struct Dialogs
    {
        std::function<AboutDialog*(WindowManager&)> createAboutDialog;
        /// First call of aboutDialog(): wraps the dialog in a dock of the hub's container, closable.
        std::function<DockWidget<AboutDialog>*(WindowManager&, AboutDialog*)> aboutDialog;
        std::function<SettingsDialog*(WindowManager*, QTModelManager*)> createSettingsDialog;
        /// First call of settingsDialog(): wraps the dialog, allows the auto-hide title and connects its
        /// accepted settings to the callback (the hub's settings-accepted step).
        std::function<DockWidget<SettingsDialog>*(WindowManager&, SettingsDialog*, std::function<void()> accepted)>
            settingsDialog;
        /// SettingsDialog::addSettingsMenu(page, reset, index).
        std::function<void(SettingsDialog&, QWidget* page, std::function<void()> const& reset, int index)>
            addSettingsMenu;
        std::function<void(SettingsDialog&, QWidget* page)> removeSettingsMenu;
        std::function<void(SettingsDialog&)> prepareToShow;
        /// First call of initialSetupDialog(): creates the dialog and connects its end to the callback
        /// (the hub's initialSetupFinishedSlot).
        std::function<InitialSetupDialog*(WindowManager&, std::function<void()> finished)> initialSetupDialog;
        /// Adds a page to the dialog's page stack and titles the dialog after the stack's active page.
        std::function<void(InitialSetupDialog&, QWidget* page)> addWidget;
        /// Removes a page and updates the dialog's widgets.
        std::function<void(InitialSetupDialog&, QWidget* page)> removeWidget;
        /// Whether the page stack holds pages.
        std::function<bool(InitialSetupDialog const&)> hasContent;
        /// Goes back to the first page.
        std::function<void(InitialSetupDialog&)> resetDialog;
    };

    /// The properties dialog of design objects.
    struct DesignDialogs
    {
        std::function<DesignObjectDialog*(WindowManager&, DynamicPointer<QTDesignObject> const&,
                                          ShowPropertiesSettings const&)>
            createDesignObjectDialog;
        /// setupDesignDock: wraps the dialog in a dock of the hub's container, sets the dock flags of the
        /// settings, connects the dialog's end to forget, and when may_dock is set and the dialog allows
        /// docking gives it the docked look (no icon, vertical editors, the title "Edit").
        std::function<DockWidget<DesignObjectDialog>*(WindowManager&, DesignObjectDialog*,
                                                      ShowPropertiesSettings const&, std::function<void()> forget,
                                                      bool may_dock)>
            setupDesignDock;
        /// DesignObjectDialog::fullscreenTouch() of the dock's dialog.
        std::function<bool(QCustomDockWidget const&)> fullscreenTouch;
        /// DesignObjectDialog::allowDocking() of the dock's dialog.
        std::function<bool(QCustomDockWidget const&)> allowDocking;
        /// Lays the editors of the dock's dialog out vertically again.
        std::function<void(QCustomDockWidget&)> relayoutEditors;
    };

    /// The tile library of the main window manager.
    struct TileLibrary
    {
        std::function<void(QTWindowManager&, QTModelManager*)> createTileLibraryManager;
    };

    /// The scene tree.
    struct SceneTree
    {
        /// The tree widget (a SceneTreeWidget), handed over as the widget it is.
        std::function<QWidget*(QTWindowManager&)> createSceneTree;
    };

    /// The per-format option buttons of the settings dialog's import and export pages.
    struct ModelFileOptions
    {
        std::function<void(SettingsDialog&, bool import, FileFormat const&, Button* origin)> showModelFileOptions;
    };

    /// The Station page of the settings dialog.
    struct Station
    {
        std::function<void(SettingsDialog&)> setupStationPage;
    };

    /// The draw and model command panels.
    struct DrawAndModel
    {
        std::function<DockWidget<DrawCommandsWidget>*(QTWindowManager&)> drawEditor;
        std::function<DockWidget<ModelCommandsWidget>*(QTWindowManager&)> modelEditor;
        std::function<void(QWidget* draw_panel, bool show)> showLocalRibbon;
        std::function<void(QWidget* model_panel, RibbonGroup*)> setupModelRibbon;
        std::function<void(QWidget* draw_panel, RibbonGroup*)> setupDrawRibbon;
    };

    /// The measure command panel.
    struct Measure
    {
        std::function<DockWidget<MeasurementCommandsWidget>*(QTWindowManager&)> measureEditor;
        std::function<void(QWidget* measure_panel, RibbonGroup*)> setupMeasureRibbon;
        std::function<bool(QWidget* measure_panel, UUID const&)> canHandle;
        std::function<void(QWidget* measure_panel, Model const&)> setRootModel;
    };

    /// The selection widget.
    struct Selection
    {
        std::function<DockWidget<SelectionWidget>*(QTWindowManager&)> createSelectionWidget;
        std::function<void(QWidget* selection, std::uint8_t mode)> setSizeMode;
        std::function<bool(QWidget* selection, UUID const&)> isShowing;
        std::function<bool(QWidget* selection, UUID const&)> canShow;
        std::function<void(QWidget* selection, Buffer<UUID> const&, bool selected)> onSelectedSlot;
    };

    /// The library and the data-set download widgets.
    struct Library
    {
        /// A LibraryWidget and a DownloadDatasetWidget, handed over as the widgets they are.
        std::function<QWidget*(QTWindowManager&)> createLibraryWidget;
        std::function<QWidget*(QTWindowManager&, std::function<void(bool)> download_active,
                               std::function<void(File)> on_finished)>
            createDownloadDatabaseWidget;
    };

    /// The layer chooser of the ribbon.
    struct Layers
    {
        std::function<QWidget*(QTModelManager*, KALTORibbon*)> createRibbonLayerChooser;
    };

    /// The import and export dialogs.
    struct FileDialogs
    {
        std::function<AutoModelFileDialog*(WindowManager&, bool import)> createAutoModelFileDialog;
        std::function<AsciiModelFileDialog*(WindowManager&, bool import)> createAsciiModelFileDialog;
        /// First calls of the four dock accessors: wrap in the hub's container, wire (an import's loaded
        /// objects to WindowManager::userDataAdded, the dialog's end to hiding the dock), dock flags.
        std::function<DockWidget<AutoModelFileDialog>*(WindowManager&, AutoModelFileDialog*)> importerWindow;
        std::function<DockWidget<AsciiModelFileDialog>*(WindowManager&, AsciiModelFileDialog*)> asciiImporterWindow;
        std::function<DockWidget<AutoModelFileDialog>*(WindowManager&, AutoModelFileDialog*)> exporterWindow;
        std::function<DockWidget<AsciiModelFileDialog>*(WindowManager&, AsciiModelFileDialog*)> asciiExporterWindow;
        /// importerWindow(requests), asciiImporterWindow(requests): reset, requests, position on end.
        std::function<void(QCustomDockWidget& dock, std::vector<FactoryParameters> const&, bool position_on_end)>
            prepareImport;
        /// setupExporterWindow: reset, requests, then the ids or the dialog's own default choice.
        std::function<void(QCustomDockWidget& dock, Buffer<UUID> const& ids, std::vector<FactoryParameters> const&)>
            setupExporterWindow;
        /// Whether the dock's dialog needs the user.
        std::function<bool(QCustomDockWidget const& dock)> needsUser;
        std::function<void(QCustomDockWidget& dock)> beginProcess;
    };

    Dialogs dialogs;                     // AboutDialog, SettingsDialog, InitialSetupDialog
    DesignDialogs design_dialogs;        // DesignObjectDialog
    TileLibrary tile_library;            // the tile library manager
    SceneTree scene_tree;                // SceneTreeWidget
    ModelFileOptions model_file_options; // ModelFileDialog
    Station station;                     // StationSettingsDialog
    DrawAndModel draw_and_model;         // DrawCommandsWidget, ModelCommandsWidget
    Measure measure;                     // MeasurementCommandsWidget
    Selection selection;                 // SelectionWidget
    Library library;                     // LibraryWidget, DownloadDatasetWidget
    Layers layers;                       // LayerWidget
    FileDialogs file_dialogs;            // AutoModelFileDialog, AsciiModelFileDialog

    /// The one instance (made on first use).
    [[nodiscard]] static WindowContent& Get();

    /// Fills an empty slot; aborts when it is filled already.
    template <class Signature> static void Fill(std::function<Signature>& slot, std::function<Signature> value)
    {
        if (slot)
            FilledTwice();
        slot = std::move(value);
    }

  private:
    [[noreturn]] static void FilledTwice();
};
} // namespace KALTO
