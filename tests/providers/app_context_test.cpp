/*
 * Checks how AppContext makes services on first request, hands out the same instance afterwards
 * and tears them down in reverse order. The small services write their construction and
 * destruction into a shared journal, and the tests compare its lines or the addresses of the
 * instances.
 */
#include "app/app_context.h"
#include "platform/prefs/preferences.h"
#include "tests/common/test_registry.h"

#include <QStringList>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

// The services use this without a null check. It is set by init and cleared by cleanup, so a
// context has to be gone before its test function returns.
QStringList* journal = nullptr;

struct Base {
    explicit Base(AppContext&) { journal->append(QStringLiteral("+Base")); }
    ~Base() { journal->append(QStringLiteral("-Base")); }
};

// Made with the help of Base, so made after it and gone before it.
struct Dependent {
    // The look-up sits in the initializer list, so a missing Base is built, and journals itself,
    // before this body runs.
    explicit Dependent(AppContext& context)
        : base(context.get<Base>()) {
        journal->append(QStringLiteral("+Dependent"));
    }
    ~Dependent() { journal->append(QStringLiteral("-Dependent")); }
    Base& base;
};

// Looks another service up on its way out.
struct LooksUpOnExit {
    explicit LooksUpOnExit(AppContext& context)
        : context(context) {}
    // A destructor is noexcept by default, so an exception leaving it would end the program; the
    // refusal is caught and journaled here.
    ~LooksUpOnExit() {
        try {
            context.get<Base>();
            journal->append(QStringLiteral("looked up"));
        } catch (const std::logic_error&) {
            journal->append(QStringLiteral("refused"));
        }
    }
    AppContext& context;
};

std::unique_ptr<AppContext> makeContext() {
    return std::make_unique<AppContext>(std::make_unique<MemoryPreferences>());
}

} // namespace

class AppContextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_journal.clear(), journal = &m_journal; }
    void cleanup() { journal = nullptr; }

    void destroysNewestFirst() {
        auto context = makeContext();
        context->get<Dependent>();
        QCOMPARE(&context->get<Dependent>().base, &context->get<Base>());
        context.reset();
        QCOMPARE(m_journal, QStringList({"+Base", "+Dependent", "-Dependent", "-Base"}));
    }

    void provideBeforeFirstUseReplaces() {
        auto context = makeContext();
        auto& provided = context->provide<Base>(std::make_unique<Base>(*context));
        QCOMPARE(&context->get<Base>(), &provided);
    }

    void provideAfterFirstUseIsRefused() {
        auto context = makeContext();
        Base& first = context->get<Base>();
        QVERIFY_THROWS_EXCEPTION(std::logic_error, context->provide<Base>(std::make_unique<Base>(*context)));
        QCOMPARE(&context->get<Base>(), &first);
    }

    void lookUpsAreRefusedDuringTeardown_data() {
        QTest::addColumn<bool>("baseFirst");
        QTest::newRow("other already gone") << false;
        QTest::newRow("other still there") << true;
    }
    void lookUpsAreRefusedDuringTeardown() {
        QFETCH(bool, baseFirst);
        auto context = makeContext();
        // When made first, Base is destroyed after LooksUpOnExit and is still alive during the
        // look-up. Otherwise nobody asks for it before teardown, so a count of 0 shows that the
        // look-up built nothing.
        if (baseFirst)
            context->get<Base>();
        context->get<LooksUpOnExit>();
        context.reset();
        // Nothing came back to life, and the look-up was turned down either way.
        QCOMPARE(m_journal.count(QStringLiteral("+Base")), baseFirst ? 1 : 0);
        QVERIFY(m_journal.contains(QStringLiteral("refused")));
        QVERIFY(!m_journal.contains(QStringLiteral("looked up")));
    }

private:
    QStringList m_journal;
};

KELMOR_TEST(AppContextTest)
#include "app_context_test.moc"
