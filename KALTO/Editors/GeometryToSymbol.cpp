/*
 * Places copies of a chosen library model on the points and along the lines of the target, and
 * keeps them in a scene of their own whose copies are reused from run to run. A change in the
 * widgets or the chooser leads through _updateFromUI() to tileModel(), which converts the options
 * into a record, counts the copies wanted and then walks the target's geometries. The record
 * carries the free and the new copies through that walk; surplus ones are deleted and new ones
 * registered only after it. Model changes are made under the manager's write lock. Settings can be
 * saved for each tile and are loaded when that tile is chosen.
 */
#include "KALTO/Editors/GeometryToSymbol.h"

#include "Base/Application/FileResource.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Logging/LogManager.h"
#include "Base/Math/TransformFunctions.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Base/Units/UnitCategory.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Editors/SymbolGeometry.h"
#include "KALTO/Library/DesignObjectChooser.h"
#include "KALTO/Library/DesignObjectGallery.h"
#include "KALTO/Library/LibraryManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/Properties/DesignObjectDialogFactory.h"
#include "KALTO/Windows/WindowContent.h"
#include "Outside/Design/Iteration/BasicModelIterator.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "ui_GeometryToSymbolUI.h"

#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <vector>

namespace KALTO
{
namespace
{
/// The process-wide tile library; never freed (a replaced one stays alive for panes that hold it).
LibraryManager* s_tile_library_manager = nullptr;

TranslatedString SymbolText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

QString SymbolQText(TranslatedString const& text)
{
    return QString::fromUtf8(text.translation().c_str());
}

TranslatedString SymbolTextWithId(char const* id, char const* english)
{
    return TranslatedString(String(id), english);
}

constexpr unsigned SymbolLibraryClassProperty = 60;

// Fills the window content table during static initialisation, so a window can have the tile
// library created through the table instead of calling this pane.
struct SymbolTileLibraryRegistrar
{
    SymbolTileLibraryRegistrar()
    {
        WindowContent::Fill(WindowContent::Get().tile_library.createTileLibraryManager,
                            std::function<void(QTWindowManager&, QTModelManager*)>(
                                [](QTWindowManager&, QTModelManager* manager)
                                { GeometryToSymbol::CreateTileLibraryManager(manager); }));
    }
} const s_symbol_tile_library_registrar;

// One NaN component is enough to rule the point out: used in a transform, it would spoil the
// placement of the whole copy.
bool SymbolVertexHasNaN(Vector<3, double> const& v)
{
    return std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]);
}

// Reads three components and puts NaN wherever one cannot be read, so callers need a single test
// for missing points. The row is compared in 64 bits because offset plus index can pass the 32-bit
// range and would otherwise wrap round to a row that exists.
Vertex<3, double> SymbolReadVertex(TableColumn const& column, std::uint64_t row)
{
    Vertex<3, double> p(std::nan(""), std::nan(""), std::nan(""));
    if (row >= column.size())
        return p;
    for (std::uint32_t c = 0; c < 3; ++c)
    {
        double value = std::nan("");
        if (!column.get(static_cast<std::uint32_t>(row), c, value))
            value = std::nan("");
        p[c] = value;
    }
    return p;
}

/// True for a copy that holds the tile's content itself rather than showing another copy's geometry.
/// Whether the copy, or a model below it, keeps a geometry of its own (the other copies link to those).
bool SymbolHoldsContent(Model const& copy)
{
    // A linked geometry names another model as its parent, so comparing the parent with the copy
    // tells own content from shared content.
    Geometry const geometry = copy.getGeometry();
    if (geometry.isValid() && geometry.getParent().uuid() == copy.uuid())
        return true;
    for (Model const& child : copy.getChildren())
        if (SymbolHoldsContent(child))
            return true;
    return false;
}

/// The angle of a direction as integer angle units, truncated toward zero.
int SymbolAngleUnits(double y, double x)
{
    // A half turn is 32768 units: y = 1 and x = 0 give a quarter turn, 16384. A direction without
    // length gives 0, and so does a non-finite one, which could not be cast to int.
    double const units = std::atan2(y, x) / std::numbers::pi * 32768.0;
    return std::isfinite(units) ? static_cast<int>(units) : 0;
}
} // namespace

GeometryToSymbol::GeometryToSymbol(QWidget* parent)
    : Editor(parent), m_ui(std::make_unique<Ui::GeometryToSymbolUI>()), m_update_timer(new QTimer(this))
{
    init();
}

GeometryToSymbol::GeometryToSymbol(DynamicPointer<QTDesignObject> target, QWidget* parent)
    : Editor(target, parent), m_ui(std::make_unique<Ui::GeometryToSymbolUI>()), m_update_timer(new QTimer(this))
{
    init();
    target = DynamicPointer<QTDesignObject>();
}

GeometryToSymbol::~GeometryToSymbol() = default;

