/*
 * Supplies the Uzbek interface wording behind the AppStrings interface, for the remote control as
 * well as for the TV screen. uzStrings() hands out one shared constant object, and callers reach
 * the texts through virtual calls on the base reference. The object has no fields of its own, so a
 * text depends only on the arguments passed in and calls may come in any order. Fixed texts are _s
 * literals, while variable ones are joined from literals, caller strings and QString::number.
 * Choosing between related texts, such as full and partial success, is left to the caller, because
 * no method here branches.
 */
#include "app/data/app_strings.h"

using namespace Qt::StringLiterals;

// Uzbek, Latin script.
class Uz final : public AppStrings {
public:
    // Lets code that holds only an AppStrings reference tell which language is active. It has to
    // stay false here, or such code would treat Uzbek texts as Russian.
    bool isRussian() const override { return false; }

    // Remote screen frame and shared texts
    QString appTitle() const override { return u"Kelmor TV — pult"_s; }
    QString tabConnection() const override { return u"Ulanish"_s; }
    QString tabOrders() const override { return u"Buyurtmalar"_s; }
    QString tabScreen() const override { return u"Ekran"_s; }
    QString tabTexts() const override { return u"Matn & Shrift"_s; }
    QString tabAppearance() const override { return u"Ko'rinish"_s; }
    QString tabSound() const override { return u"Ovoz"_s; }
    QString language() const override { return u"Til"_s; }
    QString about() const override { return u"Dastur haqida"_s; }
    QString sendSettings() const override { return u"Sozlamalarni yuborish"_s; }
    QString settingsSent() const override { return u"Sozlamalar TV ga yuborildi!"_s; }
    QString settingsSendFailed() const override { return u"Xatolik! TV ulanmadi!"_s; }
    // Same wording as broadcastSelectTvFirst(). They are separate methods, so a change of wording
    // in one has to be repeated in the other.
    QString selectTvFirst() const override { return u"Avval TV ni tanlang"_s; }
    QString selectTvIpFirst() const override { return u"Avval TV IP manzilini kiriting"_s; }
    QString tvNotResponding() const override { return u"TV javob bermadi"_s; }
    // Puts the name in front of the phrase, so "Zal" gives "Zal javob bermadi". An empty name
    // would leave a text that begins with a space; tvNotResponding() is the wording for when there
    // is no name to show.
    QString tvNotResponding2(const QString& tvName) const override { return tvName + u" javob bermadi"_s; }
    QString noTvAddress() const override { return u"TV IP manzili kiritilmagan"_s; }
    // The caller passes a label that is already translated: "Fon rangi" becomes "Fon rangi
    // tanlang". The leading space in the literal is what separates the two parts.
    QString colorPickerTitle(const QString& label) const override { return label + u" tanlang"_s; }
    // Values are joined with + and not through arg(), so a percent sign is plain text here and a
    // name containing "%1" would also come out unchanged. The number is not clamped: 40 gives
    // "40%" and 140 gives "140%".
    QString percentValue(int percent) const override { return QString::number(percent) + u"%"_s; }
    QString secondsShort(int seconds) const override { return QString::number(seconds) + u" s"_s; }
    QString minutesShort(int minutes) const override { return QString::number(minutes) + u" daqiqa"_s; }
    // Only the unit, for places where the number is drawn separately. minutesShort() is the
    // variant that includes the number, and it spells the unit out as "daqiqa".
    QString minutesSuffix() const override { return u"daq"_s; }
    QString pixelsPerSecond(int speed) const override { return QString::number(speed) + u" px/s"_s; }
    QString cancel() const override { return u"BEKOR"_s; }

    // Connection tab: managed TV, discovery and copying
    QString managedTv() const override { return u"Boshqarilayotgan TV"_s; }
    QString managedTvHint() const override {
        // States the rule the other texts rely on: a setting belongs to the selected TV alone.
        // Carrying settings over to other TVs is a separate action, described by the copy texts
        // below.
        return u"Barcha sozlamalar faqat tanlangan TV ga tegishli. Har bir TV ni alohida sozlash mumkin — masalan biri stol buyurtmalarini, ikkinchisi soboylarni ko'rsatsin."_s;
    }
    QString searchTvs() const override { return u"TV larni qidirish"_s; }
    // Uzbek keeps the noun in the singular after a number, so "1 ta TV topildi" and "5 ta TV
    // topildi" are both right and no plural branch is needed. The same holds for the other counted
    // texts in this class.
    QString tvsFound(int count) const override { return QString::number(count) + u" ta TV topildi"_s; }
    QString noTvFound() const override { return u"TV topilmadi — IP ni qo'lda kiriting."_s; }
    QString noTvFoundRetry() const override {
        return u"TV topilmadi. Qayta urinib ko'ring yoki IP ni qo'lda yozing."_s;
    }
    QString addByIp() const override { return u"IP manzil bo'yicha qo'shish"_s; }
    QString addByIpHint() const override { return u"masalan: 192.168.1.10"_s; }
    QString addTvAtThisAddress() const override { return u"Shu manzildagi TV ni qo'shish"_s; }
    QString copySettingsToOtherTvs() const override { return u"SOZLAMALARNI BOSHQA TV LARGA NUSXALASH"_s; }
    // The wording for a copy without failures. It says nothing about TVs that were missed, so a
    // partial result needs copiedWithFailures() instead.
    QString copiedToTvs(int count) const override {
        return QString::number(count) + u" ta TV ga nusxalandi"_s;
    }
    // Joins both counts into one sentence: copied 3 and failed 1 give "3 ta TV ga nusxalandi, 1
    // tasida bo'lmadi" plus the pairing remark. The failed part is printed even for 0, so the
    // caller should use copiedToTvs() when nothing failed.
    QString copiedWithFailures(int copied, int failed) const override {
        return QString::number(copied) + u" ta TV ga nusxalandi, "_s + QString::number(failed) +
               u" tasida bo'lmadi (juftlanmagan bo'lishi mumkin)"_s;
    }
    QString thisTvName() const override { return u"Shu TV ning nomi"_s; }
    QString thisTvNameHint() const override { return u"masalan: Zal, Soboy oynasi"_s; }
    QString deviceMode() const override { return u"Qurilma rejimi"_s; }
    QString changeMode() const override { return u"REJIMNI O'ZGARTIRISH"_s; }
    QString noOtherTvs() const override { return u"Boshqa TV topilmadi"_s; }
    QString copyDialogTitle() const override { return u"Sozlamalarni nusxalash"_s; }
    // Promises that each target TV keeps its own name. The copying code has to leave the name out
    // of what it writes for this text to stay true.
    QString copyDialogBody() const override {
        return u"Tanlangan TV larga joriy sozlamalar yoziladi. Har bir TV o'z nomini saqlab qoladi."_s;
    }
    QString copyConfirm() const override { return u"NUSXALASH"_s; }

