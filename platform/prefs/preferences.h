#pragma once

#include "platform/platform_export.h"

#include <QMap>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class CoalescingWriter;

// Text values under keys. A write changes the value in memory at once and hands the whole store to its
// backing without waiting for the disk; it returns false only when the backing refused it outright.
class KELMOR_PLATFORM_EXPORT Preferences {
public:
    virtual ~Preferences() = default;

    std::optional<QString> getString(const QString& key) const;
    bool setString(const QString& key, const QString& value);
    bool remove(const QString& key);
    QStringList keys() const { return m_values.keys(); }
    virtual bool isPersistent() const = 0;
    // Waits until every write handed to the backing has been made; whether the last one succeeded.
    virtual bool flush() { return true; }

protected:
    virtual bool persist() = 0;
    QMap<QString, QString> m_values;
};

// Nothing written here survives a restart.
class MemoryPreferences final : public Preferences {
public:
    bool isPersistent() const override { return false; }

protected:
    bool persist() override { return true; }
};

// One JSON object file, rewritten atomically and synced to disk after every change: a TV loses power
// without warning. The writes run on a thread of their own, latest content first: a change made while
// one is written waits for it, and several such changes give one more write. Destroying the store
// flushes it.
class KELMOR_PLATFORM_EXPORT JsonFilePreferences final : public Preferences {
public:
    struct OpenResult {
        std::unique_ptr<JsonFilePreferences> store; // null when the file could not be used at all
        QString error;                              // set whenever something went wrong, even if store is set
    };

    // Reads the file if it exists. A file that is not a JSON object is moved aside (never deleted) and a
    // fresh store is started in its place; error tells what happened.
    static OpenResult open(const QString& path);

    ~JsonFilePreferences() override;

    const QString& path() const { return m_path; }
    bool isPersistent() const override { return true; }
    bool flush() override;
    // Writes made so far (not counting those still waiting).
    int writes() const;

protected:
    bool persist() override;

private:
    explicit JsonFilePreferences(QString path);
    QString m_path;
    std::unique_ptr<CoalescingWriter> m_writer;
};

struct PreferencesOpening {
    std::unique_ptr<Preferences> store;
    QString error; // empty on a clean open
};

// Opens the file store, waiting at most `limit`. Falls back to an empty in-memory store when the file
// cannot be opened or the open outlasts the limit (a stalled disk or network folder).
KELMOR_PLATFORM_EXPORT PreferencesOpening openPreferences(const QString& path,
                                                          std::chrono::milliseconds limit);

// "$AppDataLocation/preferences.json".
KELMOR_PLATFORM_EXPORT QString defaultPreferencesPath();
