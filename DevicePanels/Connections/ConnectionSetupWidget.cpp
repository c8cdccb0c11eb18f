/*
 * Shows one page per registered connection kind and moves records in and out of them. The
 * constructor copies the factory list and builds the pages once; after that, reading goes through
 * the current tab and writing through the list of pages.
 */
#include "DevicePanels/Connections/ConnectionSetupWidget.h"

#include "Base/Text/Translator.h"
#include "DevicePanels/Connections/ConnectionDialog.h"
#include "DevicePanels/Connections/ConnectionDialogFactory.h"
#include "Outside/Widgets/Text/StringStreamQString.h"

namespace KALTO
{
ConnectionSetupWidget::ConnectionSetupWidget(QWidget* parent) : QCustomTabWidget(parent)
{
    init();
}

void ConnectionSetupWidget::init()
{
    setWindowTitle(StringStream<QString>::fromString(_t("Connection").translation()));
    m_factories = ConnectionDialogFactory::ConnectionDialogFactories();
    for (ConnectionDialogFactory* factory : m_factories)
    {
        ConnectionDialog* const page = factory->createConnectionDialog();
        // A factory may give no page, so positions in m_pages and m_factories need not match.
        if (page == nullptr)
            continue;
        m_pages.add(page);
        connect(page, &ConnectionDialog::acceptedSignal, this, &ConnectionSetupWidget::acceptedSignal);
        connect(page, &ConnectionDialog::cancelSignal, this, &ConnectionSetupWidget::cancelledSignal);
        addWidget(page);
    }
}

ConnectionInfo ConnectionSetupWidget::connectionInfo() const
{
    // No current tab, or one that is not a ConnectionDialog, gives null here and so the default
    // record.
    auto* const page = qobject_cast<ConnectionDialog*>(currentWidget());
    return page != nullptr ? page->connectionInfo() : ConnectionInfo();
}

void ConnectionSetupWidget::setConnectionInfo(ConnectionInfo const& info)
{
    for (ConnectionDialog* page : m_pages)
    {
        // The other pages keep what they held.
        if (page->handlesConnection(info))
        {
            page->setConnectionInfo(info);
            setCurrentWidget(page);
            return;
        }
    }
}

void ConnectionSetupWidget::clearConnection()
{
    for (ConnectionDialog* page : m_pages)
        page->clear();
}
} // namespace KALTO
