/*
 * Checks the client's side of the conversation with the uploader service, using a scripted service
 * that listens on a socket and records the calls it receives. A scripted reply is set first, then
 * the call is made, and then its result is compared along with the recorded operation and
 * arguments. Holding replies back plays a hung service, while a socket path where nothing listens
 * plays an absent one; a login ends with a different error in each case. Upload completions run on
 * another thread, so those tests pass the outcome back through a promise or count calls in an
 * atomic.
 */
#include "UploaderProxy.h"

#include "IpcErrorValue.h"
#include "ScriptedUploaderService.h"
#include "UploaderErrors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {
using namespace std::chrono_literals;

// Packs a server refusal in the form it has in a reply, where it takes the second place after the
// results.
QVariant serverError(qint64 code)
{
    return IpcErrorValue::fromError(UploaderErrors::responseErrorWithCode(code, QStringLiteral("server says no")));
}

class UploaderProxyTest : public ::testing::Test
{
protected:
    // The socket path is known before the service starts, since m_proxy was already built with it;
    // the proxy connects only when a call is made.
    void SetUp() override { m_service.start(); }

    // UploaderProxy cannot be copied, so this has to return a freshly made object that is built
    // directly in the caller's variable.
    UploaderProxy proxyWithLimit(std::chrono::milliseconds limit) { return UploaderProxy(m_service.socketPath(), limit); }

    // Must stay declared above m_proxy, whose initialiser asks it for the socket path. Members are
    // destroyed in reverse order, so the proxy also goes before the service.
    ScriptedUploaderService m_service;
    UploaderProxy m_proxy{m_service.socketPath()};
};

// Each operation of the proxy, the name it sends, its arguments and what it
// makes of a reply.
struct OperationCase {
    // The name on the wire, which can differ from the method's: currentServerUrl sends "baseUrl".
    const char* operation;
    QVariantList reply;
    // Methods that return nothing are wrapped to give a null QVariant, so a single comparison
    // serves for all the cases.
    std::function<QVariant(UploaderProxy&)> call;
    QVariantList expectedArguments;
    QVariant expectedResult;
};

// Gives the value the type that string arguments and replies have in the recorded lists, so that
// whole lists can be compared.
QVariant text(const char* value)
{
    return QString::fromUtf8(value);
}
} // namespace

