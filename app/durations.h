#pragma once

#include <chrono>
#include <vector>

// Every fixed duration of the system in one place. The context owns a copy, so a test can shorten any
// of them before the service that uses it is created.
struct Durations {
    using ms = std::chrono::milliseconds;

    ms preferencesOpenLimit{5000};

    // Order feed
    ms orderExpirySweep{10000}; // how often ready orders past their timeout are dropped
    ms hubStartLimit{25000};    // one transport's try to start the hub connection
    ms hubRetryDelay{15000};    // after a failed connect or a closed connection
    std::vector<ms> hubReconnectDelays{ms{0}, ms{2000}, ms{5000}, ms{10000}, ms{20000}, ms{30000}};
    ms serverSearchInterval{30000};  // periodic POS server search while serving
    ms mdnsCollect{4000};            // answers to the one mDNS query
    ms resolverLimit{2000};          // system resolver lookup of the POS host name
    ms hubProbeLimit{3000};          // negotiation probe of one candidate address
    ms serverSearchPassLimit{12000}; // all the probes of one search pass together

    // TV audio
    ms announcementStepLimit{5000};    // each stop / volume / start call of the announcement player
    ms chimeCompletionLimit{30000};    // end of a chime clip
    ms voiceCompletionLimit{10000};    // end of a number-word clip
    ms chimeGap{250};                  // pause between the chime and the number when voice is on
    ms announcementLimit{60000};       // one whole announcement
    ms announcementSafetyReset{90000}; // the announcement flag is forced down after this
    ms duckFadeDown{350};              // music lowered under an announcement
    ms duckFadeUp{900};                // music raised again afterwards
    ms liveStreamOpenLimit{5000};      // live stream opened and its WAV header read

    // Pairing and discovery
    ms pairingWindow{60000};          // a pairing window shows the code this long
    ms pairingRequestLifetime{60000}; // a window request waits this long for an answer at the TV
    ms pairingRefusal{60000};         // an address denied, or left unanswered, is refused this long
    ms pairingRequestSpacing{30000};  // one let-through window request per address this often
    ms pairingLockout{60000};         // after five wrong codes; doubles with every five more
    ms discoverySearch{3000};         // a TV search collects replies this long

    // Remote control: the client's limits and the remote screen's timers
    ms remotePairLimit{10000};         // a pairing request
    ms remoteRequestLimit{5000};       // unpair, window request, remotes, settings read, media list, music
    ms remoteStatusLimit{3000};        // the status request, repeated every status poll
    ms remoteSettingsPushLimit{30000}; // sending the settings record
    ms remoteDeleteLimit{30000};       // deleting a media file
    ms remoteChimePreviewLimit{10000}; // a chime played on the TV
    ms remoteTestAnnouncementLimit{20000}; // a test announcement played on the TV
    ms remoteMusicStreamLimit{15000};      // telling the TV a live stream address
    ms remoteUploadStallLimit{600000};     // an upload whose body stops moving
    ms remoteUploadAnswerLimit{600000};    // the TV's answer once the whole body is sent
    ms remoteUploadContinueWait{1000};     // the TV's "100 Continue" before the body goes all the same
    ms remoteThumbnailLimit{10000};        // a picture for a media tile
    ms remotePictureLimit{5000};           // the picture a TV shows right now
    ms remotePushDebounce{300};            // quiet time after a change before the record goes to the TV
    ms remoteStatusPoll{5000};             // the remote asks the selected TV for its status this often
    ms remoteSnackVisible{4000};           // a message bar at the bottom of the remote screen

    // Live broadcast
    ms capturePoll{10};             // the broadcast reads what the capture plug-in gathered this often: each
                                    // sample waits up to this long before it leaves for the TVs
    ms captureCallLimit{5000};      // one call to the capture plug-in (its start waits up to 2 s itself)
    ms broadcastStopGrace{500};     // stopping lets the TVs' bodies flush this long before cutting them
    ms liveStreamReopenDelay{1000}; // a live stream that ended while still wanted is opened again after this
    ms liveClockExchange{100};      // a TV playing a broadcast in step asks the broadcast's clock this often

    // Host window
    ms hostFirstFrameFallback{3000}; // the window is shown after this even when no frame was drawn
    ms farewellLimit{2000};          // at exit, calls still telling peers goodbye may run this long

    // TV server under load
    ms discoveryLogWindow{1000}; // a few discovery requests are logged per window, the rest counted
    // TV screen
    ms weatherRefresh{30 * 60 * 1000}; // the outside temperature is fetched again
    ms weatherRequestLimit{15000};     // one weather request
    ms addressRetry{10000};            // the TV's own address is asked again while unknown
    ms keySeriesGap{800};              // arrow presses further apart start a new series
    ms modeChangeAnswerLimit{15000};   // the mode-change question answers itself "no"
    ms videoOpenLimit{10000};          // a background or screensaver video opened and ready
    ms screensaverCrossFade{600};      // one screensaver item fades into the next
    ms screensaverRetry{1000};         // after a screensaver video that failed

    // A TV that hangs ends itself so that its supervisor starts it again
    ms uiStallLimit{30000};    // no turn of the UI event loop for this long
    ms paintStallLimit{30000}; // nothing painted for this long while the clock, ticker or a video moves
    ms watchdogBeat{1000};     // the UI thread shows it turns, and tells the supervisor, this often
};
