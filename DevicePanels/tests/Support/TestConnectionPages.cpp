/*
 * Builds simple connection pages and the factories that make them. A factory holds a title, an
 * icon and a list of types, and each page it creates asks it back whether a connection is handled.
 * The network and Bluetooth factories are made on first use and shared by all callers;
 * registration hands them and a loopback factory to the dialog registry once.
 */
#include "Support/TestConnectionPages.h"

#include "Base/Text/TranslatedString.h"
#include "DevicePanels/Connections/ConnectionAddress.h"
#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPixmap>

namespace KALTO::Testing
{
// The page keeps a reference to the factory, which must outlive it. The edits and buttons are
// children of the page and are deleted with it.
TestConnectionPage::TestConnectionPage(ConnectionDialogFactory const& factory, QString const& title)
    : type_edit(new QLineEdit(this)), address_edit(new QLineEdit(this)), ok_button(new QPushButton("OK", this)),
      cancel_button(new QPushButton("Cancel", this)), m_factory(factory)
{
    setWindowTitle(title);
    auto* const form = new QFormLayout(this);
    form->addRow("Type", type_edit);
    form->addRow("Address", address_edit);
    // Made without a parent, because addRow hands it to the form.
    auto* const buttons = new QHBoxLayout();
    buttons->addWidget(ok_button);
    buttons->addWidget(cancel_button);
    form->addRow(buttons);
    // The clicks are passed straight on as the dialog's signals; the fields aren't checked first.
    connect(ok_button, &QPushButton::clicked, this, &ConnectionDialog::acceptedSignal);
    connect(cancel_button, &QPushButton::clicked, this, &ConnectionDialog::cancelSignal);
}

void TestConnectionPage::clear()
{
    type_edit->clear();
    address_edit->clear();
}

ConnectionInfo TestConnectionPage::connectionInfo() const
{
    ConnectionInfo info;
    StringStream<QString>::toString(type_edit->text(), info.type);
    StringStream<QString>::toString(address_edit->text(), info.address);
    // The name is derived from type and address on each read, so setConnectionInfo needn't keep
    // the one it is given. Empty fields leave it unset.
    if (!info.isEmpty())
        info.name = TranslatedString(String(), ConnectionAddress::ConnectionString(info));
    return info;
}

void TestConnectionPage::setConnectionInfo(ConnectionInfo const& info)
{
    type_edit->setText(StringStream<QString>::fromString(info.type));
    address_edit->setText(StringStream<QString>::fromString(info.address));
}

bool TestConnectionPage::handlesConnection(ConnectionInfo const& info)
{
    return m_factory.handlesConnection(info);
}

// The title and icon are kept as pointers, so the caller must pass text that lives as long as the
// factory, such as literals. The types are copied.
TestConnectionFactory::TestConnectionFactory(char const* title, char const* icon,
                                             std::initializer_list<char const*> types)
    : m_title(title), m_icon(icon)
{
    for (char const* type : types)
        m_types.emplace_back(type);
}

TranslatedString TestConnectionFactory::title() const
{
    return TranslatedString(String(), String(m_title));
}

String TestConnectionFactory::icon() const
{
    return String(m_icon);
}

bool TestConnectionFactory::handlesType(String const& type) const
{
    for (String const& known : m_types)
        if (known == type)
            return true;
    return false;
}

ConnectionDialog* TestConnectionFactory::createConnectionDialog() const
{
    // The page has no parent, so it belongs to the caller.
    return new TestConnectionPage(*this, QString::fromUtf8(m_title));
}

TestConnectionFactory& NetworkTestFactory()
{
    // Never deleted, so the registry and open pages can refer to it until the process ends.
    static auto* const factory = new TestConnectionFactory("Network", "wifi", {"TCP", "UDP", "UDPLH"});
    return *factory;
}

TestConnectionFactory& BluetoothTestFactory()
{
    static auto* const factory = new TestConnectionFactory("Bluetooth", "bluetooth", {"BTD", "BTS"});
    return *factory;
}

void RegisterTestConnectionFactories()
{
    // The initialiser of a static local runs once, so repeated calls can't register a factory
    // twice.
    static bool const registered = []()
    {
        ConnectionDialogFactory::RegisterConnectionFactory(&NetworkTestFactory());
        ConnectionDialogFactory::RegisterConnectionFactory(&BluetoothTestFactory());
        static auto* const loop = new TestConnectionFactory("Loopback", "link", {"LOOP"});
        ConnectionDialogFactory::RegisterConnectionFactory(loop);
        return true;
    }();
    (void)registered;
}

void SaveScreenshot(QWidget& widget, char const* name)
{
    // The folder and the name are joined as they are, so the macro has to end with a slash.
    QDir().mkpath(QStringLiteral(KALTO_SCREENSHOT_DIR));
    widget.grab().save(QStringLiteral(KALTO_SCREENSHOT_DIR) + QString::fromUtf8(name));
}
} // namespace KALTO::Testing