void GeometryToSymbol::init()
{
    Ui::GeometryToSymbolUI& ui = *m_ui;
    ui.setupUi(this);
    setWindowTitle(SymbolQText(SymbolText("Symbol")));

    m_update_timer->setSingleShot(true);
    m_update_timer->setInterval(30);
    connect(m_update_timer, &QTimer::timeout, this, &GeometryToSymbol::updateFromUISlot);

    ui.tile_spacing_edit->setup(SymbolText("Distance Between"), UnitCategory::DISTANCE, 255);
    // A spacing of zero would never advance along the line. The bound is lifted while the spacing
    // is counted from the models' ends, where a negative gap still leaves room to move forward if
    // the model is longer.
    ui.tile_spacing_edit->customValidator()->minimum = 0.0001;
    ui.tile_spacing_edit->setToolTip(SymbolText("Enter the space between each model along the line."));
    connect(ui.tile_spacing_edit, &QCustomLineEdit::editingFinishedSignal, this, &GeometryToSymbol::updateFromUISlot);
    ui.tile_spacing_edit->setUnitValue(5.0);

    ui.size_widget->setRawUnit(UnitManager::DefaultManager().unit(UnitCategory::DISTANCE));
    connect(ui.size_widget, &PointWidget::editingFinished, this, &GeometryToSymbol::updateFromUISlot);

    TranslatedString const rotation_tip = SymbolTextWithId(
        "rotation_edit_tooltip", "Rotate the model(s) by entering an angle or scrolling with mouse wheel.");
    ui.heading_edit->setup(SymbolText("Heading"), UnitCategory::ANGLE, 255);
    connect(ui.heading_edit, &QCustomLineEdit::editingFinishedSignal, this, &GeometryToSymbol::updateFromUISlot);
    ui.heading_edit->setUnitValue(0.0);
    ui.heading_edit->setToolTip(rotation_tip);
    ui.inclination_edit->setup(SymbolText("Inclination"), UnitCategory::ANGLE, 255);
    connect(ui.inclination_edit, &QCustomLineEdit::editingFinishedSignal, this, &GeometryToSymbol::updateFromUISlot);
    ui.inclination_edit->setUnitValue(0.0);
    ui.inclination_edit->setToolTip(rotation_tip);

    ui.horizontal_offset->setup(SymbolText("Horizontal Offset"), UnitCategory::DISTANCE, 255);
    connect(ui.horizontal_offset, &QCustomLineEdit::editingFinishedSignal, this, &GeometryToSymbol::updateFromUISlot);
    ui.horizontal_offset->setUnitValue(0.0);
    ui.horizontal_offset->setToolTip(SymbolTextWithId("geometry_to_symbol_h_offset",
                                                      "Adjust horizontally how far the model should move in "
                                                      "relation to the line.  Enter distance or scroll mouse wheel."));

    ui.relative_to_length->setup(SymbolText("Relative to Length"), String(),
                                 [this](Button*) { onRelativeToLengthClicked(); });
    ui.relative_to_length->setToolTip(SymbolText("Adjusts the spacing between models based on the length of the "
                                                 "model.\nUse if inserting models which should align end-to-end."));

    ui.vertical_offset->setup(SymbolText("Vertical Offset"), UnitCategory::DISTANCE, 255);
    connect(ui.vertical_offset, &QCustomLineEdit::editingFinishedSignal, this, &GeometryToSymbol::updateFromUISlot);
    ui.vertical_offset->setUnitValue(0.0);
    ui.vertical_offset->setToolTip(SymbolTextWithId("geometry_to_symbol_v_offset",
                                                    "Adjust vertically how far the model should move in relation "
                                                    "to the line.\nEnter distance or scroll with mouse wheel."));

    // The library is made on demand by the first pane that has a target to take a manager from. A
    // pane without a target uses whatever library exists, which may be none.
    if (s_tile_library_manager == nullptr && target())
        CreateTileLibraryManager(target()->manager());
    ui.tile_model_chooser->setLibraryManager(s_tile_library_manager);
    ui.tile_model_chooser->setSelectionMode(DesignObjectGallery::e_single_selection);
    ui.tile_model_chooser->updateFromArchive(true, false, false);
    connect(ui.tile_model_chooser, &DesignObjectChooser::onSelectedSignal, this, &GeometryToSymbol::onModelChosen);

    // Qt emits clicked for presses but not for setChecked(), so setSettings() can set these radios
    // without starting a tiling run through them.
    for (QRadioButton* radio :
         {ui.fixed_heading_radio, ui.path_heading_radio, ui.fixed_inclination_radio, ui.path_inclination_radio})
        connect(radio, &QRadioButton::clicked, this, &GeometryToSymbol::updateFromUISlot);
    QString const fixed_tip = SymbolQText(SymbolText("The value entered is absolute to all the selected model(s)"));
    QString const path_tip = SymbolQText(SymbolText("The value entered is in relation to the direction of the line"));
    ui.fixed_heading_radio->setToolTip(fixed_tip);
    ui.path_heading_radio->setToolTip(path_tip);
    ui.fixed_inclination_radio->setToolTip(SymbolQText(
        SymbolTextWithId("geometry_to_symbol_symbol_incline", "The value entered is absolute to all the selected "
                                                              "model(s)")));
    ui.path_inclination_radio->setToolTip(SymbolQText(
        SymbolTextWithId("geometry_to_symbol_path_incline", "The value entered is in relation to the direction of "
                                                            "the line")));

    TranslatedString const alignment_tip = SymbolText("Select which part of the model the line should touch.");
    // The order of the entries fixes the numbers kept in the options: 0 is the centre, 1 the
    // bottom or left, 2 the top or right. setOptionsFromUI() stores the index as it is, so a new
    // order would change the meaning of saved settings.
    ui.placement_alignment_vertical->setup(
        SymbolText("Vertical Placement"),
        Buffer<TranslatedString>{SymbolText("Center"), SymbolText("Bottom"), SymbolText("Top")});
    ui.placement_alignment_horizontal->setup(
        SymbolText("Horizontal Placement"),
        Buffer<TranslatedString>{SymbolText("Center"), SymbolText("Left"), SymbolText("Right")});
    for (QCustomComboBox* combo : {ui.placement_alignment_vertical, ui.placement_alignment_horizontal})
    {
        combo->setToolTip(alignment_tip);
        connect(combo, &QCustomComboBox::edited, this, &GeometryToSymbol::updateFromUISlot);
    }

    // A new pane starts with the middle of the model's underside on the line: Center is index 0
    // and Bottom is index 1.
    ui.placement_alignment_horizontal->setCurrentIndex(0);
    ui.placement_alignment_vertical->setCurrentIndex(1);
    ui.path_heading_radio->setChecked(true);
    ui.size_box->hide();

    ui.reset_to_defaults->setup(SymbolText("Reset to Defaults"), String(), [this](Button*) { onReset(); });
    ui.reset_to_defaults->setButtonState(Button::e_text_beside_icon_full_width);
    ui.save_as_defaults->setup(SymbolText("Save as Defaults"), String(), [this](Button*) { onSave(); });
    ui.save_as_defaults->setButtonState(Button::e_text_beside_icon_full_width);
    // Settings are saved for a particular tile and none is chosen yet; onModelChosen() enables the
    // button along with a selection.
    ui.save_as_defaults->setEnabled(false);
}

