#pragma once
// Connection dialog factories for the tests: "Network" (TCP, UDP, UDPLH), "Bluetooth" (BTD, BTS) and "Loopback"
// (LOOP), whose pages edit a type and an address and confirm or abandon with two buttons.
#include "DevicePanels/Connections/ConnectionDialog.h"
#include "DevicePanels/Connections/ConnectionDialogFactory.h"

#include <QLineEdit>
#include <QPushButton>
#include <initializer_list>
#include <string>
#include <vector>

namespace KALTO::Testing
{
class TestConnectionPage : public ConnectionDialog
{
  public:
    TestConnectionPage(ConnectionDialogFactory const& factory, QString const& title);

    void clear() override;
    [[nodiscard]] ConnectionInfo connectionInfo() const override;
    void setConnectionInfo(ConnectionInfo const& info) override;
    [[nodiscard]] bool handlesConnection(ConnectionInfo const& info) override;

    QLineEdit* type_edit;
    QLineEdit* address_edit;
    QPushButton* ok_button;
    QPushButton* cancel_button;

  private:
    ConnectionDialogFactory const& m_factory;
};

class TestConnectionFactory : public ConnectionDialogFactory
{
  public:
    TestConnectionFactory(char const* title, char const* icon, std::initializer_list<char const*> types);

    [[nodiscard]] TranslatedString title() const override;
    [[nodiscard]] String icon() const override;
    [[nodiscard]] bool handlesType(String const& type) const override;
    [[nodiscard]] ConnectionDialog* createConnectionDialog() const override;

  private:
    char const* m_title;
    char const* m_icon;
    std::vector<String> m_types;
};

/// Registers the three factories once, in the order Network, Bluetooth, Loopback; later calls do nothing.
void RegisterTestConnectionFactories();
TestConnectionFactory& NetworkTestFactory();
TestConnectionFactory& BluetoothTestFactory();

/// The bytes of a String as a std::string, for comparisons that print well.
inline std::string StdText(String const& text)
{
    return std::string(text.c_str(), text.size());
}

/// Saves a picture of the widget in the build's screenshot folder.
void SaveScreenshot(QWidget& widget, char const* name);
} // namespace KALTO::Testing
