#pragma once
// What a widget no longer shows, deleted on a pool thread beside the window's work: a large
// journal's lines or summary take tens of milliseconds to delete. The owner's end waits for it.
#include <memory>

#include "engine/os/executor.h"

namespace tallyport {

class Disposal {
public:
    // `held` goes where the task runs (on the caller when no pool thread is free for it by the
    // next discard or the owner's end, or when it cannot be handed on).
    template <class T>
    void discard(std::unique_ptr<T> held) {
        std::shared_ptr<T> kept(std::move(held));  // the task's alone
        try {
            tasks_.wait();
            tasks_.run([kept = std::move(kept)]() mutable { kept.reset(); });
        } catch (...) {
            // Not handed on: deleted here.
        }
    }

private:
    TaskGroup tasks_;
};

}  // namespace tallyport
