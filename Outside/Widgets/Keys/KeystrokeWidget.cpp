/*
 * Lists the options of each BasicKeyController, one box per controller and one button per option,
 * and rebinds an option to the next key pressed. A click starts a capture, which notes the
 * controller, option id and button and adds this widget to the KeyController. The Qt handlers at
 * the end convert key events and pass them to processKeyEvent, which sets the option or cancels.
 * endCapture removes the widget from the KeyController again and refreshes the button's text.
 * m_capture_controller is non-null just while a capture runs, so the other capture fields count
 * only then.
 */
#include "Outside/Widgets/Keys/KeystrokeWidget.h"

#include "Base/Settings/BasicKeyController.h"
#include "Base/Settings/KeyController.h"
#include "Base/Settings/KeyEvent.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace KALTO
{
namespace
{
constexpr std::uint32_t EscapeKey = 256;

QString Q(TranslatedString const& text)
{
    return StringStream<QString>::fromString(text.translation());
}

QString KeyText(KeyEvent const& event)
{
    TranslatedString text;
    StringStream<KeyEvent>::toDisplayString(event, text);
    return Q(text);
}

/// Shift, Ctrl, Alt and Meta alone make no binding: they wait for the key they modify.
bool IsModifierKey(std::uint32_t key)
{
    return key == 16 || key == 17 || key == 18 || (key >= 160 && key <= 165);
}
} // namespace

KeystrokeWidget::KeystrokeWidget(KeyController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_id(UUID::CreateUUID())
{
    m_sections = new QVBoxLayout(this);
    setFocusPolicy(Qt::StrongFocus);
    refresh();
}

KeystrokeWidget::~KeystrokeWidget()
{
    // Also covers a widget destroyed in the middle of a capture, which is still registered under
    // m_id. The KeyController is held by reference and used here, so it must outlive the widget.
    m_controller.removeController(m_id);
}

bool KeystrokeWidget::controllerIsListed(BasicKeyController const* controller) const
{
    // Compares pointers with the present list, so a click handler can check the controller it
    // remembered when its row was built.
    for (KeyControllerBase* listed : m_controller.controllers())
        if (listed == controller)
            return true;
    return false;
}

void KeystrokeWidget::refresh()
{
    // Comes before the rows are cleared, since the button of a running capture is one of them.
    endCapture();
    QTTools::ClearLayout(m_sections, true);
    for (KeyControllerBase* listed : m_controller.controllers())
    {
        auto* const controller = dynamic_cast<BasicKeyController*>(listed);
        if (controller == nullptr)
            continue;
        auto* const box = new QGroupBox(Q(controller->keyControllerTitle()), this);
        auto* const rows = new QGridLayout(box);
        int row = 0;
        for (KeyOption const& option : controller->currentKeyMaps())
        {
            auto* const label = new QLabel(Q(option.label), box);
            // Keeps a label that looks like markup from being rendered as such.
            label->setTextFormat(Qt::PlainText);
            auto* const key = new QPushButton(KeyText(option.keyEvent), box);
            key->setObjectName(StringStream<QString>::fromString(option.id));
            key->installEventFilter(this);
            // The click handler needs its own copy, because option is only valid within the loop.
            String const id = option.id;
            connect(key, &QPushButton::clicked, this,
                    [this, controller, id, key]()
                    {
                        // The list may have changed since the rows were built; a click for a
                        // controller no longer in it does nothing.
                        if (controllerIsListed(controller))
                            startCapture(controller, id, key);
                    });
            rows->addWidget(label, row, 0);
            rows->addWidget(key, row, 1);
            ++row;
        }
        m_sections->addWidget(box);
    }
    m_sections->addStretch(1);
}

void KeystrokeWidget::resetToDefaults()
{
    endCapture();
    for (KeyControllerBase* listed : m_controller.controllers())
        if (auto* const controller = dynamic_cast<BasicKeyController*>(listed))
        {
            controller->resetKeyControllerToDefaults();
            controller->saveINIOptions(false);
        }
    // Rebuilds the rows, so the buttons show the keys after the reset.
    refresh();
}

void KeystrokeWidget::startCapture(BasicKeyController* controller, String const& id, QPushButton* button)
{
    // Only one capture runs at a time: starting another, even on the same button, first ends the
    // earlier one and gives its button the key text back.
    endCapture();
    m_capture_controller = controller;
    m_capture_id = id;
    m_capture_button = button;
    button->setText(tr("Press a key..."));
    // With the focus on the button, Qt sends the next keys there, where eventFilter takes them.
    button->setFocus();
    m_controller.addController(m_id, this);
}

void KeystrokeWidget::endCapture()
{
    if (m_capture_controller == nullptr)
        return;
    m_controller.removeController(m_id);
    BasicKeyController* const controller = m_capture_controller;
    m_capture_controller = nullptr;
    // The text is read afresh from the controller, so the button shows the new key after a change
    // and the old one after Escape.
    if (QPushButton* const button = m_capture_button.data())
        for (KeyOption const& option : controller->currentKeyMaps())
            if (option.id == m_capture_id)
                button->setText(KeyText(option.keyEvent));
    m_capture_button = nullptr;
}

bool KeystrokeWidget::processKeyEvent(KeyEvent const& event, DesignObjectLookup*, Camera*)
{
    if (m_capture_controller == nullptr)
        return false;
    // Releases, lone modifiers and key 0 are consumed while the capture goes on waiting. For
    // Ctrl+K, the press of Ctrl stops here and the press of K makes the binding.
    if (event.eventType != KeyEvent::PRESSED || IsModifierKey(event.key) || event.key == 0)
        return true;
    // Escape cancels, so it cannot itself be bound here.
    if (event.key == EscapeKey)
    {
        endCapture();
        return true;
    }
    BasicKeyController* const controller = m_capture_controller;
    if (!controllerIsListed(controller))
    {
        endCapture();
        return true;
    }
    // Finds the option by its id and changes a copy, so its other fields reach setKeyOption as
    // they were. An id no longer present changes nothing.
    for (KeyOption const& option : controller->currentKeyMaps())
        if (option.id == m_capture_id)
        {
            KeyOption changed = option;
            changed.keyEvent = event;
            controller->setKeyOption(changed);
            break;
        }
    // Must follow setKeyOption, because endCapture takes the button's text from the controller's
    // current options.
    endCapture();
    return true;
}

void KeystrokeWidget::keyPressEvent(QKeyEvent* event)
{
    // Serves the case that the focus is on this widget instead of the capture's button.
    if (isCapturing())
    {
        processKeyEvent(QTTools::convert(event), nullptr, nullptr);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool KeystrokeWidget::eventFilter(QObject* watched, QEvent* event)
{
    // During a capture the button sees neither presses nor releases, so Space becomes the new key
    // instead of clicking the button. Other buttons keep their keys.
    if (isCapturing() && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        watched == m_capture_button.data())
    {
        processKeyEvent(QTTools::convert(static_cast<QKeyEvent*>(event)), nullptr, nullptr);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
} // namespace KALTO
