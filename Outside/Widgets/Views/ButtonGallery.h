#pragma once

#include <QPointer>
#include <QScrollArea>
#include <vector>

class QGridLayout;

namespace KALTO
{
class Button;

/// A scrolling grid of buttons that fills the width: as many columns as fit, hidden buttons skipped,
/// laid out again when resized. A button deleted by its owner leaves the gallery. User-interface thread.
class ButtonGallery : public QScrollArea
{
    Q_OBJECT

  public:
    explicit ButtonGallery(QWidget* parent = nullptr);
    ~ButtonGallery() override;

    /// Takes the button into the grid (the gallery's content becomes its parent).
    void addButton(Button* button);
    /// Takes the button out without deleting it (it is left without a parent).
    void removeButton(Button* button);
    /// Deletes every button.
    virtual void clear();
    /// Orders the buttons by their titles, numbers by value and case ignored.
    void sortButtons();
    void updateGalleryLayout();
    /// Reaches every button, also those added later.
    void setIconSizeMultiplier(float multiplier);
    [[nodiscard]] std::vector<Button*> buttons() const;
    /// The columns of the last layout.
    [[nodiscard]] int columnCount() const { return m_columns; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* m_content;
    QGridLayout* m_grid;
    std::vector<QPointer<Button>> m_buttons;
    float m_icon_multiplier = 1.0f;
    int m_columns = 1;
};
} // namespace KALTO
