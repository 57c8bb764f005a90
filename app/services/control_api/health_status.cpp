/*
 * Adds a set of readings about the running TV to a status object that the caller has begun. Each
 * reading is taken during the call and nothing is cached here. A frame time, order time, memory
 * size or disk size that cannot be had is sent as null, so its key stays in the answer. There is
 * no wait inside, which is why one context reference can serve the whole call.
 */
#include "app/services/control_api/health_status.h"

#include "app/app_context.h"
#include "app/model/media_kind.h"
#include "app/providers/tv_health.h"
#include "app/services/media_storage_service.h"
#include "platform/log/error_boundary.h"
#include "platform/process/process_memory.h"

#include <QCoreApplication>
#include <QStorageInfo>

namespace control_api {

namespace {
// Null stands for an event that has no time yet. A set time is written with milliseconds, so one
// 250 ms past the second keeps its .250.
QJsonValue timeOrNull(const std::optional<QDateTime>& time) {
    return time ? QJsonValue(time->toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null);
}

QJsonValue mediaFreeBytes(AppContext& context) {
    // Every kind's folder lies on the one documents folder; the backgrounds' stands for all.
    const QStorageInfo storage(context.get<MediaStorageServices>().of(MediaKind::fon).mediaDir());
    // An invalid QStorageInfo reports -1 bytes available; null keeps that number from being read
    // as a size.
    if (!storage.isValid() || !storage.isReady())
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(storage.bytesAvailable());
}
} // namespace

void appendHealth(AppContext& context, OrderedJsonObject& status) {
    TvHealth& health = tvHealthProvider(context);
    status.insert(QStringLiteral("lastFrameAt"), timeOrNull(health.lastFrameAt()));
    status.insert(QStringLiteral("framesLastMinute"), health.framesLastMinute());
    status.insert(QStringLiteral("backgroundVideoPlaying"), health.backgroundVideoPlaying());
    status.insert(QStringLiteral("lastOrderEventAt"), timeOrNull(health.lastOrderEventAt()));
    status.insert(QStringLiteral("uptimeSeconds"), health.uptimeSeconds());
    const std::optional<qint64> memory = residentMemoryBytes();
    status.insert(QStringLiteral("memoryBytes"), memory ? QJsonValue(*memory) : QJsonValue(QJsonValue::Null));
    status.insert(QStringLiteral("mediaFreeBytes"), mediaFreeBytes(context));
    status.insert(QStringLiteral("appVersion"), QCoreApplication::applicationVersion());
    // The cast settles which QJsonValue number constructor is used, whatever integer type the
    // counter returns.
    status.insert(QStringLiteral("errorCount"), qint64(uncaughtErrorCount()));
}

} // namespace control_api
