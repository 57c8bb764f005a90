/*
 * Abstract table of user-visible texts: one method per text, returning a QString by value, with a
 * subclass for each language. A caller takes a const reference from uzStrings(), ruStrings() or
 * stringsFor() and asks it for texts through virtual calls, so a screen need not know which
 * language it is drawing. Texts that carry values take them as arguments and build the whole
 * sentence, since word order and endings differ between languages. The table keeps no state, so
 * its methods may be called in any order. A pure virtual method added here stops a language class
 * from being instantiated until that class overrides it.
 */
#pragma once

#include "app/app_export.h"
#include "app/data/app_language.h"

#include <QString>

// Every text that the remote screens and their client, the TV's pairing overlays, its connection badge and
// the broadcast service show to a user. Each language has exactly one instance for the whole run
// (uzStrings(), ruStrings()); the few texts outside the table pick their language with isRussian().
class AppStrings {
public:
    // Virtual because language objects are handled through this base type. Callers receive
    // references to objects with static storage, as in ruStrings(), so they never own a table and
    // must not delete one.
    virtual ~AppStrings() = default;
    // The ban reaches the subclasses: their implicit copy operations become deleted too, and no
    // move operations are generated. A table can therefore be handed on only by reference or
    // pointer, which helps keep it at one object per language.
    AppStrings(const AppStrings&) = delete;
    AppStrings& operator=(const AppStrings&) = delete;

    // A yes/no answer is enough while AppLanguage has two values; false then stands for Uzbek. A
    // third language would need each use of this method looked at again, because a plain test for
    // false would treat it as Uzbek.
    virtual bool isRussian() const = 0;

    // Remote screen frame and shared texts
    virtual QString appTitle() const = 0;
    // The remote's tab labels start here. The label of the overview tab, tabOverview(), is
    // declared apart from them, with the overview texts near the end of the class.
    virtual QString tabConnection() const = 0;
    virtual QString tabOrders() const = 0;
    virtual QString tabScreen() const = 0;
    virtual QString tabTexts() const = 0;
    virtual QString tabAppearance() const = 0;
    virtual QString tabSound() const = 0;
    virtual QString language() const = 0;
    virtual QString about() const = 0;
    virtual QString sendSettings() const = 0;
    virtual QString settingsSent() const = 0;
    virtual QString settingsSendFailed() const = 0;
    virtual QString selectTvFirst() const = 0;
    virtual QString selectTvIpFirst() const = 0;
    virtual QString tvNotResponding() const = 0;
    // The variant that names the TV. It needs a method name of its own: the JSON table files each
    // text under its method's name, so an overload of tvNotResponding() would claim the same key
    // twice.
    virtual QString tvNotResponding2(const QString& tvName) const = 0;
    virtual QString noTvAddress() const = 0;
    virtual QString colorPickerTitle(const QString& label) const = 0;
    // This and the next few methods only put a unit to a number. They neither clamp nor convert,
    // so the caller passes a value already in the unit that the method name states.
    virtual QString percentValue(int percent) const = 0;
    virtual QString secondsShort(int seconds) const = 0;
    virtual QString minutesShort(int minutes) const = 0;
    // The unit alone, without a number, unlike minutesShort(), which returns number and unit
    // together.
    virtual QString minutesSuffix() const = 0;
    virtual QString pixelsPerSecond(int speed) const = 0;
    virtual QString cancel() const = 0;

    // Connection tab: managed TV, discovery and copying
    virtual QString managedTv() const = 0;
    virtual QString managedTvHint() const = 0;
    virtual QString searchTvs() const = 0;
    // The count is passed as a number, not as finished text, so that each language can choose a
    // wording that reads correctly for 1 as well as for 5.
    virtual QString tvsFound(int count) const = 0;
    virtual QString noTvFound() const = 0;
    virtual QString noTvFoundRetry() const = 0;
    virtual QString addByIp() const = 0;
    virtual QString addByIpHint() const = 0;
    virtual QString addTvAtThisAddress() const = 0;
    virtual QString copySettingsToOtherTvs() const = 0;
    virtual QString copiedToTvs(int count) const = 0;
    // Both parameters are plain ints, so swapped arguments compile without complaint and report
    // failures as successes. In the JSON template, {0} is copied and {1} is failed, wherever a
    // language places them in its sentence.
    virtual QString copiedWithFailures(int copied, int failed) const = 0;
    virtual QString thisTvName() const = 0;
    virtual QString thisTvNameHint() const = 0;
    virtual QString deviceMode() const = 0;
    virtual QString changeMode() const = 0;
    virtual QString noOtherTvs() const = 0;
    virtual QString copyDialogTitle() const = 0;
    virtual QString copyDialogBody() const = 0;
    virtual QString copyConfirm() const = 0;

