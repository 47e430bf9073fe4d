/*
 * Cuts user text to a length counted in UTF-16 units and tells whether a stored field value
 * changed.
 */
#include "core/TextLimits.h"

namespace telvora::text_limits {

QString bounded(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype keep = qMax<qsizetype>(maxLength, 0);
    // Here text is longer than maxLength, so index keep exists; a negative maxLength gives keep 0.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate() && text.at(keep).isLowSurrogate())
        --keep;
    return text.first(keep);
}

QString searchText(const QString &text)
{
    QString kept;
    kept.reserve(qMin(text.size(), search + 1));
    for (const QChar c : text) {
        // Surrogates are never control characters, so each unit is judged alone.
        if (c.category() == QChar::Other_Control)
            continue;
        kept.append(c);
        // Stops at 201 units, one past the limit, so bounded() can still see a pair that the cut
        // would split.
        if (kept.size() > search)
            break;
    }
    return bounded(kept, search);
}

Edit takeEdit(QString &field, const QString &typed, const QString &kept)
{
    if (field == kept)
        return kept == typed ? Edit::Same : Edit::Resend;
    field = kept;
    return Edit::Changed;
}

} // namespace telvora::text_limits
