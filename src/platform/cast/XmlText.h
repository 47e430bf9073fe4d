#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace telvora::cast {

// Escapes text for an XML element or a double- or single-quoted attribute.
QString xmlEscape(QStringView text);

// The trimmed text of the first element with each of `localNames` (namespace
// prefixes ignored), read from a small document from the network. Documents
// with a DTD, nested deeper than 32 levels or not well-formed up to the
// elements found yield what was read before the fault. Names not found are
// missing from the result.
QHash<QString, QString> xmlElementTexts(const QByteArray &xml, const QStringList &localNames);

// The trimmed text of the first element written exactly "<tag>text</tag>"
// (no prefix, no attributes, names case-sensitive) whose text holds no "<";
// none when there is no such element. A plain scan of the text, in one pass:
// entities stay as written and nothing is expanded.
std::optional<QString> xmlElementText(QStringView xml, QStringView tag);

} // namespace telvora::cast
