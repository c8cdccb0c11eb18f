/*
 * Builds a properties window whose tabs depend on the kind of object it shows. The constructor
 * finds out the kind and calls setType(), which empties the tabs and refills them from the pane
 * table, the factory and the general editor. Panes enter through addEditor() or addTabDialog(),
 * both of which use insertPage() to keep m_pages in tab order. m_editors holds just the panes that
 * have a say in the title, icon, docking, printing and busy state. The bottom bar carries the
 * buttons that end the dialog, through callbacks and signals.
 */
#include "KALTO/Properties/DesignObjectDialog.h"

#include "Base/Text/Translator.h"
#include "KALTO/Cameras/CameraLocationCombo.h"
#include "KALTO/Editors/Editor.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectDialogFactory.h"
#include "KALTO/Properties/DesignObjectEditor.h"
#include "KALTO/Properties/DesignObjectOrientation.h"
#include "KALTO/Properties/DesignObjectPaneTable.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"

#include <QHBoxLayout>
#include <QPalette>
#include <QPointer>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>

namespace KALTO
{
namespace
{
TranslatedString PropertiesDialogLabel(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

bool PropertiesDialogInMobileMode()
{
    return WidgetOptions::widget_mode.value.get() == static_cast<WidgetMode>(2);
}
} // namespace

DesignObjectDialog::DesignObjectDialog(DynamicPointer<QTDesignObject> const& target,
                                       ShowPropertiesSettings const& settings)
    : QWidget(nullptr), m_target(target), m_tabs(new QCustomTabWidget()), m_settings(settings)
{
    m_dialog_units.tieToManager(UnitManager::DefaultManager());
    QTModelManager* const manager = m_target->manager();
    // Held to the end of the constructor, so the scene cannot change between finding the object's
    // kind and building its panes. The target must be non-null and have a manager, as both are
    // used without a test.
    RLock const lock = manager->readLock();
    UUID const id = m_target->id();

    // An id that is neither a model, layer, camera, material nor geometry leaves setType()
    // uncalled and the dialog without panes.
    Model const model = manager->modelOrLayer(id, false);
    if (model.isValid())
    {
        setType(model.type());
        if (model.isLayer())
        {
            // Has to follow setType(), which removes the panes that are already there.
            auto const& slot = DesignObjectPaneTable::Get().layer_editor;
            if (slot)
                if (Editor* editor = slot(*this, m_target))
                    addEditor(editor);
        }
    }
    else if (manager->hasCamera(id))
        setType("camera");
    else if (manager->hasMaterialID(id))
        setType("material");
    else if (manager->hasGeometryID(id))
        setType("geometry");

    connect(m_target.get(), &QTDesignObject::updatedSignal, this, &DesignObjectDialog::onDesignObjectUpdate);

    auto* const main_layout = new QVBoxLayout();
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);
    main_layout->addWidget(m_tabs);

    // The bar belongs to the dialog from the start, so buttons made for it never float as windows even when
    // it is not shown.
    m_bottom_bar = new QWidget(this);
    m_bottom_bar->setObjectName("bottom_bar");
    m_bottom_layout = new QHBoxLayout(m_bottom_bar);
    // The editors are asked once, here, and their options come before the stretching spacer, which
    // pushes the cancel and confirm buttons to the far end.
    for (Editor* editor : m_editors)
        for (QWidget* option : editor->bottomOptions())
            m_bottom_layout->addWidget(option);

    // updateZoomAndExport() puts its buttons in m_bottom_bar and m_bottom_layout, so both must
    // exist before the listener is added.
    WidgetOptions::widget_mode.value.addListener(new QTResourceListener([this]() { updateZoomAndExport(); }, this),
                                                 false);

