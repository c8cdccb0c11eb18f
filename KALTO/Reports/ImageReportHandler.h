#pragma once

#include "Base/Settings/ApplicationOption.h"
#include "KALTO/Reports/ImageReportType.h"
#include "KALTO/Reports/ReportHandler.h"

namespace KALTO
{
class DesignObjectLookup;
class ImageReport;
class Model;

/// The report of a project's pictures: one page and one document entry per image model in or below the
/// objects reported. Export-ignored objects are left out of the default reports. Every getReport call
/// builds a new page that the caller owns, so pages may be kept and painted in any order.
class ImageReportHandler : public ReportHandler
{
  public:
    /// "Image Report" (id "image_report"), its description and the icon "image".
    ImageReportHandler();
    ImageReportHandler(ImageReportHandler const& other) = default;
    ImageReportHandler& operator=(ImageReportHandler const& other) = default;
    ~ImageReportHandler() override;

    /// The images of the objects, each object itself when it is an image, else its image descendants at
    /// every depth; an image reached from two objects is reported twice.
    [[nodiscard]] Buffer<UUID> defaultReportIDs(Buffer<UUID> const& ids, QTModelManager* manager) const override;
    /// Whether the object is an image or holds one at any depth.
    [[nodiscard]] bool canHandle(UUID id, QTModelManager* manager) const override;
    /// A new page of the image, sized to the area; the caller owns it.
    [[nodiscard]] QWidget* getReport(UUID const& id, QTModelManager* manager, QRect const& area) const override;
    /// Adds the image's member, named by its id's text, with its template, report type and shown values.
    void createReportJSON(UUID const& id, JSONNode& node, ReportJSONMaker& maker) const override;

    [[nodiscard]] ImageReportType reportType() const;

    /// "Image Report Type" in the group "Image Report Options"; e_best_fit ("BEST_FIT") by default.
    static ApplicationOption<ImageReportType> s_report_type;

    // --- What a page shows --------------------------------------------------------------------------
    /// The texts of one image's page, as the page and the document both give them.
    struct ImageValues
    {
        String name;
        String image;
        String project;
        String surveyor;
        String survey_date;
        String description;
        String heading;
        String inclination;
    };
    /// The values of the image in the lookup; project and surveyor are "-" without a valid active project.
    /// The caller holds the lookup's lock.
    [[nodiscard]] static ImageValues Values(Model const& image, DesignObjectLookup const* lookup);
    /// An angle in angle units (65536 to a turn) brought into one turn: a negative angle counts back
    /// from a full turn.
    [[nodiscard]] static double OneTurn(double angle);
};
} // namespace KALTO
