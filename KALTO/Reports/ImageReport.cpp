#include "KALTO/Reports/ImageReport.h"

#include "ui_ImageReportUI.h"

namespace KALTO
{
ImageReport::ImageReport(QWidget* parent) : QWidget(parent), m_ui(new Ui_ImageReportUI())
{
    m_ui->setupUi(this);
    m_ui->top_frame->setBackgroundRole(QPalette::AlternateBase);
    m_ui->deployment_icon_top->setIconID("image");
    m_ui->company_logo_top->setIconID("kalto");
    // The title texts use the heaviest face of the family, which a form cannot name.
    for (QLabel* const label : {m_ui->label, m_ui->image_name_label})
    {
        QFont font = label->font();
        font.setWeight(QFont::Black);
        label->setFont(font);
    }
}

ImageReport::~ImageReport()
{
    delete m_ui;
}
} // namespace KALTO
