#include "core/trace.h"

#include <typeinfo>

namespace murvela {

namespace {
std::string place(const std::source_location& where) {
    return std::string(where.file_name()) + ":" + std::to_string(where.line()) + " in " +
           where.function_name();
}
} // namespace

std::string failure_text(const std::exception_ptr& e) {
    if (!e)
        return "unknown failure";
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "unknown failure";
    }
}

std::vector<std::string> trace_lines(const std::exception_ptr& e, std::source_location caught) {
    std::vector<std::string> lines{"Traceback:"};
    std::string kind = "unknown failure";
    std::string text = failure_text(e);
    try {
        if (e)
            std::rethrow_exception(e);
    } catch (const TracedError& ex) {
        lines.push_back("  raised at " + place(ex.where()));
        kind = "TracedError";
    } catch (const std::exception& ex) {
        kind = typeid(ex).name();
        if (dynamic_cast<const std::runtime_error*>(&ex))
            kind = "std::runtime_error";
        else if (dynamic_cast<const std::logic_error*>(&ex))
            kind = "std::logic_error";
        else if (dynamic_cast<const std::bad_alloc*>(&ex))
            kind = "std::bad_alloc";
    } catch (...) {
    }
    lines.push_back("  caught at " + place(caught));
    lines.push_back("  " + kind + ": " + text);
    return lines;
}

} // namespace murvela
