// Failures that remember where they arose, and the trace lines a record
// "with trace" carries.
//
// Trace form: after the record's message line come indented lines
//   "Traceback:"
//   "  raised at <file>:<line> in <function>"   (when the failure knows it)
//   "  caught at <file>:<line> in <function>"
//   "  <kind>: <description>"
// where <kind> is the failure's type ("TracedError", "std::runtime_error", ...).
#pragma once

#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>
#include <vector>

namespace murvela {

class TracedError : public std::runtime_error {
  public:
    explicit TracedError(const std::string& what,
                         std::source_location where = std::source_location::current())
        : std::runtime_error(what), where_(where) {}
    const std::source_location& where() const { return where_; }

  private:
    std::source_location where_;
};

// Text of the failure held by e (what() of a std::exception, else a fixed text).
std::string failure_text(const std::exception_ptr& e);

// The trace lines for the failure e, caught at the given place.
std::vector<std::string> trace_lines(const std::exception_ptr& e, std::source_location caught);

} // namespace murvela
