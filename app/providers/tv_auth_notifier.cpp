/*
 * Keeps the pairing state of one TV: it shows a code, exchanges a right code for a token, and
 * limits wrong guesses by address and in total. After loading, a change is made on a copy of
 * value() and handed to _update, which replaces the state and writes the record. A further remote
 * asks through requestPairingWindow, an approval goes through _openWindow, and a successful pair
 * closes the window again. Attempt counts, refusals and request times are members outside that
 * state, so they start empty with each new object.
 */
#include "app/providers/tv_auth_notifier.h"

#include "app/model/pairing_record.h"

#include "platform/json/ordered_json.h"
#include "platform/log/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <limits>

namespace {

// Counted per address. The lock-out comes at 5 wrong codes and again at 10, 15 and so on, since
// the count is kept until that address pairs.
constexpr int kWrongCodesPerLockout = 5;
// Wrong codes from all addresses together that one shown code takes before it is hidden.
constexpr int kWrongCodesPerWindow = 20;
constexpr int kLongestRemoteName = 40;

// The buffer starts uninitialised and the loop fills each byte from the operating system's random
// source, with values 0 to 255. Ids and tokens are both built on it.
QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

} // namespace

TvAuthNotifier::TvAuthNotifier(AppContext& context)
    : m_context(context)
    , m_windowEnd(context.clock())
    , m_requestExpiry(context.clock()) {
    // Pairing can close a window early without stopping this timer, so the handler looks at the
    // state again and does nothing when neither case applies. The end instant itself counts as
    // over.
    connect(&m_windowEnd, &DeadlineTimer::reached, this, [this] {
        const TvAuthState& state = value();
        const QDateTime current = now();
        if (state.windowUntil && !(current < *state.windowUntil)) {
            TvAuthState closed = state;
            closed.windowUntil.reset();
            _update(closed);
        } else if (state.closedByWrongCodes && state.hasPairedRemote() && m_noticeUntil.isValid() &&
                   !(current < m_noticeUntil)) {
            // With remotes paired the code is hidden anyway; the notice goes when the window would have.
            // An unpaired TV keeps it, and its code hidden, until someone opens a new window.
            TvAuthState quiet = state;
            quiet.closedByWrongCodes = false;
            _update(quiet);
        }
    });
    // A question left unanswered ends as a refusal, with the same waiting time for the asker as a
    // declined one. It is checked again here because it may have been answered in the meantime.
    connect(&m_requestExpiry, &DeadlineTimer::reached, this, [this] {
        const auto& pending = value().pendingRequest;
        if (pending && !pending->isActive(now()))
            denyPendingRequest();
    });
    const std::optional<QString> text = context.preferences().getString(kPreferencesKey);
    QString error;
    std::optional<StoredPairingRecord> stored = text ? readPairingRecord(*text, now(), error) : std::nullopt;
    if (!error.isEmpty())
        debugLog(QStringLiteral("Juftlash yozuvi o'qilmadi, yangisi yaratildi: ") + error);
    if (stored) {
        // The record was just read, so replace is enough; _update would write it straight back.
        replace(stored->state);
        if (stored->hadClearTokens)
            _persist(); // the clear tokens of an older record are replaced by their digests
        return;
    }
    TvAuthState fresh;
    fresh.pin = _generatePin();
    _update(fresh);
}

QDateTime TvAuthNotifier::now() const {
    return m_context.clock().now();
}

bool TvAuthNotifier::codeVisible() const {
    return value().codeVisible(now());
}

// Compares digests, as the clear token is not kept. The loop goes on after a match, so the time
// taken does not tell which remote matched.
bool TvAuthNotifier::isTokenValid(const QString& token) const {
    if (token.isEmpty())
        return false;
    const QString digest = tokenDigest(token);
    bool found = false;
    for (const PairedRemote& remote : value().remotes)
        found |= sameSecret(remote.tokenSha256, digest);
    return found;
}

// The caller's own entry is marked "current" by comparing digests. Without a caller token no entry
// is marked, and neither tokens nor digests are put in the list.
QList<OrderedJsonObject> TvAuthNotifier::describeRemotes(const QString& callerToken) const {
    const QString digest = callerToken.isEmpty() ? QString() : tokenDigest(callerToken);
    QList<OrderedJsonObject> list;
    for (const PairedRemote& remote : value().remotes) {
        OrderedJsonObject item;
        item.insert(QStringLiteral("id"), remote.id);
        item.insert(QStringLiteral("name"), remote.name);
        item.insert(QStringLiteral("pairedAt"), pairingTimeText(remote.pairedAt));
        item.insert(QStringLiteral("current"), !digest.isEmpty() && sameSecret(remote.tokenSha256, digest));
        list.append(item);
    }
    return list;
}

