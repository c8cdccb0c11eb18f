#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "KALTO/ModelManager/QTDesignObject.h"

#include <QMetaObject>
#include <QObject>

namespace KALTO
{
/// The design object a bound widget follows, with the widget's connections to its update and delete signals.
/// Taking another target drops the connections to the old one.
class DesignObjectTargetLink
{
  public:
    DesignObjectTargetLink() = default;
    DesignObjectTargetLink(DesignObjectTargetLink const&) = delete;
    DesignObjectTargetLink& operator=(DesignObjectTargetLink const&) = delete;
    ~DesignObjectTargetLink() { release(); }

    /// Takes the target and connects its signals to the receiver's slots (the receiver is their context);
    /// false, nothing changed, when that target is already held.
    template <class Receiver>
    bool set(DynamicPointer<QTDesignObject> const& target, Receiver* receiver, void (Receiver::*updated)(),
             void (Receiver::*deleted)())
    {
        if (target.get() == m_target.get() && m_target)
            return false;
        release();
        m_target = target;
        if (m_target)
        {
            m_updated = QObject::connect(m_target.get(), &QTDesignObject::updatedSignal, receiver, updated);
            m_deleted = QObject::connect(m_target.get(), &QTDesignObject::deletedSignal, receiver, deleted);
        }
        return true;
    }
    [[nodiscard]] DynamicPointer<QTDesignObject> const& target() const { return m_target; }

  private:
    void release()
    {
        if (m_updated)
            QObject::disconnect(m_updated);
        if (m_deleted)
            QObject::disconnect(m_deleted);
        m_updated = QMetaObject::Connection();
        m_deleted = QMetaObject::Connection();
    }

    DynamicPointer<QTDesignObject> m_target;
    QMetaObject::Connection m_updated;
    QMetaObject::Connection m_deleted;
};
} // namespace KALTO
