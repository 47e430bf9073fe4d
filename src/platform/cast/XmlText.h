#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace telvora::cast {

// Escapes text for an XML element or a double- or single-quoted attribute.
QString xmlEscape(QStringView text);

// The trimmed text of the first element with each of `localNames` (namespace
// prefixes ignored), read from a small document from the network. Documents
// with a DTD, nested deeper than 32 levels or not well-formed up to the
// elements found yield what was read before the fault. Names not found are
// missing from the result.
QHash<QString, QString> xmlElementTexts(const QByteArray &xml, const QStringList &localNames);

} // namespace telvora::cast