void GeometryToSymbol::updateValues()
{
    // Starting a running timer begins its 30 ms again, so a burst of updates leads to one tiling
    // run: updates at 0, 10 and 20 ms give a single timeout at about 50 ms.
    m_update_timer->start();
}

void GeometryToSymbol::setTarget(DynamicPointer<QTDesignObject> const& target)
{
    Editor::setTarget(target);
}

void GeometryToSymbol::CreateTileLibraryManager(QTModelManager* manager)
{
    auto* const library = new LibraryManager(manager, FileResource::PathToUserLibrary());
    // Panes made earlier may still hold a replaced library: every one made stays reachable until exit.
    static auto* const made = new std::vector<LibraryManager*>();
    made->push_back(library);
    s_tile_library_manager = library;
    library->updateFromArchive();
}

LibraryManager* GeometryToSymbol::TileLibraryManager()
{
    return s_tile_library_manager;
}

// Adds a callback that offers this pane for targets holding point or line geometry.
// Touch-optimised widgets, and targets without a manager or a valid model, get no pane.
void GeometryToSymbol::RegisterEditor()
{
    DesignObjectDialogFactory::DefaultInstance().addSetupCallback(
        [](DesignObjectDialog* dialog, DynamicPointer<QTDesignObject> const& target)
        {
            if (WidgetOptions::IsTouchOptimized() || dialog == nullptr || !target || target->manager() == nullptr)
                return;
            QTModelManager* const manager = target->manager();
            bool points = false, lines = false;
            {
                // The block ends the read lock before the pane is built, because the pane's
                // constructor can create the tile library with this same manager.
                RLock const lock = manager->readLock();
                Model const model = manager->modelOrLayer(target->id(), false);
                if (!model.isValid())
                    return;
                // The marker and lines that draw a station are no geometry of the station's own.
                for (Geometry const& geometry : model.getGeometryDescendents(true, 4294967294u))
                {
                    Model const owner = geometry.getParent();
                    if (owner.isValid() && owner.getParent().isOfType(StationModel::TypeName()))
                        continue;
                    points = points || geometry.getGeometryType() == GeometryType::POINTS;
                    lines = lines || geometry.getGeometryType() == GeometryType::LINEWORK;
                }
            }
            if (!points && !lines)
                return;
            dialog->addEditor(new GeometryToSymbol(target, nullptr), 0xFFFFFFFFu);
        });
}

// From here on the widgets' values count as touched: choosing another tile keeps them unless that
// tile has a settings file. onReset() takes the mark away.
void GeometryToSymbol::updateFromUISlot()
{
    m_settings_touched = true;
    _updateFromUI();
}

