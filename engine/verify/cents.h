#pragma once
// Amounts to the cent, as Sage 50 keeps them: a decimal text rounded to two places, half a cent
// away from zero, on the written digits themselves (no binary fraction in between).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyport {

// "-1055.005" gives -105501; "1,234.5" and "$12" are read too, blanks around allowed. None for a
// text that is no amount, or one too large for a cent count to hold.
std::optional<int64_t> cents_of(std::string_view text);

// "$1,234.50", "$-0.05".
std::string dollars_of_cents(int64_t cents);

}  // namespace tallyport
