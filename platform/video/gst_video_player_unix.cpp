/*
 * Plays a local video file without sound through GStreamer and offers its frames as QImages.
 * open() builds the pipeline, pauses it and waits for it to preroll; play() then seeks to the
 * start and sets it running, so it needs a successful open() before it. GStreamer's own threads
 * only leave the newest sample in m_handover or post bus messages; takeFrame() and handle() pick
 * these up through queued calls on the player's thread, where the picture and the pipeline are
 * changed. teardown() ends a pipeline, both for close() and before another file opens.
 */
#include "platform/video/gst_video_player_unix.h"

#include "platform/async/signal_wait.h"

#include <QPointer>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>

namespace {

// The bytes of QImage::Format_RGB32 in memory.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char* kFormat = "BGRx";
#else
constexpr const char* kFormat = "xRGB";
#endif

// playbin's flags: decode the video only, and leave conversions to our own sink (no sound, no subtitles,
// no extra converters).
constexpr guint kVideoOnly = 0x1 | 0x40;

// From the decoded picture to the painted one: cut to the painted shape, convert and turn at the decoded
// size (the cheaper side), then scale to the painted size. The turning step is there only where the screen
// is turned.
QString sinkDescription(bool turned) {
    // open() and handle() rely on this text: the four names are looked up after parsing. identity
    // takes the name "turn" too, so the lookup succeeds in both variants.
    return QStringLiteral(
               "videocrop name=crop ! videoconvert dither=0 ! %1 name=turn ! "
               "videoscale method=0 add-borders=false ! capsfilter name=size ! appsink name=frames")
        .arg(turned ? QStringLiteral("videoflip") : QStringLiteral("identity"));
}

// GStreamer is initialised once, on the first call. The static keeps the outcome, so a failure is
// reported again with the same text and not retried; an empty text means success.
bool initialised(QString& error) {
    static const QString failure = [] {
        GError* problem = nullptr;
        if (gst_init_check(nullptr, nullptr, &problem))
            return QString();
        QString text = problem ? QString::fromUtf8(problem->message) : QStringLiteral("GStreamer ishlamadi");
        g_clear_error(&problem);
        return text;
    }();
    error = failure;
    return failure.isEmpty();
}

QString messageText(GstMessage* message) {
    // The parse call hands over its own copy of the error, which has to be freed here after the
    // text is taken.
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("fayl o'qilmadi");
    g_clear_error(&error);
    return text;
}

// A frame's pixels kept mapped for as long as a picture shows them.
struct MappedFrame {
    GstSample* sample = nullptr;
    GstVideoFrame frame{};
    bool mapped = false;
    // The order matters: the pixels are unmapped while the sample that holds their buffer is still
    // referenced. The sample is released even when mapping failed.
    ~MappedFrame() {
        if (mapped)
            gst_video_frame_unmap(&frame);
        gst_sample_unref(sample);
    }
};

// QImage calls this when the last copy sharing the pixels goes away, which is when the buffer
// returns to GStreamer.
void releaseFrame(void* frame) {
    std::unique_ptr<MappedFrame>(static_cast<MappedFrame*>(frame));
}

// Wraps the sample's pixels without copying them. It takes over the caller's reference in every
// case: an early return releases it through held, a success passes it to the image. A null image
// means unreadable caps, a failed mapping or a format other than kFormat.
QImage pictureOf(GstSample* sample) {
    auto held = std::make_unique<MappedFrame>();
    held->sample = sample;
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
        return {};
    held->mapped = gst_video_frame_map(&held->frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ);
    if (!held->mapped || GST_VIDEO_INFO_FORMAT(&info) != gst_video_format_from_string(kFormat))
        return {};
    const auto* bits = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&held->frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&held->frame, 0);
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    // The stride is passed on because rows may be padded beyond width times four bytes.
    return QImage(bits, width, height, stride, QImage::Format_RGB32, releaseFrame, held.release());
}

} // namespace

std::unique_ptr<VideoPlayer> GstVideoPlayerFactory::create() {
    return std::make_unique<GstVideoPlayer>();
}

GstVideoPlayer::GstVideoPlayer(QObject* parent)
    : VideoPlayer(parent) {}

GstVideoPlayer::~GstVideoPlayer() {
    teardown();
}

