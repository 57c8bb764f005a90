// libFuzzer target: the stored pairing record, as the TV reads it back at start from its preferences
// (a file another program, a failing disk or an old version may have left). What is read is written again
// and must read back the same.
#include "app/model/pairing_record.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    QString error;
    const auto stored = readPairingRecord(text, now, error);
    if (!stored)
        return 0;
    if (stored->state.pin.isEmpty())
        __builtin_trap();
    QString again;
    const auto reread = readPairingRecord(QString::fromUtf8(stored->state.toRecord()), now, again);
    if (!reread || reread->state.pin != stored->state.pin ||
        reread->state.remotes.size() != stored->state.remotes.size())
        __builtin_trap();
    return 0;
}