    m_bottom_layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding));
    // An icon or a label alone is enough for a button. With neither, no button is made and
    // checkIfBusy() passes over it.
    if (!m_settings.cancel_icon.isEmpty() || !m_settings.cancel_label.translation().isEmpty())
    {
        m_cancel_button = new Button(
            m_settings.cancel_label, m_settings.cancel_icon, [this](Button*) { onCancelPressed(); }, m_bottom_bar);
        m_cancel_button->setObjectName("cancel_button");
        m_cancel_button->setButtonState(static_cast<Button::ButtonState>(6));
        m_cancel_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_bottom_layout->addWidget(m_cancel_button);
    }
    if (!m_settings.confirm_icon.isEmpty() || !m_settings.confirm_label.translation().isEmpty())
    {
        m_confirm_button = new Button(
            m_settings.confirm_label, m_settings.confirm_icon, [this](Button*) { onConfirmPressed(); }, m_bottom_bar);
        m_confirm_button->setObjectName("confirm_button");
        m_confirm_button->setButtonState(static_cast<Button::ButtonState>(6));
        m_confirm_button->setDefault(true);
        m_confirm_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_bottom_layout->addWidget(m_confirm_button);
    }
    // The bar is shown only for the sake of these two buttons. Without them it stays hidden and
    // outside the layout, together with the options and the zoom and export buttons inside it.
    if (m_confirm_button != nullptr || m_cancel_button != nullptr)
    {
        m_bottom_bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (PropertiesDialogInMobileMode())
        {
            m_bottom_bar->setBackgroundRole(QPalette::AlternateBase);
            m_bottom_bar->setAutoFillBackground(true);
        }
        main_layout->addWidget(m_bottom_bar);
    }
    else
        m_bottom_bar->hide();

    setLayout(main_layout);
    // setType() has done this already for the kinds it was called for; an object of no known kind
    // gets its title and icon only here.
    updateGUI();
}

DesignObjectDialog::~DesignObjectDialog() = default;

void DesignObjectDialog::updateZoomAndExport()
{
    // The buttons are made the first time they are wanted and only shown or hidden after that. A
    // dialog opened in mobile mode has none; leaving that mode creates them, and returning to it
    // hides them.
    bool const mobile = PropertiesDialogInMobileMode();
    bool is_model = false;
    {
        // The block limits the read lock to the lookup, so that no widget is created while it is
        // held.
        RLock const lock = m_target->manager()->readLock();
        is_model = m_target->manager()->modelOrLayer(m_target->id(), false).isValid();
    }
    if (is_model)
    {
        if (m_zoom_button != nullptr)
            m_zoom_button->setVisible(!mobile);
        else if (!mobile)
        {
            // The button's handler keeps a QPointer, which turns null when the object is deleted;
            // a click after that does nothing.
            QPointer<QTDesignObject> const target(m_target.get());
            m_zoom_button = new Button(
                PropertiesDialogLabel("Zoom To Extents"), "zoom",
                [target](Button*)
                {
                    if (target)
                        target->zoomToModel();
                },
                m_bottom_bar);
            m_zoom_button->setObjectName("zoom_button");
            auto* const combo = new CameraLocationCombo(m_target->manager(), m_zoom_button, true);
            combo->setTarget(m_target);
            m_bottom_layout->addWidget(m_zoom_button);
            m_zoom_button->setButtonState(static_cast<Button::ButtonState>(3));
        }
    }
    else if (m_zoom_button != nullptr)
        m_zoom_button->setVisible(false);

    if (m_export_button != nullptr)
        m_export_button->setVisible(!mobile);
    else if (!mobile)
    {
        QPointer<QTDesignObject> const target(m_target.get());
        m_export_button = new Button(
            PropertiesDialogLabel("Export"), "export",
            [target](Button*)
            {
                if (target)
                    target->exportToFile();
            },
            m_bottom_bar);
        m_export_button->setObjectName("export_button");
        m_bottom_layout->addWidget(m_export_button);
        m_export_button->setButtonState(static_cast<Button::ButtonState>(6));
    }
}

void DesignObjectDialog::setType(String const& type)
{
    m_tabs->clear();
    // Panes of an earlier call lost their tab widget parent: the dialog owns them and lets them go.
    for (QWidget* page : m_pages)
        page->deleteLater();
    // deleteLater() waits for the event loop, so a pane whose own handler led to this call can
    // still finish. The lists are emptied at once, which keeps the other methods from reaching a
    // pane that is waiting for deletion.
    m_editors.clear();
    m_pages.clear();

    // The key matches by its lower-cased text; equal hashes of different texts must not share panes.
    String const key = type.toLower();
    placeTypePanes(key);

    // Receives the type as it was given, not the lower-cased key. It runs after the table's panes
    // are placed, so whatever it appends comes behind them, and the general editor is added last.
    DesignObjectDialogFactory::DefaultInstance().setupDialog(type, m_target, this);
    if (!(key == "project"))
        addEditor(new DesignObjectEditor(m_target, nullptr));
    InterfaceOrientationController::Default().run(m_tabs, false);
    // Panes may have been inserted before others, so the first tab is selected explicitly.
    m_tabs->setCurrentIndex(0);
    updateGUI();
}