// May be called repeatedly and without a pipeline. Shape and play state stay as they are; callers
// reset m_loaded and m_image themselves.
void GstVideoPlayer::teardown() {
    if (m_pipeline) {
        // Stopping joins the streaming threads: no callback runs after this.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        // These are the references taken in open(). The pipeline goes last, after the elements
        // inside it.
        for (GstElement** element : {&m_crop, &m_size, &m_turn, &m_pipeline}) {
            gst_object_unref(*element);
            *element = nullptr;
        }
    }
    // Messages already queued by the old pipeline carry the earlier number and are ignored: one
    // posted under 3 finds 4 here and never reaches handle().
    ++m_generation;
    const std::lock_guard guard(m_handover.lock);
    if (m_handover.latest)
        gst_sample_unref(m_handover.latest);
    m_handover.latest = nullptr;
}

// Returns nothing on success, otherwise the text of the problem. A pipeline from an earlier call
// is ended first, and its state cleared, so that the checks after the wait speak of this file
// alone.
QCoro::Task<std::optional<QString>> GstVideoPlayer::open(QString path, std::chrono::milliseconds limit) {
    teardown();
    m_loaded = false;
    m_openError.clear();
    m_image = QImage();
    m_sourceWidth = m_sourceHeight = 0;
    QString problem;
    if (!initialised(problem))
        co_return problem;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GError* error = nullptr;
    // Whether the turning step exists is fixed for the life of this pipeline. A turn of -1 leaves
    // the remainder -1 and counts as turned; 4 or -4 leaves 0 and does not.
    m_turnable = frameShape().quarterTurns % 4 != 0;
    GstElement* sink =
        gst_parse_bin_from_description(sinkDescription(m_turnable).toUtf8().constData(), TRUE, &error);
    // Nothing is stored in the members yet, so whichever half was made is released here and
    // teardown() has nothing to do.
    if (!playbin || !sink) {
        QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("GStreamer playbin yo'q");
        g_clear_error(&error);
        if (playbin)
            gst_object_unref(playbin);
        if (sink)
            gst_object_unref(sink);
        co_return text;
    }
    m_pipeline = playbin;
    m_crop = gst_bin_get_by_name(GST_BIN(sink), "crop");
    m_size = gst_bin_get_by_name(GST_BIN(sink), "size");
    m_turn = gst_bin_get_by_name(GST_BIN(sink), "turn");
    GstElement* frames = gst_bin_get_by_name(GST_BIN(sink), "frames");
    // Only the pixel format is fixed for now. The size follows in applyShape(), once the decoded
    // size is known.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, kFormat, nullptr);
    g_object_set(m_size, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // Late frames are dropped (and the decoder told to skip), only one waits for us at a time.
    g_object_set(frames, "sync", TRUE, "qos", TRUE, "max-lateness", gint64(20 * GST_MSECOND), "max-buffers",
                 1u, "drop", TRUE, nullptr);
    GstAppSinkCallbacks callbacks{};
    // Runs on a streaming thread, so it swaps the sample in under the lock and leaves the
    // conversion to takeFrame().
    callbacks.new_sample = [](GstAppSink* appsink, gpointer data) -> GstFlowReturn {
        auto* self = static_cast<GstVideoPlayer*>(data);
        GstSample* sample = gst_app_sink_pull_sample(appsink);
        if (!sample)
            return GST_FLOW_OK;
        {
            const std::lock_guard guard(self->m_handover.lock);
            if (self->m_handover.latest)
                gst_sample_unref(self->m_handover.latest); // not painted in time: dropped
            self->m_handover.latest = sample;
        }
        // At most one takeFrame() call waits in the event queue. If three frames arrive before it
        // runs, the first posts the call, the other two only replace the sample, and the third is
        // painted.
        if (!self->m_handover.told.exchange(true))
            QMetaObject::invokeMethod(self, &GstVideoPlayer::takeFrame, Qt::QueuedConnection);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(frames), &callbacks, this, nullptr);
    gst_object_unref(frames);
    // The software decoder on one thread: a background loop at the sizes shown here decodes well within
    // its frame time on one core, and a thread per core only adds hand-overs (and memory: ~90 MB at 15).
    g_signal_connect(playbin, "element-setup", G_CALLBACK(+[](GstElement*, GstElement* element, gpointer) {
                         GstElementFactory* factory = gst_element_get_factory(element);
                         if (factory && g_str_has_prefix(GST_OBJECT_NAME(factory), "avdec_") &&
                             g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads"))
                             g_object_set(element, "max-threads", 1, nullptr);
                     }),
                     nullptr);
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    g_object_set(playbin, "uri", uri.constData(), "video-sink", sink, "flags", kVideoOnly, nullptr);

    GstBus* bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* message, gpointer data) -> GstBusSyncReply {
            // This runs on whichever thread posts the message, so it only takes a reference and
            // queues the work. Other message types are dropped, as nothing here reads the bus.
            switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ERROR:
            case GST_MESSAGE_EOS:
            case GST_MESSAGE_SEGMENT_DONE:
            case GST_MESSAGE_ASYNC_DONE: {
                auto* self = static_cast<GstVideoPlayer*>(data);
                std::shared_ptr<GstMessage> held(gst_message_ref(message), gst_message_unref);
                const int generation = self->m_generation;
                QMetaObject::invokeMethod(
                    self,
                    [self, held, generation] {
                        if (generation == self->m_generation)
                            self->handle(held.get());
                    },
                    Qt::QueuedConnection);
                break;
            }
            default:
                break;
            }
            // A sync handler that drops a message owns it.
            gst_message_unref(message);
            return GST_BUS_DROP;
        },
        this, nullptr);
    gst_object_unref(bus);

    // The player may be destroyed while the coroutine is suspended; members may be touched after
    // the wait only once this pointer has been checked.
    QPointer self(this);
    if (gst_element_set_state(playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE && m_openError.isEmpty())
        m_openError = QStringLiteral("fayl o'qilmadi");
    // Bus messages arrive through the event loop, so none can be handled between the state change
    // and the start of this wait.
    if (!m_loaded && m_openError.isEmpty())
        co_await SignalWait(this, &GstVideoPlayer::opened, limit);
    if (!self) // let go while it opened
        co_return QStringLiteral("video yopildi");
    if (!m_openError.isEmpty()) {
        teardown();
        co_return m_openError;
    }
    // Neither loaded nor failed: the limit ran out first.
    if (!m_loaded) {
        teardown();
        co_return QStringLiteral("video %1 ms ichida ochilmadi").arg(limit.count());
    }
    co_return std::nullopt;
}

