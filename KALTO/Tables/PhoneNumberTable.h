#pragma once

#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/Tables/DesignPropertyTable.h"

namespace KALTO
{
/// The telephone numbers of one owner: its children of type "telephone_number" with their kind and number,
/// sorted by kind (descending), and "Add Number", which makes a new number ("Mobile") and opens it to be
/// created or cancelled. A table without owner lists nothing and adds nothing; numbers of other owners
/// never show. Keeps a share of its owner. User-interface thread only.
class PhoneNumberTable : public DesignPropertyTable
{
    Q_OBJECT

  public:
    explicit PhoneNumberTable(QWidget* parent = nullptr);
    PhoneNumberTable(DynamicPointer<QTDesignObject> const& owner, QWidget* parent);
    ~PhoneNumberTable() override;

    /// Columns, the "Add Number" button and the row filter.
    void setup();
    /// Lists the numbers of the owner.
    void setTarget(DynamicPointer<QTDesignObject> const& owner);
    [[nodiscard]] DynamicPointer<QTDesignObject> const& owner() const { return m_owner; }

    [[nodiscard]] QSize sizeHint() const override;

  private:
    void addNumber(Button* button);
    void sortByKind();

    DynamicPointer<QTDesignObject> m_owner;
};
} // namespace KALTO
