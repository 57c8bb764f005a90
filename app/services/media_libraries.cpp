/*
 * Hands out one media library for each kind, building it when first asked for and letting it list
 * its files through that kind's storage.
 */
#include "app/services/media_libraries.h"

#include "app/app_context.h"
#include "app/services/media_storage_service.h"

MediaLibraries::MediaLibraries(AppContext& context)
    : m_context(context) {
    // The storage outlives the libraries that read it.
    context.get<MediaStorageServices>();
}

MediaLibraryNotifier& MediaLibraries::of(MediaKind kind) {
    // The enum value is the slot index, so it must stay below the array's size of 5.
    auto& slot = m_notifiers[std::size_t(MediaKind::Value(kind))];
    if (!slot) {
        MediaStorageService& storage = m_context.get<MediaStorageServices>().of(kind);
        slot = std::make_unique<MediaLibraryNotifier>([&storage] { return storage.list(); });
    }
    return *slot;
}

MediaLibraryNotifier& mediaLibraryProvider(AppContext& context, MediaKind kind) {
    return context.get<MediaLibraries>().of(kind);
}
