/*
 * Passes avatar address text to displayImageUrl and returns its result.
 */
#include "widget/AvatarImage.h"

#include "model/ImageUrl.h"

namespace telvora {

QUrl AvatarImage::source(const QString &address)
{
    return displayImageUrl(address);
}

} // namespace telvora