    // Connection tab: TV status card
    virtual QString tvStatusUnknown() const = 0;
    virtual QString tvStatusUnknownHint() const = 0;
    virtual QString tvConnectedToServer() const = 0;
    virtual QString tvConnecting() const = 0;
    virtual QString tvReconnecting() const = 0;
    virtual QString tvConnectFailed() const = 0;
    virtual QString tvServerNotSet() const = 0;
    // No address typed in: the TV looks for the server on its own.
    virtual QString tvSearchingServer() const = 0;
    virtual QString adviceSearching() const = 0;
    virtual QString ordersOnScreen(int count) const = 0;
    virtual QString adviceNotConfigured() const = 0;
    virtual QString adviceUnreachable() const = 0;
    virtual QString adviceLoopback() const = 0;

    // Connection tab: POS server address
    virtual QString kelmorServer() const = 0;
    virtual QString kelmorServerHint() const = 0;
    virtual QString serverIp() const = 0;
    virtual QString useThisComputer() const = 0;
    virtual QString useThisComputerHint() const = 0;
    // The address is inserted as given; the method does not check or normalise it.
    virtual QString serverAddressSet(const QString& address) const = 0;
    virtual QString computerAddressNotFound() const = 0;
    virtual QString loopbackTitle() const = 0;
    virtual QString loopbackBody() const = 0;

    // Connection tab: pairing and paired remotes
    virtual QString pairingTitle() const = 0;
    virtual QString pairingEnterCode() const = 0;
    virtual QString pairingCodeField() const = 0;
    virtual QString pairingCodeFieldHint() const = 0;
    virtual QString pairingConnect() const = 0;
    virtual QString enterCodeFirst() const = 0;
    virtual QString pairedWithTv() const = 0;
    virtual QString pairingConnected() const = 0;
    virtual QString pairingDisconnect() const = 0;
    virtual QString pairingRemoved() const = 0;
    // From here the texts follow the request for a code. The remote asks for it; if another remote
    // is already paired, staff must first agree on the TV, whose question is newRemoteTitle() and
    // the texts after it. The outcome is a code on the TV, a refusal, or an expired wait.
    virtual QString pairingShowCode() const = 0;
    virtual QString pairingShowCodeHint() const = 0;
    virtual QString codeShownOnTv() const = 0;
    virtual QString pairingRequestSent() const = 0;
    virtual QString pairingRequestDenied() const = 0;
    // The phone remote's pairing screen while the TV asks its staff to let a new remote in.
    virtual QString pairingWaitTitle() const = 0;
    virtual QString pairingWaitBody() const = 0;
    virtual QString pairingWaitExpired() const = 0;
    virtual QString pairingNewRemote() const = 0;
    virtual QString pairingNewRemoteHint() const = 0;
    virtual QString connectedRemotes() const = 0;
    virtual QString connectedRemotesEmpty() const = 0;
    // The time arrives as finished text. The table does no date formatting, so the caller settles
    // format and time zone.
    virtual QString remotePairedAt(const QString& pairedAt) const = 0;
    virtual QString thisRemote() const = 0;
    virtual QString disconnectRemote() const = 0;
    // The phone remote asks before a pairing ends.
    virtual QString disconnectConfirmTitle() const = 0;
    virtual QString disconnectThisBody() const = 0;
    virtual QString disconnectOtherBody(const QString& name) const = 0;
    // How the phone remote names itself in the TV's list, before its browser and system.
    virtual QString webRemoteName() const = 0;

