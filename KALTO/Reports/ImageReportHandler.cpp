/*
 * Produces the image report in two forms: a widget page from getReport and a JSON entry for a
 * document template from createReportJSON. Both take their texts from Values, which does no
 * locking itself, so each caller holds a scene lock around it and the two forms agree.
 * defaultReportIDs and canHandle settle which objects lead to images, counting an image itself as
 * well as the images below another object. The project and surveyor reach only the page, not the
 * JSON entry.
 */
#include "KALTO/Reports/ImageReportHandler.h"

#include "Base/Application/FileResource.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "Base/Units/Unit.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Painting/ScenePaintEngine.h"
#include "KALTO/Reports/ImageReport.h"
#include "KALTO/Reports/ReportJSONMaker.h"
#include "KALTO/Reports/ReportTemplate.h"
#include "Outside/Design/Models/ImageModel.h"
#include "Outside/Design/Survey/OrientationOperations.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ImageView.h"
#include "ui_ImageReportUI.h"

#include <cmath>
#include <optional>

namespace KALTO
{
namespace
{
// Angles here count 65536 to one turn, so a quarter turn is 16384.
constexpr double FullTurn = 65536.0;

String AngleText(double angle, std::uint8_t axis)
{
    ConstPointer<Unit> const unit = UnitManager::DefaultManager().unit(UnitCategory::ORIENTATION);
    // Without an orientation unit the text stays empty rather than showing a raw angle.
    if (unit.get() == nullptr)
        return String();
    return unit->convertToString(angle, true, 2, 2, 0, true, axis);
}

QString Text(String const& text)
{
    return QString::fromUtf8(text.c_str());
}

ReportTemplate ImageReportTemplate()
{
    File file = FileResource::PathToConstResources();
    file.appendPath("report_templates/deployment.docx");
    return ReportTemplate("deployment", file);
}

void FillPage(ImageReport& page, ImageReportHandler::ImageValues const& values)
{
    Ui_ImageReportUI& ui = *page.ui();
    ui.description->setText(Text(values.description));
    ui.image_view->setImageID(values.image);
    ui.image_name_label->setText(Text(values.name));
    ui.deployment_survey_time->setText(Text(values.survey_date));
    ui.surveyer_value->setText(Text(values.surveyor));
    ui.project_value->setText(Text(values.project));
    ui.heading_value->setText(Text(values.heading));
    ui.inclination_value->setText(Text(values.inclination));
}
} // namespace

ImageReportHandler::ImageReportHandler()
    : ReportHandler(_td("image_report", "Image Report"),
                    _td("image_report_description", "Create a report outlining each image with applicable description"),
                    "image")
{
}

ImageReportHandler::~ImageReportHandler() = default;

Buffer<UUID> ImageReportHandler::defaultReportIDs(Buffer<UUID> const& ids, QTModelManager* manager) const
{
    Buffer<UUID> images;
    if (manager == nullptr)
        return images;
    Buffer<UUID> const objects = ids;
    String const image_type = ImageModel::TypeName();
    auto const lock = manager->readLock();
    for (UUID const& id : objects)
    {
        Model const model = manager->model(id);
        // An object excluded from export is passed over without looking at the images below it.
        if (!model.isValid() || model.exportIgnored())
            continue;
        if (model.isOfType(image_type))
        {
            // A selected image stands for itself; its descendants are not searched.
            images.add(model.uuid());
            continue;
        }
        for (Model const& image : model.getDescendentsByType(image_type))
            images.add(image.uuid());
    }
    return images;
}

bool ImageReportHandler::canHandle(UUID id, QTModelManager* manager) const
{
    if (manager == nullptr)
        return false;
    String const image_type = ImageModel::TypeName();
    auto const lock = manager->readLock();
    Model const model = manager->model(id);
    if (!model.isValid())
        return false;
    return model.isOfType(image_type) || model.getDescendentsByType(image_type).size() > 0;
}

QWidget* ImageReportHandler::getReport(UUID const& id, QTModelManager* manager, QRect const& area) const
{
    // Created without a parent, so the caller takes ownership of the returned page.
    auto* const page = new ImageReport();
    page->setPalette(ScenePaintEngine::ScenePalette());
    // A Qt style set on a widget does not carry over to its children, hence the recursive call; a
    // palette does propagate.
    QTTools::SetStyleRecursive(page, ScenePaintEngine::SceneStyle());
    {
        // Optional because a lock can be taken only when there is a manager, yet it must last
        // until the page is filled. Without a manager the default Model is passed on, and the
        // project and surveyor show as dashes.
        std::optional<WLock> lock;
        Model image;
        if (manager != nullptr)
        {
            lock.emplace(manager->writeLock());
            image = manager->model(id);
        }
        FillPage(*page, Values(image, manager));
    }
    if (page->geometry() != area)
    {
        page->setGeometry(area);
        QTTools::ForceSizeCalculation(page, false);
    }
    return page;
}

void ImageReportHandler::createReportJSON(UUID const& id, JSONNode& node, ReportJSONMaker& maker) const
{
    if (maker.model_manager == nullptr)
        return;
    ImageValues values;
    {
        auto const lock = maker.model_manager->readLock();
        Model const image = maker.model_manager->model(id);
        // An id that names no model adds no entry, whereas getReport still returns a page for it.
        if (!image.isValid())
            return;
        values = Values(image, maker.model_manager);
    }
    String key;
    StringStream<UUID>::toString(id, key);
    // The id's text is the key, so the entries of several images can stand side by side in the
    // same node.
    JSONNode& entry = node.createChildNode(key, JSONNode::object);
    maker.setTemplate(ImageReportTemplate(), entry);
    String type;
    StringStream<ImageReportType>::toString(reportType(), type);
    entry["report_type"] = type;
    entry["name"] = values.name;
    entry["image"] = values.image;
    entry["survey_date"] = values.survey_date;
    entry["description"] = values.description;
    entry["heading"] = values.heading;
    entry["inclination"] = values.inclination;
}

ImageReportType ImageReportHandler::reportType() const
{
    return s_report_type.value.get();
}

ImageReportHandler::ImageValues ImageReportHandler::Values(Model const& image, DesignObjectLookup const* lookup)
{
    ImageValues values;
    values.name = image.displayName();
    // The model is wrapped as an ImageModel only after its type is checked; for other types the
    // image id keeps its initial value.
    if (image.isOfType(ImageModel::TypeName()))
        values.image = ImageModel(image).getImage();
    values.survey_date = image.getProperty<Time>(ModelProperty::TIME_STAMP).toString(true, "YYYY-MM-DD HH:mm:ss");
    values.description = image.getInheritedProperty<TranslatedString>(DesignProperty::DESCRIPTION).translation();
    Model const project = lookup != nullptr ? lookup->activeProjectModel() : Model();
    // The dashes stand for a missing project only; a valid project with an empty name or author is
    // not given one.
    if (project.isValid())
    {
        values.project = project.getProperty<TranslatedString>(DesignProperty::NAME).translation();
        values.surveyor = project.getProperty<TranslatedString>(DesignProperty::AUTHOR).translation();
    }
    else
    {
        values.project = "-";
        values.surveyor = "-";
    }
    // Roll, pitch and yaw: the heading is the yaw, the inclination the pitch.
    Vector<3, double> const angles = OrientationOperations::RotationAngles(image.getCompleteTransform());
    values.heading = AngleText(OneTurn(angles[2]), 2);
    // The pitch is wrapped like the yaw, so a negative one shows as its complement to a full turn:
    // -8192 becomes 57344.
    values.inclination = AngleText(OneTurn(angles[1]), 1);
    return values;
}

// Brings an angle of either sign into a single positive turn: 70000 gives 4464, -16384 gives 49152
// and -65536 gives 0.
double ImageReportHandler::OneTurn(double angle)
{
    // The remainder is taken from the magnitude, and the sign is applied afterwards by subtracting
    // from a full turn. An infinite or NaN angle comes out as NaN.
    double const rest = std::fmod(std::fabs(angle), FullTurn);
    // A whole number of turns back is no turn at all, not a full one.
    return angle >= 0.0 || rest == 0.0 ? rest : FullTurn - rest;
}
} // namespace KALTO
