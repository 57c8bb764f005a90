#pragma once

#include "app/app_export.h"
#include "app/model/media_kind.h"
#include "platform/state/state.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <array>
#include <memory>

class AppContext;
class MediaStorageService;

// The current full paths of one kind's files, in the storage's listing order. Listeners hear only of
// real changes.
class KELMOR_APP_EXPORT MediaLibraryNotifier : public WatchedState<QStringList> {
    Q_OBJECT
public:
    // Starts empty and refreshes itself right after the current event.
    MediaLibraryNotifier(MediaStorageService& storage, QObject* parent = nullptr);

    QCoro::Task<> refresh();

private:
    MediaStorageService& m_storage;
};

// The one library holder of each kind, created on first use.
class MediaLibraries {
public:
    explicit MediaLibraries(AppContext& context);
    MediaLibraryNotifier& of(MediaKind kind);

private:
    AppContext& m_context;
    std::array<std::unique_ptr<MediaLibraryNotifier>, 5> m_notifiers;
};

KELMOR_APP_EXPORT MediaLibraryNotifier& mediaLibraryProvider(AppContext& context, MediaKind kind);
