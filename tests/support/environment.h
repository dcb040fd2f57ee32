#pragma once
// Environment variables for tests, with UTF-8 values on every system: Windows' narrow calls
// would read a value in the ANSI code page, and a test's folder may hold any character.
#include <optional>
#include <string>

namespace tallyport::fixture {

void set_env(const std::string& name, const std::string& utf8_value);
void unset_env(const std::string& name);
std::optional<std::string> get_env(const std::string& name);

// The environment every test program runs in, whoever starts it: UTC clock, C.UTF-8
// locale, and Qt's offscreen platform unless another one is asked for.
void set_test_environment();

}  // namespace tallyport::fixture