    // Connection tab: TV status card
    QString tvStatusUnknown() const override { return u"TV holati noma'lum"_s; }
    // Names two possible causes at once, no reply and no address entered, because the unknown
    // state does not tell them apart.
    QString tvStatusUnknownHint() const override { return u"TV javob bermayapti yoki IP kiritilmagan"_s; }
    QString tvConnectedToServer() const override { return u"Kelmor serveriga ulangan"_s; }
    QString tvConnecting() const override { return u"Ulanmoqda..."_s; }
    QString tvReconnecting() const override { return u"Qayta ulanmoqda..."_s; }
    QString tvConnectFailed() const override { return u"Kelmor serveriga ulanmadi"_s; }
    QString tvServerNotSet() const override { return u"Kelmor server ko'rsatilmagan"_s; }
    // Belongs with adviceSearching(): the TV looks for the server by itself and connects once it
    // finds it, so the user is told that typing an address is optional, not required.
    QString tvSearchingServer() const override { return u"TV Kelmor serverini o'zi qidirmoqda"_s; }
    QString adviceSearching() const override {
        return u"Server topilishi bilan TV unga o'zi ulanadi. Manzilni yuqorida qo'lda ham kiritish mumkin."_s;
    }
    // The number sits in the middle of the sentence, so both literals carry their own spaces: 7
    // gives "Ekranda 7 ta buyurtma". Zero reads correctly too, as "Ekranda 0 ta buyurtma".
    QString ordersOnScreen(int count) const override {
        return u"Ekranda "_s + QString::number(count) + u" ta buyurtma"_s;
    }
    QString adviceNotConfigured() const override { return u"Server manzili kiritilmagan."_s; }
    QString adviceUnreachable() const override {
        return u"Server javob bermayapti. Manzil, port va tarmoqni tekshiring."_s;
    }
    QString adviceLoopback() const override {
        return u"Server manzili «127.0.0.1» — uni tarmoqdagi manzilga almashtiring."_s;
    }

    // Connection tab: POS server address
    QString kelmorServer() const override { return u"Kelmor serveri"_s; }
    // An empty address is a valid choice that means automatic search. The host name is part of the
    // sentence, so it must be edited by hand if the name being searched for changes. The inner
    // quotes are escaped because they are plain double quotes, unlike the guillemets used
    // elsewhere.
    QString kelmorServerHint() const override {
        return u"Bo'sh qoldirilsa TV avtomatik \"kelmor-pos.local\" ni qidiradi."_s;
    }
    QString serverIp() const override { return u"Server IP"_s; }
    QString useThisComputer() const override { return u"SHU KOMPYUTERNING MANZILINI QO'YISH"_s; }
    // The button helps only when the server runs on the same computer as the remote. The text
    // promises an address on the TV's network and not the loopback one, so the code that fills the
    // field must pick the network interface accordingly.
    QString useThisComputerHint() const override {
        return u"Kelmor serveri shu kompyuterda turgan bo'lsa bosing. TV bilan bir tarmoqdagi manzil qo'yiladi — «127.0.0.1» emas, chunki TV uni o'ziga ishora deb tushunadi."_s;
    }
    // The address is appended as given, with no check or formatting. An empty string would leave
    // just the label and its colon.
    QString serverAddressSet(const QString& address) const override {
        return u"Server manzili: "_s + address;
    }
    // Same sentence as computerAddressUnknown() in the broadcast section. Keep both in step when
    // rewording.
    QString computerAddressNotFound() const override {
        return u"Kompyuterning tarmoqdagi manzili aniqlanmadi"_s;
    }
    QString loopbackTitle() const override { return u"Bu manzil TV da ishlamaydi"_s; }
    // Explains why an address that works on the remote fails on the TV: on the server's own
    // computer loopback reaches the server, while the TV would search inside itself.
    QString loopbackBody() const override {
        return u"«127.0.0.1» — «shu qurilmaning o'zi» degani. Pultda u ishlaydi, chunki server shu kompyuterda. Lekin TV bu manzilni o'ziga ishora deb tushunadi va serverni o'zida qidiradi. Kelmor serveri turgan kompyuterning tarmoqdagi manzilini kiriting."_s;
    }

