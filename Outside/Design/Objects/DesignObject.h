#pragma once
#include "Base/Threads/WLock.h"
#include "Outside/Design/Objects/DesignObjectBase.h"
#include "Outside/Design/Objects/PropertyCells.h"

#include <cstddef>
#include <vector>

namespace KALTO
{
class Scene;
struct FilterDescription;

/// A handle naming one design object: a share of its record. Copies name the same object; a default
/// handle is empty (isValid() false) and answers every query with an empty or default value. A handle
/// stays usable after the lookup that held its object is gone.
class DesignObject
{
  public:
    using DesignProperty = KALTO::DesignProperty;
    using ModelProperty = KALTO::ModelProperty;

    DesignObject() noexcept = default;
    explicit DesignObject(DesignObjectBase::Pointer record) noexcept : m_record(std::move(record)) {}
    virtual ~DesignObject() = default;
    DesignObject(DesignObject const&) = default;
    DesignObject(DesignObject&&) noexcept = default;
    DesignObject& operator=(DesignObject const&) = default;
    DesignObject& operator=(DesignObject&&) noexcept = default;

    // --- Identity ------------------------------------------------------------------------------------
    /// The id; the unset id for an empty handle.
    [[nodiscard]] UUID uuid() const;
    [[nodiscard]] bool isValid() const noexcept { return !m_record.isNull(); }
    explicit operator bool() const noexcept { return isValid(); }
    /// All bits of the mask are set in the object's kind.
    [[nodiscard]] bool isDesignType(std::uint8_t mask) const noexcept { return m_record && m_record->isKind(mask); }
    /// The kinds an object is tested for; a layer and a camera are models too, and a value of no kind (32)
    /// matches no object.
    enum class DesignObjectType : std::uint8_t
    {
        MODEL = 0x01,
        GEOMETRY = 0x02,
        MATERIAL = 0x04,
        LAYER = 0x40,
        CAMERA = 0x80
    };
    [[nodiscard]] bool isDesignType(DesignObjectType type) const noexcept
    {
        return isDesignType(static_cast<std::uint8_t>(type));
    }
    /// The top-level model above the object (the object itself at the top); empty when not a model tree.
    [[nodiscard]] Scene getScene() const;
    [[nodiscard]] DesignObjectBase::Pointer const& record() const noexcept { return m_record; }

    // --- Properties ----------------------------------------------------------------------------------
    /// The table of the property cells; the cells are in row propertyRow(). Only for a valid handle.
    [[nodiscard]] Table& propertyTable() const { return m_record->table(); }
    [[nodiscard]] static constexpr unsigned propertyRow() noexcept { return 0; }
    /// The column of a property number (combined numbering), declared when the object has none yet.
    [[nodiscard]] unsigned propertyColumn(unsigned number) const
    {
        return m_record ? m_record->column(number) : 0xFFFFFFFFu;
    }
    /// The cell's value, or the role's default when it was never written.
    template <class T> [[nodiscard]] T getProperty(unsigned number) const
    {
        T value{};
        getProperty(number, value);
        return value;
    }
    /// Reads the cell (or the role's default) into value; false, value unchanged, when there is neither.
    template <class T> bool getProperty(unsigned number, T& value) const
    {
        if (m_record && m_record->readCell(number, value))
            return true;
        return PropertyCells::Default(number, value);
    }
    /// Writes the cell; writing the id (0) re-keys the object in its lookup and may throw there.
    template <class T> void setProperty(unsigned number, T const& value) const
    {
        if (m_record)
            m_record->writeCell(number, value);
    }
    void setProperty(unsigned number, char const* text) const;
    // The same calls by enumeration (model property n is the combined number 40 + n).
    [[nodiscard]] unsigned propertyColumn(DesignProperty property) const
    {
        return propertyColumn(DesignPropertyRoles::Number(property));
    }
    [[nodiscard]] unsigned propertyColumn(ModelProperty property) const
    {
        return propertyColumn(DesignPropertyRoles::Number(property));
    }
    template <class T> [[nodiscard]] T getProperty(DesignProperty property) const
    {
        return getProperty<T>(DesignPropertyRoles::Number(property));
    }
    template <class T> [[nodiscard]] T getProperty(ModelProperty property) const
    {
        return getProperty<T>(DesignPropertyRoles::Number(property));
    }
    template <class T> bool getProperty(DesignProperty property, T& value) const
    {
        return getProperty(DesignPropertyRoles::Number(property), value);
    }
    template <class T> bool getProperty(ModelProperty property, T& value) const
    {
        return getProperty(DesignPropertyRoles::Number(property), value);
    }
    template <class T> void setProperty(DesignProperty property, T const& value) const
    {
        setProperty(DesignPropertyRoles::Number(property), value);
    }
    template <class T> void setProperty(ModelProperty property, T const& value) const
    {
        setProperty(DesignPropertyRoles::Number(property), value);
    }
    void setProperty(DesignProperty property, char const* text) const
    {
        setProperty(DesignPropertyRoles::Number(property), text);
    }
    void setProperty(ModelProperty property, char const* text) const
    {
        setProperty(DesignPropertyRoles::Number(property), text);
    }

