/*
 * Records what a PulseAudio sink plays by reading its monitor source. PulseConnection turns the
 * asynchronous client library into blocking steps with a time limit by running the main loop on
 * the calling thread. PulseCaptureSession owns one such connection and a record stream, and hands
 * out peeked fragments as packets. The backend opens a fresh connection for each device listing
 * and each session, so the two share no PulseAudio state. A session must be created, then started,
 * then polled, and library callbacks run only inside those calls.
 */
#include "system_audio_capture/plugin/pulse/pulse_capture_backend.h"

#include "system_audio_capture/plugin/capture_errors.h"

#include <pulse/pulseaudio.h>

#include <functional>
#include <optional>

namespace system_audio_capture {

namespace {
using namespace std::chrono;

// Code 5, for instance, adds " (PulseAudio 5: No such entity)" to the text, in whatever language
// the library answers.
std::string withCode(const char* text, int code) {
    return std::string(text) + " (PulseAudio " + std::to_string(code) + ": " + pa_strerror(code) + ")";
}

// One connection to the server on a main loop that only the calling thread runs.
class PulseConnection {
public:
    explicit PulseConnection(milliseconds stepLimit)
        : m_stepLimit(stepLimit) {}
    ~PulseConnection() {
        // The context goes before the loop it runs on. Either may still be null when connect()
        // gave up early.
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // 0 when connected, else the error code.
    int connect() {
        m_loop = pa_mainloop_new();
        if (!m_loop)
            return PA_ERR_INTERNAL;
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Kelmor TV sound capture");
        if (!m_context)
            return PA_ERR_INTERNAL;
        // The null server name means the user's default server, and the flag keeps the library
        // from launching one when none is running.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return errorCode();
        const bool ready = runUntil([this] {
            auto state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        // No context error exists for a wait that merely ran out, so a code is supplied here; a
        // failing loop is reported in the same way.
        if (!ready)
            return PA_ERR_TIMEOUT;
        return pa_context_get_state(m_context) == PA_CONTEXT_READY ? 0 : errorCode();
    }

    // Never returns 0, because connect() uses 0 for success and a failure without a recorded code
    // would pass for a connection.
    int errorCode() const {
        int code = m_context ? pa_context_errno(m_context) : PA_ERR_INTERNAL;
        return code ? code : PA_ERR_UNKNOWN;
    }

    // Runs the loop until done() holds or the step limit passes; false on time-out or loop failure.
    bool runUntil(const std::function<bool()>& done) {
        const auto deadline = steady_clock::now() + m_stepLimit;
        while (!done()) {
            const auto left = duration_cast<microseconds>(deadline - steady_clock::now());
            if (left.count() <= 0)
                return false;
            // Prepare, poll and dispatch together make one turn of the loop. The poll sleeps at
            // most 20000 microseconds, or less when the deadline is nearer, so the condition and
            // the time are checked again regularly.
            if (pa_mainloop_prepare(m_loop, int(std::min<long long>(left.count(), 20'000))) < 0 ||
                pa_mainloop_poll(m_loop) < 0 || pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    // Handles whatever is waiting without blocking.
    bool pump() {
        // The bound of 64 turns keeps a steady flow of events from holding the capture thread
        // here; what remains is handled at the next poll.
        for (int i = 0; i < 64; ++i) {
            int handled = pa_mainloop_iterate(m_loop, 0, nullptr);
            if (handled < 0)
                return false;
            if (handled == 0)
                break;
        }
        return true;
    }

    // Waits for an operation; false on time-out or failure.
    bool finish(pa_operation* operation) {
        if (!operation)
            return false;
        const bool done =
            runUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        const bool ok = done && pa_operation_get_state(operation) == PA_OPERATION_DONE;
        // After a time-out the reply could still arrive, and its callback would write to a local
        // variable of a caller that has returned. Cancelling prevents that.
        if (!done)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return ok;
    }

    // Empty when the server names no default or the request failed; callers treat both alike.
    std::string defaultSinkName() {
        std::string name;
        auto* op = pa_context_get_server_info(
            m_context,
            [](pa_context*, const pa_server_info* info, void* out) {
                if (info && info->default_sink_name)
                    *static_cast<std::string*>(out) = info->default_sink_name;
            },
            &name);
        finish(op);
        return name;
    }

    struct SinkInfo {
        std::string name;
        std::string description;
        std::string monitor;
        pa_sample_spec sampleFormat{};
    };

    // With a name it looks up that one sink, otherwise it lists them all. An unknown name or a
    // failed request shows as an empty list, not as an error.
    std::vector<SinkInfo> sinks(const std::optional<std::string>& only = std::nullopt) {
        std::vector<SinkInfo> out;
        auto collect = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            // The last call for a request carries no sink, just an eol mark: positive at the end
            // of the list, negative on failure.
            if (eol || !info)
                return;
            SinkInfo sink;
            // Copied into strings because the server's structure is valid during the callback
            // only.
            sink.name = info->name ? info->name : "";
            sink.description = info->description ? info->description : "";
            sink.monitor = info->monitor_source_name ? info->monitor_source_name : "";
            sink.sampleFormat = info->sample_spec;
            static_cast<std::vector<SinkInfo>*>(data)->push_back(std::move(sink));
        };
        pa_operation* op = only ? pa_context_get_sink_info_by_name(m_context, only->c_str(), collect, &out)
                                : pa_context_get_sink_info_list(m_context, collect, &out);
        finish(op);
        return out;
    }

    pa_context* context() const { return m_context; }

private:
    milliseconds m_stepLimit;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};

// Records a sink's monitor. A session opened for the default output follows the server's default: when
// another sink becomes the default, the recording moves to that sink's monitor in the same sample format
// (the server resamples), so the listeners hear what the computer now plays instead of silence.
class PulseCaptureSession : public CaptureSession {
public:
    PulseCaptureSession(std::unique_ptr<PulseConnection> connection, PulseConnection::SinkInfo sink,
                        bool followDefault)
        : m_connection(std::move(connection))
        , m_sink(std::move(sink))
        , m_followDefault(followDefault) {
        // Rate and channels are the sink's own, while the samples are always requested as 16-bit
        // integers, one of the kinds the engine accepts. Two channels make a frame of 4 bytes.
        m_sampleFormat.format = PA_SAMPLE_S16LE;
        m_sampleFormat.rate = m_sink.sampleFormat.rate;
        m_sampleFormat.channels = m_sink.sampleFormat.channels;
        m_frameBytes = pa_frame_size(&m_sampleFormat);
    }
    // The stream is released here, while m_connection and the context that the stream belongs to
    // still exist.
    ~PulseCaptureSession() override { stop(); }

    // Makes an unconnected stream from m_sampleFormat. open() calls it once, and followDefault()
    // calls it again for each move to another sink.
    bool create(CaptureError& error) {
        pa_channel_map map;
        pa_channel_map_init_auto(&map, m_sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT);
        m_stream = pa_stream_new(m_connection->context(), "Jonli uzatish", &m_sampleFormat, &map);
        if (!m_stream) {
            error = {withCode(capture_errors::clientFailed, m_connection->errorCode()), true};
            return false;
        }
        return true;
    }

    // Stays the same for the whole session, even after a move to another sink, because the engine
    // reads it once per pass and sizes its packets by it.
    CaptureFormat format() const override {
        return {int(m_sampleFormat.rate), int(m_sampleFormat.channels), 16, false};
    }

    std::optional<CaptureError> start() override {
        if (m_followDefault) {
            // The callback runs inside this session's own loop calls on the same thread, so
            // m_serverChanged needs no lock. It only sets a flag, and the move itself waits for
            // nextPacketFrames().
            pa_context_set_subscribe_callback(
                m_connection->context(),
                [](pa_context*, pa_subscription_event_type_t event, std::uint32_t, void* self) {
                    if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
                        static_cast<PulseCaptureSession*>(self)->m_serverChanged = true;
                },
                this);
            // Subscribed before the stream connects, so no change between the two goes unseen.
            if (!m_connection->finish(pa_context_subscribe(m_connection->context(),
                                                           PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr)))
                return CaptureError{withCode(capture_errors::captureStartFailed, m_connection->errorCode()),
                                    true};
        }
        if (auto error = connectStream())
            return error;
        m_started = true;
        return std::nullopt;
    }

    std::optional<CaptureError> connectStream() {
        pa_buffer_attr attr;
        // The value -1 leaves a field to the server; tlength, prebuf and minreq concern playback
        // only. For fragsize, 48000 Hz stereo gives 480 frames of 4 bytes, 1920 bytes.
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = std::uint32_t(-1);
        attr.prebuf = std::uint32_t(-1);
        attr.minreq = std::uint32_t(-1);
        // About 10 ms per fragment, so audio leaves the server in small steps.
        attr.fragsize = std::uint32_t(pa_usec_to_bytes(10'000, &m_sampleFormat));
        // A vanished sink must end the stream, never move it to another source such as a microphone.
        const auto flags = pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(m_stream, m_sink.monitor.c_str(), &attr, flags) < 0)
            return CaptureError{withCode(capture_errors::loopbackRefused, m_connection->errorCode()), true};
        // Connecting is merely requested above; the server's answer arrives as a state change
        // while the loop runs.
        const bool settled = m_connection->runUntil([this] {
            auto state = pa_stream_get_state(m_stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (!settled || pa_stream_get_state(m_stream) != PA_STREAM_READY)
            return CaptureError{withCode(capture_errors::captureStartFailed,
                                         settled ? m_connection->errorCode() : int(PA_ERR_TIMEOUT)),
                                true};
        return std::nullopt;
    }

    std::optional<CaptureError> nextPacketFrames(std::uint32_t& frames) override {
        frames = 0;
        // A fragment already peeked is reported again without running the loop, so its data stays
        // valid until it is dropped.
        if (!m_peeked) {
            if (!m_connection->pump())
                return CaptureError{withCode(capture_errors::packetFailed, m_connection->errorCode()), true};
            if (m_followDefault && (m_serverChanged || pa_stream_get_state(m_stream) != PA_STREAM_READY)) {
                if (auto error = followDefault())
                    return error;
            }
            // Checked after followDefault(), which may have replaced the stream or left an ended
            // one in place; the latter becomes an error, and the engine then retries with a new
            // session.
            if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
                return CaptureError{withCode(capture_errors::packetFailed, m_connection->errorCode()), true};
            if (pa_stream_readable_size(m_stream) == 0)
                return std::nullopt;
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(m_stream, &data, &bytes) < 0)
                return CaptureError{withCode(capture_errors::packetFailed, m_connection->errorCode()), true};
            // Nothing was handed out, so there is nothing to drop. A hole differs: it has a size
            // but no data, and it must be dropped like a normal fragment.
            if (bytes == 0)
                return std::nullopt;
            m_peeked = true;
            m_data = static_cast<const std::uint8_t*>(data);
            m_bytes = bytes;
        }
        frames = std::uint32_t(m_bytes / m_frameBytes);
        // A fragment shorter than one frame, such as 3 bytes where a frame takes 4, is dropped at
        // once: the engine reads 0 as idle and would never release it.
        if (frames == 0)
            dropPeeked();
        return std::nullopt;
    }

    std::optional<CaptureError> takePacket(CapturePacket& packet) override {
        if (!m_peeked)
            return CaptureError{withCode(capture_errors::bufferFailed, PA_ERR_BADSTATE), true};
        packet.data = m_data;
        packet.frames = std::uint32_t(m_bytes / m_frameBytes);
        // A hole in the recording comes without data: it is silence.
        packet.silent = m_data == nullptr;
        return std::nullopt;
    }

    // The count is not needed, since PulseAudio drops a peeked fragment as a whole.
    void releasePacket(std::uint32_t) override { dropPeeked(); }

    // May run twice, from the engine and again from the destructor; the null stream makes the
    // second call do nothing.
    void stop() override {
        if (!m_stream)
            return;
        if (m_peeked)
            dropPeeked();
        if (m_started)
            pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

private:
    // Moves the recording to the default sink's monitor when the default is another sink now, or when
    // the stream ended (its sink went away and the server chose a new default).
    std::optional<CaptureError> followDefault() {
        // Cleared before the questions to the server, which run the loop: a change that arrives
        // meanwhile sets it again and is handled at the next poll.
        m_serverChanged = false;
        const std::string defaultName = m_connection->defaultSinkName();
        const bool streamEnded = pa_stream_get_state(m_stream) != PA_STREAM_READY;
        // Server events also report other changes, so the name decides whether the default really
        // moved.
        if (defaultName.empty() || (defaultName == m_sink.name && !streamEnded))
            return std::nullopt;
        auto found = m_connection->sinks(defaultName);
        if (found.empty() || found.front().monitor.empty())
            return std::nullopt; // the default went again meanwhile; the next change event tells where
        if (found.front().name == m_sink.name && streamEnded)
            return std::nullopt; // nothing to move to: the ended stream is reported
        // No fragment is held at this point, because nextPacketFrames() comes here only while
        // nothing is peeked.
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        // The stream keeps the format the broadcast announced; only the sink changes.
        m_sink = std::move(found.front());
        CaptureError error;
        if (!create(error))
            return error;
        return connectStream();
    }

    void dropPeeked() {
        pa_stream_drop(m_stream);
        m_peeked = false;
        m_data = nullptr;
        m_bytes = 0;
    }

    std::unique_ptr<PulseConnection> m_connection;
    PulseConnection::SinkInfo m_sink;
    bool m_followDefault = false;
    bool m_serverChanged = false;
    pa_sample_spec m_sampleFormat{};
    std::size_t m_frameBytes = 2;
    pa_stream* m_stream = nullptr;
    bool m_started = false;
    // A flag of its own is needed because m_data is null for a peeked hole as well as when nothing
    // is held.
    bool m_peeked = false;
    const std::uint8_t* m_data = nullptr;
    std::size_t m_bytes = 0;
};
} // namespace

PulseCaptureBackend::PulseCaptureBackend(std::chrono::milliseconds stepLimit)
    : m_stepLimit(stepLimit) {}

std::vector<CaptureDevice> PulseCaptureBackend::listDevices() {
    PulseConnection connection(m_stepLimit);
    // An unreachable server gives an empty list, since this call has no way to return an error.
    if (connection.connect() != 0)
        return {};
    const std::string defaultName = connection.defaultSinkName();
    std::vector<CaptureDevice> devices;
    for (const auto& sink : connection.sinks()) {
        if (sink.name.empty())
            continue;
        // The sink name serves as the device id, and open() looks the device up by it later. A
        // sink without a description shows its name instead.
        devices.push_back(
            {sink.name, sink.description.empty() ? sink.name : sink.description, sink.name == defaultName});
    }
    return devices;
}

std::unique_ptr<CaptureSession> PulseCaptureBackend::open(const std::string& deviceId, CaptureError& error) {
    auto connection = std::make_unique<PulseConnection>(m_stepLimit);
    if (int code = connection->connect()) {
        error = {withCode(capture_errors::enumeratorFailed, code), true};
        return nullptr;
    }
    std::vector<PulseConnection::SinkInfo> found;
    if (!deviceId.empty())
        found = connection->sinks(deviceId);
    if (found.empty()) {
        const std::string defaultName = connection->defaultSinkName();
        if (!defaultName.empty())
            found = connection->sinks(defaultName);
    }
    // A sink without a monitor cannot be recorded, so it counts as missing.
    if (found.empty() || found.front().monitor.empty()) {
        const int code = connection->errorCode();
        // PA_ERR_UNKNOWN here means that the context recorded no error: the requests went through
        // but found nothing, which PA_ERR_NOENTITY says better.
        error = {withCode(deviceId.empty() ? capture_errors::defaultMissing
                                           : capture_errors::chosenAndDefaultMissing,
                          code == PA_ERR_UNKNOWN ? int(PA_ERR_NOENTITY) : code),
                 true};
        return nullptr;
    }
    // Must precede the session, whose constructor passes the rate and channels to pa_frame_size
    // and later divides by the result.
    if (!pa_sample_spec_valid(&found.front().sampleFormat)) {
        error = {withCode(capture_errors::formatUnknown, PA_ERR_INVALID), true};
        return nullptr;
    }
    // Only a request for the default follows later changes of it. A chosen device that fell back
    // to the default stays on that sink.
    auto session =
        std::make_unique<PulseCaptureSession>(std::move(connection), found.front(), deviceId.empty());
    if (!session->create(error))
        return nullptr;
    return session;
}

} // namespace system_audio_capture
