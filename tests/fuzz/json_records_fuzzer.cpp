// libFuzzer target: JSON another machine sent, read into the records built from it: the settings record a
// remote pushes, an order the POS hub sends, and a paired remote's entry. The first byte picks the reader.
#include "app/model/paired_remote_info.h"
#include "app/providers/order.h"
#include "app/providers/settings_state.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    if (!document.isObject())
        return 0;
    const QJsonObject json = document.object();
    try {
        switch (data[0] % 3) {
        case 0:
            if (const auto settings = SettingsState::fromJson(json))
                (void)settings->toJson();
            break;
        case 1:
            (void)Order::fromServerJson(json, QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC));
            break;
        default:
            (void)PairedRemoteInfo::fromJson(json);
            break;
        }
    } catch (const std::exception&) {
        // A refusal the caller handles; anything else (a crash, a hang) is what is looked for.
    }
    return 0;
}
