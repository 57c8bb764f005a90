#include "app/providers/media_library_notifier.h"

#include "app/app_context.h"
#include "app/services/media_storage_service.h"

#include <QTimer>

MediaLibraryNotifier::MediaLibraryNotifier(MediaStorageService& storage, QObject* parent)
    : WatchedState<QStringList>({}, parent)
    , m_storage(storage) {
    QTimer::singleShot(0, this, [this] { refresh(); });
}

QCoro::Task<> MediaLibraryNotifier::refresh() {
    replace(m_storage.list());
    co_return;
}

MediaLibraries::MediaLibraries(AppContext& context)
    : m_context(context) {
    // The storage outlives the libraries that read it.
    context.get<MediaStorageServices>();
}

MediaLibraryNotifier& MediaLibraries::of(MediaKind kind) {
    auto& slot = m_notifiers[std::size_t(MediaKind::Value(kind))];
    if (!slot)
        slot = std::make_unique<MediaLibraryNotifier>(m_context.get<MediaStorageServices>().of(kind));
    return *slot;
}

MediaLibraryNotifier& mediaLibraryProvider(AppContext& context, MediaKind kind) {
    return context.get<MediaLibraries>().of(kind);
}
