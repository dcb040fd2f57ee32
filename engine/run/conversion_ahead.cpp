/*
 * The conversion thread reports through one gate, whose state and held texts are guarded by the
 * mutex. Taking the run opens the gate; destroying it untaken closes the gate, and the next report
 * then throws to unwind prepare_run.
 */
#include "engine/run/conversion_ahead.h"

#include <stdexcept>

namespace tallyport {
namespace {

struct ConversionGivenUp : std::runtime_error {
    ConversionGivenUp() : std::runtime_error("The conversion was given up.") {}
};

}  // namespace

ConversionAhead::ConversionAhead(RunInputs inputs, ProgressSink shown) : shown_(std::move(shown)) {
    // Started in the body, when all members the thread uses are already constructed.
    prepared_ = std::async(std::launch::async, [this, inputs = std::move(inputs)] {
        return prepare_run(inputs, [this](const std::string& text) { report(text); });
    });
}

ConversionAhead::~ConversionAhead() {
    if (!prepared_.valid()) return;
    {
        const std::lock_guard lock(mutex_);
        gate_ = Gate::given_up;
        held_.clear();
    }
    prepared_.wait();  // the conversion reads what its caller owns
}

void ConversionAhead::report(const std::string& text) {
    const std::lock_guard lock(mutex_);
    switch (gate_) {
        case Gate::holding:
            held_.push_back(text);
            return;
        case Gate::open:
            if (shown_) shown_(text);
            return;
        case Gate::given_up:
            throw ConversionGivenUp();
    }
}

PreparedRun ConversionAhead::take() {
    {
        const std::lock_guard lock(mutex_);
        // Shown under the lock, so that no newer text can overtake the held ones.
        if (shown_)
            for (const std::string& text : held_) shown_(text);
        held_.clear();
        gate_ = Gate::open;
    }
    // Waits without the lock, which report still needs.
    return prepared_.get();
}

}  // namespace tallyport
