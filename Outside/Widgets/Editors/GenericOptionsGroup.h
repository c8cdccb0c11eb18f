#pragma once

#include "Base/Settings/GenericOptionGroup.h"

#include <QWidget>

class QFormLayout;

namespace KALTO
{
/// The editor of a GenericOptionGroup: one labelled field per viewable option, in the group's order — a
/// check box for a flag, a choice list where the option offers choices, a multi-line field for
/// multi-line text, else a line field (numbers checked against the option's limits). Each field's object
/// name is its option's name. User-interface thread only.
///
/// The editor works on its own copy of the group: group() returns that copy with the user's edits.
/// Setting a group emits nothing. Password options are shown masked, cannot be copied out of the field
/// and are never logged.
class GenericOptionsGroup : public QWidget
{
    Q_OBJECT

  public:
    explicit GenericOptionsGroup(QWidget* parent = nullptr);
    explicit GenericOptionsGroup(GenericOptionGroup const& group, QWidget* parent = nullptr);
    ~GenericOptionsGroup() override;

    /// Shows the group's options, replacing the fields shown before.
    void setOptionGroup(GenericOptionGroup const& group);
    /// A copy of the group with the edited values.
    [[nodiscard]] GenericOptionGroup group() const { return m_group; }

  signals:
    /// The user changed a value.
    void edited();
    /// The user finished editing a field.
    void editingFinished();

  private:
    void rebuild();
    void removeFields();
    [[nodiscard]] QWidget* makeField(GenericOption& option);

    GenericOptionGroup m_group;
    QFormLayout* m_layout;
};
} // namespace KALTO
