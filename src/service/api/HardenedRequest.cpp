/*
 * Builds a request from an address and switches off, attribute by attribute, what Qt would
 * otherwise share between requests through the manager.
 */
#include "service/api/HardenedRequest.h"

namespace telvora {

QNetworkRequest hardenedRequest(const QUrl &address, QNetworkRequest::RedirectPolicy redirects,
                                int maxRedirects)
{
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, redirects);
    // Under the manual policy Qt follows nothing, so the count has no use. A caller choosing
    // another policy must pass a count, as the default of 0 allows no redirect.
    if (redirects != QNetworkRequest::ManualRedirectPolicy)
        request.setMaximumRedirectsAllowed(maxRedirects);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return request;
}

} // namespace telvora
