#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/update_check.h"

// The version file comes from the network: any body must give a result or none, never a fault.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto result = tallyport::parse_update_body(body);
    if (result) {
        (void)result->latest_version_text();
        (void)result->download_url_text();
        (void)tallyport::version_tuple(result->latest_version);
    }
    return 0;
}
