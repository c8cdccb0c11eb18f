#pragma once

#include "Base/Settings/KeyControllerBase.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"

#include <QPointer>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace KALTO
{
class BasicKeyController;
class KeyController;

/// The key-binding editor: one section per rebindable controller of a registry, one row per key option
/// (its name and its key). Clicking a row's key captures the next key press, from the registry (the
/// editor registers itself there while capturing, so it is asked first) or from its own keys, as the new
/// binding; Escape cancels. While capturing every key event is taken, so no command runs. The
/// registration never outlives the capture or the editor. User-interface thread only.
class KeystrokeWidget : public QWidget, public KeyControllerBase
{
    Q_OBJECT

  public:
    KeystrokeWidget(KeyController& controller, QWidget* parent = nullptr);
    ~KeystrokeWidget() override;

    /// Puts every controller's defaults in place, saves its file and shows the rows again.
    void resetToDefaults();
    /// Shows the controllers and their keys again.
    void refresh();
    [[nodiscard]] bool isCapturing() const { return m_capture_controller != nullptr; }
    /// Takes the event while capturing.
    bool processKeyEvent(KeyEvent const& event, DesignObjectLookup* lookup, Camera* camera) override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void startCapture(BasicKeyController* controller, String const& id, QPushButton* button);
    void endCapture();
    [[nodiscard]] bool controllerIsListed(BasicKeyController const* controller) const;

    KeyController& m_controller;
    UUID const m_id;
    QVBoxLayout* m_sections;
    BasicKeyController* m_capture_controller = nullptr;
    String m_capture_id;
    QPointer<QPushButton> m_capture_button;
};
} // namespace KALTO
