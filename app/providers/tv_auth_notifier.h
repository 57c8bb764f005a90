#pragma once

#include "app/app_context.h"
#include "app/app_export.h"
#include "app/model/tv_auth_state.h"
#include "platform/clock/deadline_timer.h"
#include "platform/json/ordered_json.h"
#include "platform/state/state.h"

#include <QHash>

#include <optional>

// Pairing: the code on the TV, the remotes that may control it, window requests from further remotes,
// and the limits on wrong codes. Every change replaces the state and is stored under "kelmor_auth_v1".
// Synchronous throughout; deadline timers end windows and unanswered requests.
class KELMOR_APP_EXPORT TvAuthNotifier : public WatchedState<TvAuthState> {
    Q_OBJECT
public:
    static inline const QString kPreferencesKey = QStringLiteral("kelmor_auth_v1");

    // Reads the stored record, or starts afresh with a new code.
    explicit TvAuthNotifier(AppContext& context);

    bool codeVisible() const;
    // False for a null or empty token.
    bool isTokenValid(const QString& token) const;
    // One object per remote in pairing order: "id", "name", "pairedAt", "current".
    QList<OrderedJsonObject> describeRemotes(const QString& callerToken) const;

    // name: what the asking remote calls itself, shown on the TV beside its address.
    PairingRequestOutcome requestPairingWindow(const QString& address, const QString& name = {});
    PairResult pair(const QString& address, const QString& code, const QString& name);
    // Neither given: every remote goes. Otherwise every remote with that token or that id.
    void unpair(const std::optional<QString>& id, const std::optional<QString>& token);

    void approvePendingRequest();
    void denyPendingRequest();
    void approveFromTvRemote();

    // End of the lock-out after wrongCodes wrong codes (a multiple of five): base doubled once for every
    // five after the first five, and kept at the longest that a date-time can hold.
    static QDateTime lockoutEnd(const QDateTime& now, std::chrono::milliseconds base, int wrongCodes);

    // A remote's own name made fit for the TV's screen: one line, no control or direction characters,
    // at most 40 characters; "Pult" when nothing is left.
    static QString shownRemoteName(const QString& name);

private:
    struct Attempts {
        int count = 0;
        QDateTime blockedUntil;
    };

    QDateTime now() const;
    void _update(TvAuthState state);
    void _persist();
    void _openWindow(TvAuthState state);

    static QString _generatePin();
    static QString _generateId();
    static QString _generateToken();

    AppContext& m_context;
    QHash<QString, Attempts> m_attempts;
    int m_totalFailures = 0; // wrong codes against the code now shown
    QDateTime m_noticeUntil;
    QHash<QString, QDateTime> m_lastWindowRequest;
    QHash<QString, QDateTime> m_deniedUntil;
    DeadlineTimer m_windowEnd;
    DeadlineTimer m_requestExpiry;
};

inline TvAuthNotifier& tvAuthProvider(AppContext& context) {
    return context.get<TvAuthNotifier>();
}