void GstVideoPlayer::handle(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
        // Only the first completion of the whole pipeline counts. The flushing seek in play()
        // causes another one, which m_loaded filters out.
        if (m_loaded || !m_openError.isEmpty() || GST_MESSAGE_SRC(message) != GST_OBJECT(m_pipeline))
            return;
        {
            GstElement* sink = nullptr;
            g_object_get(m_pipeline, "video-sink", &sink, nullptr);
            if (sink) {
                // The pad lies ahead of the crop, so its caps give the decoded size, whatever is
                // cut or scaled later.
                GstPad* pad = gst_element_get_static_pad(sink, "sink");
                GstCaps* caps = pad ? gst_pad_get_current_caps(pad) : nullptr;
                GstVideoInfo info;
                if (caps && gst_video_info_from_caps(&info, caps)) {
                    m_sourceWidth = GST_VIDEO_INFO_WIDTH(&info);
                    m_sourceHeight = GST_VIDEO_INFO_HEIGHT(&info);
                    // Pixels need not be square: 720 columns at 16/15 are shown 768 wide.
                    m_sourceAspect = GST_VIDEO_INFO_PAR_D(&info) > 0
                                         ? double(GST_VIDEO_INFO_PAR_N(&info)) / GST_VIDEO_INFO_PAR_D(&info)
                                         : 1.0;
                }
                if (caps)
                    gst_caps_unref(caps);
                if (pad)
                    gst_object_unref(pad);
                gst_object_unref(sink);
            }
        }
        // Set before the signal, because open() looks at it on resuming.
        m_loaded = true;
        applyShape();
        Q_EMIT opened();
        return;
    case GST_MESSAGE_ERROR: {
        const QString text = messageText(message);
        // While opening, the first error is kept and wakes open(), which returns it; later ones
        // are dropped. Once loaded, errors go out as failed().
        if (!m_loaded) {
            if (m_openError.isEmpty()) {
                m_openError = text;
                Q_EMIT opened();
            }
            return;
        }
        Q_EMIT failed(text);
        return;
    }
    case GST_MESSAGE_SEGMENT_DONE:
        if (m_loop)
            seekToStart(false); // the next round joins on without a flush: no gap
        return;
    case GST_MESSAGE_EOS:
        if (m_loop)
            seekToStart(true);
        else
            Q_EMIT ended();
        return;
    default:
        return;
    }
}

void GstVideoPlayer::seekToStart(bool flush) {
    if (!m_pipeline)
        return;
    int flags = GST_SEEK_FLAG_KEY_UNIT;
    if (flush)
        flags |= GST_SEEK_FLAG_FLUSH;
    // With this flag the end of the file is announced as SEGMENT_DONE instead of EOS. Every
    // looping seek has to carry it again, or the next round would end in EOS.
    if (m_loop)
        flags |= GST_SEEK_FLAG_SEGMENT;
    gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME, GstSeekFlags(flags), 0);
}