    // Connection tab: pairing and paired remotes
    QString pairingTitle() const override { return u"TV bilan bog'lanish"_s; }
    QString pairingEnterCode() const override { return u"TV ekranida ko'rinayotgan kodni kiriting."_s; }
    QString pairingCodeField() const override { return u"TV ekranidagi kod"_s; }
    // A placeholder showing the shape of the code as six digits. It has to change if the code
    // length does.
    QString pairingCodeFieldHint() const override { return u"000000"_s; }
    QString pairingConnect() const override { return u"ULASH"_s; }
    QString enterCodeFirst() const override { return u"Kodni kiriting"_s; }
    QString pairedWithTv() const override { return u"TV bilan bog'landi"_s; }
    QString pairingConnected() const override { return u"Bu pult TV ga ulangan."_s; }
    QString pairingDisconnect() const override { return u"UZISH"_s; }
    QString pairingRemoved() const override { return u"Ulanish uzildi"_s; }
    QString pairingShowCode() const override { return u"TV DA KODNI CHIQARISH"_s; }
    // Explains why the code is not left on screen once another remote is paired: customers could
    // photograph it. "Yuqoridagi tugma" means the button above, so this hint has to be laid out
    // below the pairingShowCode() button.
    QString pairingShowCodeHint() const override {
        return u"TV ga boshqa pult ulangan bo'lsa kod ekranda turmaydi — mijozlar suratga olmasligi uchun. Yuqoridagi tugma uni bir daqiqaga chiqaradi."_s;
    }
    // The one-minute period is written out in words here and in the other pairing texts, not
    // passed as an argument. Changing the real duration means editing them all, including the
    // TV-side question in newRemoteBody().
    QString codeShownOnTv() const override { return u"TV ekranida kod bir daqiqaga chiqdi"_s; }
    // Quotes the button the staff member must press on the TV. Its label comes from
    // newRemoteAllow(), so the two wordings have to match, apart from capitals.
    QString pairingRequestSent() const override {
        return u"So'rov yuborildi — TV ekranida «Ruxsat berish» ni bosing"_s;
    }
    // Shown after a refusal and asks for a one-minute wait before trying again.
    // pairingWaitExpired() gives the same waiting time when nobody answered.
    QString pairingRequestDenied() const override {
        return u"So'rov rad etilgan. Bir daqiqadan keyin qayta urining."_s;
    }
    QString pairingWaitTitle() const override { return u"TV xodimning ruxsatini kutmoqda"_s; }
    // Describes the whole approval sequence: the request appears on the TV, staff allow it, the
    // code is shown for a minute, and the user types it in the field above. Without an answer
    // within a minute the request lapses, which is the case pairingWaitExpired() reports.
    QString pairingWaitBody() const override {
        return u"TV ekranida so'rov chiqdi. Xodim «Ruxsat berish» ni bossa, TV kodni bir daqiqaga ko'rsatadi — uni yuqoridagi maydonga kiriting. Bir daqiqada javob bo'lmasa, so'rov bekor bo'ladi."_s;
    }
    QString pairingWaitExpired() const override {
        return u"Bir daqiqa ichida ruxsat berilmadi. Bir daqiqadan keyin qayta so'rang."_s;
    }
    QString pairingNewRemote() const override { return u"YANGI PULT"_s; }
    // Quotes the label from pairingNewRemote(), so renaming that button means changing this hint
    // as well. It covers adding a further phone or computer while this remote stays paired.
    QString pairingNewRemoteHint() const override {
        return u"«Yangi pult» — TV ekranida kod bir daqiqaga qayta chiqadi, boshqa telefon yoki kompyuterni ulash uchun."_s;
    }
    QString connectedRemotes() const override { return u"Ulangan pultlar"_s; }
    QString connectedRemotesEmpty() const override { return u"Hech qanday pult ulanmagan."_s; }
    // The moment of pairing arrives as ready text, so its date format and language are decided by
    // the caller.
    QString remotePairedAt(const QString& pairedAt) const override { return u"Ulangan: "_s + pairedAt; }
    QString thisRemote() const override { return u"shu qurilma"_s; }
    QString disconnectRemote() const override { return u"Uzish"_s; }
    QString disconnectConfirmTitle() const override { return u"Ulanish uzilsinmi?"_s; }
    // Warns about the way back before the user disconnects the device in hand. A new code is
    // needed in any case, and permission on the TV as well if another remote is still connected.
    QString disconnectThisBody() const override {
        return u"Bu telefon TV ni boshqara olmay qoladi. Qayta ulash uchun TV ko'rsatadigan yangi kod kerak bo'ladi, boshqa pult ulangan bo'lsa — TV da ruxsat ham."_s;
    }
    // Puts the remote's name in guillemets so it stands apart from the sentence: "Kassa" gives
    // "«Kassa» TV ni boshqara olmay qoladi", followed by the remark about the new code. An empty
    // name would show as «».
    QString disconnectOtherBody(const QString& name) const override {
        return u"«"_s + name +
               u"» TV ni boshqara olmay qoladi. Qayta ulanishi uchun TV dagi yangi kod kerak bo'ladi."_s;
    }
    QString webRemoteName() const override { return u"Web pult"_s; }

    // Orders tab
    QString whichOrders() const override { return u"Qaysi buyurtmalar ko'rinsin"_s; }
    // Says that the filtering is done by the server, so unselected order types are not sent at
    // all. The colour beside each type is the one used for the stripe on the TV card.
    QString whichOrdersHint() const override {
        return u"Server faqat belgilangan turdagi buyurtmalarni yuboradi. Yonidagi rang TV kartochkasidagi chiziq rangi."_s;
    }
    QString tableOrders() const override { return u"Stol buyurtmalari"_s; }
    QString hallOrders() const override { return u"Zal buyurtmalari"_s; }
    QString takeAwayOrders() const override { return u"Soboy (olib ketish)"_s; }
    QString deliverOrders() const override { return u"Yetkazib berish"_s; }
    // Selecting no type is allowed, and it results in an empty screen. This text keeps the user
    // from mistaking that for a connection fault.
    QString noTypeSelected() const override { return u"Hech biri tanlanmagan — TV ekrani bo'sh turadi."_s; }
    QString orderTypeStripes() const override { return u"Buyurtma turi chiziqlari"_s; }
    QString orderTypeStripesHint() const override {
        return u"TV kartochkasining chap yonidagi rangli chiziq."_s;
    }
    QString orderTypeTable() const override { return u"Stol"_s; }
    QString orderTypeHall() const override { return u"Zal"_s; }
    // A shorter form for the stripe list; takeAwayOrders() adds an explanation in brackets. The
    // delivery wording, by contrast, is the same in both lists.
    QString orderTypeTakeAway() const override { return u"Soboy"_s; }
    QString orderTypeDeliver() const override { return u"Yetkazib berish"_s; }
    QString readyTimeoutTitle() const override { return u"Tayyor buyurtma ekranda turish vaqti"_s; }
    // With 5 the text reads "Tayyor bo'lganidan 5 daqiqa o'tgach ekrandan avtomatik o'chadi." Zero
    // would read as removal after 0 minutes, so a setting that means no removal needs
    // readyTimeoutNever() instead.
    QString readyTimeoutAfter(int minutes) const override {
        return u"Tayyor bo'lganidan "_s + QString::number(minutes) +
               u" daqiqa o'tgach ekrandan avtomatik o'chadi."_s;
    }
    QString readyTimeoutNever() const override {
        return u"O'chirilmaydi — buyurtma faqat server yopganda ketadi."_s;
    }
    // Begins with a small letter, unlike the full sentence in readyTimeoutNever(), because it is a
    // short value label and not a sentence.
    QString readyTimeoutNeverLabel() const override { return u"o'chirilmasin"_s; }
    QString staleOrdersTitle() const override { return u"Eski buyurtmalarni ko'rsatmaslik"_s; }
    // Gives the reason for the age limit: the server sends all orders that are not closed, and
    // closing a shift does not close them, so forgotten ones would pile up on the screen for
    // months.
    QString staleOrdersHint() const override {
        return u"Kelmor serveri yopilmagan barcha buyurtmalarni yuboradi — kassir yopishni unutgan bo'lsa ular oylab to'planib qoladi va TV da ko'rinaveradi. Smena yopilishi ularni yopmaydi."_s;
    }
    // Takes hours even when the choice was labelled in days. A three-day limit passed as 72 reads
    // "Yaratilganiga 72 soatdan ko'p bo'lgan buyurtmalar ekranga chiqarilmaydi."
    QString staleOrdersOlderThan(int hours) const override {
        return u"Yaratilganiga "_s + QString::number(hours) +
               u" soatdan ko'p bo'lgan buyurtmalar ekranga chiqarilmaydi."_s;
    }
    // The wording for no age limit, chosen by the caller in place of staleOrdersOlderThan(). The
    // figure in the warning is fixed text and is not measured from the connected server.
    QString staleOrdersUnlimited() const override {
        return u"Barcha buyurtmalar ko'rsatiladi — server yuborgani qanday bo'lsa shunday. Ehtiyot bo'ling: bir serverda 135 mingdan ortiq eski buyurtma bo'lgan."_s;
    }
    // These age labels carry their numbers inside the text. They must match the limits the
    // selector applies, since nothing here links a label to a value.
    QString ageHours6() const override { return u"6 soat"_s; }
    QString ageHours12() const override { return u"12 soat"_s; }
    QString ageDay1() const override { return u"1 kun"_s; }
    QString ageDays3() const override { return u"3 kun"_s; }
    QString ageUnlimited() const override { return u"Cheklanmagan"_s; }
    // "Har holda" means in any case: the cap on the number of orders applies even when the age is
    // unlimited. The limit comes from the caller, so the sentence follows the real value.
    QString maxOrdersNote(int limit) const override {
        return u"Har holda ekranda eng ko'pi bilan "_s + QString::number(limit) +
               u" ta buyurtma turadi — bu dasturni yiqilishdan saqlaydi."_s;
    }

