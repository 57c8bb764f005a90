/*
 * Converts the settings record to and from its JSON form. Reading takes a default record for its
 * fallbacks and passes each key through Reader, whose methods either return a usable value or
 * throw; fromJson catches that and returns nothing, so a caller gets a whole record or none.
 * Writing puts the fields out under the same key names, with modes as positions, colours as plain
 * numbers and the language as a code. A new field needs a line in both directions, and a few
 * fallbacks depend on keys read earlier.
 */
#include "app/providers/settings_state.h"

#include "platform/json/ordered_json.h"

#include <QJsonDocument>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// A type of its own, so that the catch in fromJson takes the failures raised by Reader and lets
// unrelated exceptions pass.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// isDouble() is true for every JSON number, so the variant's type is what tells 3 from 3.5.
bool isInteger(const QJsonValue& v) {
    // Qt keeps integers written without a fraction or exponent as 64-bit integers.
    return v.isDouble() && v.toVariant().typeId() == QMetaType::LongLong;
}

// Applies the reading rules of the settings document, key by key. A rule that fails throws.
class Reader {
public:
    // Only a reference is kept: the JSON object must outlive the reader.
    explicit Reader(const QJsonObject& json)
        : m_json(json) {}

    // Lets a caller tell a missing key from one that holds the default value. An explicit null
    // counts as missing, as it does in the reading methods below.
    bool absent(const char* key) const {
        const QJsonValue v = m_json.value(QLatin1String(key));
        return v.isUndefined() || v.isNull();
    }

    // Falls back only when the key is missing or null. A value of another kind is an error and is
    // not replaced by the default: 3.5 and the text "3" both throw.
    qint64 mustInt(const char* key, qint64 fallback) const {
        const QJsonValue v = m_json.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return fallback;
        if (!isInteger(v))
            fail(key, v);
        return v.toInteger();
    }
    int mustIntField(const char* key, int fallback) const { return int(mustInt(key, fallback)); }

    // Accepts only true and false; 0, 1 or the text "true" throw.
    bool mustBool(const char* key, bool fallback) const {
        const QJsonValue v = m_json.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return fallback;
        if (!v.isBool())
            fail(key, v);
        return v.toBool();
    }

    // An empty text is a value like any other and is kept; the fallback is for a missing or null
    // key.
    QString mustText(const char* key, const QString& fallback) const {
        const QJsonValue v = m_json.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return fallback;
        if (!v.isString())
            fail(key, v);
        return v.toString();
    }

    // Any non-null value, written as text the way it reads in the document.
    QString anyText(const char* key, const QString& fallback) const {
        return jsonValueAsText(m_json.value(QLatin1String(key))).value_or(fallback);
    }

    // Takes whole and fractional numbers alike, without a range check; callers that need limits
    // clamp the result.
    double number(const char* key, double fallback) const {
        const QJsonValue v = m_json.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return fallback;
        if (!v.isDouble())
            fail(key, v);
        return v.toDouble();
    }

    // The lenient counterpart of mustIntField: a fraction is cut off and a huge value is limited,
    // where mustIntField would reject the fraction. Non-numbers still throw.
    int numberAsInt(const char* key, int fallback) const {
        const QJsonValue v = m_json.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return fallback;
        if (!v.isDouble())
            fail(key, v);
        // Whole numbers are limited while still 64-bit, so they never pass through a double, which
        // cannot hold every large integer exactly.
        if (isInteger(v))
            return int(std::clamp<qint64>(v.toInteger(), INT_MIN, INT_MAX));
        // Cuts toward zero: 49.9 gives 49 and -1.5 gives -1.
        const double d = std::trunc(v.toDouble());
        if (!std::isfinite(d))
            fail(key, v);
        // The clamp must come before the cast, since converting a double outside the range of int
        // is undefined behaviour.
        return int(std::clamp<double>(d, INT_MIN, INT_MAX));
    }

    // Goes through 64 bits because an opaque colour does not fit a signed int: 0xFF00FF00 is
    // 4278255360 in the document.
    quint32 colour(const char* key, quint32 fallback) const { return quint32(mustInt(key, fallback)); }

