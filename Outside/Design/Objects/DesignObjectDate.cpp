/*
 * Reads and writes an object's date cell; without a record, reads give a default-constructed Time
 * and writes do nothing.
 */
#include "Outside/Design/Objects/DesignObject.h"

namespace KALTO
{
Time DesignObject::getDate() const
{
    Time date;
    if (m_record)
        m_record->readCell(date_cell, date);
    return date;
}

void DesignObject::setDate(Time const& date) const
{
    if (m_record)
        m_record->writeCell(date_cell, date);
}
} // namespace KALTO