// The old tile's copies are deleted rather than kept for reuse, because the next run would
// otherwise hand them out with the old content. The new tile's size and settings then go into the
// widgets and a tiling run follows. An empty selection just removes the copies, as _updateFromUI()
// returns without a tile.
void GeometryToSymbol::onModelChosen(Buffer<UUID> const& selection)
{
    if (m_tiles_model.isValid() && target() && target()->manager() != nullptr)
    {
        QTModelManager* const lookup = target()->manager();
        WLock const lock = lookup->writeLock();
        for (Model const& child : m_tiles_model.getChildren())
        {
            // Read before deleteModel(), since the lookup's entry has to be removed by this id
            // once the model itself has been deleted.
            UUID const id = child.uuid();
            child.deleteModel(true, true);
            lookup->deleteObject(id);
        }
        // The emptied scene stays, and tileModel() finds it again by its id.
        m_tiles_model.updateModifiedTime(Time::SystemTime());
    }
    m_ui->save_as_defaults->setEnabled(!selection.isEmpty());
    if (!selection.isEmpty())
    {
        Buffer<Model> const models = m_ui->tile_model_chooser->gallery()->getSelectedModels();
        // A selection the library cannot load chooses nothing.
        if (models.isEmpty())
            return;
        // The last of several selected models counts, as it does in _updateFromUI(), so the
        // settings loaded here belong to the tile that is placed.
        m_tile_model = models.last();
        // The box goes through the tile's complete transform, so the size shown includes any scale
        // or rotation the tile carries.
        Bounds<3, double> const box =
            transform(m_tile_model.getCompleteTransform(), Bounds<3, double>(m_tile_model.getSelectionBounds()));
        if (box.isValid())
            m_ui->size_widget->setPoint(box.maximum() - box.minimum());
        loadDefaultSettings(m_tile_model, !m_settings_touched);
    }
    _updateFromUI();
}

void GeometryToSymbol::_updateFromUI()
{
    DesignObjectGallery* const gallery = m_ui->tile_model_chooser->gallery();
    if (gallery == nullptr || gallery->selected().isEmpty())
        return;
    Buffer<Model> const models = gallery->getSelectedModels();
    if (models.isEmpty())
        return;
    ModelTileOptions options;
    setOptionsFromUI(options);
    tileModel(models.last(), options);
}

// The file is named after the tile's id and lies in the TilingOptions folder of the user library,
// which gives each tile settings of its own. Only the path is built here; saveDefaultSettings()
// creates the folder.
File GeometryToSymbol::TileSettingsFile(UUID const& tile)
{
    String text;
    StringStream<UUID>::toString(tile, text);
    String path = FileResource::PathToUserLibrary().getPath();
    path.append(String("TilingOptions"));
    path.append('/');
    path.append(text);
    path.append(String(".ini"));
    return File(path);
}

// Settings build up in layers: the built-in defaults, then spacing by length for fence, barrier
// and wall classes, then the tile's saved file. When there is no file, force decides: true puts
// the defaults into the widgets, false leaves them as they are. An invalid tile has neither a
// class nor a file, so it can yield nothing but the plain defaults.
void GeometryToSymbol::loadDefaultSettings(Model const& tile, bool force)
{
    ModelTileOptions options;
    if (tile.isValid())
    {
        String const library_class = tile.getProperty<String>(SymbolLibraryClassProperty);
        if (!library_class.isEmpty() && (library_class.indexOf("fence", true) != String::npos ||
                                         library_class.indexOf("barrier", true) != String::npos ||
                                         library_class.indexOf("wall", true) != String::npos))
            options.setDefaultRelativeToLength();
    }
    if (!tile.isValid())
    {
        if (force)
            setSettings(options);
        return;
    }
    File file = TileSettingsFile(tile.uuid());
    if (file.exists())
    {
        options.readINIOptions(file);
        setSettings(options);
    }
    else if (force)
        setSettings(options);
}

void GeometryToSymbol::setSettings(ModelTileOptions const& options)
{
    Ui::GeometryToSymbolUI& ui = *m_ui;
    ui.path_heading_radio->setChecked(options.heading_relative_to_path);
    ui.fixed_heading_radio->setChecked(!options.heading_relative_to_path);
    ui.path_inclination_radio->setChecked(options.inclination_relative_to_path);
    ui.fixed_inclination_radio->setChecked(!options.inclination_relative_to_path);
    ui.horizontal_offset->setUnitValue(options.horizontal_offset);
    ui.vertical_offset->setUnitValue(options.vertical_offset);
    ui.heading_edit->setUnitValue(options.heading);
    ui.inclination_edit->setUnitValue(options.inclination);
    ui.tile_spacing_edit->setUnitValue(options.spacing);
    ui.placement_alignment_vertical->setCurrentIndex(static_cast<int>(options.vertical_alignment));
    ui.placement_alignment_horizontal->setCurrentIndex(static_cast<int>(options.horizontal_alignment));
    ui.relative_to_length->setChecked(options.relative_to_length);
    // A gap between models may be negative (they overlap) only when the spacing counts from their ends.
    ui.tile_spacing_edit->customValidator()->minimum =
        options.relative_to_length ? -std::numeric_limits<double>::infinity() : 0.0001;
    // A NaN in the size means that the options carry none, and the size taken from the tile's box
    // stays on show.
    if (!SymbolVertexHasNaN(options.size))
        ui.size_widget->setPoint(options.size);
}

