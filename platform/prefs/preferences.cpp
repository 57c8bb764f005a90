/*
 * Keeps text values in a map and, for the file store, saves the whole map as one JSON object after
 * each change. Reads come from memory alone; a change edits the map and then calls persist, which
 * hands a full snapshot to a writer thread. Opening reads the file into the map before the store
 * is given out. The guarded opening runs that step on a separate thread and turns a failure or a
 * time-out into a memory store with an error text.
 */
#include "platform/prefs/preferences.h"

#include "platform/files/durable_file.h"
#include "platform/prefs/coalescing_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <future>
#include <thread>

std::optional<QString> Preferences::getString(const QString& key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

bool Preferences::setString(const QString& key, const QString& value) {
    m_values.insert(key, value);
    return persist();
}

bool Preferences::remove(const QString& key) {
    m_values.remove(key);
    return persist();
}

// The writer's function runs on another thread, so it holds its own copy of the path and touches
// no member of the store.
JsonFilePreferences::JsonFilePreferences(QString path)
    : m_path(std::move(path))
    , m_writer(std::make_unique<CoalescingWriter>([target = m_path](const QByteArray& content) {
        const bool written = durable_file::writeAtomically(target, content, nullptr);
        // The store holds secrets (a remote's pairing tokens): the file is the user's alone.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return written;
    })) {}

JsonFilePreferences::~JsonFilePreferences() = default;

bool JsonFilePreferences::flush() {
    return m_writer->flush();
}

int JsonFilePreferences::writes() const {
    return m_writer->writes();
}

JsonFilePreferences::OpenResult JsonFilePreferences::open(const QString& path) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return {nullptr, QStringLiteral("papka yaratilmadi: %1").arg(info.absolutePath())};
    // The store holds secrets (a remote's pairing tokens): its folder and file are the user's alone.
    QFile::setPermissions(info.absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (info.exists())
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    std::unique_ptr<JsonFilePreferences> store(new JsonFilePreferences(path));
    // QFileInfo keeps the answer it got above. A missing file is a normal first start: an empty
    // store without an error, and the file appears with the first change.
    if (!info.exists())
        return {std::move(store), {}};

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {nullptr, QStringLiteral("%1: %2").arg(path, file.errorString())};
    const QByteArray bytes = file.readAll();
    // readAll gives back what it has when a read fails midway. Without this check a half-read file
    // would look like broken JSON and be moved aside.
    if (file.error() != QFileDevice::NoError)
        return {nullptr, QStringLiteral("%1: %2").arg(path, file.errorString())};
    // Closed before the rename further down, since Windows does not rename a file that is still
    // open.
    file.close();

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonObject object = doc.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Values other than strings are not loaded, and as persist writes only m_values, they
            // leave the file with the next change.
            if (it->isString())
                store->m_values.insert(it.key(), it->toString());
        }
        return {std::move(store), {}};
    }

    // Keep the unreadable file for inspection and start afresh, so later changes are not lost too.
    const QString reason = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                        : QStringLiteral("JSON obyekt emas");
    // The time goes down to the millisecond because QFile::rename does not overwrite: two files
    // set aside under one name would make the second rename fail.
    const QString aside = path + QStringLiteral(".corrupt-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    if (!QFile::rename(path, aside))
        return {nullptr, QStringLiteral("%1: %2; chetga olib bo'lmadi").arg(path, reason)};
    return {std::move(store), QStringLiteral("%1: %2; %3 ga ko'chirildi").arg(path, reason, aside)};
}

// The answer says only that the content was handed over; whether it reached the disk is known from
// flush.
bool JsonFilePreferences::persist() {
    QJsonObject object;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it)
        object.insert(it.key(), *it);
    m_writer->submit(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return true;
}

PreferencesOpening openPreferences(const QString& path, std::chrono::milliseconds limit) {
    // The open runs on its own thread so that a hanging file system cannot hold the start beyond the
    // limit; a thread that never returns is left behind, detached.
    auto promise = std::make_shared<std::promise<JsonFilePreferences::OpenResult>>();
    auto future = promise->get_future();
    // The thread shares ownership of the promise, so it can still set its result after the caller
    // has given up. A store opened too late is then destroyed along with the promise. std::async
    // would not do here, as its future waits for the task when destroyed.
    std::thread([promise, path] { promise->set_value(JsonFilePreferences::open(path)); }).detach();

    if (future.wait_for(limit) != std::future_status::ready)
        return {std::make_unique<MemoryPreferences>(),
                QStringLiteral("%1 ms ichida ochilmadi: %2").arg(limit.count()).arg(path)};

    auto result = future.get();
    if (!result.store)
        return {std::make_unique<MemoryPreferences>(), result.error};
    // The error can be set beside a working store: the old file was moved aside and the store
    // starts empty.
    return {std::move(result.store), result.error};
}

QString defaultPreferencesPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/preferences.json");
}
