#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/UUID.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "Outside/Design/Parameters/DesignParameter.h"
#include "Outside/Design/Parameters/DesignParameterAccumulator.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <QAbstractTableModel>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace KALTO
{
/// The table model of one design object's vertices (a model, a layer or a geometry): one row per vertex,
/// one column per vertex parameter (by default the three position coordinates, shown in the coordinate
/// unit), then optionally an "Edit" or "Vertex" column and a "Segment" column that open the vertex editor
/// and the segment editor for the row. Hovering a row shows a point marker at its vertex in the 3D views.
///
/// A row stands for the vertex the accumulator lists for it (by primitive for linework), and hover, clicks,
/// edits and flags all address that vertex. An edited cell is written straight into the geometry under the
/// scene's write lock; text that does not read as a number for a numeric column is refused and changes
/// nothing. The values refresh on every descendent update of the target and on every change of the units they
/// are shown in; deleting the target unbinds it and hides the marker. User-interface thread only.
class QTVertexManagerView : public QAbstractTableModel
{
    Q_OBJECT

  public:
    explicit QTVertexManagerView(QObject* parent = nullptr);
    QTVertexManagerView(DynamicPointer<QTDesignObject> const& target, QObject* parent = nullptr);
    ~QTVertexManagerView() override;

    // --- Target -----------------------------------------------------------------------------------------
    /// The same object again changes nothing (no refresh).
    void setTarget(DynamicPointer<QTDesignObject> const& target);
    [[nodiscard]] DynamicPointer<QTDesignObject> target() const { return m_target; }
    /// The target as a model or layer; empty otherwise.
    [[nodiscard]] Model model() const;
    /// The hover marker's id; unset while no target is bound.
    [[nodiscard]] UUID markerID() const { return m_marker_id; }

    // --- Column sets ------------------------------------------------------------------------------------
    void setParametersToGlobalLocations();
    void setParametersToLocalLocations();
    void setParametersToGlobalLinework();
    /// Linework columns for a line geometry or a model without points and surfaces, else locations.
    void autoPopulateColumns();
    void setParameters(Buffer<DesignParameter> const& parameters, bool edit_column, bool segment_column);
    /// Takes effect at the next refresh of the values.
    void setUseGlobalTransform(bool use_global) { m_use_global_transform = use_global; }
    void setEditable(bool editable) { m_editable = editable; }
    [[nodiscard]] bool isEditable() const { return m_editable; }
    /// A button column.
    [[nodiscard]] bool isSpecialCallbackIndex(QModelIndex const& index) const;

    // --- Actions of the delegate ----------------------------------------------------------------------
    /// Opens the segment editor of the first segment starting at the vertex, else ending at it.
    void displayLineworkEditor(std::uint32_t vertex, PopupInfo origin);
    void onClicked(QModelIndex const& index, QRect rect);
    /// An invalid index hides the marker.
    void onHovered(QModelIndex const& index, QRect rect);

    // --- Qt ---------------------------------------------------------------------------------------------
    [[nodiscard]] int rowCount(QModelIndex const& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(QModelIndex const& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(QModelIndex const& index, int role = Qt::DisplayRole) const override;
    bool setData(QModelIndex const& index, QVariant const& value, int role = Qt::EditRole) override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(QModelIndex const& index) const override;

  signals:
    void contentsChanged();

  public slots:
    void updateSlot();
    void deletedSlot();

  protected:
    void cacheValues();

  private:
    [[nodiscard]] DesignObjectLookup* lookup() const;
    /// Collects the values again whenever a unit their texts are made in changes.
    void followUnits();
    /// The vertex the row stands for; NoVertex past the rows.
    [[nodiscard]] std::uint32_t rowVertex(int row) const;
    void hideMarker();
    /// Walks the target into the accumulators, without telling views.
    void collectValues();
    /// Drops persistent indexes past the new shape and tells views the layout changed.
    void endLayoutChange();

    /// One slot of the display texts already made: a view asks for the same visible cells at every paint.
    struct DisplaySlot
    {
        std::uint64_t key = ~std::uint64_t(0);
        QString text;
    };
    static constexpr std::size_t DisplaySlots = 4096;

    /// The cell's display text, made from the accumulator's text (under the caller's read lock).
    [[nodiscard]] QString makeDisplayText(std::size_t column, std::uint32_t row) const;

    UUID m_marker_id;
    // One accumulator per parameter column, in column order (an accumulator is not bitwise relocatable).
    std::vector<std::unique_ptr<DesignParameterAccumulator>> m_columns;
    DynamicPointer<QTDesignObject> m_target;
    std::uint32_t m_decimals = 2;
    bool m_editable = false;
    bool m_use_global_transform = false;
    bool m_edit_column = false;
    bool m_segment_column = false;
    bool m_linework_mode = false;
    /// Direct-mapped by cell; emptied whenever the values are collected again (also after a unit change).
    mutable std::vector<DisplaySlot> m_display_cache;
};
} // namespace KALTO
