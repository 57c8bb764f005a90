#pragma once

#include "app/app_export.h"
#include "platform/state/state.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

// The current full paths of one kind's files, in the storage's listing order. Listeners hear only of
// real changes.
class KELMOR_APP_EXPORT MediaLibraryNotifier : public WatchedState<QStringList> {
    Q_OBJECT
public:
    // Reads the folder's current listing (the media storage of its kind hands it in).
    using Listing = std::function<QStringList()>;

    // Starts empty and refreshes itself right after the current event.
    explicit MediaLibraryNotifier(Listing listing, QObject* parent = nullptr);

    QCoro::Task<> refresh();

private:
    Listing m_listing;
};
