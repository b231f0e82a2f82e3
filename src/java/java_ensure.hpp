#pragma once
// A Java executable of one exact major version: the system's (JAVA_HOME, then "java" on the
// search path) or a runtime downloaded from Adoptium into <app data dir>/runtimes/<major>.

#include "java/java_probe.hpp"
#include "lib/command.hpp"

#include <cstdint>
#include <string>

namespace vantor::java {

// A Java whose "-version" probe passes a bound (ProbeBounds) is unusable: the next candidate is
// tried, and the rejection of a search that found none names it; a downloaded runtime's confirmation
// fails with "downloaded Java is unusable: {}".
Result<std::string> system_java(std::uint32_t major, const ProbeBounds& bounds = {});
Result<std::string> bundled_java(std::uint32_t major, const ProbeBounds& bounds = {});

}  // namespace vantor::java
