#pragma once

#include "app/app_export.h"
#include "app/model/media_kind.h"
#include "app/providers/media_library_notifier.h"

#include <array>
#include <memory>

class AppContext;

// The one library holder of each kind, created on first use and fed by that kind's media storage.
class MediaLibraries {
public:
    explicit MediaLibraries(AppContext& context);
    MediaLibraryNotifier& of(MediaKind kind);

private:
    AppContext& m_context;
    std::array<std::unique_ptr<MediaLibraryNotifier>, 5> m_notifiers;
};

KELMOR_APP_EXPORT MediaLibraryNotifier& mediaLibraryProvider(AppContext& context, MediaKind kind);
