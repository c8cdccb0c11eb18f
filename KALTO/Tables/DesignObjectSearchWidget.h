#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"

namespace KALTO
{
class DesignObjectLookup;

/// The search box of design tables: a free-text line edit (placeholder "Search") that also answers which
/// of a list of objects contain, or begin with, its text in one design property. Without a registry no
/// object matches a non-empty text. User-interface thread only.
class DesignObjectSearchWidget : public QCustomLineEdit
{
    Q_OBJECT
  public:
    explicit DesignObjectSearchWidget(QWidget* parent = nullptr);

    void setManager(DesignObjectLookup* lookup) { m_lookup = lookup; }
    /// A file property also switches the box to file-path input.
    void setDesignProperty(DesignProperty property);
    [[nodiscard]] DesignProperty designProperty() const { return m_property; }
    void setSearchIDs();
    void setSearchIDs(Buffer<UUID> const& ids);
    /// Sets the property without changing what the box accepts.
    void setSearchIDs(DesignProperty property, Buffer<UUID> const& ids);

    /// The ids, in list order, whose object's property contains the text; all of them for an empty text.
    [[nodiscard]] Buffer<UUID> getObjectsContainingSearch() const;
    [[nodiscard]] Buffer<UUID> getObjectsBeginningWithSearch() const;

  private:
    [[nodiscard]] Buffer<UUID> matching(bool beginning) const;

    DesignProperty m_property = DesignProperty::NONE;
    DesignObjectLookup* m_lookup = nullptr;
    Buffer<UUID> m_search_ids;
    bool m_flag = false;
};
} // namespace KALTO
