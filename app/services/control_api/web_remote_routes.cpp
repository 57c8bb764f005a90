/*
 * Serves the remote's page from memory. pageFiles builds a table on its first call: pageFile
 * prepares the bytes, gzip form and tags of each resource, and textsFor makes one JSON file per
 * language. addTo registers a GET route for each path in the table, and the handler passes the
 * entry to answer, which picks the coding and chooses between a 304 and the full body.
 * isPageRequest looks in the same table, so it agrees with the routes about which paths exist. The
 * table does not change after it is built.
 */
#include "app/services/control_api/web_remote_routes.h"

#include "app/data/app_fonts.h"
#include "app/data/app_strings.h"
#include "app/data/app_strings_json.h"
#include "app/data/chime_sound.h"
#include "app/data/remote_texts.h"
#include "app/data/weather_location.h"
#include "app/model/media_kind.h"
#include "app/providers/settings_state.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QJsonArray>

#include <array>

namespace {

// One file ready to send, with all costly work done beforehand so that a request only has to
// choose. gzipTag is filled even when gzip is empty; answer looks at gzip, not at the tag, to
// decide whether the packed form exists.
struct PageFile {
    QByteArray contentType;
    QByteArray plain;
    QByteArray gzip; // empty when compressing does not pay
    QByteArray tag;
    QByteArray gzipTag;
};

// Endings are compared with case. The answers carry "nosniff", so the browser relies on this type
// and refuses a script or style sheet sent as application/octet-stream; a new kind of page file
// needs its ending here.
QByteArray contentTypeOf(const QString& path) {
    if (path.endsWith(QLatin1String(".html")))
        return "text/html; charset=utf-8";
    if (path.endsWith(QLatin1String(".css")))
        return "text/css; charset=utf-8";
    if (path.endsWith(QLatin1String(".js")))
        return "text/javascript; charset=utf-8";
    if (path.endsWith(QLatin1String(".json")))
        return "application/json";
    if (path.endsWith(QLatin1String(".svg")))
        return "image/svg+xml";
    if (path.endsWith(QLatin1String(".png")))
        return "image/png";
    return "application/octet-stream";
}

// The CRC-32 that a gzip trailer requires, worked out a byte at a time from a table built on the
// first call. The text "123456789" gives 0xCBF43926, which is a quick check after any change.
quint32 crc32Of(const QByteArray& bytes) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Writes the lowest byte first whatever the machine's own order, as gzip demands: 0x12345678
// becomes 78 56 34 12.
void appendLittleEndian(QByteArray& out, quint32 value) {
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A gzip member around the deflate stream that qCompress makes (its 4-byte length and the zlib
// stream's 2-byte head and 4-byte check value stripped), so no compression library of our own is needed.
QByteArray gzipOf(const QByteArray& plain) {
    const QByteArray zlib = qCompress(plain, 9);
    // Anything shorter cannot hold the parts that are cut off below. The empty result makes
    // pageFile keep the plain form alone.
    if (zlib.size() < 4 + 2 + 4)
        return {};
    // The length is given because the head contains zero bytes, at which a C string would end.
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10);
    // Skips 4 + 2 bytes in front and drops 4 at the end, so 100 bytes from qCompress leave 90 of
    // deflate data.
    out.append(zlib.constData() + 6, zlib.size() - 6 - 4);
    // The trailer describes the uncompressed bytes: first their CRC, then their length. A reader
    // checks both after unpacking.
    appendLittleEndian(out, crc32Of(plain));
    appendLittleEndian(out, quint32(plain.size()));
    return out;
}

// The tag depends on the content alone, so it survives a restart and changes when the bytes do.
// The 20 hex digits kept are 80 bits of the hash.
QByteArray tagOf(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(20);
}

PageFile pageFile(const QByteArray& contentType, QByteArray plain) {
    PageFile file;
    file.contentType = contentType;
    const QByteArray hash = tagOf(plain);
    file.tag = '"' + hash + '"';
    // The packed form needs a tag of its own, as its bytes differ. The quotes belong to the ETag
    // syntax: a hash ab12 gives "ab12" and "ab12-gz".
    file.gzipTag = "\"" + hash + "-gz\"";
    QByteArray gzip = gzipOf(plain);
    // Files that are already packed, such as PNG images, can grow when compressed again.
    if (!gzip.isEmpty() && gzip.size() < plain.size())
        file.gzip = std::move(gzip);
    // Moved last, since the hash, the compression and the size comparison all read it.
    file.plain = std::move(plain);
    return file;
}

// What the page needs to know in one language: the string table, the fixed pairs outside it, the
// default texts that follow a language change, and the catalogues its pickers list.
QByteArray textsFor(AppLanguage language) {
    const AppStrings& strings = stringsFor(language);
    const bool ru = strings.isRussian();

    OrderedJsonObject defaults;
    defaults.insert(QStringLiteral("readyTitle"), SettingsState::defaultReadyTitle(language));
    defaults.insert(QStringLiteral("preparingTitle"), SettingsState::defaultPreparingTitle(language));
    defaults.insert(QStringLiteral("tickerText"), SettingsState::defaultTickerText(language));

    QJsonArray chimes;
    // The value has the same form as defaultChime below, so the default can be matched against
    // this list.
    for (const ChimeSound& chime : ChimeSound::all())
        chimes.append(QJsonObject{{QStringLiteral("value"), ChimeRef::asset(chime.id)},
                                  {QStringLiteral("name"), ru ? chime.nameRu : chime.nameUz}});
    QJsonArray cities;
    for (const WeatherLocation& city : WeatherLocation::all())
        cities.append(QJsonObject{{QStringLiteral("name"), city.name},
                                  {QStringLiteral("latitude"), city.latitude},
                                  {QStringLiteral("longitude"), city.longitude}});
    QJsonArray fonts;
    for (const AppFont& font : AppFonts::all())
        fonts.append(QJsonObject{{QStringLiteral("family"), font.family},
                                 {QStringLiteral("hasCyrillic"), font.hasCyrillic},
                                 {QStringLiteral("builtIn"), AppFonts::isBuiltIn(font.family)}});
    QJsonObject kinds;
    for (const MediaKind kind : MediaKind::values())
        kinds.insert(kind.name(), QJsonArray::fromStringList(kind.extensions()));

    OrderedJsonObject json;
    json.insert(QStringLiteral("language"), appLanguageCode(language));
    json.insert(QStringLiteral("texts"), AppStringsJson::texts(strings));
    json.insert(QStringLiteral("fixed"), RemoteTexts::json(ru));
    json.insert(QStringLiteral("defaults"), defaults);
    json.insert(QStringLiteral("chimes"), chimes);
    json.insert(QStringLiteral("defaultChime"), ChimeRef::asset(ChimeSound::defaultId()));
    json.insert(QStringLiteral("cities"), cities);
    json.insert(QStringLiteral("fonts"), fonts);
    json.insert(QStringLiteral("defaultFont"), AppFonts::defaultFamily());
    json.insert(QStringLiteral("mediaKinds"), kinds);
    QJsonArray languages;
    for (const AppLanguage each : allAppLanguages)
        languages.append(QJsonObject{{QStringLiteral("code"), appLanguageCode(each)},
                                     {QStringLiteral("label"), appLanguageLabel(each)}});
    json.insert(QStringLiteral("languages"), languages);
    return json.toJson();
}

// Every file of the page by its path, made once for the life of the program.
const QHash<QString, PageFile>& pageFiles() {
    static const QHash<QString, PageFile> files = [] {
        QHash<QString, PageFile> table;
        QDirIterator it(WebRemoteRoutes::kResourceFolder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString resource = it.next();
            QFile file(resource);
            // A resource that cannot be opened gets no entry, and so neither a route nor a yes
            // from isPageRequest.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // The folder has no slash at its end, so ":/web_remote/index.html" becomes
            // "/index.html" with the leading slash a route needs.
            const QString path = resource.mid(WebRemoteRoutes::kResourceFolder.size());
            table.insert(path, pageFile(contentTypeOf(path), file.readAll()));
        }
        if (table.contains(QStringLiteral("/index.html")))
            table.insert(QStringLiteral("/"), table.value(QStringLiteral("/index.html")));
        // These come after the resources, so a generated text file replaces a resource with the
        // same path.
        for (const AppLanguage language : allAppLanguages)
            table.insert(QStringLiteral("/texts/%1.json").arg(appLanguageCode(language)),
                         pageFile("application/json", textsFor(language)));
        return table;
    }();
    return files;
}

// True at the first item that names gzip or "*" without refusing it: "br, gzip;q=0.8" passes,
// "gzip;q=0" does not. A q that is no number reads as 0 and refuses too. An empty header splits
// into one empty item and gives false.
bool acceptsGzip(const QByteArray& acceptEncoding) {
    for (const QByteArray& item : acceptEncoding.split(',')) {
        const QList<QByteArray> parts = item.split(';');
        const QByteArray coding = parts.first().trimmed().toLower();
        if (coding != "gzip" && coding != "*")
            continue;
        bool refused = false;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray parameter = parts[i].trimmed();
            if (parameter.startsWith("q=") && parameter.mid(2).toDouble() <= 0.0)
                refused = true;
        }
        if (!refused)
            return true;
    }
    return false;
}

// Either tag will do, since both stand for the same content: a browser that kept the packed copy
// is still up to date. The weak mark is removed first, so W/"ab12-gz" matches "ab12-gz".
bool matchesTag(const QByteArray& ifNoneMatch, const PageFile& file) {
    for (QByteArray tag : ifNoneMatch.split(',')) {
        tag = tag.trimmed();
        if (tag.startsWith("W/"))
            tag = tag.mid(2);
        if (tag == "*" || tag == file.tag || tag == file.gzipTag)
            return true;
    }
    return false;
}

HttpResponse answer(const HttpRequest& request, const PageFile& file) {
    const bool gzip = !file.gzip.isEmpty() && acceptsGzip(request.header("Accept-Encoding"));
    const QByteArray ifNoneMatch = request.header("If-None-Match");
    // Without an If-None-Match header the full file is sent. A 304 has no body, which is why
    // Content-Encoding is set below only for a 200.
    HttpResponse response = !ifNoneMatch.isNull() && matchesTag(ifNoneMatch, file)
                                ? HttpResponse(304)
                                : HttpResponse::bytes(200, gzip ? file.gzip : file.plain, file.contentType);
    if (response.status() == 200 && gzip)
        response.setHeader("Content-Encoding", "gzip");
    response.setHeader("ETag", gzip ? file.gzipTag : file.tag);
    // Kept, but asked after on every load: a new program version must never meet an old page.
    response.setHeader("Cache-Control", "no-cache");
    // Set on the plain form too, so that a cache does not hand one coding to a client that asked
    // for the other.
    response.setHeader("Vary", "Accept-Encoding");
    response.setHeader("Content-Security-Policy", WebRemoteRoutes::kContentSecurityPolicy);
    response.setHeader("X-Content-Type-Options", "nosniff");
    response.setHeader("Referrer-Policy", "no-referrer");
    return response;
}

} // namespace

void WebRemoteRoutes::addTo(HttpRouter& router) {
    const QHash<QString, PageFile>& files = pageFiles();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = it.key();
        // The path is captured by value because the iterator ends with the loop, and the entry is
        // looked up again on each request. Captures live in the lambda and not in the coroutine's
        // frame, so a wait added before path is read would need a copy of it first.
        router.get(path, [path](HttpRequest request) -> QCoro::Task<HttpResponse> {
            co_return answer(request, pageFiles().value(path));
        });
    }
}

bool WebRemoteRoutes::isPageRequest(const HttpRequest& request) {
    return (request.method() == "GET" || request.method() == "HEAD") && pageFiles().contains(request.path());
}
