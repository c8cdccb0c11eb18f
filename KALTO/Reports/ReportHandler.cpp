/*
 * Supplies the neutral answers of a handler that reports on nothing, so a subclass overrides the
 * calls it supports and keeps the rest.
 */
#include "KALTO/Reports/ReportHandler.h"

namespace KALTO
{
ReportHandler::ReportHandler(TranslatedString const& name, TranslatedString const& description, String const& icon)
    : m_name(name), m_description(description), m_icon(icon)
{
}

ReportHandler::~ReportHandler() = default;

Buffer<UUID> ReportHandler::defaultReportIDs(Buffer<UUID> const&, QTModelManager*) const
{
    return {};
}

QMenu* ReportHandler::popupOptions() const
{
    return nullptr;
}

bool ReportHandler::canHandle(UUID, QTModelManager*) const
{
    return false;
}

QWidget* ReportHandler::getReport(UUID const&, QTModelManager*, QRect const&) const
{
    return nullptr;
}

void ReportHandler::createReportJSON(UUID const&, JSONNode&, ReportJSONMaker&) const {}

UUID ReportHandler::id() const
{
    // Two handlers whose names share a translation id get equal ids here, and ReportManager then
    // keeps the first one registered.
    return UUID::CreateUUID(m_name.translationID().c_str());
}

bool ReportHandler::defaultEnabled() const
{
    return m_default_enabled;
}
} // namespace KALTO