QCoro::Task<std::optional<QString>> GstVideoPlayer::play(bool loop) {
    if (!m_loaded || !m_pipeline)
        co_return QStringLiteral("video ochilmagan");
    // Set before the seek, which reads it to choose its flags.
    m_loop = loop;
    seekToStart(true);
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        co_return QStringLiteral("video boshlanmadi");
    co_return std::nullopt;
}

QCoro::Task<> GstVideoPlayer::close() {
    teardown();
    m_loaded = false;
    m_image = QImage();
    co_return;
}

void GstVideoPlayer::setFrameShape(const VideoFrameShape& shape) {
    if (shape == frameShape())
        return;
    // Before a file is loaded the shape is only stored; handle() applies it when the preroll
    // completes.
    VideoPlayer::setFrameShape(shape);
    if (m_loaded)
        applyShape();
}

void GstVideoPlayer::applyShape() {
    if (!m_pipeline)
        return;
    const VideoFrameShape shape = frameShape();
    // Brings negative turns into 0 to 3: -1 becomes 3, a quarter counter-clockwise.
    const int turns = ((shape.quarterTurns % 4) + 4) % 4;
    int left = 0, right = 0, top = 0, bottom = 0;
    GstCaps* caps = nullptr;
    if (m_sourceWidth > 0 && m_sourceHeight > 0 && !shape.pixels.isEmpty()) {
        // Cropping happens before the turn, so it works with the target in the decoded picture's
        // orientation. The size filter comes after the turn and takes shape.pixels as it is.
        const QSize target = (turns % 2) ? shape.pixels.transposed() : shape.pixels;
        // The part of the decoded picture that covers the target, centred; cut in even steps so that
        // the colour planes stay aligned.
        const double shown = double(m_sourceWidth) * m_sourceAspect;
        // The larger ratio makes the picture cover the target on both sides. For 1920x1080 square
        // pixels and a 1080x1080 target it is max(0.5625, 1) = 1, which keeps 1080 columns and
        // cuts 420 on each side.
        const double scale = std::max(target.width() / shown, double(target.height()) / m_sourceHeight);
        const int keepWidth =
            std::clamp(int(std::lround(target.width() / scale / m_sourceAspect)), 2, m_sourceWidth);
        const int keepHeight = std::clamp(int(std::lround(target.height() / scale)), 2, m_sourceHeight);
        // Rounding down to even can leave the sides unequal: keeping 1078 of 1920 columns gives
        // 421, so 420 is cut on the left and the remaining 422 on the right.
        const int cutX = (m_sourceWidth - keepWidth) / 2 & ~1;
        const int cutY = (m_sourceHeight - keepHeight) / 2 & ~1;
        left = cutX;
        right = std::max(0, m_sourceWidth - keepWidth - cutX) & ~1;
        top = cutY;
        bottom = std::max(0, m_sourceHeight - keepHeight - cutY) & ~1;
        caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, kFormat, "width", G_TYPE_INT,
                                   shape.pixels.width(), "height", G_TYPE_INT, shape.pixels.height(),
                                   "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    } else {
        caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, kFormat, nullptr);
    }
    g_object_set(m_crop, "left", left, "right", right, "top", top, "bottom", bottom, nullptr);
    g_object_set(m_size, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // videoflip: 0 as it is, 1 a quarter clockwise, 2 a half turn, 3 a quarter counter-clockwise. A
    // pipeline opened for an unturned screen cannot turn: its frames are then painted through the scene's
    // turn until the next file opens.
    m_shaped = m_turnable || turns == 0;
    if (m_turnable)
        g_object_set(m_turn, "method", turns, nullptr);
}

void GstVideoPlayer::takeFrame() {
    GstSample* sample = nullptr;
    {
        const std::lock_guard guard(m_handover.lock);
        // Cleared under the same lock that takes the sample, so a frame stored afterwards posts a
        // new call.
        m_handover.told = false;
        std::swap(sample, m_handover.latest);
    }
    // Happens when teardown() released the sample, or an earlier call already took it.
    if (!sample)
        return;
    QImage picture = pictureOf(sample);
    // A frame that cannot be shown leaves the previous picture in place.
    if (picture.isNull())
        return;
    m_image = std::move(picture);
    Q_EMIT frameChanged();
}