    // Screen tab: layout, orientation, background, screensaver, media files
    QString layout() const override { return u"Ekranni taqsimlash"_s; }
    QString layoutHint() const override {
        return u"Ustunlar tartibi, kengligi va bir qatordagi kartochkalar soni."_s;
    }
    QString readyOnLeft() const override { return u"«Tayyor» chap tomonda"_s; }
    // Describes the off position of the switch, in which ready orders move to the right. The label
    // readyOnLeft() describes the on position.
    QString readyOnLeftHint() const override {
        return u"O'chirilsa tayyor buyurtmalar o'ng tomonga o'tadi."_s;
    }
    QString readyAreaWidth() const override { return u"«Tayyor» qismi kengligi"_s; }
    QString columnsReady() const override { return u"Bir qatorda — tayyor"_s; }
    QString columnsPreparing() const override { return u"Bir qatorda — tayyorlanmoqda"_s; }
    // The same column setting has two meanings. With automatic sizing on it is an upper limit, and
    // fewer orders give larger cards; with it off it is the number of cards in a row.
    QString columnsHint() const override {
        return u"Avtomatik o'lcham yoqilgan bo'lsa bu son yuqori chegara bo'ladi: buyurtma kam bo'lsa kartochkalar kattalashadi."_s;
    }
    QString screenOrientation() const override { return u"Ekran holati"_s; }
    QString screenOrientationHint() const override {
        return u"TV vertikal ilingan bo'lsa ko'rinishni buring."_s;
    }
    QString rotationLandscape() const override { return u"Gorizontal"_s; }
    // The angle is part of the label because two of the choices are vertical and only 90° or 270°
    // tells them apart. The labels have to match the rotation that is really applied.
    QString rotationPortrait90() const override { return u"Vertikal (90°)"_s; }
    QString rotationUpsideDown() const override { return u"Teskari (180°)"_s; }
    QString rotationPortrait270() const override { return u"Vertikal (270°)"_s; }
    // Warns that turning the screen also changes the layout: cards adapt to the narrow screen
    // instead of two columns, so font sizes picked for landscape may need setting again.
    QString rotationHint() const override {
        return u"Vertikal holatda kartochkalar ikki ustunga emas, tor ekranga moslashadi. Shrift o'lchamlarini ham qayta sozlashga to'g'ri kelishi mumkin."_s;
    }
    QString background() const override { return u"Orqa fon"_s; }
    QString backgroundHint() const override {
        return u"Rasm yoki video TV xotirasiga yuboriladi — internet kerak emas."_s;
    }
    QString bgTypeSolid() const override { return u"Rang"_s; }
    QString bgTypeGradient() const override { return u"Gradient"_s; }
    QString bgTypeImage() const override { return u"Rasm"_s; }
    QString bgTypeVideo() const override { return u"Video"_s; }
    QString backgroundColorLabel() const override { return u"Fon rangi"_s; }
    QString gradientStartLabel() const override { return u"Gradient boshlanishi"_s; }
    QString gradientEndLabel() const override { return u"Gradient tugashi"_s; }
    QString addPhotoOrVideo() const override { return u"SURAT / VIDEO QO'SHISH"_s; }
    QString addBackgroundFile() const override { return u"FON FAYLI QO'SHISH"_s; }
    // The formats are plain text here, so the list must be kept equal to what the file picker and
    // the TV accept. musicFormatsHint() has the same dependency for audio.
    QString backgroundFormatsHint() const override {
        return u"Qo'llab-quvvatlanadi: jpg · png · webp · mp4. Bir nechta yuborib, keraklisini tanlang."_s;
    }
    QString noFilesYet() const override { return u"Hali fayl yuborilmagan."_s; }
    QString zastavka() const override { return u"Zastavka"_s; }
    // Gives the order of priority: the screensaver runs only while there are no orders, and a new
    // order interrupts it at once.
    QString zastavkaHint() const override {
        return u"Buyurtma qolmaganda suratlar va videolar aylanadi. Yangi buyurtma kelishi bilan darhol uziladi."_s;
    }
    QString zastavkaDisabled() const override { return u"Yoqilsa, sozlamalar shu yerda ochiladi."_s; }
    // With 10 this gives "Bitta surat ekranda: 10 soniya". The interval concerns pictures only;
    // zastavkaVideoHint() tells the user that videos play to their end regardless of it.
    QString zastavkaSeconds(int seconds) const override {
        return u"Bitta surat ekranda: "_s + QString::number(seconds) + u" soniya"_s;
    }
    QString zastavkaVideoHint() const override {
        return u"Videolar oxirigacha o'ynaydi — bu oraliq ularga ta'sir qilmaydi."_s;
    }
    QString zastavkaFilesHint() const override { return u"Fayllar TV xotirasida saqlanadi."_s; }
    QString zastavkaEmpty() const override { return u"Hali fayl yuborilmagan — zastavka ko'rinmaydi."_s; }
    QString mediaUploading() const override { return u"Yuborilmoqda..."_s; }
    QString filesUploaded(int count) const override {
        return QString::number(count) + u" ta fayl TV ga yuborildi"_s;
    }
    // The error text is appended unchanged, so it appears in whatever language the caller
    // supplies. The sentence says that some files failed, which suits a partial failure and not a
    // complete one.
    QString someFilesFailed(const QString& error) const override {
        return u"Ba'zilari yuborilmadi: "_s + error;
    }
    // The file name comes first here because this reports a finished deletion. deleteFileNamed()
    // puts the name after a colon, since it names an action still to be done.
    QString fileDeletedNamed(const QString& fileName) const override { return fileName + u" o'chirildi"_s; }
    QString fileDeleteFailed() const override { return u"O'chirilmadi"_s; }

