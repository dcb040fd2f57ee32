#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/settings.h"

// Whatever settings.json holds, reading it and everything the clean-up dialog and the
// start-up clean-up derive from it must end normally.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tallyport::AppSettings settings = tallyport::parse_settings_text(text);
    (void)tallyport::auto_cleanup_on(settings);
    (void)tallyport::retention_days_text(settings);
    (void)settings.values.dump(2, ' ', /*ensure_ascii=*/true);
    return 0;
}
