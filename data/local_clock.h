#pragma once
// The local wall clock, the one source of "now" for history stamps, the clean-up cut-off and
// the log's timestamps; tests replace it so that age tests do not depend on timing.
#include <functional>

#include "engine/table/cell_value.h"

namespace tallyport {

// The local date and time now, to the microsecond.
DateTime local_now();

// Replaces the clock; an empty function restores the real one.
void set_local_clock_for_testing(std::function<DateTime()> clock);

}  // namespace tallyport
