#pragma once

#include "Base/Containers/Dictionary.h"
#include "FormatHub/Formats/FileFormat.h"

#include <QWidget>

namespace KALTO
{
class Button;
class RibbonSubGroup;

/// A small "Exports" window in which the user picks one export format: one checkable button per format the
/// registry can write, with Accept and Cancel. Accept reports formatChosenSignal(format) and then
/// onFinishedSignal(); Cancel only onFinishedSignal(). The list is rebuilt each time the window is shown,
/// with nothing checked and Accept disabled until a format is clicked. User-interface thread only.
class ExportChooserDialog : public QWidget
{
    Q_OBJECT

  public:
    ExportChooserDialog();
    ~ExportChooserDialog() override;
    ExportChooserDialog(ExportChooserDialog const&) = delete;
    ExportChooserDialog& operator=(ExportChooserDialog const&) = delete;

    bool event(QEvent* event) override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

  signals:
    void onFinishedSignal();
    void formatChosenSignal(KALTO::FileFormat format);

  protected:
    void init();
    void updateExportRibbon();

  private:
    void formatClicked(Button* clicked);
    void acceptChoice();

    RibbonSubGroup* m_format_group = nullptr;
    Button* m_accept_button = nullptr;
    Button* m_cancel_button = nullptr;
    Dictionary<Button*, FileFormat> m_button_map;
};
} // namespace KALTO
