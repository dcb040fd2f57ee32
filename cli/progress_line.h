#pragma once
// The converter's progress on standard error. On a terminal one line is redrawn in place (a bar
// with the percentage and the orders counted); into a file or a pipe at most one line a second
// is written, so that a log of a long run stays short.
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace tallyport::cli {

class ProgressLine {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `now` is the time source; tests give their own.
    ProgressLine(std::ostream& err, bool terminal, Clock now = std::chrono::steady_clock::now);

    // One progress text of the run, as its progress sink gives it.
    void show(const std::string& text);
    // Ends the line in place on a terminal, so that what follows starts on a line of its own.
    void finish();

    // "Processing order 120 of 4000..." as (120, 4000); nothing for other texts.
    struct OrderCount {
        long long done = 0, total = 0;
    };
    static std::optional<OrderCount> order_count(const std::string& text);
    // The in-place line for an order count: bar, percentage, orders counted.
    static std::string bar_line(const OrderCount& count);

private:
    void draw(const std::string& line);

    std::ostream& err_;
    bool terminal_;
    Clock now_;
    std::optional<std::chrono::steady_clock::time_point> last_written_;
    size_t drawn_width_ = 0;  // characters of the line on screen, to blank what a shorter one leaves
    std::string last_text_;
    bool undrawn_ = false;  // the last text came too soon after the one drawn
};

// Whether the process's standard error is a terminal (a console on Windows).
bool standard_error_is_terminal();

}  // namespace tallyport::cli
