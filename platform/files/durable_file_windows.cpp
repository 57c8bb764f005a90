#include "platform/files/durable_file.h"

#include <QDir>
#include <QFileDevice>

#include <windows.h>

namespace durable_file {

namespace {
std::wstring wide(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}
} // namespace

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(path.toStdWString());
}

QString fromFsPath(const std::filesystem::path& path) {
    // Qt's own separator, as every path from QDir and QFileInfo has it.
    return QDir::fromNativeSeparators(QString::fromStdWString(path.native()));
}

bool syncFile(QFileDevice& file) {
    // Qt opens files with CreateFileW; a second handle flushes the same file's buffers.
    if (!file.flush())
        return false;
    // Qt's own handle is still open for writing, so the share mode must admit writers or this open
    // fails.
    const HANDLE handle = ::CreateFileW(wide(file.fileName()).c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool flushed = ::FlushFileBuffers(handle) != 0;
    ::CloseHandle(handle);
    return flushed;
}

void startWriteback(QFileDevice&, std::int64_t, std::int64_t) {
    // No ranged writeback here; the final sync does it all.
}

bool syncFolder(const QString&) {
    // NTFS journals renames and new entries: nothing to sync.
    return true;
}

bool replace(const QString& from, const QString& to, QString* error) {
    // Write-through makes the call wait until the move is on the disk, which matters because
    // syncFolder does nothing here.
    if (::MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (error)
        *error = lastError();
    return false;
}

QString lastError() {
    // Read first: the calls below may overwrite the code.
    const DWORD code = ::GetLastError();
    wchar_t* text = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // text stays null when the system has no message for the code; the bare number is returned
    // then.
    const QString message = text ? QString::fromWCharArray(text).trimmed() : QString::number(code);
    ::LocalFree(text);
    return message;
}

} // namespace durable_file
