#pragma once

#include "platform/platform_export.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <filesystem>

class QFileDevice;

// File operations whose result must survive a power cut, and the bridge between Qt's paths and the
// standard library's, in one place per platform (durable_file_posix.cpp, durable_file_windows.cpp).
// Every function may block on the disk: call them off the UI thread where that matters.
namespace durable_file {

// The path as the standard library's file functions take it, every character kept (UTF-8 bytes on
// POSIX, UTF-16 on Windows, never the ANSI code page).
KELMOR_PLATFORM_EXPORT std::filesystem::path fsPath(const QString& path);
KELMOR_PLATFORM_EXPORT QString fromFsPath(const std::filesystem::path& path);

// Data and metadata of a file open for writing reach the disk.
bool syncFile(QFileDevice& file);
// Starts writing out a written range of an open file without waiting for it, so that a final sync has
// little left to do; waits for ranges started earlier, so that dirty pages stay bounded. A hint: does
// nothing where the system has no such call.
void startWriteback(QFileDevice& file, std::int64_t offset, std::int64_t length);
// A new or renamed entry of the folder survives a power cut.
bool syncFolder(const QString& folder);
// Renames from over to, replacing it in one step; error set on failure.
bool replace(const QString& from, const QString& to, QString* error);
// Replaces the file's content in one step: a temporary file beside it is written, synced, renamed over
// it, and the folder synced.
bool writeAtomically(const QString& path, const QByteArray& content, QString* error);

// The system's text for the last failed call of this thread.
QString lastError();

} // namespace durable_file
