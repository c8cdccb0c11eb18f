#pragma once

#include "Outside/Widgets/Docks/ContainerWidgetBase.h"
#include "Outside/Widgets/Docks/DropArea.h"

#include <QList>
#include <QPoint>
#include <QSize>

class QVBoxLayout;

namespace KALTO
{
class DockItem;
class SectionWidget;

/// Docked panes: a tree of splitters, each splitting one space in two, whose leaves are sections, plus
/// sections in floating tool windows. Placing an item that is docked first takes it out; a section left
/// empty goes and a splitter left with one child gives its place to that child, so laying the same
/// docks out again never grows the tree. Taking items out by code never counts as the user's close.
/// Destroying the container destroys the docks it holds. User-interface thread only.
class ContainerWidget : public ContainerWidgetBase
{
    Q_OBJECT

  public:
    explicit ContainerWidget(QWidget* parent = nullptr);
    ~ContainerWidget() override;

    /// Takes every item out of its section; none is deleted.
    void clearAllSectionContent();
    /// The sections of the tree (depth first) followed by the floating ones.
    [[nodiscard]] QList<SectionWidget*> sections() const;

  protected:
    void refreshSections() override;

  private:
    friend class DockItem;
    friend class SectionWidget;
    friend class QCustomDockWidget;
    friend class CustomDockButton;
    friend class Ribbon;

    /// Docks the item at the area of the reference (null: the root), shown. size_hint: the size a
    /// section made beside the reference gets.
    void place(DockItem* item, DropArea area, SectionWidget* reference, QSize size_hint);
    /// Takes the item out of its section and tidies the tree.
    void takeOut(DockItem* item);
    /// Docks an item the user dropped at a global position: beside or into the section under it by the
    /// part of the section it is in, relative to the root over the container, else floating there.
    void dropItem(DockItem* item, QPoint global);
    /// Removes an empty section and the splitters it leaves empty.
    void prune(SectionWidget* section);
    /// The first section of the tree; made as the root when the tree is empty and create is set.
    SectionWidget* firstSection(bool create);
    void insertBeside(QWidget* reference, SectionWidget* added, DropArea area, QSize size_hint,
                      QSize content_needs = QSize());
    /// A part placed beside another grows, while the other keeps half of the room they share, when the
    /// content in it comes to need more room than it needed when placed (a page opened later, a
    /// table widened); a part the user made smaller stays so until then.
    void growWithContent(QWidget* content);
    void growSection(QWidget* content);
    void setRoot(QWidget* root);
    /// Shows the parts of the tree holding shown items and hides the rest.
    void refreshVisibility();

    QVBoxLayout* m_layout;
    QWidget* m_root = nullptr;
    std::vector<QPointer<SectionWidget>> m_floating;
};
} // namespace KALTO
