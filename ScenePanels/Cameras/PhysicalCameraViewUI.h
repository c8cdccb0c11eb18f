/*
 * Builds the widget tree of the live camera view in one call and keeps a plain pointer to the
 * widgets and layouts that other code needs. setupUi stacks a frame with four pages above a
 * toolbar, and the private helpers name each object and put buttons into the toolbar row. Qt's
 * parent tree owns what is created, so the pointers are valid only while the form lives, and they
 * are null until setupUi has run. No signal is connected here; behaviour is attached from outside
 * through the pointers or the object names.
 */
#pragma once

#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Views/ImageView.h"
#include "Outside/Widgets/Views/ProgressWidget.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace KALTO
{
/// The form of the live camera view: the page stack and the toolbar, every widget under its object name.
struct PhysicalCameraViewUI
{
    // The form's own layout, holding the frame above the toolbar.
    QVBoxLayout* main_layout = nullptr;
    QFrame* frame = nullptr;
    QVBoxLayout* frame_layout = nullptr;
    // Takes its pages in the order loading_tab, view_panel_container, error_page, last_screenshot.
    // Code that selects a page by number depends on that order.
    QCustomStackedWidget* stacked_widget = nullptr;
    QWidget* loading_tab = nullptr;
    QGridLayout* gridLayout_6 = nullptr;
    ProgressWidget* loading_widget = nullptr;
    Button* refresh_loading = nullptr;
    // Created empty: only its layout, without margins or spacing, is prepared, so that the picture
    // added later can fill the page to its edges.
    QWidget* view_panel_container = nullptr;
    QGridLayout* view_panel_container_layout = nullptr;
    QWidget* error_page = nullptr;
    QGridLayout* gridLayout_7 = nullptr;
    ImageView* error_image_view = nullptr;
    Button* error_refresh_button = nullptr;
    ImageView* last_screenshot = nullptr;
    QWidget* camera_toolbar = nullptr;
    QHBoxLayout* camera_toolbar_layout = nullptr;
    Button* refresh_button = nullptr;
    Button* take_image_button = nullptr;
    Button* light_button = nullptr;
    Button* record_button = nullptr;
    // Groups the pause button and the time label, so both can be shown or hidden together through
    // this one widget.
    QWidget* recording_widget = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    Button* pause_recording_button = nullptr;
    QLabel* record_time = nullptr;
    Button* invert_image_button = nullptr;
    Button* orient_camera_button = nullptr;
    Button* zoom_in_button = nullptr;
    Button* zoom_out_button = nullptr;
    Button* swap_camera_button = nullptr;
    Button* moveable_button = nullptr;
    Button* settings_button = nullptr;
    // Left empty here as a place for further toolbar widgets; they go into custom_widget_layout.
    QWidget* custom_widget_area = nullptr;
    QHBoxLayout* custom_widget_layout = nullptr;

    // Call once for each form: the form must not have a layout yet, because Qt refuses to install
    // a second one. Containers are created before their contents, since the layouts and the tool
    // helper use the pointers set further up.
    void setupUi(QWidget* form)
    {
        form->resize(499, 361);
        // A window title shows only when the form is a top-level window; embedded in another
        // widget it is not seen.
        form->setWindowTitle("Form");
        main_layout = named(new QVBoxLayout(form), "main_layout");
        // Spacing and margins are cleared on the outer layouts so that the frame and the toolbar
        // touch each other and the form's edges. Left alone, Qt would insert the style's default
        // gaps.
        main_layout->setSpacing(0);
        main_layout->setContentsMargins(0, 0, 0, 0);

        frame = named(new QFrame(form), "frame");
        frame->setAutoFillBackground(true);
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Raised);
        frame_layout = named(new QVBoxLayout(frame), "frame_layout");
        frame_layout->setSpacing(0);
        frame_layout->setContentsMargins(0, 0, 0, 0);
        stacked_widget = named(new QCustomStackedWidget(frame), "stacked_widget");
        // The stack may grow in both directions, so extra height goes to the picture area and not
        // to the toolbar below it.
        QSizePolicy expanding(QSizePolicy::Expanding, QSizePolicy::Expanding);
        expanding.setHorizontalStretch(1);
        stacked_widget->setSizePolicy(expanding);
        frame_layout->addWidget(stacked_widget);

        // The pages are created without a parent and handed over to the stack by addWidget. A page
        // left out of the stack would have no owner.
        loading_tab = named(new QWidget(), "loading_tab");
        gridLayout_6 = named(new QGridLayout(loading_tab), "gridLayout_6");
        loading_widget = named(new ProgressWidget(loading_tab), "loading_widget");
        loading_widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        gridLayout_6->addWidget(loading_widget, 0, 0);
        // Sits below the progress display in row 1; it gets no text or icon here.
        refresh_loading = named(new Button(loading_tab), "refresh_loading");
        gridLayout_6->addWidget(refresh_loading, 1, 0);
        stacked_widget->addWidget(loading_tab);

        view_panel_container = named(new QWidget(), "view_panel_container");
        view_panel_container_layout = named(new QGridLayout(view_panel_container), "view_panel_container_layout");
        view_panel_container_layout->setSpacing(0);
        view_panel_container_layout->setContentsMargins(0, 0, 0, 0);
        stacked_widget->addWidget(view_panel_container);

        error_page = named(new QWidget(), "error_page");
        gridLayout_7 = named(new QGridLayout(error_page), "gridLayout_7");
        error_image_view = named(new ImageView(error_page), "error_image_view");
        gridLayout_7->addWidget(error_image_view, 0, 0);
        error_refresh_button = named(new Button(error_page), "error_refresh_button");
        error_refresh_button->setText("Retry");
        gridLayout_7->addWidget(error_refresh_button, 1, 0);
        stacked_widget->addWidget(error_page);

        last_screenshot = named(new ImageView(), "last_screenshot");
        stacked_widget->addWidget(last_screenshot);
        // Starts on the first page added, the loading page, until other code switches.
        stacked_widget->setCurrentIndex(0);
        main_layout->addWidget(frame);

        // Must exist together with its layout before the first call of tool, which uses both
        // pointers.
        camera_toolbar = named(new QWidget(form), "camera_toolbar");
        camera_toolbar_layout = named(new QHBoxLayout(camera_toolbar), "camera_toolbar_layout");
        camera_toolbar_layout->setSpacing(0);
        camera_toolbar_layout->setContentsMargins(0, 0, 0, 0);
        // The order of these calls is the order of the buttons from the start of the row, because
        // each one is appended to the layout.
        refresh_button = tool("refresh_button");
        take_image_button = tool("take_image_button");
        light_button = tool("light_button");
        light_button->setCheckable(true);
        // The light starts as switched on. Nothing can be connected to the new button yet, so this
        // first check triggers no action.
        light_button->setChecked(true);
        record_button = tool("record_button");
        record_button->setCheckable(true);
        // Tints the button red only in its checked state, which it can reach only because it was
        // made checkable above.
        record_button->setStyleSheet(":checked {  background-color: rgb(250, 100, 100) }");
        recording_widget = named(new QWidget(camera_toolbar), "recording_widget");
        horizontalLayout_3 = named(new QHBoxLayout(recording_widget), "horizontalLayout_3");
        // Clears three margins but keeps the right one that the style supplies, which leaves a gap
        // between the time label and the next button.
        horizontalLayout_3->setContentsMargins(0, 0, horizontalLayout_3->contentsMargins().right(), 0);
        // Not made with tool, because it belongs in the recording group's layout and not directly
        // in the toolbar row.
        pause_recording_button = named(new Button(recording_widget), "pause_recording_button");
        pause_recording_button->setCheckable(true);
        pause_recording_button->setAutoRaise(true);
        horizontalLayout_3->addWidget(pause_recording_button);
        record_time = named(new QLabel("00:00:00", recording_widget), "record_time");
        horizontalLayout_3->addWidget(record_time);
        // Added at this point so that the group stands right after the record button.
        camera_toolbar_layout->addWidget(recording_widget);
        invert_image_button = tool("invert_image_button");
        invert_image_button->setCheckable(true);
        orient_camera_button = tool("orient_camera_button");
        zoom_in_button = tool("zoom_in_button");
        zoom_out_button = tool("zoom_out_button");
        swap_camera_button = tool("swap_camera_button");
        moveable_button = tool("moveable_button");
        moveable_button->setCheckable(true);
        settings_button = tool("settings_button");
        custom_widget_area = named(new QWidget(camera_toolbar), "custom_widget_area");
        custom_widget_area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        custom_widget_layout = named(new QHBoxLayout(custom_widget_area), "custom_widget_layout");
        custom_widget_layout->setSpacing(0);
        custom_widget_layout->setContentsMargins(0, 0, 0, 0);
        // The only item with a stretch factor, so it takes the spare width and the buttons stay
        // packed together at the start of the row.
        camera_toolbar_layout->addWidget(custom_widget_area, 1);
        main_layout->addWidget(camera_toolbar);
    }

  private:
    // Sets the object name and returns the same pointer with its own type, so creation, naming and
    // assignment fit in one expression. The names let style sheets and findChild reach the
    // widgets, so renaming one can break such a lookup.
    template <class T> static T* named(T* object, char const* name)
    {
        object->setObjectName(name);
        return object;
    }
    // Creates a flat toolbar button and appends it to the toolbar row. camera_toolbar and
    // camera_toolbar_layout must be set before the call.
    Button* tool(char const* name)
    {
        auto* button = named(new Button(camera_toolbar), name);
        button->setAutoRaise(true);
        camera_toolbar_layout->addWidget(button);
        return button;
    }
};
} // namespace KALTO
