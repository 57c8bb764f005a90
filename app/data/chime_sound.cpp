/*
 * Holds the fixed catalogue of built-in chimes and builds and takes apart the prefixed strings
 * that refer to a chime. The catalogue is created on first use and shared by later calls. byId()
 * compares bare ids, so a stored value such as "asset:queen" has to go through nameOf() first or
 * it finds nothing.
 */
#include "app/data/chime_sound.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView assetPrefix = u"asset:";
constexpr QStringView filePrefix = u"file:";

} // namespace

QString ChimeSound::assetPath() const {
    // The id goes in unchecked: "queen" gives "chimes/queen.mp3", and an id outside the catalogue
    // gives a path just the same.
    return u"chimes/"_s + id + u".mp3"_s;
}

const QList<ChimeSound>& ChimeSound::all() {
    static const QList<ChimeSound> chimes{
        {u"bell_ring"_s, u"Qo'ng'iroq"_s, u"Звонок"_s},
        {u"bell_classic"_s, u"Klassik qo'ng'iroq"_s, u"Классический звонок"_s},
        {u"bell_notify"_s, u"Bildirishnoma"_s, u"Уведомление"_s},
        {u"notify_soft"_s, u"Yumshoq bildirishnoma"_s, u"Мягкое уведомление"_s},
        {u"copper_ding"_s, u"Mis qo'ng'iroq"_s, u"Медный колокольчик"_s},
        {u"store_entrance"_s, u"Do'kon eshigi"_s, u"Дверь магазина"_s},
        {u"door_bell"_s, u"Eshik qo'ng'irog'i"_s, u"Дверной звонок"_s},
        {u"bike_bell"_s, u"Velosiped qo'ng'irog'i"_s, u"Велозвонок"_s},
        {u"bicycle_bell"_s, u"Velosiped (ikki zarb)"_s, u"Велозвонок (двойной)"_s},
        {u"winner_bell"_s, u"G'olib qo'ng'irog'i"_s, u"Звонок победителя"_s},
        {u"bell_deep"_s, u"Bosiq qo'ng'iroq"_s, u"Низкий колокол"_s},
        {u"anvil_bell"_s, u"Sandon zarbi"_s, u"Удар по наковальне"_s},
        {u"cinematic_bell"_s, u"Kinematik qo'ng'iroq"_s, u"Кинематографичный звон"_s},
        {u"bad_to_the_bone"_s, u"Bad to the Bone"_s, u"Bad to the Bone"_s},
        {u"beautiful_things"_s, u"Beautiful Things"_s, u"Beautiful Things"_s},
        {u"smooth_criminal"_s, u"Smooth Criminal"_s, u"Smooth Criminal"_s},
        {u"queen"_s, u"Queen"_s, u"Queen"_s},
        {u"hehe"_s, u"Hehe"_s, u"Hehe"_s},
        {u"toasty"_s, u"Toasty!"_s, u"Toasty!"_s},
    };
    return chimes;
}

std::optional<ChimeSound> ChimeSound::byId(const QString& id) {
    const QList<ChimeSound>& chimes = all();
    // A linear, case-sensitive scan; if two entries shared an id, the earlier one would win.
    const auto it =
        std::find_if(chimes.begin(), chimes.end(), [&](const ChimeSound& chime) { return chime.id == id; });
    if (it == chimes.end()) {
        return std::nullopt;
    }
    return *it;
}

QString ChimeSound::defaultId() {
    // Must stay an id that all() lists, or byId(defaultId()) would come back empty.
    return u"bell_ring"_s;
}

QString ChimeRef::asset(const QString& id) {
    return assetPrefix.toString() + id;
}

QString ChimeRef::file(const QString& fileName) {
    return filePrefix.toString() + fileName;
}

bool ChimeRef::isFile(const QString& value) {
    return value.startsWith(filePrefix);
}

QString ChimeRef::nameOf(const QString& value) {
    for (QStringView prefix : {assetPrefix, filePrefix}) {
        if (value.startsWith(prefix)) {
            // Returns at the first prefix found, so just one is removed: "asset:queen" loses six
            // characters and gives "queen", while "asset:file:x" gives "file:x".
            return value.mid(prefix.size());
        }
    }
    return value;
}