    // Reads an enumeration stored by position. The count is the number of enumerators, so it has
    // to grow with the enumeration: with 3, the positions 0 to 2 pass and 3 throws.
    template <typename Enum> Enum position(const char* key, Enum fallback, int count) const {
        const qint64 index = mustInt(key, qint64(fallback));
        if (index < 0 || index >= count)
            fail(key, m_json.value(QLatin1String(key)));
        return Enum(index);
    }

private:
    // Being noreturn, it lets the methods above go straight on to the conversion after a failed
    // check. The message carries the key and the offending value, and fromJson hands it to the
    // caller.
    [[noreturn]] static void fail(const char* key, const QJsonValue& v) {
        throw ReadError(QStringLiteral("%1: noto'g'ri qiymat %2")
                            .arg(QLatin1String(key), QString::fromUtf8(jsonValueText(v)))
                            .toStdString());
    }

    const QJsonObject& m_json;
};

} // namespace

// Any language other than ru gets the Uzbek text, here and in the two functions below. The
// record's member initialisers call these functions, so their wording is also what a fresh record
// holds.
QString SettingsState::defaultReadyTitle(AppLanguage language) {
    return language == AppLanguage::ru ? QStringLiteral("ГОТОВ") : QStringLiteral("TAYYOR");
}

QString SettingsState::defaultPreparingTitle(AppLanguage language) {
    return language == AppLanguage::ru ? QStringLiteral("ГОТОВИТСЯ") : QStringLiteral("TAYYORLANMOQDA");
}

QString SettingsState::defaultTickerText(AppLanguage language) {
    return language == AppLanguage::ru
               ? QStringLiteral("ПРИЯТНОГО АППЕТИТА! • СПАСИБО, ЧТО ВЫБРАЛИ НАС! • ")
               : QStringLiteral("YAXSHI ISHTAHA TILAYMIZ! • BIZNI TANLAGANINGIZ UCHUN RAHMAT! • ");
}