// The counterpart of setSettings(), except that options.size is not read and keeps the value it
// came with.
void GeometryToSymbol::setOptionsFromUI(ModelTileOptions& options) const
{
    Ui::GeometryToSymbolUI const& ui = *m_ui;
    options.heading_relative_to_path = ui.path_heading_radio->isChecked();
    options.inclination_relative_to_path = ui.path_inclination_radio->isChecked();
    options.horizontal_offset = ui.horizontal_offset->getUnitValue(true);
    options.vertical_offset = ui.vertical_offset->getUnitValue(true);
    options.heading = ui.heading_edit->getUnitValue(true);
    options.inclination = ui.inclination_edit->getUnitValue(true);
    options.spacing = ui.tile_spacing_edit->getUnitValue(true);
    // A combo with nothing selected reports -1, which would turn into 4294967295 as an unsigned
    // number; the lower bound makes it 0, the centre.
    options.vertical_alignment =
        static_cast<std::uint32_t>(std::max(0, ui.placement_alignment_vertical->currentIndex()));
    options.horizontal_alignment =
        static_cast<std::uint32_t>(std::max(0, ui.placement_alignment_horizontal->currentIndex()));
    options.relative_to_length = ui.relative_to_length->isChecked();
}

void GeometryToSymbol::saveDefaultSettings(UUID const& tile)
{
    ModelTileOptions options;
    setOptionsFromUI(options);
    File file = TileSettingsFile(tile);
    std::error_code error;
    // The first save has to create the folder. The overload with an error code does not report a
    // failure by throwing; a missing folder then shows as a failed save below and is logged there.
    std::filesystem::create_directories(std::filesystem::path(file.getPath().c_str()).parent_path(), error);
    if (options.saveINIOptions(file, false))
        return;
    // The log is reached through the target and its manager, and each link is tested; when one is
    // missing the failed save goes unreported.
    InfoPipe* log = nullptr;
    if (target() && target()->manager() != nullptr && target()->manager()->logManager() != nullptr)
        log = target()->manager()->logManager()->defaultLog();
    if (log != nullptr)
    {
        String message("The tiling options could not be saved to ");
        message.append(file.getPath());
        log->addMessage(message, 50);
    }
}

void GeometryToSymbol::onReset()
{
    Buffer<Model> const models = m_ui->tile_model_chooser->gallery()->getSelectedModels();
    m_settings_touched = false;
    // With exactly one tile selected its saved file is loaded again. With none or several, an
    // invalid model is passed, which together with force gives the built-in defaults.
    loadDefaultSettings(models.size() == 1 ? models[0] : Model(), true);
}

void GeometryToSymbol::onSave()
{
    Buffer<UUID> const selection = m_ui->tile_model_chooser->gallery()->selected();
    if (selection.size() == 1)
        saveDefaultSettings(selection[0]);
}

// Converts the shown spacing when the toggle changes, so that the copies stay where they are.
// Switched off, the field shows the distance from origin to origin; switched on, the gap between
// one model's end and the next one's start. For a tile of length 2 placed every 5 units the field
// goes from 5 to 3, and back to 5 when switched off.
void GeometryToSymbol::onRelativeToLengthClicked()
{
    Ui::GeometryToSymbolUI& ui = *m_ui;
    if (m_tile_model.isValid())
    {
        // m_options dates from the last tiling run, before this click, so the record still follows
        // the old reading of the spacing.
        ModelTiler::TileOptions const record = m_options.convert(m_tile_model);
        double const spacing = (record.spacing_to - record.spacing_from).length();
        Bounds<3, double> const box = transform(m_tile_model.getCompleteTransform(), m_tile_model.getBounds());
        // The length is the tile's extent along x once its transform is applied. An invalid box
        // counts as 0, which leaves the number in the field unchanged.
        double const length = box.isValid() ? box.maximum()[0] - box.minimum()[0] : 0.0;
        if (ui.relative_to_length->isChecked())
        {
            // The bound goes first, because the gap can be negative: a tile of length 6 placed
            // every 5 units gives -1.
            ui.tile_spacing_edit->customValidator()->minimum = -std::numeric_limits<double>::infinity();
            ui.tile_spacing_edit->setUnitValue(spacing - length);
        }
        else
        {
            // The spacing pair already runs from one model's origin to the next (the gap plus the length
            // when the last tiling counted gaps), so it is shown as it is; adding the length again would
            // grow the spacing by twice the length with every switch off and on.
            ui.tile_spacing_edit->customValidator()->minimum = 0.0001;
            ui.tile_spacing_edit->setUnitValue(spacing);
        }
    }
    m_settings_touched = true;
    _updateFromUI();
}

