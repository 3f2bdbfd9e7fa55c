#include "settings/autostart.h"

#include <exception>

#include "core/constants.h"
#include "core/log.h"
#include "core/platform.h"
#include "settings/run_entry.h"

namespace murvela {

namespace {

// Used for the log text alone; the backend decides where the entry is stored.
const std::string RUN_KEY_PATH = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string describe(const RunEntryResult& r) {
    return "[Error " + std::to_string(r.code) + "] " + r.message;
}

} // namespace

std::string get_executable_path() {
    const std::string path = platform::executable_path();
    log_info("Running as installed executable, path determined: " + path);
    return path;
}

bool add_to_startup(const std::string& executable_path) {
    try {
        const std::string key_name(APP_REGISTRY_KEY_NAME);
        // The quotes keep a path with spaces in one piece: C:\My Apps\a.exe could otherwise be
        // split at the space.
        const std::string path_value = "\"" + executable_path + "\"";
        log_info("Attempting to add to startup. Key: " + RUN_KEY_PATH + "\\" + key_name +
                 ", Value: " + path_value);
        const RunEntryResult r = write_run_entry(key_name, path_value);
        if (r.status != RunEntryResult::Ok) {
            // A missing key or folder is an error here too: it is never created.
            log_error("OSError adding to startup: " + describe(r));
            return false;
        }
        log_info("Successfully added to startup.");
        return true;
    } catch (...) {
        log_error_trace("Unexpected error adding to startup", std::current_exception());
        return false;
    }
}

bool remove_from_startup() {
    try {
        const std::string key_name(APP_REGISTRY_KEY_NAME);
        log_info("Attempting to remove from startup. Key: " + RUN_KEY_PATH + "\\" + key_name);
        const RunEntryResult r = delete_run_entry(key_name);
        // A missing entry is already the wanted state, so this counts as success; a missing key or
        // folder arrives with the same status.
        if (r.status == RunEntryResult::NotFound) {
            log_warning("Startup key not found, nothing to remove.");
            return true;
        }
        if (r.status != RunEntryResult::Ok) {
            log_error("OSError removing from startup: " + describe(r));
            return false;
        }
        log_info("Successfully removed from startup.");
        return true;
    } catch (...) {
        log_error_trace("Unexpected error removing from startup", std::current_exception());
        return false;
    }
}

} // namespace murvela
