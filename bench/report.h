#pragma once
// The benchmark's table and the speed and memory goals judged from it.
#include <ostream>
#include <vector>

#include "bench/bench_steps.h"

namespace tallyport::bench {

void print_table(const std::vector<StepResult>& results, std::ostream& out);
void print_goals(const std::vector<StepResult>& results, std::ostream& out);

}  // namespace tallyport::bench