    // Orders tab
    virtual QString whichOrders() const = 0;
    virtual QString whichOrdersHint() const = 0;
    virtual QString tableOrders() const = 0;
    virtual QString hallOrders() const = 0;
    virtual QString takeAwayOrders() const = 0;
    virtual QString deliverOrders() const = 0;
    virtual QString noTypeSelected() const = 0;
    virtual QString orderTypeStripes() const = 0;
    virtual QString orderTypeStripesHint() const = 0;
    virtual QString orderTypeTable() const = 0;
    virtual QString orderTypeHall() const = 0;
    virtual QString orderTypeTakeAway() const = 0;
    virtual QString orderTypeDeliver() const = 0;
    virtual QString readyTimeoutTitle() const = 0;
    // Used when there is a limit. Zero gets no special treatment and would read as "after 0
    // minutes", so a caller that means "never" has to choose readyTimeoutNever() itself.
    virtual QString readyTimeoutAfter(int minutes) const = 0;
    virtual QString readyTimeoutNever() const = 0;
    // The short label for the same choice that readyTimeoutNever() describes in a full sentence.
    virtual QString readyTimeoutNeverLabel() const = 0;
    virtual QString staleOrdersTitle() const = 0;
    virtual QString staleOrdersHint() const = 0;
    // Takes hours even where the matching choice is labelled in days: the choice ageDay1()
    // corresponds to 24 here and ageDays3() to 72. "No limit" has its own sentence in
    // staleOrdersUnlimited().
    virtual QString staleOrdersOlderThan(int hours) const = 0;
    virtual QString staleOrdersUnlimited() const = 0;
    // The age choices are separate fixed texts, not one method with a number, because the noun
    // after the number can change its form. A new choice needs a new method in each language.
    virtual QString ageHours6() const = 0;
    virtual QString ageHours12() const = 0;
    virtual QString ageDay1() const = 0;
    virtual QString ageDays3() const = 0;
    virtual QString ageUnlimited() const = 0;
    // The limit comes in as an argument, so the sentence stays true when the caller's constant
    // changes.
    virtual QString maxOrdersNote(int limit) const = 0;

    // Screen tab: layout, orientation, background, screensaver, media files
    virtual QString layout() const = 0;
    virtual QString layoutHint() const = 0;
    virtual QString readyOnLeft() const = 0;
    virtual QString readyOnLeftHint() const = 0;
    virtual QString readyAreaWidth() const = 0;
    virtual QString columnsReady() const = 0;
    virtual QString columnsPreparing() const = 0;
    virtual QString columnsHint() const = 0;
    virtual QString screenOrientation() const = 0;
    virtual QString screenOrientationHint() const = 0;
    virtual QString rotationLandscape() const = 0;
    virtual QString rotationPortrait90() const = 0;
    virtual QString rotationUpsideDown() const = 0;
    virtual QString rotationPortrait270() const = 0;
    virtual QString rotationHint() const = 0;
    virtual QString background() const = 0;
    virtual QString backgroundHint() const = 0;
    virtual QString bgTypeSolid() const = 0;
    virtual QString bgTypeGradient() const = 0;
    virtual QString bgTypeImage() const = 0;
    virtual QString bgTypeVideo() const = 0;
    virtual QString backgroundColorLabel() const = 0;
    virtual QString gradientStartLabel() const = 0;
    virtual QString gradientEndLabel() const = 0;
    virtual QString addPhotoOrVideo() const = 0;
    virtual QString addBackgroundFile() const = 0;
    virtual QString backgroundFormatsHint() const = 0;
    virtual QString noFilesYet() const = 0;
    virtual QString zastavka() const = 0;
    virtual QString zastavkaHint() const = 0;
    virtual QString zastavkaDisabled() const = 0;
    virtual QString zastavkaSeconds(int seconds) const = 0;
    virtual QString zastavkaVideoHint() const = 0;
    virtual QString zastavkaFilesHint() const = 0;
    virtual QString zastavkaEmpty() const = 0;
    virtual QString mediaUploading() const = 0;
    virtual QString filesUploaded(int count) const = 0;
    // The error text is inserted unchanged. If it was produced in another language or by the
    // system, the sentence shown to the user is mixed.
    virtual QString someFilesFailed(const QString& error) const = 0;
    virtual QString fileDeletedNamed(const QString& fileName) const = 0;
    virtual QString fileDeleteFailed() const = 0;

