#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Settings/SoftwareService.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"

class QMenu;
class QRect;
class QWidget;

namespace KALTO
{
class JSONNode;
class QTModelManager;
struct ReportJSONMaker;

/// A generator of reports: it knows which objects it reports on, builds the page widget of one report and
/// writes the data of one report into the report document. The base reports on nothing.
///
/// A handler is identified by id(), made from the translation id of its name, so the same handler has the
/// same id in every run and every language. Handlers are shared read-only between iterators and the
/// registry; none of them owns a handler.
class ReportHandler : public SoftwareService
{
  public:
    /// Default enabled.
    ReportHandler(TranslatedString const& name, TranslatedString const& description, String const& icon);
    ReportHandler(ReportHandler const& other) = default;
    ReportHandler& operator=(ReportHandler const& other) = default;
    virtual ~ReportHandler();

    // --- Reporting ----------------------------------------------------------------------------------
    /// The reports made by default for the objects, one id per report, in report order; none by default.
    [[nodiscard]] virtual Buffer<UUID> defaultReportIDs(Buffer<UUID> const& ids, QTModelManager* manager) const;
    /// A menu of report options; null when the handler has none.
    [[nodiscard]] virtual QMenu* popupOptions() const;
    /// Whether the handler reports on the object.
    [[nodiscard]] virtual bool canHandle(UUID id, QTModelManager* manager) const;
    /// A new page widget of the report of that id, laid out in the area; the caller owns it. Null by default.
    [[nodiscard]] virtual QWidget* getReport(UUID const& id, QTModelManager* manager, QRect const& area) const;
    /// Adds the data of the report of that id under the document's root; adds nothing by default.
    virtual void createReportJSON(UUID const& id, JSONNode& node, ReportJSONMaker& maker) const;

    // --- Identity -----------------------------------------------------------------------------------
    /// UUID::CreateUUID of the translation id of the name.
    [[nodiscard]] virtual UUID id() const;
    [[nodiscard]] virtual bool defaultEnabled() const;

    [[nodiscard]] TranslatedString const& name() const { return m_name; }
    [[nodiscard]] TranslatedString const& description() const { return m_description; }
    [[nodiscard]] String const& icon() const { return m_icon; }

  private:
    TranslatedString m_name;
    TranslatedString m_description;
    String m_icon;
    bool m_default_enabled = true;
};
} // namespace KALTO
