#pragma once
#include "Outside/Hardware/Connections/ConnectionInfo.h"
#include "Outside/Widgets/Buttons/Button.h"

#include <QPointer>
#include <QWidget>

namespace KALTO
{
class ConnectionSetupWidget;

/// A compact connection chooser: a button that shows the chosen connection's name ("Setup" when there is none) and
/// opens the set-up widget as a pop-up, and a "Clear" button (shown only when allowed and a connection is chosen)
/// that forgets it. Keeps its own copy of the record; every change made through the widget emits
/// connectionModifiedSignal once. Disabled while its pop-up is open. User-interface thread.
class ConnectionWidget : public QWidget
{
    Q_OBJECT

  public:
    explicit ConnectionWidget(QWidget* parent = nullptr);
    ~ConnectionWidget() override;

    /// A copy of the chosen record.
    [[nodiscard]] ConnectionInfo connectionInfo() const { return m_connection; }
    /// Takes the record: the button shows its name, the clear button follows.
    void setConnection(ConnectionInfo const& info);
    /// Back to the default record.
    void clearConnection();
    void setAllowClearButton(bool allow);
    [[nodiscard]] bool allowsClearButton() const { return m_allow_clear_button; }
    void setAllowConnect(bool allow) { m_allow_connect = allow; }
    void setAllowDisconnect(bool allow) { m_allow_disconnect = allow; }
    // Kept for callers that set them; the row looks the same either way.
    void setButtonState(Button::ButtonState) {}
    void setShowBluetoothSettingsButton(bool) {}
    void setShowWiFiSettingsButton(bool) {}

    [[nodiscard]] Button* mainButton() const { return m_main_button; }
    [[nodiscard]] Button* clearButton() const { return m_clear_button; }
    /// The pop-up, null before its first opening.
    [[nodiscard]] ConnectionSetupWidget* setupWidget() const { return m_setup_widget.data(); }

  signals:
    void connectionRequested();
    void connectionModifiedSignal();

  public slots:
    void updatedSlot() {}

  private:
    void openSetupDialog();
    void setupAccepted();
    void setupCancelled();
    void updateClearButton();

    ConnectionInfo m_connection;
    Button* m_main_button;
    Button* m_clear_button;
    QPointer<ConnectionSetupWidget> m_setup_widget;
    bool m_allow_connect = true;
    bool m_allow_disconnect = true;
    bool m_allow_clear_button = false;
};
} // namespace KALTO