    // Texts tab: header, corner badges, column titles, order prefix
    virtual QString headerSection() const = 0;
    virtual QString headerDisabled() const = 0;
    virtual QString headerText() const = 0;
    virtual QString headerShows() const = 0;
    virtual QString weatherTemperature() const = 0;
    virtual QString weatherCity() const = 0;
    virtual QString tvIpAddress() const = 0;
    virtual QString tvIpAddressHint() const = 0;
    virtual QString clock() const = 0;
    virtual QString headerTextColorLabel() const = 0;
    virtual QString weatherColorLabel() const = 0;
    virtual QString sizeWeather() const = 0;
    virtual QString clockColorLabel() const = 0;
    virtual QString sizeClock() const = 0;
    virtual QString headerBgColorLabel() const = 0;
    virtual QString headerOpacity() const = 0;
    // Says "here" without naming a bar, so it can stand under more than one opacity setting.
    virtual QString barOpacityHint() const = 0;
    virtual QString cornerBadges() const = 0;
    virtual QString cornerBadgesHint() const = 0;
    virtual QString connectionBadge() const = 0;
    virtual QString connectionBadgeHint() const = 0;
    virtual QString columnTitlesSection() const = 0;
    virtual QString readyColumn() const = 0;
    virtual QString preparingColumn() const = 0;
    virtual QString orderPrefixTitle() const = 0;
    virtual QString orderPrefixHint() const = 0;
    virtual QString orderPrefixNone() const = 0;
    virtual QString orderPrefixCustom() const = 0;
    // The example is a finished order label, prefix and number already joined by the caller.
    virtual QString orderPrefixExample(const QString& example) const = 0;

    // Texts tab: ticker and font
    virtual QString tickerSection() const = 0;
    virtual QString tickerHint() const = 0;
    virtual QString tickerDisabled() const = 0;
    virtual QString tickerTextLabel() const = 0;
    virtual QString tickerColorLabel() const = 0;
    virtual QString tickerBgColorLabel() const = 0;
    virtual QString tickerOpacity() const = 0;
    virtual QString tickerMoving() const = 0;
    virtual QString tickerMovingHint() const = 0;
    virtual QString tickerSpeed() const = 0;
    virtual QString tickerRightToLeft() const = 0;
    virtual QString tickerRightToLeftHint() const = 0;
    virtual QString font() const = 0;
    virtual QString fontHint() const = 0;
    virtual QString fontFamily() const = 0;
    virtual QString fontOnlineHint() const = 0;
    virtual QString fontNoCyrillicHint() const = 0;
    virtual QString sizeHeader() const = 0;
    virtual QString sizeColumnTitles() const = 0;
    virtual QString sizeOrderNumber() const = 0;
    virtual QString sizeTicker() const = 0;
    virtual QString fontDialogTitle() const = 0;
    virtual QString fontSearch() const = 0;
    virtual QString fontWorksOffline() const = 0;
    virtual QString fontHasCyrillic() const = 0;

    // Appearance tab
    virtual QString colors() const = 0;
    virtual QString colorReady() const = 0;
    virtual QString colorPreparing() const = 0;
    virtual QString cardBgColorLabel() const = 0;
    virtual QString sizes() const = 0;
    virtual QString headerHeight() const = 0;
    virtual QString cardShape() const = 0;
    virtual QString cardShapeHint() const = 0;
    virtual QString autoCardSize() const = 0;
    virtual QString autoCardSizeHint() const = 0;
    virtual QString autoFontSize() const = 0;
    virtual QString autoFontSizeHint() const = 0;
    virtual QString panelColorLabel() const = 0;
    virtual QString panelOpacity() const = 0;
    virtual QString panelOpacityHint() const = 0;
    virtual QString cardOpacity() const = 0;
    virtual QString cardOpacityHint() const = 0;
    virtual QString aboutTagline() const = 0;
    virtual QString aboutMadeFor() const = 0;

