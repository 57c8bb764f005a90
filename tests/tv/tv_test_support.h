/*
 * Test scaffolding for the TV suites: a context whose players and network interfaces are under the
 * test's control, plus small builders and checks. The TvTestContext constructor replaces the
 * providers first and then switches the app mode through edit(), the same route tests use later to
 * change settings. Tests steer the context through its player pointers and the shared interface
 * lister.
 */
#pragma once

#include "app/app_context.h"
#include "app/providers/order.h"
#include "app/providers/settings_notifier.h"
#include "app/services/network_service.h"
#include "app/services/weather_service.h"
#include "tests/common/fake_audio_player.h"
#include "tests/common/fake_video_player.h"
#include "tests/common/test_support.h"

#include <QColor>
#include <QImage>

#include <functional>
#include <memory>

namespace kelmor::test {

// A TV context: scripted audio and video, a fixed address (interfaces may change it), no weather server
// (a closed local port).
struct TvTestContext : TestContext {
    TvTestContext() {
        audio = &context.provide<AudioPlayerFactory>(std::make_unique<FakeAudioPlayerFactory>());
        video = &context.provide<VideoPlayerFactory>(std::make_unique<FakeVideoPlayerFactory>());
        // Default member initializers run before this body, so interfaces is already set here
        // although it is declared last. The lambda dereferences the pointer on each call, so
        // assigning a new function to *interfaces takes effect at the next listing.
        context.provide<NetworkService>(
            std::make_unique<NetworkService>([lister = interfaces] { return (*lister)(); }));
        context.get<WeatherService>().setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:9")));
        edit([](SettingsState& s) { s.appMode = AppMode::tv; });
    }
    void edit(const std::function<void(SettingsState&)>& change) {
        // Applies the change to a copy of the current settings, so fields the callback leaves
        // alone keep their values.
        auto& settings = settingsProvider(context);
        settings.updateSettings(settings.value().copyWith(change));
    }
    FakeAudioPlayerFactory* audio;
    FakeVideoPlayerFactory* video;
    // Shared with the context's network service, which may outlive this member.
    std::shared_ptr<NetworkService::Lister> interfaces = std::make_shared<NetworkService::Lister>([] {
        return NetworkService::Listing{{QHostAddress(QStringLiteral("192.168.5.20"))}, {}};
    });
};

inline Order makeOrder(int id, bool ready, KelmorOrderType type = KelmorOrderType::table) {
    Order order;
    order.orderId = id;
    order.orderNumber = QString::number(id);
    order.status = ready ? OrderStatus::ready : OrderStatus::preparing;
    order.orderType = type;
    order.created = QDateTime::currentDateTimeUtc();
    // readyAt is set for ready orders only, and equals created.
    if (ready)
        order.readyAt = order.created;
    return order;
}

// Colours closer than tolerance in each channel.
inline bool near(QColor a, QColor b, int tolerance = 12) {
    // The limit is inclusive and alpha is ignored: with 12, red 100 matches 112 but not 113.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace kelmor::test
