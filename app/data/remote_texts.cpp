/*
 * Supplies short interface texts in Uzbek or Russian, one getter per text and all of them together
 * as a JSON object. Each getter hands both wordings to pick(), which converts the chosen one on
 * the spot, so no language is remembered between calls. json() goes through the same getters,
 * which keeps its wording identical to theirs.
 */
#include "app/data/remote_texts.h"

namespace {
// The Uzbek text comes first and the Russian second. Both are plain char pointers, so swapping
// them still compiles and shows the wrong language.
QString pick(bool ru, const char* uz, const char* russian) {
    // The literals hold Cyrillic and typographic signs, so they must be decoded as UTF-8; a
    // Latin-1 conversion would garble them.
    return QString::fromUtf8(ru ? russian : uz);
}
} // namespace

QString RemoteTexts::chimeTitle(bool ru) {
    return pick(ru, "Signal tovushi", "Звуковой сигнал");
}

QString RemoteTexts::chimeHint(bool ru) {
    return pick(ru, "Buyurtma tayyor bo'lganda qisqa tovush chalinadi. Raqamni ovoz bilan aytish shart emas.",
                "Когда заказ готов, играет короткий сигнал. Произносить номер вслух не обязательно.");
}

QString RemoteTexts::chimeDisabled(bool ru) {
    return pick(ru, "Signal o'chirilgan — tayyor bo'lganda tovush chalinmaydi.",
                "Сигнал выключен — когда заказ готов, звука не будет.");
}

QString RemoteTexts::chimePreviewOnTv(bool ru) {
    return pick(ru, "TV da eshitish", "Прослушать на телевизоре");
}

QString RemoteTexts::chimeVolumeTitle(bool ru) {
    return pick(ru, "Signal balandligi", "Громкость сигнала");
}

QString RemoteTexts::chimeVolumePrefix(bool ru) {
    // The trailing space belongs to the text in both languages: a value of 70 appended directly
    // reads "Громкость: 70".
    return pick(ru, "Ovoz balandligi: ", "Громкость: ");
}

QString RemoteTexts::chimeWithAnnouncement(bool ru) {
    return pick(ru, "E'lon ham yoqilgan: avval tovush chalinadi, keyin raqam aytiladi.",
                "Объявление тоже включено: сначала прозвучит сигнал, затем номер.");
}

QString RemoteTexts::ownChime(bool ru) {
    return pick(ru, "O'z tovushim", "Свой звук");
}

QString RemoteTexts::addChime(bool ru) {
    return pick(ru, "TOVUSH QO'SHISH", "ДОБАВИТЬ ЗВУК");
}

QString RemoteTexts::noOwnChime(bool ru) {
    return pick(ru, "Hali o'z tovushingiz yuborilmagan.", "Свой звук ещё не загружен.");
}

QString RemoteTexts::ownChimeHint(bool ru) {
    return pick(ru, "Yuborilgan fayl TV xotirasida qoladi — internet kerak emas.",
                "Отправленный файл остаётся в памяти телевизора — интернет не нужен.");
}

QString RemoteTexts::tooManyAttempts(bool ru) {
    // The minute is fixed wording; no duration is read here, so a changed waiting time does not
    // alter it.
    return pick(ru, "Juda ko'p urinish. Bir daqiqadan keyin qayta urining.",
                "Слишком много попыток. Повторите через минуту.");
}

QString RemoteTexts::wrongOrExpiredCode(bool ru) {
    // The two Uzbek literals join into one argument, hence the space that ends the first. The
    // button caption is quoted as plain text in both languages and does not follow a renamed
    // button.
    return pick(ru,
                "Kod noto'g'ri yoki muddati tugagan. «TV da kodni chiqarish» ni bosing va yangi kodni "
                "kiriting.",
                "Код неверный или истёк. Нажмите «Показать код на телевизоре» и введите новый код.");
}

QString RemoteTexts::noToken(bool ru) {
    return pick(ru, "TV token bermadi", "Телевизор не выдал токен");
}

QString RemoteTexts::errorStatusPrefix(bool ru) {
    // Ends in a space like chimeVolumePrefix(), so that 404 appended gives "Ошибка 404".
    return pick(ru, "Xatolik ", "Ошибка ");
}

QString RemoteTexts::uploadConnectionLost(bool ru) {
    return pick(ru, "Yuborilmadi — TV bilan aloqa uzildi", "Не отправлено — связь с телевизором прервалась");
}

QString RemoteTexts::deleteFile(bool ru) {
    return pick(ru, "O'chirish", "Удалить");
}

QString RemoteTexts::refresh(bool ru) {
    return pick(ru, "Yangilash", "Обновить");
}

QString RemoteTexts::musicPlay(bool ru) {
    return pick(ru, "Ijro etish", "Воспроизвести");
}

QString RemoteTexts::musicPause(bool ru) {
    return pick(ru, "Pauza", "Пауза");
}

QString RemoteTexts::musicNext(bool ru) {
    return pick(ru, "Keyingi", "Следующий");
}

QString RemoteTexts::musicPrevious(bool ru) {
    return pick(ru, "Oldingi", "Предыдущий");
}

OrderedJsonObject RemoteTexts::json(bool ru) {
    OrderedJsonObject json;
    // Takes the getter as a function pointer and calls it here, so one ru value applies to the
    // whole object.
    const auto add = [&](const char* name, QString (*text)(bool)) {
        json.insert(QString::fromLatin1(name), text(ru));
    };
    // The keys are written by hand. A new getter is missing from the object until it gets a line
    // here, and renaming a getter leaves its key as it was.
    add("chimeTitle", &chimeTitle);
    add("chimeHint", &chimeHint);
    add("chimeDisabled", &chimeDisabled);
    add("chimePreviewOnTv", &chimePreviewOnTv);
    add("chimeVolumeTitle", &chimeVolumeTitle);
    add("chimeVolumePrefix", &chimeVolumePrefix);
    add("chimeWithAnnouncement", &chimeWithAnnouncement);
    add("ownChime", &ownChime);
    add("addChime", &addChime);
    add("noOwnChime", &noOwnChime);
    add("ownChimeHint", &ownChimeHint);
    add("tooManyAttempts", &tooManyAttempts);
    add("wrongOrExpiredCode", &wrongOrExpiredCode);
    add("noToken", &noToken);
    add("errorStatusPrefix", &errorStatusPrefix);
    add("uploadConnectionLost", &uploadConnectionLost);
    add("deleteFile", &deleteFile);
    add("refresh", &refresh);
    add("musicPlay", &musicPlay);
    add("musicPause", &musicPause);
    add("musicNext", &musicNext);
    add("musicPrevious", &musicPrevious);
    return json;
}
