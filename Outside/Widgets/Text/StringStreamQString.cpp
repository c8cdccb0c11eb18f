/*
 * Text crosses as UTF-8 with an explicit byte count both ways, so no terminating zero decides the
 * length; toString appends to what its target already holds, while the two-argument fromString
 * replaces it.
 */
#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QByteArray>

namespace KALTO
{
void StringStream<QString>::toString(QString const& value, String& text)
{
    QByteArray const bytes = value.toUtf8();
    text += String(bytes.constData(), static_cast<unsigned int>(bytes.size()));
}

void StringStream<QString>::fromString(String const& text, QString& value)
{
    value = QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
}

QString StringStream<QString>::fromString(String const& text)
{
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
}
} // namespace KALTO
