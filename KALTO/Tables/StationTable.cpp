/*
 * Builds a table of a manager's stations, with all the work done in the constructor. It reads the
 * station ids under the read lock, releases it, then adds the columns, fills the search and the
 * list, adds the buttons and sorts by name. The station label option sets the wording and decides
 * whether drill patterns can be added. The line-of-sight column and the buttons capture the
 * manager pointer, so it must stay alive as long as they can be pressed. Without a manager the
 * list is empty and they do nothing.
 */
#include "KALTO/Tables/StationTable.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KALTO/Editors/LineOfSightEditor.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Tables/DesignObjectSearchWidget.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Parameters/DesignParameter.h"
#include "Outside/Design/Survey/DrillPattern.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"

#include <QHBoxLayout>
#include <limits>

namespace KALTO
{
namespace
{
// Serves both the name column and the sort at the end, so the rows are ordered by the value that
// column shows.
DesignParameter NameParameter()
{
    return DesignParameter(DesignProperty(5), 0xFFFFFFFFu);
}

QString Text(TranslatedString const& text)
{
    return QString::fromUtf8(text.translation().c_str());
}
} // namespace

StationTable::StationTable(QTModelManager* manager, QWidget* parent) : DesignPropertyTable(manager, parent)
{
    TranslatedString const label = StationOptions::station_label.value.get();
    // Tests the English text, so the answer does not change with the interface language. A label
    // such as "Borehole" contains "hole" and brings the borehole icon and the "Add Pattern"
    // button.
    bool const holes = label.englishTranslation().hasSubString("hole", true);
    // The label fills the placeholder: "Station" turns "[station_label]s" into "Stations".
    TranslatedString title = _td("station_table_title", "[station_label]s");
    title.replace("[station_label]", label);
    setWindowTitle(Text(title));

    // Both are read under one lock, so they describe the same state of the manager. The "Row"
    // column is decided here once; a drill pattern row added later does not bring it into this
    // table.
    bool rows = false;
    Buffer<UUID> stations;
    if (manager != nullptr)
    {
        RLock const lock = manager->readLock();
        rows = manager->getModelsByType("drill_pattern_row").size() > 0;
        for (Model const& station : manager->getModelsByType(StationModel::TypeName()))
            stations.add(station.uuid());
    }
    if (rows)
        m_model->addParentPathColumn(_t("Row"));
    m_model->addColumn(NameParameter(), true);
    for (std::uint32_t axis = 0; axis < 3; ++axis)
        m_model->addColumn(DesignParameter(DesignParameter::SpecialParameter(5), axis), true);
    if (StationOptions::station_line_of_sight.value.get())
        m_model->addColumn(_t("LOS"), "visible",
                           [manager](UUID const& id)
                           {
                               if (manager == nullptr)
                                   return;
                               // Declared outside the inner block so that it outlives the read
                               // lock: the lock covers the lookup only, and the calculation runs
                               // after its release.
                               Model station;
                               {
                                   RLock const lock = manager->readLock();
                                   station = manager->model(id, false);
                               }
                               // The station may have been removed since its row was drawn; the
                               // press then does nothing.
                               if (station.isValid())
                                   LineOfSightEditor::CalculateStation(manager, station);
                           });
    if (manager != nullptr)
        for (auto const& [name, callback] : manager->requestDeploymentCallbacks())
        {
            // A named copy, because lambdas cannot capture structured bindings before C++20, and
            // because the column needs its own callback after the loop has ended.
            std::function<void(UUID const&)> const request = callback;
            m_model->addColumn(TranslatedString(name), "hole_station",
                               [request](UUID const& id)
                               {
                                   // Calling an empty std::function would throw
                                   // std::bad_function_call.
                                   if (request)
                                       request(id);
                               });
        }

    m_search->setSearchIDs(stations);
    m_model->setList(stations);
    // Accepts stations under any parent, so the type alone decides whether an added model becomes
    // a row.
    m_model->setAddedFilter([](Model const& model) { return model.isOfType(StationModel::TypeName()); });

    addOpenButton(
        [manager](Button* button)
        {
            if (manager == nullptr || manager->windowManager() == nullptr)
                return;
            Buffer<FileFormat> formats;
            ModelFactory::DefaultFactory().getSupportedFormatsByModelType(formats, true, StationModel::TypeName());
            manager->windowManager()->userImportFile(PopupInfo(button), formats);
        },
        _t("Import"), "open");

    TranslatedString add_title = _td("add_station_button", "Add [station_label]");
    add_title.replace("[station_label]", label);
    auto* const add = new Button(add_title, holes ? "add_borehole" : "edit_map",
                                 [manager](Button*)
                                 {
                                     if (manager == nullptr)
                                         return;
                                     // Made and registered with the manager in one step, which reports it as
                                     // added; the table's filter then lists it.
                                     WLock const lock = manager->writeLock();
                                     (void)StationModel::CreateDefault(*manager);
                                 });
    // The visible title varies with label and language; the object name stays fixed for lookups.
    add->setObjectName("add_station_button");
    InterfaceOrientationController::Default().run(add, Button::ButtonState(6), Button::ButtonState(0));
    // In Qt's numbering 7 is Expanding and 0 is Fixed: the button takes spare width and keeps its
    // height.
    add->setSizePolicy(QSizePolicy::Policy(7), QSizePolicy::Policy(0));
    // Created without a parent, the button gets one from the layout's widget, which then owns it.
    m_button_layout->addWidget(add);

    if (holes)
        addNewButton(
            [manager](Button* button)
            {
                if (manager == nullptr)
                    return;
                DrillPattern const pattern(Scene(_t("Pattern"), nullptr), std::numeric_limits<double>::quiet_NaN());
                // Taken only after the pattern is built, and held while it is registered and its
                // properties are opened by uuid.
                WLock const lock = manager->writeLock();
                manager->addModel(pattern);
                ShowPropertiesSettings settings(pattern.uuid(), PopupInfo(button));
                settings.setupForStyle(DesignDialogStyle(1));
                manager->ShowProperties(settings);
            },
            _t("Add Pattern"), "add_pattern");

    // Qt::SortOrder(1) is Qt::DescendingOrder, so a station named "B" stands above "A".
    m_proxy->sortBy(ModelTableColumnSpec(NameParameter()), Qt::SortOrder(1));
}
} // namespace KALTO
