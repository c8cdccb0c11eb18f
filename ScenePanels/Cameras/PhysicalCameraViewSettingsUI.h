/*
 * Creates the widget tree of the settings page in code and keeps a pointer to each part, so that
 * the page can fill and connect them. One call of setupUi does all the work: a scroll area holds
 * two columns, the left one with the server fields above the video output form, the right one with
 * the rotation offset and room for added widgets. Visible texts are left to the page, apart from a
 * placeholder window title. The struct owns nothing; Qt parents do, and the pointers stay valid
 * only as long as those widgets live.
 */
#pragma once

#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace KALTO
{
/// The form of the live camera settings page, every widget under its object name.
struct PhysicalCameraViewSettingsUI
{
    // This and the pointers below are null until setupUi has run.
    QHBoxLayout* main_layout = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scroll_area_widget = nullptr;
    QHBoxLayout* scroll_area_layout = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QWidget* remote_server_widget = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QCustomLabel* default_address_label = nullptr;
    QCustomLineEdit* default_address = nullptr;
    QCustomLabel* default_password_label = nullptr;
    QCustomLineEdit* default_password = nullptr;
    QCustomLabel* output_video_label = nullptr;
    QWidget* output_video_group = nullptr;
    QFormLayout* formLayout = nullptr;
    QCustomLabel* label_3 = nullptr;
    QCustomComboBox* codec = nullptr;
    QCustomLabel* label_4 = nullptr;
    QCustomComboBox* mux = nullptr;
    QCustomLabel* label = nullptr;
    QCustomLineEdit* bit_rate = nullptr;
    QCustomLabel* label_5 = nullptr;
    QCustomLineEdit* frame_rate = nullptr;
    QCustomLabel* label_2 = nullptr;
    QCustomLineEdit* extension = nullptr;
    Toggle* backup_to_kto_file = nullptr;
    QVBoxLayout* extra_widgets_layout = nullptr;
    QLabel* label_6 = nullptr;
    QCustomLineEdit* camera_rotation_offset = nullptr;

    void setupUi(QWidget* form)
    {
        form->resize(571, 377);
        form->setMinimumSize(0, 0);
        form->setWindowTitle("Form");
        main_layout = named(new QHBoxLayout(form), "main_layout");
        main_layout->setContentsMargins(0, 0, 0, 0);
        scrollArea = named(new QScrollArea(form), "scrollArea");
        // Lets the content widget grow with the visible area; otherwise the expanding spacers
        // below would have no spare room to take up.
        scrollArea->setWidgetResizable(true);
        // Made without a parent, because the scroll area takes ownership when it receives the
        // widget at the end.
        scroll_area_widget = named(new QWidget(), "scroll_area_widget");
        scroll_area_layout = named(new QHBoxLayout(scroll_area_widget), "scroll_area_layout");

        // A layout without a parent widget; it is adopted when it is added to scroll_area_layout.
        // The widgets placed in it therefore get their parent explicitly.
        verticalLayout_2 = named(new QVBoxLayout(), "verticalLayout_2");
        // Gathers the server labels and fields in one widget, so that a single setVisible call
        // hides them all.
        remote_server_widget = named(new QWidget(scroll_area_widget), "remote_server_widget");
        verticalLayout_3 = named(new QVBoxLayout(remote_server_widget), "verticalLayout_3");
        verticalLayout_3->setContentsMargins(0, 0, 0, 0);
        default_address_label = label_(remote_server_widget, "default_address_label");
        verticalLayout_3->addWidget(default_address_label);
        default_address = named(new QCustomLineEdit(remote_server_widget), "default_address");
        verticalLayout_3->addWidget(default_address);
        default_password_label = label_(remote_server_widget, "default_password_label");
        verticalLayout_3->addWidget(default_password_label);
        default_password = named(new QCustomLineEdit(remote_server_widget), "default_password");
        verticalLayout_3->addWidget(default_password);
        verticalLayout_2->addWidget(remote_server_widget);

        output_video_label = label_(scroll_area_widget, "output_video_label");
        verticalLayout_2->addWidget(output_video_label);
        output_video_group = named(new QWidget(scroll_area_widget), "output_video_group");
        formLayout = named(new QFormLayout(output_video_group), "formLayout");
        // Keeps the left margin that the style supplies and replaces the other three.
        QMargins const margins = formLayout->contentsMargins();
        formLayout->setContentsMargins(margins.left(), 0, 7, 0);
        label_3 = label_(output_video_group, "label_3");
        codec = named(new QCustomComboBox(output_video_group), "codec");
        formLayout->addRow(label_3, codec);
        label_4 = label_(output_video_group, "label_4");
        mux = named(new QCustomComboBox(output_video_group), "mux");
        formLayout->addRow(label_4, mux);
        label = label_(output_video_group, "label");
        bit_rate = named(new QCustomLineEdit(output_video_group), "bit_rate");
        formLayout->addRow(label, bit_rate);
        label_5 = label_(output_video_group, "label_5");
        frame_rate = named(new QCustomLineEdit(output_video_group), "frame_rate");
        formLayout->addRow(label_5, frame_rate);
        label_2 = label_(output_video_group, "label_2");
        extension = named(new QCustomLineEdit(output_video_group), "extension");
        formLayout->addRow(label_2, extension);
        backup_to_kto_file = named(new Toggle(output_video_group), "backup_to_kto_file");
        // A row with a single widget spans both the label and the field column; the toggle carries
        // its own title.
        formLayout->addRow(backup_to_kto_file);
        verticalLayout_2->addWidget(output_video_group);
        // Takes the spare height, so that the fields stay together at the top instead of spreading
        // out.
        verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        scroll_area_layout->addLayout(verticalLayout_2);

        extra_widgets_layout = named(new QVBoxLayout(), "extra_widgets_layout");
        // Only the left margin is dropped; the other three stay as the layout reports them.
        QMargins const extra = extra_widgets_layout->contentsMargins();
        extra_widgets_layout->setContentsMargins(0, extra.top(), extra.right(), extra.bottom());
        label_6 = named(new QLabel(scroll_area_widget), "label_6");
        extra_widgets_layout->addWidget(label_6);
        camera_rotation_offset = named(new QCustomLineEdit(scroll_area_widget), "camera_rotation_offset");
        extra_widgets_layout->addWidget(camera_rotation_offset);
        // Has to remain the last item of this column: addSettingsWidget finds the place for an
        // appended widget by counting one back from the end.
        extra_widgets_layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
        scroll_area_layout->addLayout(extra_widgets_layout);
        // Takes spare width to the right of the two columns.
        scroll_area_layout->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

        // Comes after the content layout has been installed and filled: a layout added to the
        // widget after this call would leave the content invisible. Ownership passes to the scroll
        // area here.
        scrollArea->setWidget(scroll_area_widget);
        main_layout->addWidget(scrollArea);
        // Each call places its second widget directly after its first, so the calls have to follow
        // the chain from front to back: codec, mux, bit rate, frame rate, extension.
        QWidget::setTabOrder(codec, mux);
        QWidget::setTabOrder(mux, bit_rate);
        QWidget::setTabOrder(bit_rate, frame_rate);
        QWidget::setTabOrder(frame_rate, extension);
    }

  private:
    // Returns the object with its own type, so that creating, naming and assigning fit in one
    // expression. The object name is what style sheets and findChild look for.
    template <class T> static T* named(T* object, char const* name)
    {
        object->setObjectName(name);
        return object;
    }
    // The trailing underscore keeps the name apart from the member label.
    static QCustomLabel* label_(QWidget* parent, char const* name) { return named(new QCustomLabel(parent), name); }
};
} // namespace KALTO
