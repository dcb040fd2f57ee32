// The update check against a small server on 127.0.0.1: which published versions count as
// newer, and every failure giving no result.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>

#include "data/local_http_server.h"
#include "data/update_check.h"

namespace tallyport {
namespace {
using fixture::LocalHttpServer;
using nlohmann::json;
using namespace std::chrono_literals;

// A version arrives as a JSON value, and the tuple has one number for each dotted part without
// padding: "1.10" gives {1, 10}, so ten sorts after nine as a number would.
TEST(VersionTuple, ReadsWholeNumbersOrGivesZeros) {
    using V = std::vector<int64_t>;
    EXPECT_EQ(version_tuple("1.0.0"), (V{1, 0, 0}));
    EXPECT_EQ(version_tuple("1.10"), (V{1, 10}));
    // Blanks around a part are dropped, while the blank between two digits in "1.0 0" below spoils
    // the text.
    EXPECT_EQ(version_tuple(" 2 . 3 "), (V{2, 3}));
    EXPECT_EQ(version_tuple("7"), (V{7}));
    // One bad part discards the good ones too: "1.0.0b" gives zeros, not {1, 0}. The last four
    // values are not strings, so even the number 1.1, which prints like a version, is not read as
    // one.
    for (const json& bad : {json("1.0.0b"), json("v1.0"), json("1..0"), json(""), json("1.0."), json("1.0 0"),
                            json(1.1), json(2), json(nullptr), json::array({1, 0})}) {
        EXPECT_EQ(version_tuple(bad), (V{0, 0, 0})) << bad.dump();
    }
}

TEST(UpdateBody, ParsesAndCompares) {
    struct Case {
        const char* body;
        bool newer;
    };
    for (const Case& c : {Case{R"({"version": "1.0.1"})", true},
                          {R"({"version": "1.1"})", true},
                          {R"({"version": "1.0.0.1"})", true},
                          {R"({"version": "2.0.0"})", true},
                          {R"({"version": "1.0.0"})", false},
                          {R"({"version": "0.9.9"})", false},
                          {R"({"version": "1.0"})", false},
                          {R"({"version": "1.0.1-beta"})", false},
                          {R"({"version": "v1.0.1"})", false},
                          {R"({"version": 2})", false},
                          {R"({"download_url": "https://x"})", false}}) {
        const auto result = parse_update_body(c.body);
        // A version that cannot be read still gives a result, one that says there is no update.
        // Only a bad body gives none, as the next test shows.
        ASSERT_TRUE(result) << c.body;
        EXPECT_EQ(result->is_update_available, c.newer) << c.body;
    }
    // An empty object is a valid body whose missing keys take defaults. The fields hold JSON
    // values, so they are compared with JSON strings.
    const auto absent = parse_update_body("{}");
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->latest_version, json("1.0.0"));
    EXPECT_EQ(absent->download_url, json(""));
}

TEST(UpdateBody, RejectsWhatIsNotAUtf8JsonObject) {
    // In turn: a byte order mark before sound JSON, an object cut short, an array, a bare string,
    // nothing, and a byte that UTF-8 never uses inside a string.
    for (const std::string& body :
         {std::string("\xEF\xBB\xBF{\"version\": \"2.0\"}"), std::string("{\"version\": "),
          std::string("[\"2.0\"]"), std::string("\"2.0\""), std::string(""),
          std::string("{\"version\": \"2.0\xFF\"}")}) {
        EXPECT_FALSE(parse_update_body(body)) << body;
    }
}

class UpdateCheckServer : public ::testing::Test {
protected:
    // Each path maps to the answer the server sends for it. The failing bodies name version 9.0,
    // so one accepted by mistake would count as an update. The body of /huge is well-formed JSON
    // of some 200,000 characters, which leaves its length as the reason to refuse it. GoogleTest
    // builds the fixture anew for each test, so the last request seen is the test's own.
    LocalHttpServer server{{
        {"/newer",
         LocalHttpServer::answer(R"({"version": "1.0.1", "download_url": "https://example.test/dl"})")},
        {"/no-url", LocalHttpServer::answer(R"({"version": "1.1"})")},
        {"/equal", LocalHttpServer::answer(R"({"version": "1.0.0", "download_url": "u"})")},
        {"/moved",
         "HTTP/1.1 302 Found\r\nLocation: /newer\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"/loop", "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"/server-error", LocalHttpServer::answer(R"({"version": "9.0"})", "500 Internal Server Error")},
        {"/bom", LocalHttpServer::answer("\xEF\xBB\xBF{\"version\": \"9.0\"}")},
        {"/malformed", LocalHttpServer::answer(R"({"version": "9.0")")},
        {"/huge",
         LocalHttpServer::answer("{\"version\": \"9.0\", \"pad\": \"" + std::string(200000, 'x') + "\"}")},
        {"/silent", LocalHttpServer::NO_ANSWER},
    }};
};

TEST_F(UpdateCheckServer, NewerVersionWithDownloadAddress) {
    const auto result = check_for_updates(server.url("/newer"), 1000ms);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->is_update_available);
    EXPECT_EQ(result->latest_version_text(), "1.0.1");
    EXPECT_EQ(result->download_url_text(), "https://example.test/dl");
    // The line ends on both sides make this match the whole header line, not a part of a longer
    // value.
    EXPECT_NE(server.last_request().find("\r\nUser-Agent: Tallyport\r\n"), std::string::npos)
        << server.last_request();
    EXPECT_TRUE(server.last_request().starts_with("GET /newer HTTP/1.1\r\n"));
}

TEST_F(UpdateCheckServer, NewerWithoutDownloadAddressAndNotNewer) {
    const auto no_url = check_for_updates(server.url("/no-url"), 1000ms);
    ASSERT_TRUE(no_url);
    EXPECT_TRUE(no_url->is_update_available);
    // A missing address reads as empty text and does not hide the update, so callers must expect
    // an update with nowhere to download it from.
    EXPECT_EQ(no_url->download_url_text(), "");
    const auto equal = check_for_updates(server.url("/equal"), 1000ms);
    ASSERT_TRUE(equal);
    EXPECT_FALSE(equal->is_update_available);
}

TEST_F(UpdateCheckServer, FollowsRedirects) {
    // The Location header holds only a path, so it has to be resolved against the server's own
    // address before /newer can answer.
    const auto result = check_for_updates(server.url("/moved"), 1000ms);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->is_update_available);
}

TEST_F(UpdateCheckServer, EveryFailureGivesNoResult) {
    // The server has no entry for /missing, and /loop redirects to itself, so following redirects
    // must come to an end. An exception would fail the test as well: failures are reported by an
    // empty result.
    for (const char* path : {"/missing", "/server-error", "/bom", "/malformed", "/huge", "/loop"})
        EXPECT_FALSE(check_for_updates(server.url(path), 1000ms)) << path;
    EXPECT_FALSE(check_for_updates("http://127.0.0.1:1/version.json", 1000ms)) << "nothing listening";
    EXPECT_FALSE(check_for_updates("ftp://127.0.0.1/version.json", 1000ms)) << "not http";
}

TEST_F(UpdateCheckServer, NoAnswerWithinTheTimeOut) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(check_for_updates(server.url("/silent"), 1000ms));
    // Generous bound: only shows that the wait ends, not how fast.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

TEST_F(UpdateCheckServer, AsyncCallsBackOnlyForANewerVersion) {
    // The callback holds references to these three, so they are declared before the checks and
    // outlive them: locals are destroyed in reverse order.
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::string> seen;
    auto record = [&](const UpdateCheckResult& r) {
        std::lock_guard lock(mutex);
        seen.push_back(r.latest_version_text());
        done.notify_all();
    };
    // The returned handle has to be kept, because letting go of it stops the check, as the last
    // test shows.
    const auto equal = check_updates_async(record, server.url("/equal"), 1000ms);
    const auto newer = check_updates_async(record, server.url("/newer"), 1000ms);
    ASSERT_TRUE(equal && newer);
    std::unique_lock lock(mutex);
    // The condition is tested before waiting, so a callback that came before this line is not
    // missed.
    ASSERT_TRUE(done.wait_for(lock, 20s, [&] { return !seen.empty(); }));
    // The mutex must be free during the sleep. Otherwise a wrong callback from the equal check
    // would block on it and not show up in the list.
    lock.unlock();
    std::this_thread::sleep_for(300ms);  // the equal check has long finished by now
    lock.lock();
    // Comparing the whole list also catches a newer version that is reported twice.
    EXPECT_EQ(seen, std::vector<std::string>{"1.0.1"});
}

// The program's end stops a check that waits for an answer that does not come: the wait ends
// when asked, not at the check's own limit of a minute, and nothing is called back.
TEST_F(UpdateCheckServer, AStoppedCheckEndsItsWaitAndCallsNothing) {
    std::atomic<bool> called{false};
    // The limit of ten minutes lies far beyond the 30 seconds allowed below, so only the stop can
    // end the wait in time.
    auto check = check_updates_async([&](const UpdateCheckResult&) { called = true; }, server.url("/silent"),
                                     std::chrono::minutes(10));
    ASSERT_TRUE(check);
    std::this_thread::sleep_for(200ms);  // the request is under way
    const auto stopped = std::chrono::steady_clock::now();
    // Destroying the handle is what stops the check, and the time measured includes whatever its
    // destructor waits for.
    check.reset();
    // Generous bound: only shows that the stop ends the wait, not how fast.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 30s);
    EXPECT_FALSE(called.load());
}

}  // namespace
}  // namespace tallyport
