#pragma once
// The update check: once per start a background thread reads the published version file and,
// when its version is newer than the running one, hands it on. Every failure is silent.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/os/executor.h"

namespace tallyport {

inline constexpr const char* APP_VERSION = "1.0.0";
inline constexpr const char* APP_NAME = "Tallyport";
extern const char* const UPDATE_CHECK_URL;
extern const char* const TUTORIALS_BASE_URL;

inline constexpr std::chrono::milliseconds UPDATE_CHECK_TIMEOUT{5000};

struct UpdateCheckResult {
    bool is_update_available = false;
    nlohmann::json latest_version;  // as read, or APP_VERSION when absent
    nlohmann::json download_url;    // as read, or "" when absent

    // The values as texts for the notice: a value that is not text gives "" (download) or its
    // JSON form (version).
    std::string latest_version_text() const;
    std::string download_url_text() const;
};

// The published version as whole numbers; (0, 0, 0) for anything that is not text made of
// whole numbers separated by ".". Parts beyond the 64-bit range count as the largest value.
std::vector<int64_t> version_tuple(const nlohmann::json& version);

// Reads a version file's body: a JSON object in UTF-8 without a byte-order mark. None otherwise.
std::optional<UpdateCheckResult> parse_update_body(std::string_view body);

// One GET of `url` (User-Agent APP_NAME, redirects followed, certificates checked), `timeout`
// for connecting and for each wait on the answer; given `stop`, its turning true ends the wait.
// None on any failure or stop; never throws.
std::optional<UpdateCheckResult> check_for_updates(const std::string& url = UPDATE_CHECK_URL,
                                                   std::chrono::milliseconds timeout = UPDATE_CHECK_TIMEOUT,
                                                   const std::atomic<bool>* stop = nullptr);

// Starts a thread that checks and, when a newer version is published, calls `on_update` on that
// thread (the interface posts it to its own thread). The task's end stops the check and waits for
// it; null when the system gives no thread.
[[nodiscard]] std::unique_ptr<BackgroundTask> check_updates_async(
    std::function<void(const UpdateCheckResult&)> on_update, const std::string& url = UPDATE_CHECK_URL,
    std::chrono::milliseconds timeout = UPDATE_CHECK_TIMEOUT);

}  // namespace tallyport
