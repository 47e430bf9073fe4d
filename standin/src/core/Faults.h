#pragma once

#include "core/Http.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace telvora::standin {

// One scripted misbehaviour. It matches a gateway call by `file` and
// `endpoint` (an empty endpoint matches every endpoint of the file) or any
// other route by `path`; the first matching fault wins.
struct Fault {
    QString file;
    QString endpoint;
    QString path;
    int delayMs = 0;                // wait before the handler runs
    std::optional<int> status;      // replaces the HTTP status
    std::optional<QByteArray> body; // replaces the body; the handler does not run
    bool drop = false;              // close the connection instead of answering
    int times = 0;                  // requests it applies to; 0 = until reset

    // Reads the control call's JSON; an error text when it is unusable.
    static std::optional<Fault> fromJson(const QJsonObject &json, QString *error);
};

// The fault switch. Only exists when the stand-in runs with --enable-faults;
// tests drive it through POST /__standin/faults and /__standin/reset.
class Faults
{
public:
    void add(const Fault &fault) { m_faults.append(fault); }
    void clear() { m_faults.clear(); }
    int count() const { return int(m_faults.size()); }

    // The fault for this request, consuming one of its `times`.
    std::optional<Fault> take(const HttpRequest &request);

private:
    QList<Fault> m_faults; // `times` counts down; a fault at 0 after use is gone
};

} // namespace telvora::standin
