#pragma once

#include <QApplication>

namespace KALTO
{
/// The program's Qt application: an exception that leaves an event handler is shown with QTErrorDialog
/// instead of ending the program.
class KALTOApplication : public QApplication
{
    Q_OBJECT

  public:
    /// Qt keeps the reference to argc: it must outlive the application.
    KALTOApplication(int& argc, char** argv);
    ~KALTOApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
};
} // namespace KALTO
