#pragma once
// The one error type of the program: its message is shown to the user unchanged.
#include <stdexcept>
#include <string>

namespace tallyport {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tallyport
