/*
 * Downloads a small JSON version file and tells whether the version it names is greater than the
 * running program's. Control goes from the background task to the blocking check, then to the curl
 * transfer, and the body that comes back goes to the parser, which compares versions number by
 * number. Failures on the way end as an empty result, not an exception, so a caller cannot tell a
 * lost connection from a malformed file. The stop flag is shared with the running transfer, whose
 * progress callback polls it.
 */
#include "data/update_check.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>
#include <mutex>

#include "engine/table/text_utils.h"

namespace tallyport {

const char* const UPDATE_CHECK_URL = TALLYPORT_UPDATE_CHECK_URL;
const char* const TUTORIALS_BASE_URL = TALLYPORT_TUTORIALS_BASE_URL;

namespace {

// A version file is a few hundred bytes; anything far larger is not one.
constexpr size_t MAX_BODY_BYTES = 64 * 1024;
// However slowly an answer trickles in, the check ends after this.
constexpr auto MAX_TOTAL_TIME = std::chrono::seconds(60);

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A whole decimal number with an optional sign and blanks around it.
std::optional<int64_t> read_version_part(std::string_view part) {
    while (!part.empty() && is_blank(part.front())) part.remove_prefix(1);
    while (!part.empty() && is_blank(part.back())) part.remove_suffix(1);
    bool negative = false;
    if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
        negative = part.front() == '-';
        part.remove_prefix(1);
    }
    // An empty part, or a sign with no digits after it, is not a number, so a version such as
    // "1..2" cannot be read.
    if (part.empty()) return std::nullopt;
    int64_t value = 0;
    constexpr int64_t LIMIT = std::numeric_limits<int64_t>::max();
    for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // The test comes before the multiplication, so the value cannot overflow: a number too
        // large stays at the limit, whatever digits follow.
        value = value > (LIMIT - digit) / 10 ? LIMIT : value * 10 + digit;
    }
    return negative ? -value : value;
}

// Compares part by part as numbers, so 1.10.0 is greater than 1.9.3, where a text comparison would
// say the opposite. When one list is the start of the other, the longer one is greater.
bool is_greater(const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

struct Download {
    std::string body;
    bool too_large = false;
};

// Called by curl while it waits and while it reads: a nonzero answer ends the transfer.
int stop_when_asked(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* stop = static_cast<const std::atomic<bool>*>(user);
    return stop && stop->load() ? 1 : 0;
}

// curl hands over the body in pieces, so the limit is tested against the sum before each piece is
// added. Exactly 65536 bytes still pass. Returning a count other than the one given makes curl
// fail the transfer.
size_t collect_body(char* data, size_t size, size_t count, void* user) {
    auto* download = static_cast<Download*>(user);
    const size_t bytes = size * count;
    if (download->body.size() + bytes > MAX_BODY_BYTES) {
        download->too_large = true;
        return 0;  // aborts the transfer
    }
    download->body.append(data, bytes);
    return bytes;
}

// curl's global set-up has to be finished before a handle is used; call_once makes checks started
// at the same time wait for the first one's set-up.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<std::string> fetch(const std::string& url, std::chrono::milliseconds timeout,
                                 const std::atomic<bool>* stop) {
    init_curl_once();
    CURL* curl = curl_easy_init();
    if (!curl) return std::nullopt;
    Download download;
    // curl takes the low-speed time in whole seconds, so the time-out is rounded up: 1500 ms gives
    // (1500 + 999) / 1000 = 2. The minimum of 1 matters because 0 would turn the low-speed test
    // off.
    const long wait_seconds = std::max<long>(1, long((timeout.count() + 999) / 1000));
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, APP_NAME);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // Keeps curl from using signals for its time-outs, which do not suit a transfer running on a
    // background thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are limited separately, so an answer cannot lead the transfer on to another kind
    // of address, such as a local file.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(timeout.count()));
    // No byte for the length of the time-out ends the wait.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, wait_seconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(MAX_TOTAL_TIME.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
    // curl calls the progress callback only while this option is off, so without this line the
    // stop flag would have no effect.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stop_when_asked);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, stop);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    // The status must be read before the clean-up, which frees the handle.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK || download.too_large) return std::nullopt;
    // Only a success answer carries the version file; errors and unfollowed redirects do not.
    if (status < 200 || status >= 300) return std::nullopt;
    return std::move(download.body);
}

}  // namespace

std::string UpdateCheckResult::latest_version_text() const {
    // A version that is not text is shown as its JSON form, so the number 2.5 gives "2.5".
    return latest_version.is_string() ? latest_version.get<std::string>() : latest_version.dump();
}

std::string UpdateCheckResult::download_url_text() const {
    return download_url.is_string() ? download_url.get<std::string>() : std::string();
}

std::vector<int64_t> version_tuple(const nlohmann::json& version) {
    // One part that cannot be read makes the whole version 0.0.0, so "2.x" is not offered as an
    // update to a program at 1.0.0.
    const std::vector<int64_t> unreadable{0, 0, 0};
    if (!version.is_string()) return unreadable;
    const std::string& text = version.get_ref<const std::string&>();
    std::vector<int64_t> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        // For the last part `dot` is npos, and substr cuts the oversized length down to the rest
        // of the text.
        const auto part = read_version_part(std::string_view(text).substr(start, dot - start));
        if (!part) return unreadable;
        parts.push_back(*part);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

std::optional<UpdateCheckResult> parse_update_body(std::string_view body) {
    try {
        // The JSON parser would skip a byte-order mark by itself, so a body that starts with one
        // has to be turned away here.
        if (body.starts_with("\xEF\xBB\xBF") || !is_valid_utf8(body)) return std::nullopt;
        const auto json = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
        if (!json.is_object()) return std::nullopt;
        UpdateCheckResult result;
        // Without a "version" key the program's own version stands in, which compares as equal and
        // so reports no update.
        result.latest_version = json.contains("version") ? json.at("version") : nlohmann::json(APP_VERSION);
        result.download_url = json.contains("download_url") ? json.at("download_url") : nlohmann::json("");
        result.is_update_available =
            is_greater(version_tuple(result.latest_version), version_tuple(nlohmann::json(APP_VERSION)));
        return result;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<UpdateCheckResult> check_for_updates(const std::string& url, std::chrono::milliseconds timeout,
                                                   const std::atomic<bool>* stop) {
    try {
        const auto body = fetch(url, timeout, stop);
        if (!body) return std::nullopt;
        return parse_update_body(*body);
    } catch (...) {
        return std::nullopt;
    }
}

std::unique_ptr<BackgroundTask> check_updates_async(std::function<void(const UpdateCheckResult&)> on_update,
                                                    const std::string& url,
                                                    std::chrono::milliseconds timeout) {
    try {
        return std::make_unique<BackgroundTask>(
            [on_update = std::move(on_update), url, timeout](const std::atomic<bool>& stop) {
                const auto result = check_for_updates(url, timeout, &stop);
                // The stop flag is tested once more because a request can come after the transfer
                // has ended; the callback is then not called.
                if (result && result->is_update_available && on_update && !stop) on_update(*result);
            });
    } catch (...) {
        // No thread, no check: the program works the same without it.
        return nullptr;
    }
}

}  // namespace tallyport
