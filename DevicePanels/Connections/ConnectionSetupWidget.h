#pragma once
#include "Base/Containers/Buffer.h"
#include "Outside/Hardware/Connections/ConnectionInfo.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"

namespace KALTO
{
class ConnectionDialog;
class ConnectionDialogFactory;

/// A tab per connection dialog factory registered when the widget was built, in registration order; each tab is
/// that factory's page. Records go to the first page that handles them; the pages' accept and cancel signals are
/// forwarded. The pages belong to the tab widget. User-interface thread.
class ConnectionSetupWidget : public QCustomTabWidget
{
    Q_OBJECT

  public:
    explicit ConnectionSetupWidget(QWidget* parent = nullptr);

    /// The record of the current tab's page; the default record when there is no page.
    [[nodiscard]] ConnectionInfo connectionInfo() const;
    /// Gives the record to the first page that handles it and shows that page; nothing when none does.
    void setConnectionInfo(ConnectionInfo const& info);
    /// Clears every page.
    void clearConnection();

  signals:
    void acceptedSignal();
    void cancelledSignal();

  private:
    void init();

    Buffer<ConnectionDialog*> m_pages;
    Buffer<ConnectionDialogFactory*> m_factories;
};
} // namespace KALTO
