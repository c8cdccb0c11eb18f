#pragma once
#include "Outside/Hardware/Connections/ConnectionInfo.h"

#include <QWidget>

namespace KALTO
{
class Connection;
class Model;

/// One page of the connection dialog: it edits a connection record of one kind of transport (written by the
/// module that brings the transport) and can build the connection the record describes. User-interface thread.
class ConnectionDialog : public QWidget
{
    Q_OBJECT

  public:
    /// A plain widget with the given parent and no window flags.
    explicit ConnectionDialog(QWidget* parent = nullptr);

    /// A new, unopened connection built from connectionInfo() and the model, with no logs and no Qt parent,
    /// whatever the record holds; the caller owns it and opens it.
    [[nodiscard]] virtual Connection* createConnection(Model const& model) const;
    /// Resets the page to no connection.
    virtual void clear() = 0;
    /// The connection the page currently describes.
    [[nodiscard]] virtual ConnectionInfo connectionInfo() const = 0;
    virtual void setConnectionInfo(ConnectionInfo const& info) = 0;
    /// Whether the page can edit that connection.
    [[nodiscard]] virtual bool handlesConnection(ConnectionInfo const& info) = 0;

  signals:
    /// The user confirmed the page; its connectionInfo() is ready.
    void acceptedSignal();
    /// The user abandoned the page.
    void cancelSignal();
};
} // namespace KALTO
