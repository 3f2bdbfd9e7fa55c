// The autostart entry as an XDG autostart file, with its log records, against
// a private config folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

#include "log_capture.h"
#include "settings/autostart.h"

using namespace murvela;
namespace fs = std::filesystem;

namespace {

// Adds and removes the autostart entry in a throwaway config folder, then checks the return value,
// the file left on disk and the log records. The fixture points XDG_CONFIG_HOME at that folder
// before a test body runs, and its log_ member takes the place of the log file, so records arrive
// in memory. Written entries are read back in two steps: entry_value picks the Exec line and
// program_of_exec undoes its escaping, which has to give back the path handed to add_to_startup.
const std::string ADD_RECORD =
    "INFO - Attempting to add to startup. Key: "
    "Software\\Microsoft\\Windows\\CurrentVersion\\Run\\MurvelaApp, Value: ";
const std::string REMOVE_RECORD = "INFO - Attempting to remove from startup. Key: "
                                  "Software\\Microsoft\\Windows\\CurrentVersion\\Run\\MurvelaApp";

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The value of `key` in the file's [Desktop Entry] group, as written.
std::optional<std::string> entry_value(const std::string& contents, const std::string& key) {
    std::istringstream lines(contents);
    std::string line;
    bool in_group = false;
    while (std::getline(lines, line)) {
        // A header line opens or closes the group, so a key of the same name in another group is
        // passed over. The prefix test needs the key at the start of the line with "=" right
        // behind it: "TryExec=" does not match "Exec".
        if (!line.empty() && line.front() == '[')
            in_group = line == "[Desktop Entry]";
        else if (in_group && line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

// What a desktop reads out of an Exec value holding one quoted program path:
// first the string escapes, then the quoting, then "%%" as a literal percent.
std::string program_of_exec(const std::string& value) {
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char e = i + 1 < value.size() ? value[i + 1] : '\0';
        // A backslash counts as an escape only before s, n, t, r or another backslash. Before
        // anything else, or at the very end where e is '\0', it is copied as it stands and left
        // for the quoting pass below.
        if (value[i] != '\\' || (e != 's' && e != 'n' && e != 't' && e != 'r' && e != '\\')) {
            unescaped += value[i];
            continue;
        }
        unescaped += e == 's' ? ' ' : e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : '\\';
        ++i;
    }
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and so
    // work only in void functions.
    EXPECT_GE(unescaped.size(), 2u);
    EXPECT_EQ(unescaped.front(), '"') << unescaped;
    EXPECT_EQ(unescaped.back(), '"') << unescaped;
    std::string program;
    // Starts after the opening quote and stops before the closing one. Example for both passes:
    // the file's \\" became \" above and gives a bare quote here, while four backslashes became
    // two and give one.
    for (std::size_t i = 1; i + 1 < unescaped.size(); ++i) {
        char c = unescaped[i];
        if (c == '\\') {
            c = unescaped[++i];
            EXPECT_TRUE(c == '"' || c == '`' || c == '$' || c == '\\') << "stray escape " << c;
        } else {
            EXPECT_TRUE(c != '"' && c != '`' && c != '$') << "unescaped " << c << " in " << value;
        }
        program += c;
    }
    std::string out;
    for (std::size_t i = 0; i < program.size(); ++i) {
        out += program[i];
        if (program[i] == '%') {
            // A percent sign must be followed by a second one, since a single one would start a
            // field code. One of the pair is kept and the other skipped, so "100%%%%" comes out as
            // "100%%".
            EXPECT_TRUE(i + 1 < program.size() && program[i + 1] == '%')
                << "field code in " << value;
            ++i;
        }
    }
    return out;
}

class AutostartXdg : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time in separate
        // processes out of each other's folder.
        root_ = fs::temp_directory_path() /
                ("murvela-autostart-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        config_ = root_ / "config";
        autostart_ = config_ / "autostart";
        fs::create_directories(autostart_);
        // Copied into a string because the pointer from getenv may not survive a later setenv of
        // the same variable.
        saved_home_ =
            std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        if (saved_home_)
            ::setenv("HOME", saved_home_->c_str(), 1);
        fs::remove_all(root_);
    }
    fs::path entry() const { return autostart_ / "MurvelaApp.desktop"; }

    fs::path root_, config_, autostart_;
    std::optional<std::string> saved_home_;
    test::LogCapture log_;
};

TEST_F(AutostartXdg, AddWritesTheQuotedPathEscapedForTheDesktop) {
    struct Case {
        std::string path;
        std::string exec; // the Exec value as written; empty: only the round trip is checked
    };
    // In the second case each character special inside quotes gets a backslash, which the string
    // escaping then doubles, so a dollar sign is written as \\$. In the last one each of the two
    // percent signs in the path is doubled.
    const Case cases[] = {
        {"/opt/My Apps/murvela.exe", R"("/opt/My Apps/murvela.exe")"},
        {"/opt/a\"b\\c$d`e%f/murvela.exe", R"("/opt/a\\"b\\\\c\\$d\\`e%%f/murvela.exe")"},
        {"/opt/tab\there/new\nline/'single' ;&|<>*?#()~/m.exe", ""},
        {"/opt/Мурвела 100%%/m.exe", R"("/opt/Мурвела 100%%%%/m.exe")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Drops the previous path's records, so the comparison at the end of the loop sees just
        // the two from this call.
        log_.clear();
        ASSERT_TRUE(add_to_startup(c.path));
        const std::string contents = read_file(entry());
        EXPECT_EQ(entry_value(contents, "Type"), "Application");
        const auto exec = entry_value(contents, "Exec");
        ASSERT_TRUE(exec);
        if (!c.exec.empty()) {
            EXPECT_EQ(*exec, c.exec);
        }
        EXPECT_EQ(program_of_exec(*exec), c.path);
        // The record shows the raw path between plain quotes, without the escaping used in the
        // file.
        EXPECT_EQ(log_.records(),
                  (std::vector<std::string>{ADD_RECORD + "\"" + c.path + "\"",
                                            "INFO - Successfully added to startup."}));
    }
}

TEST_F(AutostartXdg, AddReplacesAnExistingEntryAndLeavesNoTemporaryFile) {
    // The temporary stream closes at the end of the statement, so the old entry is on disk before
    // it is replaced.
    std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nName=Old\nExec=/old/path\n";
    ASSERT_TRUE(add_to_startup("/new/murvela.exe"));
    EXPECT_EQ(entry_value(read_file(entry()), "Exec"), "\"/new/murvela.exe\"");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(autostart_))
        names.push_back(e.path().filename().string());
    // Comparing the whole folder listing also catches a leftover under a name the test does not
    // know.
    EXPECT_EQ(names, std::vector<std::string>{"MurvelaApp.desktop"});
}

TEST_F(AutostartXdg, RemoveDeletesThePresentEntryAndCountsAnAbsentOneAsDone) {
    ASSERT_TRUE(add_to_startup("/opt/murvela.exe"));
    log_.clear();
    EXPECT_TRUE(remove_from_startup());
    EXPECT_FALSE(fs::exists(entry()));
    // The second removal finds no entry and still returns true; only the warning tells it apart
    // from the first.
    EXPECT_TRUE(remove_from_startup());
    EXPECT_EQ(log_.records(),
              (std::vector<std::string>{REMOVE_RECORD, "INFO - Successfully removed from startup.",
                                        REMOVE_RECORD,
                                        "WARNING - Startup key not found, nothing to remove."}));
}

TEST_F(AutostartXdg, MissingAutostartFolderIsNotCreated) {
    fs::remove_all(autostart_);
    EXPECT_FALSE(add_to_startup("/opt/murvela.exe"));
    EXPECT_TRUE(remove_from_startup());
    EXPECT_FALSE(fs::exists(autostart_));
    const auto records = log_.records();
    // Each call logs its attempt first, so the outcomes are at 1 and 3. The size is asserted
    // because those indexes are read next.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1], "ERROR - OSError adding to startup: [Error 2] No such file or directory");
    EXPECT_EQ(records[3], "WARNING - Startup key not found, nothing to remove.");
}

// Failures other than a missing folder or entry, reported with the system's
// code and text (a permission check would not stop root, so the folder and
// the entry are replaced by things of the wrong kind).
TEST_F(AutostartXdg, OtherSystemErrorsFailWithTheirDescription) {
    // With a plain file in the folder's place, the entry's path runs through something that is not
    // a directory, which the system reports as error 20.
    fs::remove_all(autostart_);
    std::ofstream(autostart_) << "not a folder";
    EXPECT_FALSE(add_to_startup("/opt/murvela.exe"));
    EXPECT_EQ(log_.records().at(1),
              "ERROR - OSError adding to startup: [Error 20] Not a directory");

    // The file has to go first, as no folder can be created beneath it. The entry's own path then
    // becomes a directory, which removal must refuse with error 21 and leave in place.
    fs::remove(autostart_);
    fs::create_directories(entry());
    log_.clear();
    EXPECT_FALSE(remove_from_startup());
    EXPECT_EQ(log_.records().at(1),
              "ERROR - OSError removing from startup: [Error 21] Is a directory");
    EXPECT_TRUE(fs::is_directory(entry()));
}

TEST_F(AutostartXdg, ConfigFolderFallsBackToHomeWhenUnsetEmptyOrRelative) {
    const fs::path home = root_ / "home";
    fs::create_directories(home / ".config" / "autostart");
    ::setenv("HOME", home.c_str(), 1);
    // The cast gives all three elements the type const char*; a bare nullptr would keep the list's
    // type from being deduced.
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        SCOPED_TRACE(xdg ? xdg : "(unset)");
        if (xdg)
            ::setenv("XDG_CONFIG_HOME", xdg, 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        ASSERT_TRUE(add_to_startup("/opt/murvela.exe"));
        EXPECT_TRUE(fs::exists(home / ".config" / "autostart" / "MurvelaApp.desktop"));
        ASSERT_TRUE(remove_from_startup());
        EXPECT_FALSE(fs::exists(home / ".config" / "autostart" / "MurvelaApp.desktop"));
    }
    // entry() still names the fixture's config folder, which no round was pointed at, so nothing
    // may have appeared there.
    EXPECT_FALSE(fs::exists(entry()));
}

} // namespace
