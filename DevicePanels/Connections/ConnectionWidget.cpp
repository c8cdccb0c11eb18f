/*
 * Holds one connection record and lets the user change it through a pop-up built on first use.
 * Opening disables this row and loads the record into the pop-up; accepting copies the edited
 * record back, hides the pop-up and signals the change, while cancelling only hides it, and both
 * enable the row again. Changes from code and from the user pass through setConnection, which
 * hands the record to an existing pop-up and updates both buttons.
 */
#include "DevicePanels/Connections/ConnectionWidget.h"

#include "Base/Text/Translator.h"
#include "DevicePanels/Connections/ConnectionSetupWidget.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QHBoxLayout>

namespace KALTO
{
ConnectionWidget::ConnectionWidget(QWidget* parent)
    : QWidget(parent), m_main_button(new Button(this)), m_clear_button(new Button(this))
{
    auto* const row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_main_button);
    row->addWidget(m_clear_button);
    m_clear_button->setup(_t("Clear"), String(),
                          [this](Button*)
                          {
                              clearConnection();
                              emit connectionModifiedSignal();
                          });
    m_main_button->setup(_t("Setup"), String(), [this](Button*) { openSetupDialog(); });
    updateClearButton();
}

ConnectionWidget::~ConnectionWidget()
{
    // The pop-up has no parent of ours; it lives as long as this row.
    delete m_setup_widget.data();
}

void ConnectionWidget::setConnection(ConnectionInfo const& info)
{
    // A caller may pass m_connection itself, which needs no copying onto itself.
    if (&info != &m_connection)
        m_connection = info;
    if (m_setup_widget)
        m_setup_widget->setConnectionInfo(m_connection);
    m_main_button->setTitle(m_connection.name.isEmpty() ? _t("Setup") : m_connection.name);
    updateClearButton();
}

void ConnectionWidget::clearConnection()
{
    setConnection(ConnectionInfo());
}

void ConnectionWidget::setAllowClearButton(bool allow)
{
    m_allow_clear_button = allow;
    updateClearButton();
}

void ConnectionWidget::updateClearButton()
{
    bool const visible = m_allow_clear_button && (!m_connection.address.isEmpty() || !m_connection.type.isEmpty());
    // Animates only on screen; a hidden row, as during construction, takes the new state at once.
    if (isVisible())
        ResizeVisibleAnimation::run(m_clear_button, visible, false, -1, 0);
    else
        m_clear_button->setVisible(visible);
}

void ConnectionWidget::openSetupDialog()
{
    setEnabled(false);
    // Reused on later openings, since connecting the same pop-up again would handle each
    // acceptance twice.
    if (!m_setup_widget)
    {
        m_setup_widget = new ConnectionSetupWidget(nullptr);
        connect(m_setup_widget, &ConnectionSetupWidget::acceptedSignal, this, &ConnectionWidget::setupAccepted);
        connect(m_setup_widget, &ConnectionSetupWidget::cancelledSignal, this, &ConnectionWidget::setupCancelled);
    }
    m_setup_widget->setConnectionInfo(m_connection);
    QTTools::ShowDialog(m_setup_widget, PopupInfo(m_main_button), PopupInfo());
}

void ConnectionWidget::setupAccepted()
{
    setConnection(m_setup_widget->connectionInfo());
    QTTools::HideDialog(m_setup_widget, PopupInfo(m_main_button));
    // Sent after the record is stored, so that listeners calling connectionInfo() get the new one.
    emit connectionModifiedSignal();
    updateClearButton();
    setEnabled(true);
}

void ConnectionWidget::setupCancelled()
{
    QTTools::HideDialog(m_setup_widget, PopupInfo(m_main_button));
    setEnabled(true);
}
} // namespace KALTO