    // --- Own transform -------------------------------------------------------------------------------
    /// The object's own transform (a model's placement, a geometry's or material's own); the identity
    /// while unset. Models answer through their own members, which keep the same cell.
    static constexpr unsigned object_transform_cell = 207;
    [[nodiscard]] Matrix<double, 4, 4> getTransform() const;
    void setTransform(Matrix<double, 4, 4> const& transform) const;
    /// Writes the transform and stamps the object with the current time; context names the caller.
    void updateTransform(Matrix<double, 4, 4> const& transform, DesignObject const* context) const;

    // --- Times and visibility ------------------------------------------------------------------------
    /// The modified time (property 9); 0 when never stamped.
    [[nodiscard]] Time getModifiedTime() const;
    /// Sets the modified time, raises the descendant time of every ancestor and the holding lookup's
    /// change stamp.
    void updateDesignModifiedTime(Time const& time) const;
    /// Sets the hidden flag to the opposite of visible, then stamps the object with the current time.
    void updateDesignVisible(bool visible, DesignObject const* source) const;
    /// The same under the write lock keyed by `lock` (null: none).
    void updateDesignVisible(bool visible, void const* lock) const;
    void updateDesignVisible(bool visible, std::nullptr_t) const
    {
        updateDesignVisible(visible, static_cast<DesignObject const*>(nullptr));
    }
    void setDesignVisible(bool visible) const
    {
        updateDesignVisible(visible, static_cast<DesignObject const*>(nullptr));
    }
    /// Writes the property only when its value differs, under the write lock keyed by `lock` (null: none),
    /// and stamps the object with the current time.
    template <class T> void updateProperty(unsigned number, T const& value, void const* lock) const
    {
        if (!m_record)
            return;
        T current{};
        if (getProperty(number, current) && current == value)
            return;
        WLock const guard(lock);
        setProperty(number, value);
        updateDesignModifiedTime(Time::SystemTime());
    }
    template <class T> void updateProperty(DesignProperty property, T const& value, void const* lock) const
    {
        updateProperty(DesignPropertyRoles::Number(property), value, lock);
    }
    /// The date of the object (a pattern's, a deployment's, a segment's ...): the invalid time when unset.
    [[nodiscard]] Time getDate() const;
    void setDate(Time const& date) const;
    /// The cell of the date (outside the numbered range).
    static constexpr unsigned date_cell = 542;
    /// The property's text holds (begins with) the text; with ignore_case, letters compare without case.
    [[nodiscard]] bool doesPropertyContain(unsigned number, String const& text, bool ignore_case) const;
    [[nodiscard]] bool doesPropertyBeginWith(unsigned number, String const& text, bool ignore_case) const;
    /// The row of the parent's cells (propertyRow()); all bits set at the top.
    [[nodiscard]] std::uint32_t getDesignParentIndex() const;
    /// The object the object belongs to; empty at the top.
    [[nodiscard]] DesignObject getDesignParent() const;
    /// The object's own value of the property when it is not empty, else the first non-empty one up its
    /// design parents, else its own (empty) one: a description or note given once for a whole group.
    template <class T> [[nodiscard]] T getInheritedProperty(unsigned number) const
    {
        T own{};
        getProperty(number, own);
        if (!own.isEmpty())
            return own;
        DesignObject current = *this;
        while (current.isValid() && current.getDesignParentIndex() != 0xFFFFFFFFu)
        {
            current = current.getDesignParent();
            T value{};
            if (current.isValid() && current.getProperty(number, value) && !value.isEmpty())
                return value;
        }
        return own;
    }
    template <class T> [[nodiscard]] T getInheritedProperty(DesignProperty property) const
    {
        return getInheritedProperty<T>(DesignPropertyRoles::Number(property));
    }
    /// The name of the object's icon (its icon property); empty when it has none.
    [[nodiscard]] String getIcon() const;

    // --- Metadata ------------------------------------------------------------------------------------
    [[nodiscard]] bool hasMetaData(String const& key) const;
    /// A copy of the entry; an empty node when there is none.
    [[nodiscard]] JSONNode metaData(String const& key) const;
    /// A copy of the whole metadata object.
    [[nodiscard]] JSONNode metaData() const;
    /// Creates or replaces the entry; the empty text removes it.
    void setMetaData(String const& key, JSONNode const& value) const;
    void setMetaData(String const& key, String const& value) const;
    void setMetaData(String const& key, char const* value) const { setMetaData(key, String(value)); }
    void setMetaData(String const& key, double value) const;
    void setMetaData(String const& key, unsigned value) const;
    /// The geometry filter chain of the object, in the order applied (kept in its metadata).
    [[nodiscard]] std::vector<FilterDescription> activeFilters() const;

    bool operator==(DesignObject const& other) const noexcept { return m_record.get() == other.m_record.get(); }

  protected:
    DesignObjectBase::Pointer m_record;
};
KALTO_RELOCATABLE(DesignObject);
} // namespace KALTO