// Wrong types reject the whole record, while out-of-range numbers in the clamped fields are
// quietly pulled to the nearest limit. Keys not named here are ignored. The text in error is
// written only on failure.
std::optional<SettingsState> SettingsState::fromJson(const QJsonObject& json, QString* error) {
    // Supplies the fallbacks, so most default values are stated once, in the member initialisers.
    const SettingsState d;
    const Reader r(json);
    SettingsState s;
    try {
        // 3 is the number of AppMode positions, as 4 is for BackgroundType further down; both must
        // follow their enumerations.
        s.appMode = r.position("appMode", d.appMode, 3);
        s.tvName = r.mustText("tvName", d.tvName);
        s.kelmorServerIp = r.mustText("kelmorServerIp", d.kelmorServerIp);
        // A new port enters a record here: copyWith puts the old one back after each edit.
        s.kelmorServerPort = r.mustIntField("kelmorServerPort", d.kelmorServerPort);
        // OrdersNotifier takes 0 or less here as no expiry of ready orders, and a maxOrderAgeHours
        // below 1 as no age limit.
        s.readyOrderTimeoutMinutes = r.mustIntField("readyOrderTimeoutMinutes", d.readyOrderTimeoutMinutes);
        s.maxOrderAgeHours = r.mustIntField("maxOrderAgeHours", d.maxOrderAgeHours);
        s.displayTableOrders = r.mustBool("displayTableOrders", d.displayTableOrders);
        s.displayTakeAwayOrders = r.mustBool("displayTakeAwayOrders", d.displayTakeAwayOrders);
        s.displayDeliverOrders = r.mustBool("displayDeliverOrders", d.displayDeliverOrders);
        s.displayHallOrders = r.mustBool("displayHallOrders", d.displayHallOrders);
        s.bgType = r.position("bgType", d.bgType, 4);
        s.bgMediaName = r.mustText("bgMediaName", d.bgMediaName);
        s.musicVolume = r.number("musicVolume", d.musicVolume);
        s.musicAutoPlay = r.mustBool("musicAutoPlay", d.musicAutoPlay);
        // Limited to 500 ms either way: 800 becomes 500 and -800 becomes -500.
        s.liveAudioOffsetMs = std::clamp(r.mustIntField("liveAudioOffsetMs", d.liveAudioOffsetMs),
                                         -liveAudioOffsetLimitMs, liveAudioOffsetLimitMs);
        s.zastavkaEnabled = r.mustBool("zastavkaEnabled", d.zastavkaEnabled);
        s.zastavkaImageSeconds = r.mustIntField("zastavkaImageSeconds", d.zastavkaImageSeconds);
        s.enableTts = r.mustBool("enableTts", d.enableTts);
        s.useCustomVoice = r.mustBool("useCustomVoice", d.useCustomVoice);
        s.ttsVolume = r.number("ttsVolume", d.ttsVolume);
        s.enableChime = r.mustBool("enableChime", d.enableChime);
        // Read leniently: a number or another non-null value is taken as its text and does not
        // reject the record.
        s.chimeSound = r.anyText("chimeSound", d.chimeSound);
        s.chimeVolume = r.number("chimeVolume", d.chimeVolume);
        s.readyOnLeft = r.mustBool("readyOnLeft", d.readyOnLeft);
        // Layout numbers may carry a fraction, unlike the strict integers above: 49.9 becomes 49,
        // and 10 is raised to 20.
        s.readyAreaPercent = std::clamp(r.numberAsInt("readyAreaPercent", d.readyAreaPercent), 20, 80);
        s.readyColumns = std::clamp(r.numberAsInt("readyColumns", d.readyColumns), 1, 6);
        s.preparingColumns = std::clamp(r.numberAsInt("preparingColumns", d.preparingColumns), 1, 6);
        s.autoCardSize = r.mustBool("autoCardSize", d.autoCardSize);
        s.autoFontSize = r.mustBool("autoFontSize", d.autoFontSize);
        s.panelColor = r.colour("panelColor", d.panelColor);
        // Opacities are held between 0 and 1, so 1.5 becomes 1.
        s.panelOpacity = std::clamp(r.number("panelOpacity", d.panelOpacity), 0.0, 1.0);
        s.headerBgColor = r.colour("headerBgColor", d.headerBgColor);
        s.headerOpacity = std::clamp(r.number("headerOpacity", d.headerOpacity), 0.0, 1.0);
        s.tickerBgColor = r.colour("tickerBgColor", d.tickerBgColor);
        s.tickerOpacity = std::clamp(r.number("tickerOpacity", d.tickerOpacity), 0.0, 1.0);
        s.cardOpacity = std::clamp(r.number("cardOpacity", d.cardOpacity), 0.0, 1.0);
        s.tickerMoving = r.mustBool("tickerMoving", d.tickerMoving);
        // A speed of 0 is raised to 5; a ticker is marked as standing still by tickerMoving and
        // not by its speed.
        s.tickerSpeed = std::clamp(r.number("tickerSpeed", d.tickerSpeed), 5.0, 300.0);
        s.tickerRightToLeft = r.mustBool("tickerRightToLeft", d.tickerRightToLeft);
        s.showHeader = r.mustBool("showHeader", d.showHeader);
        s.showTicker = r.mustBool("showTicker", d.showTicker);
        s.showWeather = r.mustBool("showWeather", d.showWeather);
        s.showIp = r.mustBool("showIp", d.showIp);
        s.showConnectionStatus = r.mustBool("showConnectionStatus", d.showConnectionStatus);
        // Keeps the two lowest bits, which wraps the turns into 0 to 3: 4 gives 0, 5 gives 1 and
        // -1 gives 3.
        s.screenQuarterTurns = int(r.mustInt("screenQuarterTurns", d.screenQuarterTurns) & 3);
        // Must be read before headerTextColor, which may take its value.
        s.readyColor = r.colour("readyColor", d.readyColor);
        // A record that has readyColor but no headerTextColor shows the header in the ready
        // colour. With neither key the header gets its own default, and a headerTextColor in the
        // document wins over both.
        s.headerTextColor =
            r.colour("headerTextColor", r.absent("readyColor") ? d.headerTextColor : s.readyColor);
        s.clockColor = r.colour("clockColor", d.clockColor);
        s.weatherColor = r.colour("weatherColor", d.weatherColor);
        s.orderNumberPrefix = r.anyText("orderNumberPrefix", d.orderNumberPrefix);
        // The default goes in as a code, so given and missing languages take the same path through
        // appLanguageFromCode.
        s.language = appLanguageFromCode(r.anyText("language", appLanguageCode(d.language)));
        s.showClock = r.mustBool("showClock", d.showClock);
        s.weatherLocationName = r.mustText("weatherLocationName", d.weatherLocationName);
        s.weatherLatitude = r.number("weatherLatitude", d.weatherLatitude);
        s.weatherLongitude = r.number("weatherLongitude", d.weatherLongitude);
        s.headerText = r.mustText("headerText", d.headerText);
        s.readyTitle = r.mustText("readyTitle", d.readyTitle);
        s.preparingTitle = r.mustText("preparingTitle", d.preparingTitle);
        // A missing key gives an empty ticker here, not the default text that a fresh record
        // carries.
        s.tickerText = r.mustText("tickerText", QString());
        s.fontFamily = r.mustText("fontFamily", d.fontFamily);
        // Must be read before the next two sizes, which are worked out from it.
        s.headerFontSize = r.number("headerFontSize", d.headerFontSize);
        // Without keys of their own, the clock and weather sizes follow the header: a header of 60
        // gives 48 and 42. With the default header of 48 they come to 38.4 and 33.6, so a record
        // read from an empty object differs slightly from a fresh one, which has 38 and 34.
        s.clockFontSize = r.number("clockFontSize", s.headerFontSize * 0.8);
        s.weatherFontSize = r.number("weatherFontSize", s.headerFontSize * 0.7);
        s.titleFontSize = r.number("titleFontSize", d.titleFontSize);
        s.orderFontSize = r.number("orderFontSize", d.orderFontSize);
        s.tickerFontSize = r.number("tickerFontSize", d.tickerFontSize);
        s.headerHeight = r.number("headerHeight", d.headerHeight);
        s.cardAspectRatio = r.number("cardAspectRatio", d.cardAspectRatio);
        s.backgroundColor = r.colour("backgroundColor", d.backgroundColor);
        s.preparingColor = r.colour("preparingColor", d.preparingColor);
        s.cardBgColor = r.colour("cardBgColor", d.cardBgColor);
        s.gradientStart = r.colour("gradientStart", d.gradientStart);
        s.gradientEnd = r.colour("gradientEnd", d.gradientEnd);
        s.tickerColor = r.colour("tickerColor", d.tickerColor);
        s.tableColor = r.colour("tableColor", d.tableColor);
        s.takeAwayColor = r.colour("takeAwayColor", d.takeAwayColor);
        s.deliverColor = r.colour("deliverColor", d.deliverColor);
        s.hallColor = r.colour("hallColor", d.hallColor);
    } catch (const ReadError& e) {
        // The caller may pass no error target. The partly filled record is dropped here, so fields
        // read before the bad one do not leak out.
        if (error)
            *error = QString::fromStdString(e.what());
        return std::nullopt;
    }
    return s;
}