    // Texts tab: header, corner badges, column titles, order prefix
    QString headerSection() const override { return u"Sarlavha"_s; }
    QString headerDisabled() const override {
        return u"Sarlavha o'chirilgan — ekranda faqat buyurtmalar ko'rinadi."_s;
    }
    QString headerText() const override { return u"Sarlavha matni"_s; }
    QString headerShows() const override { return u"Sarlavhada nima ko'rinsin"_s; }
    QString weatherTemperature() const override { return u"Ob-havo (harorat)"_s; }
    QString weatherCity() const override { return u"Ob-havo qaysi shahar bo'yicha"_s; }
    QString tvIpAddress() const override { return u"TV ning IP manzili"_s; }
    QString tvIpAddressHint() const override { return u"Sozlashda kerak, keyin o'chirib qo'yish mumkin."_s; }
    QString clock() const override { return u"Soat"_s; }
    QString headerTextColorLabel() const override { return u"Sarlavha matni rangi"_s; }
    QString weatherColorLabel() const override { return u"Ob-havo rangi"_s; }
    QString sizeWeather() const override { return u"Ob-havo o'lchami"_s; }
    QString clockColorLabel() const override { return u"Soat rangi"_s; }
    QString sizeClock() const override { return u"Soat o'lchami"_s; }
    QString headerBgColorLabel() const override { return u"Yuqori panel fon rangi"_s; }
    QString headerOpacity() const override { return u"Yuqori panel foni qoraligi"_s; }
    // Explains why the top bar has its own opacity: the background can be uncovered by lowering
    // the order panel's opacity while the header text stays readable. panelOpacityHint() states
    // the same separation from the other side.
    QString barOpacityHint() const override {
        return u"Buyurtmalar panelidan alohida: fonni ochsangiz ham bu yerdagi matn o'qilib tursin."_s;
    }
    QString cornerBadges() const override { return u"Ekran burchagidagi belgilar"_s; }
    QString cornerBadgesHint() const override {
        return u"Bular buyurtma bo'lmaganda ham ko'rinadi. Sozlab bo'lgach o'chirib qo'ysangiz bo'ladi."_s;
    }
    QString connectionBadge() const override { return u"Kelmor ulanish belgisi"_s; }
    // Tells the user what is lost by hiding the dot: connection faults can then be seen only from
    // the remote.
    QString connectionBadgeHint() const override {
        return u"Chap pastdagi yashil/qizil nuqta. O'chirilsa nosozlikni faqat pultdan ko'rasiz."_s;
    }
    QString columnTitlesSection() const override { return u"Ustun nomlari"_s; }
    QString readyColumn() const override { return u"Tayyor ustuni"_s; }
    QString preparingColumn() const override { return u"Tayyorlanmoqda ustuni"_s; }
    QString orderPrefixTitle() const override { return u"Buyurtma raqami oldidagi belgi"_s; }
    // An empty prefix is valid and leaves just the number on the card. orderPrefixNone() is the
    // label for that choice.
    QString orderPrefixHint() const override {
        return u"Kartochkada raqamdan oldin turadi. Bo'sh qoldirsangiz faqat raqam ko'rinadi."_s;
    }
    QString orderPrefixNone() const override { return u"Belgisiz"_s; }
    QString orderPrefixCustom() const override { return u"Yoki o'z belgingiz"_s; }
    // The caller builds the sample, so it can join the prefix and number just as the card does.
    // This method only puts the label in front.
    QString orderPrefixExample(const QString& example) const override { return u"Namuna: "_s + example; }

    // Texts tab: ticker and font
    QString tickerSection() const override { return u"Yuguruvchi satr"_s; }
    QString tickerHint() const override { return u"Ekranning pastida chapga surilib turadigan matn."_s; }
    QString tickerDisabled() const override { return u"Yuguruvchi satr o'chirilgan."_s; }
    QString tickerTextLabel() const override { return u"Matn"_s; }
    QString tickerColorLabel() const override { return u"Matn rangi"_s; }
    QString tickerBgColorLabel() const override { return u"Satr fon rangi"_s; }
    QString tickerOpacity() const override { return u"Satr foni qoraligi"_s; }
    QString tickerMoving() const override { return u"Harakatlansin"_s; }
    QString tickerMovingHint() const override { return u"O'chirilsa matn joyida qotib turadi."_s; }
    QString tickerSpeed() const override { return u"Tezlik"_s; }
    QString tickerRightToLeft() const override { return u"O'ngdan chapga"_s; }
    // Switching this off reverses the direction and does not stop the text. Stopping it is a
    // separate switch, described by tickerMovingHint().
    QString tickerRightToLeftHint() const override {
        return u"O'chirilsa matn teskari yo'nalishda yuradi."_s;
    }
    QString font() const override { return u"Shrift"_s; }
    QString fontHint() const override {
        return u"Ro'yxatdagi nom o'sha shriftning o'zida yozilgan — tanlashdan oldin qanday ko'rinishini ko'rasiz."_s;
    }
    QString fontFamily() const override { return u"Shrift turi"_s; }
    // For fonts the TV has to download. The font is then kept in storage, and without internet the
    // standard font is drawn, so text stays visible in either case. fontWorksOffline() labels the
    // opposite kind.
    QString fontOnlineHint() const override {
        return u"Bu shrift TV ga internetdan yuklab olinadi va xotirada saqlanadi. Internet bo'lmasa standart shrift chiziladi."_s;
    }
    // Affects Russian text only, which is drawn in another font. Digits still use the chosen one,
    // so order numbers keep their look.
    QString fontNoCyrillicHint() const override {
        return u"Bu shriftda kirill harflari yo'q: ruscha matn boshqa shriftda chiziladi. Raqamlar esa joyida."_s;
    }
    QString sizeHeader() const override { return u"Sarlavha"_s; }
    QString sizeColumnTitles() const override { return u"Ustun nomlari"_s; }
    QString sizeOrderNumber() const override { return u"Buyurtma raqami"_s; }
    QString sizeTicker() const override { return u"Yuguruvchi satr"_s; }
    QString fontDialogTitle() const override { return u"Shrift tanlash"_s; }
    QString fontSearch() const override { return u"Nomi bo'yicha qidirish"_s; }
    QString fontWorksOffline() const override { return u"Internetsiz ishlaydi"_s; }
    QString fontHasCyrillic() const override { return u"Kirill harflari bor"_s; }

