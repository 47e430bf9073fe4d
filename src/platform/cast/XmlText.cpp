/*
 * Escapes text for XML and pulls element texts back out of it in two ways. One goes through
 * QXmlStreamReader and collects several names in a single run, whatever their prefix or
 * attributes; the other searches the raw characters for one literal tag and does no parsing.
 * Nothing is kept between calls.
 */
#include "platform/cast/XmlText.h"

#include <QXmlStreamReader>

namespace telvora::cast {

QString xmlEscape(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        case '\t':
        case '\n':
        case '\r': out += c; break;
        default:
            // XML 1.0 cannot carry the other control characters nor U+FFFE and
            // U+FFFF, not even as references: they are left out.
            if (c.unicode() >= 0x20 && c.unicode() != 0xfffe && c.unicode() != 0xffff)
                out += c;
            break;
        }
    }
    return out;
}

QHash<QString, QString> xmlElementTexts(const QByteArray &xml, const QStringList &localNames)
{
    constexpr int kMaxDepth = 32;
    QHash<QString, QString> found;
    QXmlStreamReader reader(xml);
    int depth = 0;
    // Ends as soon as every name is found, so faults later in the document go unnoticed. A name
    // listed twice keeps the loop going to the end or a fault, since the hash holds it once.
    while (!reader.atEnd() && found.size() < localNames.size()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD: return found; // entity declarations are no part of a renderer's answer
        case QXmlStreamReader::StartElement: {
            const QString name = reader.name().toString();
            if (localNames.contains(name) && !found.contains(name)) {
                // Leaves the reader on the matching end tag, which is why depth is not raised for
                // this element. Wanted names nested inside it are skipped with its other children.
                const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
                if (reader.hasError())
                    return found;
                found.insert(name, text.trimmed());
                break; // readElementText consumed the end element
            }
            if (++depth > kMaxDepth)
                return found;
            break;
        }
        case QXmlStreamReader::EndElement: --depth; break;
        default: break;
        }
    }
    return found;
}

std::optional<QString> xmlElementText(QStringView xml, QStringView tag)
{
    if (tag.isEmpty())
        return std::nullopt;
    const QString open = QLatin1Char('<') + tag.toString() + QLatin1Char('>');
    const QString close = QStringLiteral("</") + tag.toString() + QLatin1Char('>');
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = xml.indexOf(open, from);
        if (start < 0)
            return std::nullopt;
        const qsizetype textStart = start + open.size();
        // The text runs to the next "<", which must be the closing tag.
        const qsizetype next = xml.indexOf(QLatin1Char('<'), textStart);
        if (next < 0)
            return std::nullopt;
        if (xml.mid(next).startsWith(close))
            return xml.mid(textStart, next - textStart).trimmed().toString();
        // Resumes at the "<" just met, as it may itself open the wanted tag. For tag "a" in
        // "<a>x<b/></a><a> y </a>", the first try stops at index 4, the next match is at 12 and
        // the result is "y".
        from = next;
    }
}

} // namespace telvora::cast