    // Sound tab: announcement, chime, voice, music
    virtual QString announcement() const = 0;
    virtual QString announcementHint() const = 0;
    virtual QString announcementDisabled() const = 0;
    // A whole phrase with the word for volume in it, whereas percentValue() gives the bare figure.
    virtual QString volumePercent(int percent) const = 0;
    virtual QString testAnnouncement() const = 0;
    virtual QString testAnnouncementHint() const = 0;
    virtual QString announcementPlaying() const = 0;
    virtual QString chimePlaying() const = 0;
    virtual QString ownVoice() const = 0;
    virtual QString ownVoiceHelpTooltip() const = 0;
    virtual QString voiceFilesUploaded(int count) const = 0;
    virtual QString voiceFolderHint() const = 0;
    virtual QString pickFolder() const = 0;
    virtual QString pickVoiceFolderTitle() const = 0;
    virtual QString uploading() const = 0;
    virtual QString addSingleFile() const = 0;
    virtual QString noVoiceFiles() const = 0;
    virtual QString noSupportedFilesInFolder() const = 0;
    virtual QString backgroundMusic() const = 0;
    virtual QString backgroundMusicHint() const = 0;
    virtual QString musicAutoPlay() const = 0;
    virtual QString musicAutoPlayHint() const = 0;
    virtual QString addMusic() const = 0;
    virtual QString musicFormatsHint() const = 0;
    virtual QString noTracks() const = 0;
    virtual QString notPlaying() const = 0;

    // Sound tab: how to name the voice files
    virtual QString voiceHelpTitle() const = 0;
    virtual QString voiceHelpIntro() const = 0;
    virtual QString voiceHelpFilesNeeded() const = 0;
    virtual QString voiceHelpUnits() const = 0;
    // The examples are file names, which are the same in every language, so the caller supplies
    // them and only the words around them are translated.
    virtual QString voiceHelpTens(const QString& examples) const = 0;
    virtual QString voiceHelpHundred() const = 0;
    virtual QString voiceHelpThousand() const = 0;
    virtual QString voiceHelpReadyWord() const = 0;
    virtual QString voiceHelpTotal() const = 0;
    virtual QString voiceHelpMissingFile() const = 0;
    virtual QString voiceHelpUnderstood() const = 0;

    // Sound tab: live broadcast
    virtual QString liveBroadcast() const = 0;
    virtual QString liveBroadcastHint() const = 0;
    virtual QString captureDevice() const = 0;
    virtual QString captureDeviceDefault() const = 0;
    // Marks a device as the system's default. The device name comes from the system and is not
    // translated.
    virtual QString captureDeviceIsDefault(const QString& deviceName) const = 0;
    virtual QString captureDeviceHint() const = 0;
    virtual QString refreshDevices() const = 0;

    // Names of the remote's controls that show only an icon (tooltips, and what a screen reader says)
    virtual QString refreshTvStatus() const = 0;
    virtual QString refreshList() const = 0;
    virtual QString previousTrack() const = 0;
    virtual QString nextTrack() const = 0;
    virtual QString playMusic() const = 0;
    virtual QString pauseMusic() const = 0;
    virtual QString deleteFileNamed(const QString& name) const = 0;
    virtual QString disconnectRemoteNamed(const QString& name) const = 0;
    virtual QString broadcastToAllTvs() const = 0;
    virtual QString broadcastToAllTvsOn(int count) const = 0;
    virtual QString broadcastToAllTvsOff() const = 0;
    virtual QString startBroadcast() const = 0;
    virtual QString stopBroadcast() const = 0;
    virtual QString broadcastingFormat(const QString& format) const = 0;
    // One delay shared by all TVs of a broadcast, in milliseconds. liveAudioOffset() below is the
    // correction of a single TV and may be negative, so the two must not be mixed up although both
    // take an int called ms.
    virtual QString broadcastDelay(int ms) const = 0;
    virtual QString broadcastDelayHint() const = 0;
    virtual QString liveAudioOffset(int ms) const = 0;
    virtual QString liveAudioOffsetHint() const = 0;
    // One TV of the broadcast: its clock's measured offset from the remote's, and how much it dropped.
    virtual QString broadcastTvInStep(const QString& tv, const QString& offsetMs, int lateEvents,
                                      int driftFrames) const = 0;
    // For a TV that plays the stream without clock synchronisation. It has no measurements to
    // show, hence only the name as argument.
    virtual QString broadcastTvPlain(const QString& tv) const = 0;
    virtual QString broadcastStarted(int count) const = 0;
    // For a start that succeeded on some TVs only; broadcastStarted() covers the full success. The
    // successes come first, as in copiedWithFailures().
    virtual QString broadcastStartedPartly(int started, int failed) const = 0;
    virtual QString broadcastSelectTvFirst() const = 0;
    virtual QString computerAddressUnknown() const = 0;
    // The port is named so that the user can find the program that holds it.
    virtual QString broadcastPortBusy(int port) const = 0;
    virtual QString captureFailed() const = 0;
    virtual QString broadcastBusy() const = 0;