// Repeats the walk of tileModel() with the same clean-up and spacing, but counts instead of
// placing. It stops once limit is reached, so that result means "at least this many". The caller
// passes MaxTileCopies + 1, which is enough to tell an allowed run from one that is too large
// without counting to the end.
std::uint64_t GeometryToSymbol::countTileCopies(Model const& target_model, ModelTiler::TileOptions const& record,
                                                std::uint64_t limit) const
{
    std::uint64_t count = 0;
    // This must stay the same difference that tileAlongPolyline() uses, or the count would no
    // longer match what is placed.
    double const spacing = record.spacing_to[0] - record.spacing_from[0];
    BasicModelIterator iterator(
        [&](Model const& model, Geometry const& geometry)
        {
            if (count >= limit)
                return ModelIterator::skip_children;
            Matrix<double, 4, 4> const world = model.getCompleteTransform() * geometry.getTransform();
            GeometryType const type = geometry.getGeometryType();
            if (type == GeometryType::POINTS)
            {
                if (!geometry.hasVertexProperty(VertexProperty::POSITION))
                    return ModelIterator::parse_children;
                TableColumn const& positions = geometry.column(VertexProperty::POSITION);
                std::uint32_t const offset = geometry.vertexOffset();
                for (std::uint32_t i = 0; i < geometry.vertexCount() && count < limit; ++i)
                    if (!SymbolVertexHasNaN(SymbolReadVertex(positions, std::uint64_t(offset) + i)))
                        ++count;
            }
            else if (type == GeometryType::LINEWORK)
            {
                // When the geometry reports no line primitives, its vertex count is passed on as
                // the amount to read instead.
                std::uint32_t const primitives = geometry.primitiveCount(PrimitiveProperty::LINES);
                Buffer<Polyline<3, double>> lines;
                SymbolGeometry::GeometryPolylines(geometry, lines,
                                                  primitives != 0 ? primitives : geometry.vertexCount());
                for (Polyline<3, double>& line : lines)
                {
                    if (count >= limit)
                        break;
                    SymbolGeometry::RemoveRedundantVertices(line);
                    std::uint64_t const here =
                        SymbolGeometry::CountPointsAtSpacing(world * line, spacing, limit - count);
                    // tileAlongPolyline() places nothing on a line that yields fewer than two
                    // points, so such a line must not count here either.
                    if (here >= 2)
                        count += here;
                }
            }
            return ModelIterator::parse_children;
        });
    if (target_model.isValid())
        iterator.parseAll(target_model);
    return count;
}

// Brings the copies in line with the options: it moves old ones, creates missing ones and deletes
// the rest. The write lock is held from the lookup of the target to the end, so the target cannot
// change between counting and placing, and readers using the lock do not see a half-finished set.
void GeometryToSymbol::tileModel(Model const& tile, ModelTileOptions const& options)
{
    // Stored ahead of the early return, because onRelativeToLengthClicked() works from the last
    // options even if nothing was placed.
    m_options = options;
    if (!target() || target()->manager() == nullptr)
        return;
    QTModelManager* const lookup = target()->manager();
    UUID const target_id = target()->id();
    WLock const lock = lookup->writeLock();
    Model const target_model = lookup->modelOrLayer(target_id, false);

    // Offsets, spacing and the placement of one copy, from the options and the tile's box.
    ModelTiler::TileOptions record = options.convert(tile);

    // Counted before anything changes: a tiny spacing on a long line would ask for millions of copies.
    std::uint64_t const wanted = countTileCopies(target_model, record, MaxTileCopies + 1);
    // Nothing has been changed yet, so a refused run leaves the earlier copies as they were.
    if (wanted > MaxTileCopies)
    {
        if (lookup->logManager() != nullptr)
            if (InfoPipe* log = lookup->logManager()->defaultLog())
            {
                String message("Tiling stopped: it would place more than ");
                message.append(String(static_cast<std::uint32_t>(MaxTileCopies)));
                message.append(String(" copies; choose a larger spacing"));
                log->addMessage(message, 50);
            }
        return;
    }

    // The id is derived from the target's, so a later run for the same target finds the scene that
    // holds its copies instead of making a second one.
    UUID const tiles_id = target_id.appendUUID("Tile Model");
    Model parent = lookup->model(tiles_id, false);
    if (parent.isValid())
    {
        // Every old copy starts out as free, and each placement takes one. With 10 old copies and
        // 7 placements, 3 are left over and deleted; with 12 placements, 2 new ones are made.
        record.free_copies = parent.getChildren();
        // Copies are reused from the end: those holding the content go last, so they are reused first and a
        // copy is left over (and deleted) only after every copy that shows its geometry.
        std::stable_partition(record.free_copies.begin(), record.free_copies.end(),
                              [](Model const& copy) { return !SymbolHoldsContent(copy); });
    }
    else
    {
        Scene scene(SymbolText("Tiles"), nullptr);
        // The scene must carry the derived id before it is added, or the next run would not find
        // it by that id.
        scene.setProperty(DesignProperty::ID, tiles_id);
        lookup->addModel(scene);
        parent = scene;
    }
    // Remembered so that onModelChosen() and extrudeModel() can remove the copies later.
    m_tiles_model = parent;
    record.tile = tile;
    record.parent = parent;
    record.heading_relative_to_path = options.heading_relative_to_path;
    record.inclination_relative_to_path = options.inclination_relative_to_path;

    BasicModelIterator iterator(
        [this, &record](Model const& model, Geometry const& geometry)
        {
            // One record serves the whole walk. This transform is replaced for each geometry,
            // while the lists of free and new copies carry over from one geometry to the next.
            record.geometry_transform = model.getCompleteTransform() * geometry.getTransform();
            tileGeometry(geometry, record);
            return ModelIterator::parse_children;
        });
    if (target_model.isValid())
        iterator.parseAll(target_model);

    // Whatever the walk did not take is surplus. If the target no longer resolves, no walk takes
    // place and all the old copies end up here.
    for (Model const& unused : record.free_copies)
        lookup->deleteObject(unused.uuid());
    // The new copies have been children of the scene since they were made, but the lookup learns
    // of them only now, with content and transform already set.
    for (Model const& added : record.new_copies)
        lookup->addModel(added);
    parent.updateModifiedTime(Time::SystemTime());
}

