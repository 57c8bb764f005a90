/*
 * Checks which folder the start log goes to on each platform, how its time stamps look, and what
 * the file holds after one or more runs. The environment and the clock are passed in as callables,
 * so lookupIn can serve variables from a map and runs() can use a counter as its clock. The file
 * tests write into a temporary directory and mostly read the result back with fileLines. One
 * StartLog object stands for one run of the program, so a second object on the same folder plays
 * the next start.
 */
#include "host/start_log.h"
#include "tests/common/test_registry.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using startlog::Platform;

// addColumn and QFETCH carry Platform through Qt's meta-type system, and this macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Platform)

namespace {

using Environment = std::map<std::string, std::string>;

// The closure holds its own copy of the map, so it stays valid after the argument is gone. An
// unset name gives nullopt and a name set to nothing gives an empty string; the "missing" and
// "empty" rows depend on that difference.
startlog::EnvironmentLookup lookupIn(const Environment& environment) {
    return [environment](std::string_view name) -> std::optional<std::string> {
        auto it = environment.find(std::string(name));
        if (it == environment.end())
            return std::nullopt;
        return it->second;
    };
}

// A file that can't be opened gives the same empty list as an empty file. The newline that ends
// the last line leaves one empty piece after the split, which is removed: "a\nb\n" splits into
// "a", "b" and "", and two lines come back.
QStringList fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

class StartLogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void folderRule_data() {
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<QStringList>("environment"); // NAME=value pairs
        QTest::addColumn<QString>("expectedBase");    // empty: no log at all

        const QString local = QStringLiteral("C:\\Users\\Ali\\AppData\\Local");
        QTest::newRow("windows: LOCALAPPDATA")
            << Platform::windows << QStringList{"LOCALAPPDATA=" + local} << local;
        // HOME is set here to show that the Windows rule does not fall back to it.
        QTest::newRow("windows: missing") << Platform::windows << QStringList{"HOME=/root"} << QString();
        QTest::newRow("windows: empty") << Platform::windows << QStringList{"LOCALAPPDATA="} << QString();
        // The drive prefix is 3 characters, so 3 + 256 = 259, the longest base accepted; one more,
        // in the 260 row, means no log.
        const QString len259 = "C:\\" + QString(256, QLatin1Char('a'));
        QTest::newRow("windows: 259 characters")
            << Platform::windows << QStringList{"LOCALAPPDATA=" + len259} << len259;
        const QString len260 = len259 + QLatin1Char('b');
        QTest::newRow("windows: 260 characters")
            << Platform::windows << QStringList{"LOCALAPPDATA=" + len260} << QString();
        // Characters outside the basic plane take two UTF-16 units each.
        const QString emoji = QString::fromStdString(repeat("\xF0\x9F\x93\xBA", 129)) + QStringLiteral("x");
        // 129 wide characters and one "x" make 129 * 2 + 1 = 259 units but 517 bytes of UTF-8, so
        // a limit counted in bytes would refuse this row.
        QTest::newRow("windows: 259 units of wide characters")
            << Platform::windows << QStringList{"LOCALAPPDATA=" + emoji} << emoji;
        // 130 * 2 = 260 units, though only 130 code points: a limit counted in code points would
        // let this one through.
        const QString emoji260 = QString::fromStdString(repeat("\xF0\x9F\x93\xBA", 130));
        QTest::newRow("windows: 260 units of wide characters")
            << Platform::windows << QStringList{"LOCALAPPDATA=" + emoji260} << QString();
        const QString cyrillic = QStringLiteral("C:\\Пользователи\\Алишер\\AppData\\Local");
        QTest::newRow("windows: non-ASCII")
            << Platform::windows << QStringList{"LOCALAPPDATA=" + cyrillic} << cyrillic;

