#pragma once

#include <QWidget>

class Ui_ImageReportUI;

namespace KALTO
{
/// The page of one image of the image report: a title bar with the report's name and the image's, the
/// picture, and the surveyor, project, survey date, heading, inclination and description. Texts from the
/// project are shown as plain text.
class ImageReport : public QWidget
{
  public:
    explicit ImageReport(QWidget* parent = nullptr);
    ~ImageReport() override;
    ImageReport(ImageReport const&) = delete;
    ImageReport& operator=(ImageReport const&) = delete;

    [[nodiscard]] Ui_ImageReportUI* ui() const { return m_ui; }

  private:
    Ui_ImageReportUI* m_ui;
};
} // namespace KALTO