    // TV screen overlays and connection badge
    virtual QString pairingCodeTitle() const = 0;
    virtual QString newRemoteTitle() const = 0;
    virtual QString newRemoteBody() const = 0;
    virtual QString newRemoteAllow() const = 0;
    virtual QString newRemoteDeny() const = 0;
    // who: the asking remote's name and its address
    virtual QString newRemoteFrom(const QString& who) const = 0;
    // Shown when the TV stops offering its code after too many wrong entries; the body tells how
    // to get a new one.
    virtual QString pairingClosedTitle() const = 0;
    virtual QString pairingClosedBody() const = 0;
    // An upload refused or stopped because the TV's disk is nearly full.
    virtual QString uploadNoSpace() const = 0;
    // The three badge texts have to be very short, as they stand beside a dot in the corner of the
    // orders screen. The longer wording of the same states is in the status card texts.
    virtual QString statusNotConfigured() const = 0;
    virtual QString statusConnecting() const = 0;
    virtual QString statusNoConnection() const = 0;

    // TV screen: idle picture and the mode-change question
    virtual QString idleContactLine() const = 0;
    virtual QString modeChangeTitle() const = 0;
    virtual QString modeChangeBody() const = 0;
    virtual QString modeChangeNo() const = 0;
    virtual QString modeChangeYes() const = 0;

    // Mode chooser: title, hint and the two mode cards
    virtual QString chooseDeviceMode() const = 0;
    virtual QString modeChangeableLater() const = 0;
    virtual QString tvModeTitle() const = 0;
    virtual QString tvModeDescription() const = 0;
    virtual QString remoteModeTitle() const = 0;
    virtual QString remoteModeDescription() const = 0;

    // All TVs at a glance, and the picture of the selected TV
    virtual QString tvPictureTitle() const = 0;
    virtual QString tvPictureHint() const = 0;
    virtual QString tvPictureRefresh() const = 0;
    virtual QString tvPictureNone() const = 0;
    virtual QString tabOverview() const = 0;
    virtual QString overviewHint() const = 0;
    virtual QString overviewRefresh() const = 0;
    virtual QString overviewEmpty() const = 0;
    // The overview's verdicts for one TV. overviewWarn() is for a TV that answers but has trouble,
    // overviewDown() for one that does not answer, and overviewNotPaired() for one this remote has
    // no pairing with.
    virtual QString overviewOk() const = 0;
    virtual QString overviewWarn() const = 0;
    virtual QString overviewDown() const = 0;
    virtual QString overviewNotPaired() const = 0;

protected:
    // Has to be spelled out: declaring the copy constructor above, even as deleted, suppresses the
    // implicit default constructor, and no language class could then be constructed. Protected,
    // since only subclasses have a use for it.
    AppStrings() = default;
};

// These return references to long-lived objects, so a caller may keep the reference. After a
// change of language it still points to the old table, and the texts must be asked for again from
// the new one.
KELMOR_APP_EXPORT const AppStrings& uzStrings();
KELMOR_APP_EXPORT const AppStrings& ruStrings();
// Takes the enum, not the stored code. A code read from the settings goes through
// appLanguageFromCode() first, where anything unknown becomes Uzbek.
KELMOR_APP_EXPORT const AppStrings& stringsFor(AppLanguage language);