    // Appearance tab
    QString colors() const override { return u"Ranglar"_s; }
    QString colorReady() const override { return u"Tayyor"_s; }
    QString colorPreparing() const override { return u"Tayyorlanmoqda"_s; }
    QString cardBgColorLabel() const override { return u"Kartochka foni"_s; }
    QString sizes() const override { return u"O'lchamlar"_s; }
    QString headerHeight() const override { return u"Yuqori satr balandligi"_s; }
    QString cardShape() const override { return u"Kartochka shakli"_s; }
    QString cardShapeHint() const override { return u"Kichikroq bo'lsa kartochka cho'ziladi."_s; }
    QString autoCardSize() const override { return u"Kartochka o'lchami avtomatik"_s; }
    QString autoCardSizeHint() const override {
        return u"Bitta buyurtma butun ustunni egallaydi, ko'paygan sari kichrayadi."_s;
    }
    QString autoFontSize() const override { return u"Raqam kattaligi avtomatik"_s; }
    // Names the manual size by its exact label, the one returned by sizeOrderNumber(). If that
    // label changes, the user could no longer find the setting mentioned here.
    QString autoFontSizeHint() const override {
        return u"Raqam kartochkaga moslanadi. O'chirilsa «Buyurtma raqami» o'lchami ishlatiladi."_s;
    }
    QString panelColorLabel() const override { return u"Buyurtmalar paneli rangi"_s; }
    QString panelOpacity() const override { return u"Buyurtmalar paneli qoraligi"_s; }
    // Spells out the ends of the scale: 0% leaves the background fully visible and 100% hides it
    // completely. The percent signs need no escaping because the text is not a format string.
    QString panelOpacityHint() const override {
        return u"0% — fon surati yoki videosi to'liq ko'rinadi, 100% — butunlay berkitiladi. Yuqori panel va yuguruvchi satr o'z sozlamasiga ega."_s;
    }
    QString cardOpacity() const override { return u"Kartochka foni noshaffofligi"_s; }
    QString cardOpacityHint() const override { return u"Kartochka orqasidan fon ko'rinib tursinmi."_s; }
    // The two credit lines stay in English in both languages.
    QString aboutTagline() const override {
        return u"Kelmor TV — order status board and remote for Kelmor POS"_s;
    }
    QString aboutMadeFor() const override {
        return u"Made for restaurants and cafés that work with Kelmor"_s;
    }

    // Sound tab: announcement, chime, voice, music
    QString announcement() const override { return u"Buyurtma e'loni"_s; }
    QString announcementHint() const override {
        return u"Buyurtma tayyor bo'lganda TV raqamni ovoz bilan aytadi."_s;
    }
    QString announcementDisabled() const override {
        return u"E'lon o'chirilgan — buyurtma tayyor bo'lganda TV jim turadi."_s;
    }
    // With 70 the result is "Ovoz balandligi: 70%". The percent sign is added here, so the caller
    // must pass the bare number and not the output of percentValue().
    QString volumePercent(int percent) const override {
        return u"Ovoz balandligi: "_s + QString::number(percent) + u"%"_s;
    }
    QString testAnnouncement() const override { return u"SINAB KO'RISH"_s; }
    // The spoken sample is quoted in the text, so the test announcement must really use 123 for
    // the hint to be true. voiceHelpIntro() takes the same number apart.
    QString testAnnouncementHint() const override {
        return u"TV da «123 tayyor» deb aytiladi — ovoz chiqayotganini shu bilan tekshirasiz."_s;
    }
    QString announcementPlaying() const override { return u"TV da e'lon chalinmoqda..."_s; }
    QString chimePlaying() const override { return u"TV da chalinmoqda..."_s; }
    QString ownVoice() const override { return u"O'z ovozim bilan"_s; }
    QString ownVoiceHelpTooltip() const override { return u"Fayllar qanday nomlanishi kerak"_s; }
    // An incomplete set of recordings is acceptable, because missing pieces come from the standard
    // voice. voiceHelpMissingFile() repeats this promise, so both depend on that fallback.
    QString voiceFilesUploaded(int count) const override {
        return QString::number(count) + u" ta fayl yuborilgan. Yetishmagani standart ovozdan olinadi."_s;
    }
    QString voiceFolderHint() const override {
        return u"Papka tanlansa — ichidagi barcha tovush fayllari TV ga yuboriladi."_s;
    }
    QString pickFolder() const override { return u"PAPKANI TANLASH"_s; }
    QString pickVoiceFolderTitle() const override { return u"Ovoz fayllari turgan papkani tanlang"_s; }
    QString uploading() const override { return u"Yuborilmoqda..."_s; }
    QString addSingleFile() const override { return u"ALOHIDA FAYL QO'SHISH"_s; }
    QString noVoiceFiles() const override { return u"Hali ovoz fayllari yuborilmagan."_s; }
    QString noSupportedFilesInFolder() const override {
        return u"Bu papkada mos tovush fayllari topilmadi"_s;
    }
    QString backgroundMusic() const override { return u"Fon musiqasi"_s; }
    // Makes two promises: playback runs on the TV and so continues without the remote, and the
    // music is turned down automatically during an announcement.
    QString backgroundMusicHint() const override {
        return u"Musiqa TV da chalinadi — pult uzoqlashsa yoki o'chsa ham davom etadi. E'lon vaqtida ovoz avtomatik pasayadi."_s;
    }
    QString musicAutoPlay() const override { return u"TV yoqilganda o'zi chalinsin"_s; }
    QString musicAutoPlayHint() const override {
        return u"Elektr uzilib TV qayta yonganda musiqa o'zidan boshlanadi."_s;
    }
    QString addMusic() const override { return u"MUSIQA QO'SHISH"_s; }
    QString musicFormatsHint() const override {
        return u"Qo'llab-quvvatlanadi: mp3 · m4a · aac · wav · ogg."_s;
    }
    QString noTracks() const override { return u"Hali trek yuborilmagan."_s; }
    QString notPlaying() const override { return u"Chalinmayapti"_s; }