void DesignObjectDialog::placeTypePanes(String const& key)
{
    // Fills the tabs for one kind of object. A key that matches no branch places nothing, and
    // setType() still adds the factory's panes and the general editor.
    DesignObjectPaneTable const& table = DesignObjectPaneTable::Get();
    // A slot can be empty, or can return null for this target; either way the tabs stay as they
    // are.
    auto const editor = [this](DesignObjectPaneTable::EditorSlot const& slot, unsigned index)
    {
        if (!slot)
            return;
        if (Editor* pane = slot(*this, m_target))
            addEditor(pane, index);
    };
    // Like the lambda above, but for plain widgets that do not join m_editors. The pane is
    // returned so that the caller can adjust it, and null means that none was added.
    auto const page = [this](DesignObjectPaneTable::PageSlot const& slot, unsigned index) -> QWidget*
    {
        if (!slot)
            return nullptr;
        QWidget* const pane = slot(*this, m_target);
        if (pane != nullptr)
            addTabDialog(pane, index);
        return pane;
    };

    if (key == "camera")
        editor(table.camera_editor, AppendIndex);
    else if (key == "material")
    {
        editor(table.solid_material_editor, AppendIndex);
        editor(table.linework_material_editor, AppendIndex);
        page(table.gridlines_page, AppendIndex);
    }
    else if (key == "geometry")
        editor(table.geometry_editor, AppendIndex);
    else if (key == "project")
        editor(table.project_editor, 0);
    else if (key == "text")
        editor(table.text_editor, 0);
    else if (key == "station")
    {
        // This slot returns no pane: it gets the dialog and adds what it needs itself.
        if (table.station_panes)
            table.station_panes(*this, m_target);
    }
    else if (key == "point_measurement")
        editor(table.point_measurement_editor, 0);
    else if (key == "drill_pattern")
        editor(table.drill_pattern_editor, 0);
    else if (key == "ground_surface")
        editor(table.ground_surface_editor, AppendIndex);
    else if (key == "scan")
        editor(table.scan_editor, AppendIndex);
    else if (key == "calibration" || key == "alignment")
    {
        editor(table.orientation_operations_editor, 0);
        // Index 1 puts the table behind the operations editor. If that editor was not made, the
        // list is empty and insertPage() brings the index down to 0. The Ignored policy keeps the
        // table's size hint from dictating the size of the dialog.
        if (QWidget* const deployments = page(table.deployment_table_page, 1))
            deployments->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    else if (key == "image_model")
    {
        editor(table.image_model_editor, 0);
        auto* const orientation = new DesignObjectOrientation(m_target, nullptr);
        orientation->setSizeMode(0);
        addTabDialog(orientation, AppendIndex);
    }
}

void DesignObjectDialog::insertPage(QWidget* page, unsigned index)
{
    // AppendIndex is a marker and not a position, so it is handled before any clamping.
    if (index == AppendIndex)
    {
        m_tabs->addTab(page);
        m_pages.add(page);
        return;
    }
    // The clamp to the largest int keeps the cast from turning a huge index negative. m_pages
    // clamps to its own size: with two pages, index 5 stores the page at position 2, the end. Both
    // containers must keep the same order, because showCurrentIndex() looks pages up by position.
    m_tabs->insertTab(static_cast<int>(std::min<unsigned>(index, 0x7FFFFFFFu)), page);
    m_pages.insert(std::min<unsigned>(index, m_pages.size()), page);
}

void DesignObjectDialog::addEditor(Editor* editor, unsigned index)
{
    // The editor gets its dialog and settings before its tab exists. m_editors is in order of
    // addition, not of tabs: an editor inserted at tab 0 after another one still comes second when
    // title() and icon() ask. The editor must not be null.
    editor->setup(this, m_settings);
    insertPage(editor, index);
    m_editors.add(editor);
    connect(editor, &Editor::isBusyStatusChanged, this, &DesignObjectDialog::checkIfBusy);
}

void DesignObjectDialog::addTabDialog(QWidget* page, unsigned index)
{
    insertPage(page, index);
}

void DesignObjectDialog::clearTabDialogs()
{
    // The same removal as at the start of setType(), but with nothing put in place afterwards.
    m_tabs->clear();
    for (QWidget* page : m_pages)
        page->deleteLater();
    m_editors.clear();
    m_pages.clear();
}

void DesignObjectDialog::showCurrentIndex(unsigned index)
{
    // An index past the last page is ignored, so the current tab stays.
    if (index < m_pages.size())
        m_tabs->setCurrentWidget(m_pages[index]);
}

void DesignObjectDialog::setHorizontal(bool horizontal)
{
    for (Editor* editor : m_editors)
        editor->setHorizontal(horizontal);
}

void DesignObjectDialog::setCustomTitle(TranslatedString const& title)
{
    m_custom_title = title;
    updateGUI();
}

TranslatedString DesignObjectDialog::title() const
{
    // The title set by setCustomTitle() beats the editors' titles, of which the first non-empty
    // one wins; the target's own name is the last resort.
    if (!m_custom_title.isEmpty())
        return m_custom_title;
    for (Editor* editor : m_editors)
    {
        TranslatedString const title = editor->customDialogTitle();
        if (!title.isEmpty())
            return title;
    }
    return m_target->displayName();
}

TranslatedString DesignObjectDialog::getTitle() const
{
    return PropertiesDialogLabel("Design Properties");
}

String DesignObjectDialog::icon() const
{
    for (Editor* editor : m_editors)
    {
        String const name = editor->customDialogIcon();
        if (!name.isEmpty())
            return name;
    }
    String name;
    {
        // Only the object lookup needs the lock, so it is not taken when an editor has already
        // supplied a name. A deleted object leaves the name empty and leads to "edit_properties".
        RLock const lock = m_target->manager()->readLock();
        DesignObject const object = m_target->manager()->object(m_target->id());
        if (object.isValid())
            name = object.getIcon();
    }
    return name.isEmpty() ? String("edit_properties") : name;
}

void DesignObjectDialog::updateGUI()
{
    setWindowTitle(QString::fromUtf8(title().translation().c_str()));
    QTIconManager::SetWindowIcon(icon(), this);
}

bool DesignObjectDialog::fullscreenTouch() const
{
    // One editor is enough to ask for full screen; without editors the answer is false.
    return std::any_of(m_editors.begin(), m_editors.end(), [](Editor* editor) { return editor->fullscreenTouch(); });
}

bool DesignObjectDialog::allowDocking() const
{
    // Every editor has to agree, so a single refusal prevents docking; without editors the answer
    // is true.
    return std::all_of(m_editors.begin(), m_editors.end(), [](Editor* editor) { return editor->allowDocking(); });
}

void DesignObjectDialog::enablePrint(bool) {}

Buffer<QWidget*> DesignObjectDialog::printableWidgets()
{
    Buffer<QWidget*> widgets;
    for (Editor* editor : m_editors)
        widgets.addAll(editor->printableWidgets());
    // When no editor names a widget of its own, the editors themselves are printed. Plain pages
    // added by addTabDialog() are not included.
    if (widgets.isEmpty())
        for (Editor* editor : m_editors)
            widgets.add(editor);
    return widgets;
}

QSize DesignObjectDialog::sizeHint() const
{
    return QWidget::sizeHint();
}

void DesignObjectDialog::onDesignObjectUpdate()
{
    // Refreshes the title and icon only, since the object's name may have changed; the panes are
    // not rebuilt, even if its type is now another.
    updateGUI();
}

void DesignObjectDialog::onConfirmPressed()
{
    if (m_target)
        m_target->manager()->requestAutoSave();
    // The callback has finished before the signals go out, so their receivers can rely on its
    // effects.
    if (m_settings.on_confirm)
        m_settings.on_confirm();
    emit requestConfirmSignal();
    emit dialogFinishedSignal();
}

void DesignObjectDialog::onCancelPressed()
{
    if (m_settings.on_cancel)
        m_settings.on_cancel();
    // For an object that exists only if the user confirms: cancelling removes it from the manager.
    // The write lock ends with this block, so the receivers of the signals below do not run under
    // it.
    if (m_settings.delete_on_cancel && m_target)
    {
        QTModelManager* const manager = m_target->manager();
        WLock const lock = manager->writeLock();
        manager->deleteObject(m_target->id());
    }
    emit requestDeleteSignal();
    emit dialogFinishedSignal();
}

void DesignObjectDialog::checkIfBusy()
{
    // Every change asks all editors again: when one of two busy editors finishes, the buttons stay
    // disabled until the other is done too. The null tests also cover a call that comes before the
    // constructor has made the buttons.
    bool const busy = std::any_of(m_editors.begin(), m_editors.end(), [](Editor* editor) { return editor->isBusy(); });
    if (m_confirm_button != nullptr)
        m_confirm_button->setEnabled(!busy);
    if (m_cancel_button != nullptr)
        m_cancel_button->setEnabled(!busy);
}
} // namespace KALTO
