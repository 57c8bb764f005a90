/*
 * Gives the media backend a local-file URL for an asset or file and a parsed URL for an address.
 */
#include "platform/audio/audio_source.h"

#include "platform/assets/asset_paths.h"

QUrl AudioSource::toUrl() const {
    switch (m_kind) {
    case Kind::asset:
        return QUrl::fromLocalFile(assetPath(m_value));
    case Kind::file:
        return QUrl::fromLocalFile(m_value);
    case Kind::url:
        break;
    }
    return QUrl(m_value);
}