    // Sound tab: how to name the voice files
    QString voiceHelpTitle() const override { return u"Ovoz fayllari qanday nomlanadi"_s; }
    // Shows how a number is split into recordings: 123 is spoken as 100, then 20, then 3, followed
    // by the word for ready. This is why the files are named after parts of numbers and not after
    // whole order numbers.
    QString voiceHelpIntro() const override {
        return u"Buyurtma raqami bo'laklarga bo'lib aytiladi. Masalan 123 — «100», «20», «3» va oxirida «tayyor»."_s;
    }
    QString voiceHelpFilesNeeded() const override { return u"Kerakli fayllar:"_s; }
    QString voiceHelpUnits() const override { return u"birlar"_s; }
    // The list of tens comes from the caller and is placed in brackets: "10, 20" gives "o'nlar
    // (10, 20)". The file names shown can therefore come from the code that looks them up.
    QString voiceHelpTens(const QString& examples) const override {
        return u"o'nlar ("_s + examples + u")"_s;
    }
    QString voiceHelpHundred() const override { return u"yuz"_s; }
    QString voiceHelpThousand() const override { return u"ming"_s; }
    QString voiceHelpReadyWord() const override { return u"«tayyor» degan so'z"_s; }
    // The total is fixed text and is not counted from the lists shown beside it, so it has to be
    // revised when the set of files changes. Only the base name matters, not the extension.
    QString voiceHelpTotal() const override {
        return u"Jami 20 ta fayl. Kengaytma muhim emas — mp3, m4a, wav, ogg bo'lishi mumkin, faqat nomi to'g'ri bo'lsin (masalan 20.wav ham ishlaydi)."_s;
    }
    QString voiceHelpMissingFile() const override {
        return u"Yetishmagan fayl bo'lsa, o'sha bo'lak dastur ichidagi standart ovozda aytiladi — e'lon buzilmaydi."_s;
    }
    QString voiceHelpUnderstood() const override { return u"TUSHUNDIM"_s; }

    // Sound tab: live broadcast
    QString liveBroadcast() const override { return u"Jonli uzatish"_s; }
    // The claim of usually less than a tenth of a second depends on the delay setting that
    // broadcastDelay() displays. If the usual delay is raised above 100 ms, this sentence needs
    // changing.
    QString liveBroadcastHint() const override {
        return u"Shu kompyuterda chalinayotgan har qanday tovush TV da eshitiladi — Spotify, brauzer, farqi yo'q. Kechikishi quyidagi sozlamada: odatda soniyaning o'ndan biridan kam."_s;
    }
    QString captureDevice() const override { return u"Qaysi qurilmadan uzatilsin"_s; }
    QString captureDeviceDefault() const override { return u"Windows standarti"_s; }
    // Marks the default device by adding a suffix to its name, so "Speakers" becomes "Speakers
    // (standart)". The device name itself is left untranslated.
    QString captureDeviceIsDefault(const QString& deviceName) const override {
        return deviceName + u" (standart)"_s;
    }
    // Loopback here means capturing the sound a computer is playing, not the network address from
    // the server texts. As the text warns, turning the computer down also turns the TV down, so a
    // separate output device is suggested for a silent room.
    QString captureDeviceHint() const override {
        return u"Kompyuter ovozini pasaytirsangiz TV dagi ovoz ham pasayadi — loopback shunday ishlaydi. Zalda jimlik kerak bo'lsa: tovushni alohida qurilmaga (virtual kabel yoki bo'sh USB adapteri) chiqarib, shu ro'yxatdan o'shani tanlang."_s;
    }
    QString refreshDevices() const override { return u"Qurilmalarni qayta qidirish"_s; }
    QString refreshTvStatus() const override { return u"TV holatini yangilash"_s; }
    QString refreshList() const override { return u"Ro'yxatni yangilash"_s; }
    QString previousTrack() const override { return u"Oldingi qo'shiq"_s; }
    QString nextTrack() const override { return u"Keyingi qo'shiq"_s; }
    QString playMusic() const override { return u"Ijro etish"_s; }
    QString pauseMusic() const override { return u"To'xtatib turish"_s; }
    QString deleteFileNamed(const QString& name) const override { return u"O'chirish: "_s + name; }
    QString disconnectRemoteNamed(const QString& name) const override { return u"Uzish: "_s + name; }
    QString broadcastToAllTvs() const override { return u"Barcha TV larda yangrasin"_s; }
    // With 4 this reads "Topilgan 4 ta TV ga yuboriladi". It describes the switch when on;
    // broadcastToAllTvsOff() is the wording for sending to the selected TV alone.
    QString broadcastToAllTvsOn(int count) const override {
        return u"Topilgan "_s + QString::number(count) + u" ta TV ga yuboriladi"_s;
    }
    QString broadcastToAllTvsOff() const override { return u"Faqat tanlangan TV ga yuboriladi"_s; }
    QString startBroadcast() const override { return u"TV GA UZATISHNI BOSHLASH"_s; }
    QString stopBroadcast() const override { return u"UZATISHNI TO'XTATISH"_s; }
    QString broadcastingFormat(const QString& format) const override { return u"Uzatilmoqda: "_s + format; }
    QString broadcastDelay(int ms) const override {
        return u"Kechikish: "_s + QString::number(ms) + u" ms"_s;
    }
    // Gives the reason for the delay: TVs wait the same time so that they play together. A lower
    // value is suggested for wired networks only.
    QString broadcastDelayHint() const override {
        return u"Har bir TV ovozni shuncha kechikib chaladi — hammasi bir vaqtda. Simli tarmoqda kamaytirsa bo'ladi."_s;
    }
    // QString::number keeps the minus sign, so -80 gives "Shu TV da jonli ovoz siljishi: -80 ms".
    // A positive value is shown without a plus.
    QString liveAudioOffset(int ms) const override {
        return u"Shu TV da jonli ovoz siljishi: "_s + QString::number(ms) + u" ms"_s;
    }
    // Fixes the meaning of the sign: negative plays the sound earlier, which makes up for speakers
    // that lag behind. The playback code has to use the same direction.
    QString liveAudioOffsetHint() const override {
        return u"Karnaylari kechikadigan TV (masalan, HDMI orqali) uchun manfiy qiymat: ovoz ertaroq chalinadi."_s;
    }
    // The clock offset arrives as text, so the caller decides its sign and decimals, while the two
    // counters are formatted here. "Zal", "+1.5", 2 and 48 give "Zal: soat farqi +1.5 ms ·
    // kechikkan 2 marta · tuzatish 48 kadr".
    QString broadcastTvInStep(const QString& tv, const QString& offsetMs, int lateEvents,
                              int driftFrames) const override {
        return tv + u": soat farqi "_s + offsetMs + u" ms · kechikkan "_s + QString::number(lateEvents) +
               u" marta · tuzatish "_s + QString::number(driftFrames) + u" kadr"_s;
    }
    // The counterpart of broadcastTvInStep() for a TV that receives a plain stream. Its timing is
    // not adjusted, so there are no offset or correction figures to show.
    QString broadcastTvPlain(const QString& tv) const override {
        return tv + u": oddiy oqim — vaqt moslanmaydi"_s;
    }
    QString broadcastStarted(int count) const override {
        return QString::number(count) + u" ta TV da uzatish boshlandi"_s;
    }
    // Started 2 and failed 1 give "2 ta TV da boshlandi, 1 tasida bo'lmadi". The failed part
    // appears even for 0, so full success is better reported with broadcastStarted().
    QString broadcastStartedPartly(int started, int failed) const override {
        return QString::number(started) + u" ta TV da boshlandi, "_s + QString::number(failed) +
               u" tasida bo'lmadi"_s;
    }
    QString broadcastSelectTvFirst() const override { return u"Avval TV ni tanlang"_s; }
    QString computerAddressUnknown() const override {
        return u"Kompyuterning tarmoqdagi manzili aniqlanmadi"_s;
    }
    // QString::number adds no digit grouping, so 8080 stays "8080" and can be compared with a
    // firewall or router setting. A busy port is offered as a possible cause, not as a certain
    // one.
    QString broadcastPortBusy(int port) const override {
        return u"Uzatishni boshlab bo'lmadi. "_s + QString::number(port) + u" port band bo'lishi mumkin."_s;
    }
    QString captureFailed() const override {
        return u"Tovushni ushlab bo'lmadi. Audio qurilmani tekshiring."_s;
    }
    // Covers the short phases in which a broadcast is still starting or stopping and a new request
    // cannot be taken. It asks the user to try again a little later.
    QString broadcastBusy() const override {
        return u"Uzatish hali boshlanmoqda yoki to'xtamoqda. Birozdan keyin qayta urinib ko'ring."_s;
    }