// The order of the inserts is the order of the keys in the document. Names must match those in
// fromJson letter for letter, as a mistyped key would read back as missing and silently give the
// fallback.
OrderedJsonObject SettingsState::toJson() const {
    OrderedJsonObject j;
    // Widened to 64 bits so that the number stays positive: 0xFF000000 is written as 4278190080,
    // where a signed 32-bit value would be -16777216. It is the form that Reader::colour takes
    // back.
    const auto colour = [](quint32 argb) { return QJsonValue(qint64(argb)); };
    // Written as a position, so reordering the enumerators would change the meaning of records
    // already stored. The same holds for bgType.
    j.insert(QStringLiteral("appMode"), int(appMode));
    j.insert(QStringLiteral("tvName"), tvName);
    j.insert(QStringLiteral("kelmorServerIp"), kelmorServerIp);
    j.insert(QStringLiteral("kelmorServerPort"), kelmorServerPort);
    j.insert(QStringLiteral("readyOrderTimeoutMinutes"), readyOrderTimeoutMinutes);
    j.insert(QStringLiteral("maxOrderAgeHours"), maxOrderAgeHours);
    j.insert(QStringLiteral("displayTableOrders"), displayTableOrders);
    j.insert(QStringLiteral("displayTakeAwayOrders"), displayTakeAwayOrders);
    j.insert(QStringLiteral("displayDeliverOrders"), displayDeliverOrders);
    j.insert(QStringLiteral("displayHallOrders"), displayHallOrders);
    j.insert(QStringLiteral("bgType"), int(bgType));
    j.insert(QStringLiteral("bgMediaName"), bgMediaName);
    j.insert(QStringLiteral("musicVolume"), musicVolume);
    j.insert(QStringLiteral("musicAutoPlay"), musicAutoPlay);
    j.insert(QStringLiteral("liveAudioOffsetMs"), liveAudioOffsetMs);
    j.insert(QStringLiteral("zastavkaEnabled"), zastavkaEnabled);
    j.insert(QStringLiteral("zastavkaImageSeconds"), zastavkaImageSeconds);
    j.insert(QStringLiteral("enableTts"), enableTts);
    j.insert(QStringLiteral("useCustomVoice"), useCustomVoice);
    j.insert(QStringLiteral("ttsVolume"), ttsVolume);
    j.insert(QStringLiteral("enableChime"), enableChime);
    j.insert(QStringLiteral("chimeSound"), chimeSound);
    j.insert(QStringLiteral("chimeVolume"), chimeVolume);
    j.insert(QStringLiteral("readyOnLeft"), readyOnLeft);
    j.insert(QStringLiteral("readyAreaPercent"), readyAreaPercent);
    j.insert(QStringLiteral("readyColumns"), readyColumns);
    j.insert(QStringLiteral("preparingColumns"), preparingColumns);
    j.insert(QStringLiteral("autoCardSize"), autoCardSize);
    j.insert(QStringLiteral("autoFontSize"), autoFontSize);
    j.insert(QStringLiteral("panelColor"), colour(panelColor));
    j.insert(QStringLiteral("panelOpacity"), panelOpacity);
    j.insert(QStringLiteral("headerBgColor"), colour(headerBgColor));
    j.insert(QStringLiteral("headerOpacity"), headerOpacity);
    j.insert(QStringLiteral("tickerBgColor"), colour(tickerBgColor));
    j.insert(QStringLiteral("tickerOpacity"), tickerOpacity);
    j.insert(QStringLiteral("cardOpacity"), cardOpacity);
    j.insert(QStringLiteral("tickerMoving"), tickerMoving);
    j.insert(QStringLiteral("tickerSpeed"), tickerSpeed);
    j.insert(QStringLiteral("tickerRightToLeft"), tickerRightToLeft);
    j.insert(QStringLiteral("showHeader"), showHeader);
    j.insert(QStringLiteral("showTicker"), showTicker);
    j.insert(QStringLiteral("showWeather"), showWeather);
    j.insert(QStringLiteral("showIp"), showIp);
    j.insert(QStringLiteral("showConnectionStatus"), showConnectionStatus);
    j.insert(QStringLiteral("screenQuarterTurns"), screenQuarterTurns);
    // Comes before readyColor here although fromJson needs readyColor first; that is fine because
    // reading looks keys up by name.
    j.insert(QStringLiteral("headerTextColor"), colour(headerTextColor));
    j.insert(QStringLiteral("clockColor"), colour(clockColor));
    j.insert(QStringLiteral("weatherColor"), colour(weatherColor));
    j.insert(QStringLiteral("orderNumberPrefix"), orderNumberPrefix);
    // Stored as a code and not a position, so the order of the languages does not matter to stored
    // records.
    j.insert(QStringLiteral("language"), appLanguageCode(language));
    j.insert(QStringLiteral("showClock"), showClock);
    j.insert(QStringLiteral("weatherLocationName"), weatherLocationName);
    j.insert(QStringLiteral("weatherLatitude"), weatherLatitude);
    j.insert(QStringLiteral("weatherLongitude"), weatherLongitude);
    j.insert(QStringLiteral("headerText"), headerText);
    j.insert(QStringLiteral("readyTitle"), readyTitle);
    j.insert(QStringLiteral("preparingTitle"), preparingTitle);
    // Written even when empty, so a ticker that was blanked stays blank after reading.
    j.insert(QStringLiteral("tickerText"), tickerText);
    j.insert(QStringLiteral("fontFamily"), fontFamily);
    j.insert(QStringLiteral("headerFontSize"), headerFontSize);
    // Written out even if it was worked out from the header size. After one save and read, the
    // clock and weather sizes therefore stand on their own and no longer follow a changed header.
    j.insert(QStringLiteral("clockFontSize"), clockFontSize);
    j.insert(QStringLiteral("weatherFontSize"), weatherFontSize);
    j.insert(QStringLiteral("titleFontSize"), titleFontSize);
    j.insert(QStringLiteral("orderFontSize"), orderFontSize);
    j.insert(QStringLiteral("tickerFontSize"), tickerFontSize);
    j.insert(QStringLiteral("headerHeight"), headerHeight);
    j.insert(QStringLiteral("cardAspectRatio"), cardAspectRatio);
    j.insert(QStringLiteral("backgroundColor"), colour(backgroundColor));
    j.insert(QStringLiteral("readyColor"), colour(readyColor));
    j.insert(QStringLiteral("preparingColor"), colour(preparingColor));
    j.insert(QStringLiteral("cardBgColor"), colour(cardBgColor));
    j.insert(QStringLiteral("gradientStart"), colour(gradientStart));
    j.insert(QStringLiteral("gradientEnd"), colour(gradientEnd));
    j.insert(QStringLiteral("tickerColor"), colour(tickerColor));
    j.insert(QStringLiteral("tableColor"), colour(tableColor));
    j.insert(QStringLiteral("takeAwayColor"), colour(takeAwayColor));
    j.insert(QStringLiteral("deliverColor"), colour(deliverColor));
    j.insert(QStringLiteral("hallColor"), colour(hallColor));
    // Values equal to their defaults are written too, so a later change of a default does not
    // alter records already stored.
    return j;
}
