/*
 * Gives MusicState a holder that is fetched through the app context; its constructor accepts the
 * context but reads nothing from it.
 */
#pragma once

#include "app/app_context.h"
#include "app/app_export.h"
#include "app/providers/music_state.h"
#include "platform/state/state.h"

class KELMOR_APP_EXPORT MusicStateNotifier : public State<MusicState> {
    Q_OBJECT
public:
    explicit MusicStateNotifier(AppContext&) {}
};

inline MusicStateNotifier& musicStateProvider(AppContext& context) {
    return context.get<MusicStateNotifier>();
}