    // TV screen overlays and connection badge
    QString pairingCodeTitle() const override { return u"Pultni ulash kodi"_s; }
    QString newRemoteTitle() const override { return u"Yangi pult ulanmoqchi"_s; }
    // Tells the person at the TV that silence counts as a refusal after one minute. The remote
    // shows the matching side in pairingWaitBody(), so the two periods must agree.
    QString newRemoteBody() const override {
        return u"Ruxsat bersangiz ekranda ulanish kodi chiqadi. Bir daqiqada javob bermasangiz so'rov rad etiladi."_s;
    }
    QString newRemoteAllow() const override { return u"RUXSAT BERISH"_s; }
    QString newRemoteDeny() const override { return u"RAD ETISH"_s; }
    // The name of the asking remote follows a colon, so it can be shown as received without any
    // Uzbek ending attached to it.
    QString newRemoteFrom(const QString& who) const override { return u"So'rayotgan pult: "_s + who; }
    QString uploadNoSpace() const override {
        return u"Fayl saqlanmadi — TV xotirasida joy yetarli emas. Keraksiz fayllarni o'chirib, qayta urinib ko'ring."_s;
    }
    QString pairingClosedTitle() const override { return u"Ulanish kodi yashirildi"_s; }
    // Gives two ways to get a new code after too many wrong entries: the down button on the TV's
    // own remote, or a remote that is already paired. The count of 5 presses is fixed text and
    // must match the key handling.
    QString pairingClosedBody() const override {
        return u"Noto'g'ri kod juda ko'p kiritildi. Yangi kod uchun TV pultida pastga tugmasini 5 marta bosing yoki ulangan pultdan kodni so'rang."_s;
    }
    // These three are short forms for the badge on the TV screen. The status card on the remote
    // uses longer wording for similar states, such as tvServerNotSet() and tvConnectFailed().
    QString statusNotConfigured() const override { return u"Sozlanmagan"_s; }
    QString statusConnecting() const override { return u"Ulanmoqda"_s; }
    QString statusNoConnection() const override { return u"Ulanish yo'q"_s; }

    // TV screen: idle picture and the mode-change question
    QString idleContactLine() const override {
        return u"Kelmor — restoran va kafelar uchun buyurtmalar tizimi"_s;
    }
    QString modeChangeTitle() const override { return u"Qurilma rejimini o'zgartirasizmi?"_s; }
    // States the consequence before the user agrees: the TV stops showing orders and the mode
    // chooser opens. It is the body for the question in modeChangeTitle().
    QString modeChangeBody() const override {
        return u"TV buyurtmalarni ko'rsatishni to'xtatadi va rejim tanlash oynasi ochiladi."_s;
    }
    QString modeChangeNo() const override { return u"YO'Q"_s; }
    QString modeChangeYes() const override { return u"HA, O'ZGARTIRISH"_s; }

    // Mode chooser: title, hint and the two mode cards
    QString chooseDeviceMode() const override { return u"Qurilma rejimini tanlang"_s; }
    QString modeChangeableLater() const override { return u"Keyinchalik o'zgartirish mumkin"_s; }
    QString tvModeTitle() const override { return u"TV rejimi"_s; }
    QString tvModeDescription() const override {
        return u"Buyurtmalarni ko'rsatish uchun TV ga o'rnatiladi"_s;
    }
    QString remoteModeTitle() const override { return u"Pult"_s; }
    QString remoteModeDescription() const override {
        return u"TV ni sozlash va boshqarish uchun — telefon yoki kompyuterga"_s;
    }

    // All TVs at a glance, and the picture of the selected TV
    QString tvPictureTitle() const override { return u"TV ekranida"_s; }
    QString tvPictureHint() const override { return u"TV hozir ko'rsatayotgan rasm"_s; }
    QString tvPictureRefresh() const override { return u"Rasmni yangilash"_s; }
    // Used when no picture could be fetched, and it gives the missing reply from the TV as the
    // cause.
    QString tvPictureNone() const override { return u"Rasm olinmadi — TV javob bermadi"_s; }
    QString tabOverview() const override { return u"Barcha TVlar"_s; }
    QString overviewHint() const override {
        return u"Topilgan va ulangan TVlar. Boshqarish uchun birini tanlang"_s;
    }
    QString overviewRefresh() const override { return u"Hammasini yangilash"_s; }
    QString overviewEmpty() const override { return u"Hali TV topilmadi"_s; }
    QString overviewOk() const override { return u"Ishlayapti"_s; }
    // One label for two conditions, a lost POS link or a screen that no longer refreshes. The TV
    // still answers in this state, which separates it from overviewDown().
    QString overviewWarn() const override { return u"POS aloqasi yo'q yoki ekran yangilanmayapti"_s; }
    QString overviewDown() const override { return u"Javob bermayapti"_s; }
    // Says what to do as well as what is wrong: the TV has to be connected with a code first. It
    // is worded apart from overviewDown() so that an unpaired TV is not taken for one that is
    // switched off.
    QString overviewNotPaired() const override { return u"Ulanmagan — kod bilan ulang"_s; }
};

// The object is created on the first call, and C++ guarantees that this happens once even if
// several threads arrive together. The reference stays valid until static objects are destroyed at
// program exit, so callers may keep it but must not delete it. Returning the base type keeps the
// concrete class out of the callers' code.
const AppStrings& uzStrings() {
    static const Uz instance{};
    return instance;
}
