#pragma once
// A run's conversion begun before the checks that may stop the run have answered: it uses the
// time they take. Its progress is held back until the run goes ahead, and dropped if it does not.
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "engine/run/transform_run.h"

namespace tallyport {

class ConversionAhead {
public:
    // Starts prepare_run on `inputs` (copied: the caller may change its own afterwards) on a
    // thread of its own; `shown` is given the progress texts once the run goes ahead.
    ConversionAhead(RunInputs inputs, ProgressSink shown);
    // Gives the conversion up when it was not taken: it ends at its next progress text.
    ~ConversionAhead();
    ConversionAhead(const ConversionAhead&) = delete;
    ConversionAhead& operator=(const ConversionAhead&) = delete;

    // The run goes ahead: the progress held so far is shown, what follows passes straight on,
    // and the prepared run is handed over once the conversion is done. Once only.
    PreparedRun take();

private:
    void report(const std::string& text);

    enum class Gate { holding, open, given_up };
    std::mutex mutex_;
    Gate gate_ = Gate::holding;
    std::vector<std::string> held_;
    ProgressSink shown_;
    std::future<PreparedRun> prepared_;
};

}  // namespace tallyport