// Points get one copy at each readable vertex, without a direction to follow; lines are cleaned
// and handed on one by one. Other geometry types get no copies. The caller must have set
// record.geometry_transform for this geometry beforehand.
void GeometryToSymbol::tileGeometry(Geometry const& geometry, ModelTiler::TileOptions& record)
{
    GeometryType const type = geometry.getGeometryType();
    if (type == GeometryType::POINTS)
    {
        if (!geometry.hasVertexProperty(VertexProperty::POSITION))
            return;
        TableColumn const& positions = geometry.column(VertexProperty::POSITION);
        // The geometry's vertices begin at this row of the column: with an offset of 100, vertex 2
        // is read from row 102.
        std::uint32_t const offset = geometry.vertexOffset();
        // A copy's transform is relative to the tile scene, so a world placement has to pass
        // through the inverse of the scene's own transform. Neither matrix changes between points,
        // so each is computed once.
        Matrix<double, 4, 4> const inverse_parent = record.parent.getCompleteTransform().invert();
        Matrix<double, 4, 4> const tile_transform = record.tile.getCompleteTransform();
        Model first;
        std::uint32_t placed = 0;
        for (std::uint32_t i = 0; i < geometry.vertexCount(); ++i)
        {
            Vertex<3, double> const vertex = SymbolReadVertex(positions, std::uint64_t(offset) + i);
            if (SymbolVertexHasNaN(vertex))
                continue;
            // The first copy is taken at the first placed point, and copies are numbered by placed points.
            if (placed == 0)
                first = firstTileCopy(record);
            Model const copy = tileCopy(placed, first, record);
            Vertex<3, double> const p = record.geometry_transform * vertex;
            // Read from right to left: the tile's own transform applies first, then the local
            // placement from the options, then the move to the point, and finally the step from
            // world into scene coordinates. A different order would make the offsets turn or scale
            // with the wrong matrix.
            copy.setTransform(inverse_parent * Matrix<double, 4, 4>::Translation(p) * record.local_transform *
                              tile_transform);
            ++placed;
        }
    }
    else if (type == GeometryType::LINEWORK)
    {
        std::uint32_t const primitives = geometry.primitiveCount(PrimitiveProperty::LINES);
        Buffer<Polyline<3, double>> lines;
        geometryPolylines(geometry, lines, primitives != 0 ? primitives : geometry.vertexCount());
        for (Polyline<3, double>& line : lines)
        {
            removeRedundantVertices(line);
            tileAlongPolyline(line, record);
        }
    }
}

void GeometryToSymbol::tileAlongPolyline(Polyline<3, double> const& line, ModelTiler::TileOptions& record)
{
    double const spacing = record.spacing_to[0] - record.spacing_from[0];
    // The line is taken to world space before it is divided, so a scale in the geometry's
    // transform does not stretch the distance between copies.
    Polyline<3, double> const positions = pointsAtSpacing(record.geometry_transform * line, spacing);
    std::uint32_t const n = positions.size();
    // One point gives no direction. The check also keeps the unsigned n - 2 below from wrapping
    // round.
    if (n < 2)
        return;
    Model const first = firstTileCopy(record);
    Matrix<double, 4, 4> const inverse_parent = record.parent.getCompleteTransform().invert();
    Matrix<double, 4, 4> const tile_transform = record.tile.getCompleteTransform();
    for (std::uint32_t i = 0; i < n; ++i)
    {
        Model const copy = tileCopy(i, first, record);
        Matrix<double, 4, 4> placement = Matrix<double, 4, 4>::Translation(positions[i]);
        // Each copy looks towards the next point; the last has none ahead and takes the direction
        // of the segment before it. With n = 4, copy 3 uses j = 2, the step from point 2 to point
        // 3.
        std::uint32_t const j = std::min(i, n - 2);
        Vector<3, double> const d = positions[j + 1] - positions[j];
        // The heading comes from the direction in plan alone: a step of (1, 1, 0) turns the copy
        // by 8192 units, which is 45 degrees.
        if (record.heading_relative_to_path)
            placement = placement * AxisRotation(Angle<int>(SymbolAngleUnits(d[1], d[0])), Vector<3, double>(0, 0, 1));
        if (record.inclination_relative_to_path)
        {
            // The slope is the rise over the horizontal run: a step of (3, 4, 5) has run 5 and
            // rise 5, hence 8192 units or 45 degrees. The angle is negated because a positive
            // right-handed turn about y lowers the x axis, while a rising line should lift it. As
            // this factor follows the heading, the tilt is about the y axis already turned by it.
            int const b = SymbolAngleUnits(d[2], std::sqrt(d[0] * d[0] + d[1] * d[1]));
            placement = placement * AxisRotation(Angle<int>(-b), Vector<3, double>(0, 1, 0));
        }
        copy.setTransform(inverse_parent * placement * record.local_transform * tile_transform);
    }
}

