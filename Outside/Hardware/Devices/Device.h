#pragma once
#include "Outside/Design/Objects/Model.h"

#include <QObject>

namespace KALTO
{
class InfoPipe;
class TranslatedString;

/// An instrument, at once a design model (its id, name and properties come from the model) and a Qt object whose
/// onUpdated() announces new readings. Listeners connect with Qt's automatic connection, so readings that a device
/// thread announces arrive queued on the listener's thread.
class Device : public QObject, public Model
{
    Q_OBJECT

  public:
    /// An empty model gives the device a new one of type "device".
    Device(Model const& model, InfoPipe* log, QObject* parent);
    ~Device() override;
    Device(Device const&) = delete;
    Device& operator=(Device const&) = delete;
    // Both bases name a setter so: Qt's takes a property name, the model's a property number.
    using DesignObject::setProperty;
    using QObject::setProperty;

    /// The device log (not owned; may be null): where the device reports what it does.
    void setLog(InfoPipe* log) { m_log = log; }
    [[nodiscard]] InfoPipe* log() const { return m_log; }
    /// Reports a problem at level 50 to the device log; nothing without one.
    void showWarning(TranslatedString const& warning) const;

  signals:
    /// New readings or a change of state.
    void onUpdated();

  private:
    InfoPipe* m_log = nullptr;
};
} // namespace KALTO
