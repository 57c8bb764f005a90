#include "app/model/media_kind.h"
#include "app/widgets/remote/remote_blocks.h"
#include "app/widgets/remote/remote_media_section.h"
#include "app/widgets/remote/remote_snack_bar.h"
#include "tests/common/test_registry.h"

#include <QLabel>
#include <QTest>

namespace {

// Markup a hostile TV could put into a name or an error text.
const QString kMarkup = QStringLiteral("<img src=\"file:///etc/passwd\"><b>Zal</b>");

// Every label showing the text must show it as written, never as markup.
void checkPlain(QWidget& root, const QString& text) {
    int seen = 0;
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->text().contains(text))
            continue;
        ++seen;
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    if (auto* self = qobject_cast<QLabel*>(&root); self && self->text().contains(text)) {
        ++seen;
        QCOMPARE(self->textFormat(), Qt::PlainText);
    }
    QVERIFY(seen > 0);
}

} // namespace

// Names, file names and error texts come from whatever answers as a TV; a label left to guess the format
// renders markup in them (pictures, links, layout).
class NetworkTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void snackBarShowsTheTvsWordsAsText() {
        QWidget parent;
        RemoteSnackBar snack(std::chrono::milliseconds(1000), &parent);
        snack.showMessage(kMarkup);
        checkPlain(snack, kMarkup);
    }

    void hintsShowTextAsWritten() {
        QWidget parent;
        RemoteBlocks::hint(kMarkup, &parent);
        checkPlain(parent, kMarkup);
    }

    void fileNamesShowAsWritten() {
        RemoteMediaSection section(MediaKind::musiqa, {}, true);
        section.setEntries({QJsonObject{{QStringLiteral("name"), kMarkup + QStringLiteral(".mp3")},
                                        {QStringLiteral("sizeBytes"), 1000}}});
        checkPlain(section, kMarkup);
        for (QLabel* label : section.findChildren<QLabel*>()) {
            if (label->text().contains(kMarkup))
                QVERIFY(!label->toolTip().contains(QLatin1String("<img")));
        }
    }
};

KELMOR_TEST(NetworkTextTest)
#include "network_text_test.moc"