// A visible code answers at once, because the asker can simply read it. After that come the
// refusals for this address, then the question already on the screen, and only when none applies
// is a new question put.
PairingRequestOutcome TvAuthNotifier::requestPairingWindow(const QString& address, const QString& name) {
    const QDateTime current = now();
    if (value().codeVisible(current))
        return PairingRequestOutcome::opened;
    if (const QDateTime until = m_deniedUntil.value(address); until.isValid() && current < until)
        return PairingRequestOutcome::denied;
    const Durations& durations = m_context.durations();
    if (const QDateTime last = m_lastWindowRequest.value(address);
        last.isValid() && current < last.addMSecs(durations.pairingRequestSpacing.count()))
        return PairingRequestOutcome::denied;
    // One question on the screen at a time, and it keeps its minute: the asker hears it is still pending,
    // anyone else asks again once it is answered or declined.
    if (const auto& pending = value().pendingRequest; pending && pending->isActive(current))
        return pending->ip == address ? PairingRequestOutcome::pending : PairingRequestOutcome::denied;
    // Noted only when a question is really put, so calls that were turned away do not lengthen the
    // wait.
    m_lastWindowRequest.insert(address, current);

    TvAuthState state = value();
    state.pendingRequest = PendingPairingRequest{
        address, current.addMSecs(durations.pairingRequestLifetime.count()), shownRemoteName(name)};
    _update(state);
    m_requestExpiry.start(value().pendingRequest->expiresAt);
    return PairingRequestOutcome::pending;
}

QString TvAuthNotifier::shownRemoteName(const QString& name) {
    QString shown;
    for (const QChar c : name) {
        const QChar::Category category = c.category();
        // Controls and direction marks could reorder or hide what the TV shows beside the name.
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            shown += u' ';
        else
            shown += c;
    }
    // Done before the length is checked, so replaced characters and runs of spaces do not use up
    // the limit: a name "A", line break, "B" becomes "A B".
    shown = shown.simplified();
    if (shown.size() > kLongestRemoteName) {
        shown.truncate(kLongestRemoteName);
        // The size counts UTF-16 units. An emoji at units 40 and 41 would be cut in half, so its
        // leading half is dropped too.
        if (shown.back().isHighSurrogate())
            shown.chop(1);
        shown += QStringLiteral("...");
    }
    return shown.isEmpty() ? QStringLiteral("Pult") : shown;
}

// A locked-out address is refused before its code is compared, so even the right code fails until
// the lock-out ends. A success hands out the clear token this once and stores only its digest.
PairResult TvAuthNotifier::pair(const QString& address, const QString& code, const QString& name) {
    const QDateTime current = now();
    if (const auto known = m_attempts.constFind(address);
        known != m_attempts.cend() && known->blockedUntil.isValid() && current < known->blockedUntil)
        return {PairOutcome::blocked, {}};
    // Without a code on the screen no guess can be right: it is refused and counts for nothing, so a
    // flood while the code is hidden neither locks its sender out later nor uses up the next window.
    if (!value().codeVisible(current))
        return {PairOutcome::wrongCode, {}};
    // Creates the entry on the first counted guess. The success branch removes it, after which
    // this reference must not be used.
    Attempts& attempts = m_attempts[address];

    if (sameSecret(code.trimmed(), value().pin)) {
        m_attempts.remove(address);
        m_totalFailures = 0;
        const QString token = _generateToken();
        TvAuthState state = value();
        // A new code at once means that one code pairs one remote.
        state.pin = _generatePin();
        const QString trimmedName = name.trimmed();
        state.remotes.append(PairedRemote{_generateId(), tokenDigest(token),
                                          trimmedName.isEmpty() ? QStringLiteral("Pult") : trimmedName,
                                          current});
        state.windowUntil.reset();
        _update(state);
        return {PairOutcome::success, token};
    }

    ++attempts.count;
    ++m_totalFailures;
    // Codes 5, 10 and 15 lock the address; those between are only counted. The calls refused
    // during a lock-out return earlier and do not raise the count.
    if (attempts.count % kWrongCodesPerLockout == 0)
        attempts.blockedUntil = lockoutEnd(current, m_context.durations().pairingLockout, attempts.count);
    if (m_totalFailures >= kWrongCodesPerWindow) {
        // This code has taken its share of guesses: it goes off the screen, and the TV says why.
        m_totalFailures = 0;
        // Twenty wrong codes get here from any mix of addresses, such as four that sent five each.
        // The notice lasts until the open window would have ended, or one window length from now
        // when none was open. The code is replaced as well, so the guesses made so far say nothing
        // about the next one.
        TvAuthState state = value();
        m_noticeUntil =
            state.windowUntil.value_or(current.addMSecs(m_context.durations().pairingWindow.count()));
        state.pin = _generatePin();
        state.windowUntil.reset();
        state.closedByWrongCodes = true;
        _update(state);
        m_windowEnd.start(m_noticeUntil);
        debugLog(QStringLiteral("Juftlash kodi yashirildi: noto'g'ri kodlar ko'p"));
    }
    return {PairOutcome::wrongCode, {}};
}

