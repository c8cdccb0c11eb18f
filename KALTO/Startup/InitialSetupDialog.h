#pragma once
#include <QWidget>

class QGridLayout;
class QVBoxLayout;

namespace KALTO
{
class Button;
class FileAndFolderSettingsDialog;
class ImageView;
class QCustomLabel;
class QCustomStackedWidget;
class TranslationCombo;
class UnitsDialog;
class WindowManager;

/// The first-run wizard: a window-modal stack of pages (welcome with language, lighting and touch choices;
/// units; folders; pages registered later) with Previous/Exit and Next/Finish below. Every page changes its
/// settings at once, so Finish only hides the wizard and emits finishedSignal.
/// States: first page (Previous reads "Exit"), a middle page, the last page (Next reads "Finish").
class InitialSetupDialog : public QWidget
{
    Q_OBJECT

  public:
    explicit InitialSetupDialog(WindowManager* window_manager, QWidget* parent = nullptr);
    ~InitialSetupDialog() override;

    /// Whether a wizard is shown in this process (set by setVisible, cleared by the destructor).
    static bool s_visible;

    /// Appends a page and refreshes the buttons and the title.
    void addWidget(QWidget* page);
    /// Removes a page, then refreshes the buttons and the title.
    void removeWidget(QWidget* page);
    /// Returns to the first page, when there is one.
    void resetDialog();
    [[nodiscard]] bool hasContent() const;

    void setVisible(bool visible) override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    [[nodiscard]] QCustomStackedWidget* pageStack() const { return m_stack; }
    [[nodiscard]] Button* nextButton() const { return m_next; }
    [[nodiscard]] Button* previousButton() const { return m_previous; }

  signals:
    void finishedSignal();

  public:
    /// Titles of the buttons and of the wizard for the current page.
    void updateWidgets();

  protected:
    void setupInitialPage();
    void setupUnitsTab();
    void setupFolderTab();
    void setupButtons();
    void retranslate();

  private:
    void next();
    void previous();
    /// Pages never shown keep the size hints their layouts cached while they were being built: taken
    /// afresh once before the wizard is sized.
    void refreshPageHints() const;

    QCustomStackedWidget* m_stack = nullptr;
    QWidget* m_welcome_page = nullptr;
    QCustomLabel* m_message = nullptr;
    ImageView* m_logo = nullptr;
    QCustomLabel* m_language_label = nullptr;
    QCustomLabel* m_language_note = nullptr;
    TranslationCombo* m_language = nullptr;
    WindowManager* m_window_manager = nullptr;
    QCustomLabel* m_lighting_label = nullptr;
    QCustomLabel* m_lighting_note = nullptr;
    Button* m_lighting_button = nullptr;
    QCustomLabel* m_touch_label = nullptr;
    Button* m_touch_button = nullptr;
    QVBoxLayout* m_main_layout = nullptr;
    Button* m_next = nullptr;
    Button* m_previous = nullptr;
    UnitsDialog* m_units_page = nullptr;
    FileAndFolderSettingsDialog* m_folder_page = nullptr;
    mutable bool m_page_hints_fresh = false;
};
} // namespace KALTO
