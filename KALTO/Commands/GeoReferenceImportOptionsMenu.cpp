/*
 * Builds a small grid of choices for freshly imported objects: the question on top, a row of hints
 * below it and a row of buttons under the hints. The handlers pass the stored ids and model
 * manager to GeoReferenceDialog's static functions and then emit doneSignal, which tells the owner
 * that a choice was made.
 */
#include "KALTO/Commands/GeoReferenceImportOptionsMenu.h"

#include "Base/Text/Translator.h"
#include "KALTO/Commands/GeoReferenceDialog.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

#include <QGridLayout>

namespace KALTO
{
namespace
{
// The label is created without a parent; adding it to the grid gives it to the menu, which then
// deletes it.
QCustomLabel* Tip(TranslatedString const& text)
{
    auto* const label = new QCustomLabel(text);
    label->setWordWrap(true);
    return label;
}
} // namespace

GeoReferenceImportOptionsMenu::GeoReferenceImportOptionsMenu(QTModelManager* manager, Buffer<UUID> ids,
                                                             bool offer_file_coordinates, QWidget* parent)
    : QWidget(parent), m_model_manager(manager), m_ids(std::move(ids)), m_offer_file_coordinates(offer_file_coordinates)
{
    setWindowTitle(_t("Placement Options").translation().c_str());
    auto* const grid = new QGridLayout(this);
    grid->addWidget(new QCustomLabel(TranslatedString("geo_reference_options_dialog",
                                                      "How do you want to geo-reference this data?")),
                    0, 0, 1, 3);
    // Without the offer, column 0 of rows 1 and 2 stays empty and the other two choices keep
    // columns 1 and 2.
    if (m_offer_file_coordinates)
    {
        // This choice changes nothing in the objects: its button only emits doneSignal.
        grid->addWidget(Tip(TranslatedString("use_file_coordinates_tip", "Accept the current coordinates.")), 1, 0);
        grid->addWidget(
            new Button(_t("Use File Coordinates"), "import_to_window", [this](Button*) { emit doneSignal(); }), 2, 0);
    }
    grid->addWidget(Tip(TranslatedString("place_object_tip", "Opens a dialog and allows you to select like points")), 1,
                    1);
    grid->addWidget(new Button(_t("Place Object"), "move",
                               [this](Button*)
                               {
                                   // The last argument is the offer turned round: true when the
                                   // menu had no file coordinates to offer.
                                   GeoReferenceDialog::UserPlaceImport(m_model_manager, m_ids,
                                                                       !m_offer_file_coordinates);
                                   emit doneSignal();
                               }),
                    2, 1);
    grid->addWidget(Tip(TranslatedString("geo_reference_tip", "Opens a dialog and allows you to select like points")),
                    1, 2);
    grid->addWidget(new Button(_t("Geo-Reference Object"), "station",
                               [this](Button* pressed)
                               {
                                   // The pressed button goes along as the origin of the pop-up.
                                   GeoReferenceDialog::UserGeoReference(m_model_manager, m_ids, PopupInfo(pressed));
                                   emit doneSignal();
                               }),
                    2, 2);
}

GeoReferenceImportOptionsMenu::~GeoReferenceImportOptionsMenu() = default;
} // namespace KALTO
