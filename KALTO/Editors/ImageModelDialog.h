#pragma once

#include "KALTO/Editors/Editor.h"

class QHBoxLayout;

namespace KALTO
{
class DesignObject;
class DesignObjectStringWidget;
class ImageView;
class QCustomTextEdit;

/// The properties pane of an image object: the picture, the object's name and its description. An object
/// without a description of its own shows the one of its nearest ancestor that has one; only the user's
/// typing writes the object's own description (directly under the write lock, stamped).
class ImageModelDialog : public Editor
{
  public:
    ImageModelDialog(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~ImageModelDialog() override;

    /// Shows the picture and, unless the user is typing in it, the description.
    void updateValues() override;
    /// Stacks the picture above the information column for a report, else puts them side by side.
    void setIsReport(bool report);
    /// The ordinary size hint, each dimension limited to half the size of the widget's screen.
    [[nodiscard]] QSize sizeHint() const override;

    /// The object's description, else the nearest ancestor's that has one, else the object's own (empty).
    [[nodiscard]] static TranslatedString InheritedDescription(DesignObject const& object);

    [[nodiscard]] ImageView* imageView() const { return m_image_view; }
    [[nodiscard]] QCustomTextEdit* descriptionEdit() const { return m_description_edit; }
    [[nodiscard]] DesignObjectStringWidget* nameWidget() const { return m_name_widget; }
    [[nodiscard]] QHBoxLayout* mainLayout() const { return m_main_layout; }

  private:
    void writeDescription();
    void showDescription(QString const& text);

    QHBoxLayout* m_main_layout;
    ImageView* m_image_view;
    QCustomTextEdit* m_description_edit;
    DesignObjectStringWidget* m_name_widget = nullptr;
};
} // namespace KALTO
