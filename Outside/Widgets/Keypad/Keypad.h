#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace KALTO
{
class QCustomLineEdit;

/// The on-screen number keypad of the touch modes. A QCustomLineEdit taking the focus while the interface
/// is touch-optimised and WidgetOptions::use_keypad_in_touch is set becomes the current field and the
/// keypad asks to pop up; the focus leaving both the field and the keypad asks to hide. The editor starts
/// with the field's text; Enter writes it into the field as a user's edit and asks to hide, Escape asks
/// to hide without writing. Fields are held guarded. User-interface thread only.
class Keypad : public QWidget
{
    Q_OBJECT

  public:
    explicit Keypad(QWidget* parent = nullptr);
    ~Keypad() override;

    /// The application's keypad, made on the first call.
    [[nodiscard]] static Keypad* DefaultKeypad();

    /// Whoever shows the keypad places it beside the field rather than below it.
    bool vertical_placement = false;

    /// The field being edited; null when none is or it was deleted.
    [[nodiscard]] QCustomLineEdit* currentWidget() const { return m_current.data(); }
    /// The field edited before the current one.
    [[nodiscard]] QCustomLineEdit* lastWidget() const { return m_last.data(); }
    [[nodiscard]] QLineEdit* editor() const { return m_editor; }

  signals:
    void requestPopupSignal();
    void requestHideSignal();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void onFocusChanged(QWidget* old, QWidget* now);
    void pressKey(QString const& key);
    void enter();
    void escape();

    QPointer<QCustomLineEdit> m_current;
    QPointer<QCustomLineEdit> m_last;
    QLineEdit* m_editor;
    bool m_requested = false;
};
} // namespace KALTO