TEST_F(UploaderProxyTest, EveryOperationSendsItsNameAndArgumentsAndReadsItsReply)
{
    const QVariantMap profiles{{QStringLiteral("profileList"), QVariantMap()}};
    // Replies are chosen to differ from what the proxy answers without one. isConnected falls back
    // to false, so it is sent true; isValidAuthCode falls back to true, so it is sent false. A
    // reply that was ignored would therefore show as a wrong result. An absent profile map turns
    // into an empty one, which differs from the expected map with its profileList key.
    const std::vector<OperationCase> cases = {
        {"changeServerUrl", {}, [](UploaderProxy& p) { p.changeServerUrl(QStringLiteral("h"), true); return QVariant(); }, {text("h"), true}, {}},
        {"serverConnectedTo", {text("host")}, [](UploaderProxy& p) { return QVariant(p.serverConnectedTo()); }, {}, text("host")},
        {"baseUrl", {text("base")}, [](UploaderProxy& p) { return QVariant(p.currentServerUrl()); }, {}, text("base")},
        {"teamId", {text("TEAM")}, [](UploaderProxy& p) { return QVariant(p.teamId()); }, {}, text("TEAM")},
        {"loginUrl", {text("https://l")}, [](UploaderProxy& p) { return QVariant(p.loginUrl()); }, {}, text("https://l")},
        {"loginLandingPage", {text("https://p")}, [](UploaderProxy& p) { return QVariant(p.loginLandingPage()); }, {}, text("https://p")},
        {"isConnected", {true}, [](UploaderProxy& p) { return QVariant(p.isConnected()); }, {}, true},
        {"isConnectedForced", {true}, [](UploaderProxy& p) { return QVariant(p.isConnectedForced()); }, {}, true},
        {"isValidAuthCode", {false}, [](UploaderProxy& p) { return QVariant(p.isValidAuthCode(QStringLiteral("c"))); }, {text("c")}, false},
        {"deleteAllPresentations", {}, [](UploaderProxy& p) { p.deleteAllPresentations(); return QVariant(); }, {}, {}},
        {"cancelAllQueuedPresentations", {}, [](UploaderProxy& p) { p.cancelAllQueuedPresentations(); return QVariant(); }, {}, {}},
        {"getProfilesForUser", {profiles, QVariant()}, [](UploaderProxy& p) { return QVariant(p.getProfilesForUser(QStringLiteral("c")).value_or(QVariantMap())); }, {text("c")}, profiles},
        {"updateActionForClient", {text("NoUpdate")}, [](UploaderProxy& p) { return QVariant(p.updateActionForClient()); }, {}, text("NoUpdate")},
        {"updateActionForClientWithVersion", {text("https://d")}, [](UploaderProxy& p) { return QVariant(p.updateActionForClientWithVersion(QStringLiteral("1.0.0.7"), true)); }, {text("1.0.0.7"), true}, text("https://d")},
        {"clientVersion", {text("9.9")}, [](UploaderProxy& p) { return QVariant(p.clientVersion()); }, {}, text("9.9")},
        {"flexibleAPIVersion", {text("3")}, [](UploaderProxy& p) { return QVariant(p.flexibleAPIVersion()); }, {}, text("3")},
        {"submitUsageData", {true, QVariant()}, [](UploaderProxy& p) { return QVariant(p.submitUsageData(QStringLiteral("u"))); }, {text("u")}, true},
    };
    for (const OperationCase& c : cases) {
        m_service.setReply(QString::fromUtf8(c.operation), c.reply);
        // Counted afresh in each round, so the check below sees a second connection made by the
        // same call.
        const qsizetype before = m_service.calls().size();
        EXPECT_EQ(c.call(m_proxy), c.expectedResult) << c.operation;
        const auto calls = m_service.calls();
        // Has to stop the test on failure, because last() needs a list that is not empty.
        ASSERT_EQ(calls.size(), before + 1) << c.operation << ": one connection per call";
        EXPECT_EQ(calls.last().operation, QString::fromUtf8(c.operation));
        EXPECT_EQ(calls.last().arguments, c.expectedArguments) << c.operation;
    }
    // Kept out of the table because its arrival is waited for instead of being read straight after
    // the call. The 17 cases above have made one call each, so this one is the 18th.
    m_proxy.updateAllEndpoints();
    ASSERT_TRUE(m_service.waitForCalls(qsizetype(cases.size()) + 1));
    EXPECT_EQ(m_service.operations().last(), QStringLiteral("updateAllEndpoints"));
}