// Supplies the copy that the others of the same geometry are made from. A reused one comes from
// the end of the list, where tileModel() has put the copies with content of their own; otherwise
// the tile itself is copied into a new child of the scene.
Model GeometryToSymbol::firstTileCopy(ModelTiler::TileOptions& record)
{
    if (!record.free_copies.isEmpty())
    {
        Model const reused = record.free_copies.last();
        record.free_copies.removeLast();
        return reused;
    }
    Model const copy = record.parent.createChild();
    bool const other_scene = record.parent.getScene().uuid() != record.tile.getScene().uuid();
    copy.copyFrom(record.tile, other_scene, false, true);
    record.new_copies.add(copy);
    return copy;
}

// The caller has already taken the first copy off the free list, so index 0 returns it and takes
// nothing more. Later indexes use up the free copies before new ones are made. New ones are copied
// from first and not from the tile, which lets them show its geometry instead of holding the
// content again.
Model GeometryToSymbol::tileCopy(std::uint32_t index, Model const& first, ModelTiler::TileOptions& record)
{
    if (index == 0)
        return first;
    if (!record.free_copies.isEmpty())
    {
        Model const reused = record.free_copies.last();
        record.free_copies.removeLast();
        return reused;
    }
    Model const copy = record.parent.createChild();
    // A first copy that keeps its geometry in child models passes them on (each linking to the first copy's
    // geometry), else the copy would show nothing.
    copy.copyFrom(first, first.childCount() > 0, false, true);
    record.new_copies.add(copy);
    return copy;
}

// Passes on to the same function that countTileCopies() calls directly. The count and the
// placement rely on reading identical lines, so a change made in this wrapper alone would set them
// apart; the same goes for the two wrappers that follow.
void GeometryToSymbol::geometryPolylines(Geometry const& geometry, Buffer<Polyline<3, double>>& polylines,
                                         std::uint32_t count)
{
    SymbolGeometry::GeometryPolylines(geometry, polylines, count);
}

void GeometryToSymbol::removeRedundantVertices(Polyline<3, double>& line)
{
    SymbolGeometry::RemoveRedundantVertices(line);
}

Polyline<3, double> GeometryToSymbol::pointsAtSpacing(Polyline<3, double> const& line, double spacing)
{
    return SymbolGeometry::PointsAtSpacing(line, spacing);
}

// Replaces the tiled copies with a profile run along the target's geometries. The tile scene is
// deleted first, under the same write lock, so copies and extrusion are not seen together by
// readers using the lock. If the target does not resolve, the copies are gone and nothing is
// extruded.
void GeometryToSymbol::extrudeModel(Polyline<3, double> profile)
{
    if (!target() || target()->manager() == nullptr)
        return;
    QTModelManager* const lookup = target()->manager();
    WLock const lock = lookup->writeLock();
    if (m_tiles_model.isValid())
        lookup->deleteObject(m_tiles_model.uuid());
    Model const target_model = lookup->modelOrLayer(target()->id(), false);
    BasicModelIterator iterator(
        [this, profile](Model const& model, Geometry const& geometry)
        {
            extrudeGeometry(geometry, profile, model.getCompleteTransform());
            return ModelIterator::parse_children;
        });
    if (target_model.isValid())
        iterator.parseAll(target_model);
}

void GeometryToSymbol::extrudeGeometry(Geometry const& geometry, Polyline<3, double> const& profile,
                                       Matrix<double, 4, 4> const& model_transform)
{
    SymbolGeometry::ExtrudeGeometry(geometry, profile, model_transform);
}

// The result goes into triangles and vertices; the profile, the path and the matrix are only read.
void GeometryToSymbol::sweepProfile(Buffer<Vector<3, std::uint32_t>>& triangles, Buffer<Vertex<3, double>>& vertices,
                                    Polyline<3, double> const& profile, Polyline<3, double> const& path,
                                    Vector<3, double> const& up, bool closed_loop,
                                    Matrix<double, 4, 4> const& inverse_world)
{
    SymbolGeometry::SweepProfile(triangles, vertices, profile, path, up, closed_loop, inverse_world);
}
} // namespace KALTO
