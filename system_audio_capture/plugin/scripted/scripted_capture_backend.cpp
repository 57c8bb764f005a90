/*
 * Plays prepared passes back as capture sessions, so tests can drive capture without a device.
 * Opening picks a pass by how many opens came before and copies it into a session, which offers
 * its packets as the supplied clock reaches their times. The backend and its sessions share one
 * record, which stays alive as long as any of them, or the test, holds it.
 */
#include "system_audio_capture/plugin/scripted/scripted_capture_backend.h"

#include <algorithm>

namespace system_audio_capture {

namespace {
class ScriptedSession : public CaptureSession {
public:
    ScriptedSession(ScriptedPass pass, ScriptedCaptureBackend::Clock clock,
                    std::shared_ptr<ScriptedCaptureBackend::Record> record)
        : m_pass(std::move(pass))
        , m_clock(std::move(clock))
        , m_record(std::move(record)) {}

    CaptureFormat format() const override { return m_pass.format; }
    std::optional<CaptureError> start() override { return m_pass.startError; }

    std::optional<CaptureError> nextPacketFrames(std::uint32_t& frames) override {
        frames = 0;
        if (m_next >= m_pass.packets.size())
            return m_pass.endError;
        const auto& packet = m_pass.packets[m_next];
        // With atMs 20, a clock at 10 reports 0 frames and a clock at 20 reports the packet.
        if (m_clock() < packet.atMs)
            return std::nullopt;
        // The position does not move, so a scripted error comes back on later calls too.
        if (packet.error)
            return packet.error;
        frames = packet.frames;
        return std::nullopt;
    }

    std::optional<CaptureError> takePacket(CapturePacket& out) override {
        const auto& packet = m_pass.packets.at(m_next);
        // The pointer leads into the session's own copy of the pass, so it must not be used after
        // the session is gone.
        out.data = packet.data.empty() ? nullptr : packet.data.data();
        out.frames = packet.frames;
        out.silent = packet.silent;
        return std::nullopt;
    }

    // Only this moves the script on; taking again without releasing gives the same packet.
    void releasePacket(std::uint32_t) override {
        ++m_next;
        ++m_record->packetsTaken;
    }

    void stop() override { ++m_record->stops; }

private:
    ScriptedPass m_pass;
    ScriptedCaptureBackend::Clock m_clock;
    std::shared_ptr<ScriptedCaptureBackend::Record> m_record;
    std::size_t m_next = 0;
};
} // namespace

ScriptedCaptureBackend::ScriptedCaptureBackend(std::vector<ScriptedPass> passes, Clock clock,
                                               std::vector<CaptureDevice> devices)
    : m_passes(std::move(passes))
    , m_clock(std::move(clock))
    , m_devices(std::move(devices)) {}

std::unique_ptr<CaptureSession> ScriptedCaptureBackend::open(const std::string& deviceId,
                                                             CaptureError& error) {
    const int index = m_record->opens++;
    {
        // The counters are atomic, but the id list is not, so readers need this lock too.
        std::lock_guard lock(m_record->lock);
        m_record->deviceIds.push_back(deviceId);
    }
    // With two passes, opens 0, 1, 2 and 3 play passes 0, 1, 1 and 1. An empty script makes at()
    // throw.
    const auto& pass = m_passes.at(std::min<std::size_t>(std::size_t(index), m_passes.size() - 1));
    if (pass.openError) {
        error = *pass.openError;
        return nullptr;
    }
    return std::make_unique<ScriptedSession>(pass, m_clock, m_record);
}

} // namespace system_audio_capture
