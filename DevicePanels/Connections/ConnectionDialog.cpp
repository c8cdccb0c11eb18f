/*
 * Turns the record that the concrete page reports at the time of the call into a new connection.
 */
#include "DevicePanels/Connections/ConnectionDialog.h"

#include "Outside/Hardware/Connections/Connection.h"

namespace KALTO
{
ConnectionDialog::ConnectionDialog(QWidget* parent) : QWidget(parent) {}

Connection* ConnectionDialog::createConnection(Model const& model) const
{
    return new Connection(connectionInfo(), model, nullptr, nullptr, nullptr);
}
} // namespace KALTO