TEST_F(UploaderProxyTest, AuthenticationMapsTheServiceErrors)
{
    const QVariantMap withCode{{QStringLiteral("authCode"), QStringLiteral("code")},
                               {QStringLiteral("email"), QStringLiteral("a@x")}};
    // The reply's error and the code the caller must get. Server codes 12 and 8 both become 6, 13
    // becomes 9, 30004 becomes 13 and 30001 becomes 15. Code 4 has no meaning of its own here and
    // becomes 7, as does a reply without any error whose results lack an authCode: an email alone
    // is no login.
    const struct {
        const char* name;
        QVariant results;
        QVariant error;
        std::optional<qint64> expected;
    } cases[] = {
        {"success", withCode, QVariant(), std::nullopt},
        {"may not record", QVariant(), serverError(12), 6},
        {"access level", QVariant(), serverError(8), 6},
        {"locked", QVariant(), serverError(13), 9},
        {"certificate", QVariant(), serverError(30004), 13},
        {"request failed", QVariant(), serverError(30001), 15},
        {"other code, no results", QVariant(), serverError(4), 7},
        {"no error and no code", QVariantMap{{QStringLiteral("email"), QStringLiteral("a@x")}}, QVariant(), 7},
    };
    for (const auto& c : cases) {
        m_service.setReply(QStringLiteral("newTavrinAuthenticateUser"), {c.results, c.error});
        std::optional<TavrinError> error;
        m_proxy.authenticateUser(QStringLiteral("ada"), QStringLiteral("pw"), &error);
        // Turns the error into an optional code, so success (no value) and failure are compared in
        // the same way.
        EXPECT_EQ(error ? std::optional<qint64>(error->code()) : std::nullopt, c.expected) << c.name;
        if (error) {
            EXPECT_EQ(error->domain(), UploaderErrors::domain()) << c.name;
        }
    }
    // The last case's call is enough to check the order: user name first, then password.
    EXPECT_EQ(m_service.calls().last().arguments, (QVariantList{QStringLiteral("ada"), QStringLiteral("pw")}));

    m_service.setReply(QStringLiteral("newTavrinAuthenticateUserWithAccessToken"), {withCode, QVariant()});
    std::optional<TavrinError> error;
    m_proxy.authenticateUserWithAccessToken(QStringLiteral("token"), &error);
    EXPECT_FALSE(error);
    // The results of a login do not come back from the call; they are kept in the proxy and read
    // from there.
    EXPECT_EQ(m_proxy.metaData()->value(QStringLiteral("authCode")), QStringLiteral("code"));
}

TEST_F(UploaderProxyTest, AHungServiceGivesEachTimeOutValueAndLeavesNoResults)
{
    m_service.setReply(QStringLiteral("newTavrinAuthenticateUser"),
                       {QVariantMap{{QStringLiteral("authCode"), QStringLiteral("c")}}, QVariant()});
    // Seven calls below wait out the limit in turn, so 300 ms keeps the test near two seconds
    // where the standard limit would take 35.
    UploaderProxy proxy = proxyWithLimit(300ms);
    // A successful login first, so that there are results for the failed one to clear. The error
    // pointer may be null.
    proxy.authenticateUser(QStringLiteral("ada"), QStringLiteral("pw"), nullptr);
    ASSERT_TRUE(proxy.metaData());

    m_service.holdReplies();
    EXPECT_FALSE(proxy.isConnected());
    EXPECT_FALSE(proxy.isConnectedForced());
    // Without an answer a code counts as valid, unlike the connection checks, so a hung service
    // does not make a good code look refused.
    EXPECT_TRUE(proxy.isValidAuthCode(QStringLiteral("c")));
    EXPECT_TRUE(proxy.teamId().isNull());
    EXPECT_TRUE(proxy.currentServerUrl().isNull());
    EXPECT_FALSE(proxy.getProfilesForUser(QStringLiteral("c")));
    std::optional<TavrinError> error;
    proxy.authenticateUser(QStringLiteral("ada"), QStringLiteral("pw"), &error);
    ASSERT_TRUE(error);
    // A login that times out gives the same error as a wrong password; only a failed connection
    // gives UploaderUnavailable.
    EXPECT_EQ(error->code(), UploaderErrors::LoginIncorrectUsernameOrPassword);
    EXPECT_FALSE(proxy.metaData()) << "a late reply changes nothing the caller sees";
}

TEST_F(UploaderProxyTest, AHungServiceReleasesTheCallerAfterFiveSeconds)
{
    m_service.holdReplies();
    // A steady clock, so setting the system time during the wait cannot spoil the measurement. The
    // bounds leave one second either side of the 5000 ms default.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_proxy.isConnected());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 4s);
    EXPECT_LE(waited, 6s);
}

