#pragma once
// The states of a transform run as the main window draws them.

namespace tallyport {

enum class RunState {
    Idle,        // no run, or waiting for the user's answer; Transform enabled, no bar
    Validating,  // a worker checks the export; Transform disabled, bar moving
    Converting,  // a worker runs the conversion; as above
    Done,        // the outcome has been shown; drawn as idle
};

inline bool is_busy(RunState state) { return state == RunState::Validating || state == RunState::Converting; }

}  // namespace tallyport
