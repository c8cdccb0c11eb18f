/*
 * Answers queries and makes changes through the record a handle shares, so a const method can
 * still alter the object and other copies of the handle see the result. Calls on an empty handle
 * write nothing. Plain setters change a cell alone, while the update methods write first and then
 * stamp the record with a time. Parent links on the records give both the direct parent and the
 * top of the tree.
 */
#include "Outside/Design/Objects/DesignObject.h"

#include "Outside/Design/Objects/Scene.h"

namespace KALTO
{
UUID DesignObject::uuid() const
{
    return m_record ? m_record->uuid() : UUID();
}

Scene DesignObject::getScene() const
{
    if (!m_record)
        return Scene();
    // Climbs until a record has no parent; an object already at the top is its own result.
    DesignObjectBase::Pointer top = m_record;
    for (DesignObjectBase::Pointer up = top->parent(); up; up = up->parent())
        top = up;
    return Scene(Model(top));
}

void DesignObject::setProperty(unsigned number, char const* text) const
{
    // The String makes the call pick the template overload, so the cell gets text rather than a
    // pointer.
    setProperty(number, String(text));
}

Time DesignObject::getModifiedTime() const
{
    return m_record ? m_record->timeCell(DesignObjectBase::modified_cell) : Time(0);
}

void DesignObject::updateDesignModifiedTime(Time const& time) const
{
    if (m_record)
        m_record->stamp(time);
}

Matrix<double, 4, 4> DesignObject::getTransform() const
{
    // Starting from the identity gives empty handles and unset cells a usable transform.
    Matrix<double, 4, 4> transform = Matrix<double, 4, 4>::Identity();
    if (m_record)
        m_record->readMatrixCell(object_transform_cell, transform);
    return transform;
}

void DesignObject::setTransform(Matrix<double, 4, 4> const& transform) const
{
    if (m_record)
        m_record->writeMatrixCell(object_transform_cell, transform);
}

void DesignObject::updateTransform(Matrix<double, 4, 4> const& transform, DesignObject const*) const
{
    if (!m_record)
        return;
    setTransform(transform);
    m_record->stamp(Time::SystemTime());
}

void DesignObject::updateDesignVisible(bool visible, DesignObject const*) const
{
    if (!m_record)
        return;
    // The cell holds the opposite sense: visible true writes false.
    m_record->writeCell(DesignObjectBase::hidden_cell, !visible);
    m_record->stamp(Time::SystemTime());
}

bool DesignObject::hasMetaData(String const& key) const
{
    return m_record && m_record->hasMetaData(key);
}

JSONNode DesignObject::metaData(String const& key) const
{
    return m_record ? m_record->metaData(key) : JSONNode();
}

JSONNode DesignObject::metaData() const
{
    return m_record ? m_record->metaData() : JSONNode();
}

void DesignObject::setMetaData(String const& key, JSONNode const& value) const
{
    if (m_record)
        m_record->setMetaData(key, value);
}

void DesignObject::setMetaData(String const& key, String const& value) const
{
    JSONNode node;
    node = value;
    setMetaData(key, node);
}

void DesignObject::setMetaData(String const& key, double value) const
{
    JSONNode node;
    node = value;
    setMetaData(key, node);
}

void DesignObject::setMetaData(String const& key, unsigned value) const
{
    JSONNode node;
    node = value;
    setMetaData(key, node);
}
} // namespace KALTO

namespace KALTO
{
void DesignObject::updateDesignVisible(bool visible, void const* lock) const
{
    if (!m_record)
        return;
    // The guard lives to the end of the call, so the flag and the time stamp are both written
    // under the lock.
    WLock const guard(lock);
    updateDesignVisible(visible, static_cast<DesignObject const*>(nullptr));
}

bool DesignObject::doesPropertyContain(unsigned number, String const& text, bool ignore_case) const
{
    String value;
    // A property never written can still match through its role's default text.
    if (!getProperty(number, value))
        return false;
    return value.indexOf(text, ignore_case) != String::npos;
}

bool DesignObject::doesPropertyBeginWith(unsigned number, String const& text, bool ignore_case) const
{
    String value;
    return getProperty(number, value) && value.beginsWith(text, ignore_case);
}

std::uint32_t DesignObject::getDesignParentIndex() const
{
    // The row is 0 for every parent, so the result only tells whether one exists;
    // getInheritedProperty ends its climb on 0xFFFFFFFF.
    return getDesignParent().isValid() ? propertyRow() : 0xFFFFFFFFu;
}

DesignObject DesignObject::getDesignParent() const
{
    return m_record ? DesignObject(m_record->parent()) : DesignObject();
}

String DesignObject::getIcon() const
{
    return getProperty<String>(DesignProperty::ICON);
}
} // namespace KALTO