TEST(UploaderProxyWithoutService, AnswersTheNoServiceValuesAndCallsTheCompletionOnce)
{
    QTemporaryDir folder;
    // The folder exists but the socket in it does not, so connecting fails at once instead of
    // waiting for the reply limit.
    UploaderProxy proxy(folder.filePath(QStringLiteral("absent.sock")));
    EXPECT_FALSE(proxy.isUploaderAvailable());
    EXPECT_FALSE(proxy.isConnected());
    EXPECT_TRUE(proxy.isValidAuthCode(QStringLiteral("c")));
    EXPECT_TRUE(proxy.teamId().isNull());
    std::optional<TavrinError> error;
    proxy.authenticateUser(QStringLiteral("ada"), QStringLiteral("pw"), &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), UploaderErrors::UploaderUnavailable);

    std::atomic<int> completions = 0;
    std::promise<std::pair<bool, qint64>> outcome;
    proxy.uploadFiles({}, {}, [&](bool accepted, const std::optional<TavrinError>& uploadError) {
        // Setting a promise twice throws. Only the first call sets it, so a surplus call shows up
        // in the count below.
        if (++completions == 1)
            outcome.set_value({accepted, uploadError ? uploadError->code() : 0});
    });
    const auto [accepted, code] = outcome.get_future().get();
    EXPECT_FALSE(accepted);
    EXPECT_EQ(code, UploaderErrors::UploaderUnavailable);
    proxy.uploaderCommunicationQueue().waitForDone();
    EXPECT_EQ(completions, 1);
}

TEST_F(UploaderProxyTest, UploadHandsOverFilesAndAttributesAndPassesTheAnswerOnOnce)
{
    const QVariant refusal = IpcErrorValue::fromError(UploaderErrors::presentationCopyFailedError());
    const QVariantList files{QVariantMap{{QStringLiteral("path"), QStringLiteral("/x")}}};
    const QVariantMap attributes{{QStringLiteral("authCode"), QStringLiteral("c")}};
    // One accepted upload and one refusal, so both the flag and the error are seen to pass through
    // unchanged.
    for (const QVariantList& reply : {QVariantList{true, QVariant()}, QVariantList{false, refusal}}) {
        m_service.setReply(QStringLiteral("newTavrinUploadFiles"), reply);
        // A promise can be fulfilled only once, so each round needs its own.
        std::promise<std::pair<bool, std::optional<TavrinError>>> outcome;
        m_proxy.uploadFiles(files, attributes, [&](bool accepted, const std::optional<TavrinError>& error) {
            outcome.set_value({accepted, error});
        });
        // Blocks until the completion has run on the reply thread, which also keeps the locals it
        // refers to alive until then.
        const auto [accepted, error] = outcome.get_future().get();
        EXPECT_EQ(accepted, reply.first().toBool());
        EXPECT_EQ(error, IpcErrorValue::toError(reply.last()));
    }
    EXPECT_EQ(m_service.calls().last().arguments, (QVariantList{files, attributes}));
}

TEST_F(UploaderProxyTest, QuittingWhileAnUploadAwaitsItsReplyEndsAtOnceWithoutTheCompletion)
{
    m_service.holdReplies();
    std::atomic<int> completions = 0;
    // Held by pointer so that the test can choose the moment of destruction.
    auto proxy = std::make_unique<UploaderProxy>(m_service.socketPath());
    proxy->uploadFiles({}, {}, [&](bool, const std::optional<TavrinError>&) { ++completions; });
    const auto called = std::chrono::steady_clock::now() + 5s;
    // The upload must have reached the service before the proxy goes, or no reply would be
    // pending. The wait polls every 10 ms and gives up after five seconds.
    while (m_service.calls().isEmpty() && std::chrono::steady_clock::now() < called)
        std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(m_service.calls().isEmpty()) << "the service received the upload";

    const auto start = std::chrono::steady_clock::now();
    proxy.reset();
    // Two seconds is well below the five-second reply limit, so a destructor that waited for the
    // limit would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "quitting waits for no reply";
    EXPECT_EQ(completions, 0) << "an abandoned reply tells nobody";
}