        QTest::newRow("linux: XDG_STATE_HOME")
            << Platform::freedesktop << QStringList{"XDG_STATE_HOME=/srv/state", "HOME=/home/tv"}
            << QStringLiteral("/srv/state");
        // A relative path is treated as if the variable were unset, so the base comes from HOME
        // with /.local/state added.
        QTest::newRow("linux: relative XDG_STATE_HOME ignored")
            << Platform::freedesktop << QStringList{"XDG_STATE_HOME=state", "HOME=/home/tv"}
            << QStringLiteral("/home/tv/.local/state");
        QTest::newRow("linux: empty XDG_STATE_HOME")
            << Platform::freedesktop << QStringList{"XDG_STATE_HOME=", "HOME=/home/tv"}
            << QStringLiteral("/home/tv/.local/state");
        QTest::newRow("linux: HOME only") << Platform::freedesktop << QStringList{"HOME=/home/tv"}
                                          << QStringLiteral("/home/tv/.local/state");
        QTest::newRow("linux: LOCALAPPDATA means nothing here")
            << Platform::freedesktop << QStringList{"LOCALAPPDATA=/x", "HOME=/home/tv"}
            << QStringLiteral("/home/tv/.local/state");
        QTest::newRow("linux: nothing") << Platform::freedesktop << QStringList{} << QString();
    }
    void folderRule() {
        QFETCH(Platform, platform);
        QFETCH(QStringList, environment);
        QFETCH(QString, expectedBase);
        Environment values;
        for (const auto& pair : environment) {
            // Only the first '=' separates, so a value may contain more of them. "LOCALAPPDATA="
            // has it at 12, and mid(13) gives the empty value that row needs.
            const auto at = pair.indexOf(QLatin1Char('='));
            values[pair.left(at).toStdString()] = pair.mid(at + 1).toStdString();
        }
        const auto folder = startlog::folderFor(platform, lookupIn(values));
        if (expectedBase.isEmpty()) {
            QVERIFY(!folder);
            return;
        }
        QVERIFY(folder);
        QCOMPARE(folder->filename().u8string(), std::u8string(u8"KelmorTV"));
        // Just the last component is split off, so the backslashes of the Windows rows compare
        // equal even where they are not path separators. Going through UTF-8 keeps the Cyrillic
        // and wide rows independent of the narrow system encoding.
        const auto base = folder->parent_path().u8string();
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(base.data()), qsizetype(base.size())),
                 expectedBase);
    }

    void timestampFormat_data() {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("millisecond");
        QTest::addColumn<QString>("expected");
        // The space at the end belongs to the stamp and makes it 13 characters long, the width
        // that runs() cuts off each line.
        QTest::newRow("padded") << 1 << 2 << 3 << 4 << QStringLiteral("01:02:03.004 ");
        QTest::newRow("largest") << 23 << 59 << 59 << 999 << QStringLiteral("23:59:59.999 ");
        QTest::newRow("midnight") << 0 << 0 << 0 << 0 << QStringLiteral("00:00:00.000 ");
    }
    void timestampFormat() {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, second);
        QFETCH(int, millisecond);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(startlog::timestamp({hour, minute, second, millisecond})), expected);
    }

    // Each row is a series of runs; every run writes its lines through a log of its own.
    void runs_data() {
        QTest::addColumn<QList<QStringList>>("runs");
        QTest::newRow("one run") << QList<QStringList>{{"dastur ishga tushdi", "Lumetra dvigateli tayyor"}};
        QTest::newRow("two runs keep only the last")
            << QList<QStringList>{{"dastur ishga tushdi", "Lumetra dvigateli tayyor",
                                   "oyna ko'rsatildi: birinchi kadr", "dastur yopildi"},
                                  {"dastur ishga tushdi", "XATO: oyna/dvigatel ochilmadi"}};
        // Writing over the old file without truncating it would leave the tail of the five-line
        // run below the single new line.
        QTest::newRow("a shorter run after a longer one")
            << QList<QStringList>{{"a", "b", "c", "d", "e"}, {"dastur ishga tushdi"}};
        QTest::newRow("three runs, UTF-8 text") << QList<QStringList>{
            {"x"}, {"y", "z"}, {"Ошибка — «KelmorTV»", "oyna ko'rsatildi: zaxira taymer (kadr kelmadi)"}};
    }
    void runs() {
        QFETCH(QList<QStringList>, runs);
        QTemporaryDir home;
        // Neither "state" nor "KelmorTV" exists yet, so the log has to create both levels itself.
        const auto folder = std::filesystem::path(home.path().toStdString()) / "state" / "KelmorTV";
        // The counter lives outside the loop and goes on across runs, which gives each line of the
        // whole series its own millisecond.
        int tick = 0;
        for (const auto& run : runs) {
            startlog::StartLog log(folder, [&tick] {
                ++tick;
                return startlog::LocalTime{9, 5, 7, tick};
            });
            for (const auto& line : run)
                log.write(line.toStdString());
            QCOMPARE(log.writtenLines(), run.size());
        }
        const QStringList lines = fileLines(home.path() + QStringLiteral("/state/KelmorTV/start.log"));
        const QStringList& last = runs.last();
        // The sizes must match before the loop below indexes both lists with the same i.
        QCOMPARE(lines.size(), last.size());
        static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d $"));
        for (int i = 0; i < last.size(); ++i) {
            QVERIFY2(stamp.match(lines[i].left(13)).hasMatch(), qPrintable(lines[i]));
            QCOMPARE(lines[i].mid(13), last[i]);
        }
        // This holds only if the clock is read once per line. With runs of 4 and 2 lines tick ends
        // at 6, so the last run's first line has 6 - 2 + 1 = 5 and starts with "09:05:07.005 ".
        QCOMPARE(lines.first().left(13),
                 QStringLiteral("09:05:07.%1 ").arg(tick - last.size() + 1, 3, 10, QLatin1Char('0')));
    }

    void unwritableFolderDropsLines() {
        QTemporaryDir home;
        // A file where the folder should be: nothing can be created below it (even as root).
        QFile blocker(home.path() + QStringLiteral("/state"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        startlog::StartLog log(std::filesystem::path(home.path().toStdString()) / "state" / "KelmorTV");
        log.write("dastur ishga tushdi");
        log.write("dastur yopildi");
        QCOMPARE(log.writtenLines(), 0);
        // The blocking file must still be empty: the lines are dropped, not written into whatever
        // stands in the folder's place.
        QCOMPARE(QFileInfo(blocker.fileName()).size(), 0);
    }

    void noFolderWritesNothing() {
        // nullopt is also what folderFor returns when no base folder is found, so its result can
        // be handed straight to the log.
        startlog::StartLog log(std::nullopt);
        log.write("dastur ishga tushdi");
        QCOMPARE(log.writtenLines(), 0);
    }

    // A run whose first line could not be written must not leave the previous run's lines above its own.
    void firstWrittenLineTruncates() {
        QTemporaryDir home;
        const QString folder = home.path() + QStringLiteral("/KelmorTV");
        const auto path = std::filesystem::path(folder.toStdString());
        {
            startlog::StartLog earlier(path);
            earlier.write("old run");
        }
        // The old run's folder is moved aside with its file intact, and a plain file takes its
        // name, so the first write of the new log has nowhere to go.
        QVERIFY(QFile::rename(folder, folder + QStringLiteral(".away")));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        startlog::StartLog log(path);
        log.write("dropped");
        QVERIFY(QFile::remove(folder));
        QVERIFY(QFile::rename(folder + QStringLiteral(".away"), folder));
        // This is the new log's first write that succeeds, so it is the one that has to truncate.
        // Appending would leave "old run" above it, and a log that kept failed lines for later
        // would add "dropped"; either makes the count below 2.
        log.write("kept");
        const QStringList lines = fileLines(folder + QStringLiteral("/start.log"));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().endsWith(QStringLiteral("kept")));
    }

    void utf16Length_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QStringLiteral("C:\\Users");
        QTest::newRow("cyrillic") << QStringLiteral("Пользователь");
        QTest::newRow("wide") << QStringLiteral("TV \U0001F4FA box");
        QTest::newRow("empty") << QString();
    }
    void utf16Length() {
        QFETCH(QString, text);
        // QString counts in UTF-16 units itself, so its size is the reference. The "wide" row has
        // 3 + 2 + 4 = 9 units but 11 bytes of UTF-8, and the Cyrillic one 12 units in 24 bytes.
        QCOMPARE(startlog::utf16Length(text.toStdString()), std::size_t(text.size()));
    }
};

KELMOR_TEST(StartLogTest)
#include "start_log_test.moc"
