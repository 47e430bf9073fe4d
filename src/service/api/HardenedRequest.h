#pragma once

#include <QNetworkRequest>
#include <QUrl>

namespace telvora {

// A request that carries nothing from one exchange to the next: no cookies
// sent or kept, no stored credentials offered, no cache read or written. How
// redirects are taken is the caller's choice; with any policy but manual, Qt
// follows at most `maxRedirects` of them.
QNetworkRequest hardenedRequest(const QUrl &address, QNetworkRequest::RedirectPolicy redirects,
                                int maxRedirects = 0);

} // namespace telvora
