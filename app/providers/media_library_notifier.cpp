/*
 * Publishes the file listing, first shortly after construction and then on each refresh call.
 */
#include "app/providers/media_library_notifier.h"

#include <QTimer>

MediaLibraryNotifier::MediaLibraryNotifier(Listing listing, QObject* parent)
    : WatchedState<QStringList>({}, parent)
    , m_listing(std::move(listing)) {
    // Passing this as context drops the call if the notifier is destroyed first.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

QCoro::Task<> MediaLibraryNotifier::refresh() {
    replace(m_listing());
    co_return;
}