// Five wrong codes give 0 doublings and the base itself, 10 give 1 and twice the base, 15 give 2
// and four times. The loop starts at the wanted doubling and steps down until the result fits.
QDateTime TvAuthNotifier::lockoutEnd(const QDateTime& now, std::chrono::milliseconds base, int wrongCodes) {
    const qint64 baseMs = base.count();
    for (int doublings = std::min(wrongCodes / kWrongCodesPerLockout - 1, 62); doublings >= 0; --doublings) {
        // Tested before shifting, since a shift past the largest qint64 would give a wrong length.
        // The cap of 62 keeps the shift count below the width of the type.
        if (baseMs > (std::numeric_limits<qint64>::max() >> doublings))
            continue;
        const QDateTime end = now.addMSecs(baseMs << doublings);
        if (end.isValid() && end > now)
            return end;
    }
    return now.addMSecs(baseMs);
}

void TvAuthNotifier::unpair(const std::optional<QString>& id, const std::optional<QString>& token) {
    TvAuthState state = value();
    if (!id && !token) {
        state.remotes.clear();
    } else {
        // An empty token gives an empty digest, which matches no remote. Given alone it removes
        // nothing, unlike the call with neither argument, which clears the list.
        const QString digest = token && !token->isEmpty() ? tokenDigest(*token) : QString();
        state.remotes.removeIf([&](const PairedRemote& remote) {
            const bool tokenMatches = !digest.isEmpty() && sameSecret(remote.tokenSha256, digest);
            return tokenMatches || (id && remote.id == *id);
        });
    }
    if (state.remotes.isEmpty())
        state.closedByWrongCodes = false; // back to a code on screen for the first remote
    _update(state);
}

void TvAuthNotifier::approvePendingRequest() {
    // An answer that comes after the question has gone must not open a window.
    if (!value().pendingRequest)
        return;
    TvAuthState state = value();
    state.pendingRequest.reset();
    _openWindow(state);
}

void TvAuthNotifier::denyPendingRequest() {
    const auto& pending = value().pendingRequest;
    if (!pending)
        return;
    // The address is read through a reference into the current state, so this has to come before
    // _update replaces that state.
    m_deniedUntil.insert(pending->ip, now().addMSecs(m_context.durations().pairingRefusal.count()));
    TvAuthState state = value();
    state.pendingRequest.reset();
    _update(state);
}

// Needs no question on the screen; one that is pending is settled by the window that opens.
void TvAuthNotifier::approveFromTvRemote() {
    TvAuthState state = value();
    state.pendingRequest.reset();
    _openWindow(state);
}

void TvAuthNotifier::_openWindow(TvAuthState state) {
    const auto window = m_context.durations().pairingWindow;
    state.pin = _generatePin();
    state.windowUntil = now().addMSecs(window.count());
    state.closedByWrongCodes = false;
    // The new code starts with its full allowance of 20 wrong guesses.
    m_totalFailures = 0;
    _update(state);
    m_windowEnd.start(*value().windowUntil);
}

void TvAuthNotifier::_update(TvAuthState state) {
    // Watchers hear only of a change; the record is written every time, as before.
    replace(std::move(state));
    _persist();
}

void TvAuthNotifier::_persist() {
    m_context.preferences().setString(kPreferencesKey, QString::fromUtf8(value().toRecord()));
}

QString TvAuthNotifier::_generatePin() {
    // bounded gives 0 to 899999, so the code runs from 100000 to 999999: six digits, with no
    // leading zero to lose.
    return QString::number(QRandomGenerator::system()->bounded(900000) + 100000);
}

QString TvAuthNotifier::_generateId() {
    return QString::fromLatin1(
        randomBytes(8).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString TvAuthNotifier::_generateToken() {
    // The 32 bytes become 44 characters including one trailing "=", which is part of the token
    // that is digested.
    return QString::fromLatin1(randomBytes(32).toBase64(QByteArray::Base64UrlEncoding));
}
