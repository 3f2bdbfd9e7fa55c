// The autostart entry under the current user's Run key of the test prefix.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/log.h"
#include "core/log_file.h"
#include "core/win32_text.h"
#include "settings/autostart.h"
#include "settings/run_entry.h"
#include "win32_test_support.h"

using namespace murvela;

namespace {

// Runs the autostart functions against the live registry and checks the outcome through direct
// Win32 calls, so an error in the tested code cannot hide itself. Ordinary cases share one test
// value that is deleted around each test, while the missing-key cases save all values of the key,
// delete it, and rebuild it afterwards.
const wchar_t RUN_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char NAME[] = "MurvelaTestEntry";

// The value as stored: type and data, or none when absent.
struct Stored {
    DWORD type;
    std::wstring data;
    DWORD bytes;
};
// None covers both a key that cannot be opened and a value that cannot be queried.
std::optional<Stored> read_value(const char* name) {
    HKEY key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    const std::wstring wname = win32::widen(name);
    DWORD type = 0, bytes = 0;
    std::optional<Stored> out;
    // With a null data pointer the query returns only type and size, which sizes the buffer for
    // the second call.
    if (::RegQueryValueExW(key, wname.c_str(), nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS) {
        // The stored terminator is kept as a character of data: a 14-character string written with
        // its terminator gives 30 bytes and a length of 15.
        std::wstring data(bytes / sizeof(wchar_t), L'\0');
        ::RegQueryValueExW(key, wname.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                           &bytes);
        out = Stored{type, data, bytes};
    }
    ::RegCloseKey(key);
    return out;
}

class RunEntryTest : public ::testing::Test {
  protected:
    // Clears what an aborted run may have left. The result is ignored because the entry is
    // normally absent.
    void SetUp() override { delete_run_entry(NAME); }
    void TearDown() override { delete_run_entry(NAME); }
};

} // namespace

TEST_F(RunEntryTest, WritesTheQuotedPathWithItsTerminator) {
    // The quotes belong to the stored value, and the Cyrillic letters make the UTF-8 length differ
    // from the wide length.
    const std::string path = "\"C:\\Program Files\\Мурвела\\murvela.exe\"";
    const auto r = write_run_entry(NAME, path);
    ASSERT_EQ(r.status, RunEntryResult::Ok) << r.code << " " << r.message;
    const auto stored = read_value(NAME);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
    const std::wstring wide = win32::widen(path);
    // The size is in bytes and includes the terminator: 38 wide characters give (38 + 1) * 2 = 78.
    EXPECT_EQ(stored->bytes, (wide.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(stored->data, wide + L'\0');
}

TEST_F(RunEntryTest, OverwritesAnExistingEntry) {
    // The first path is the longer one, so any tail surviving the overwrite would break the exact
    // comparison below.
    ASSERT_EQ(write_run_entry(NAME, "\"C:\\old place\\a long older name.exe\"").status,
              RunEntryResult::Ok);
    ASSERT_EQ(write_run_entry(NAME, "\"C:\\new\\m.exe\"").status, RunEntryResult::Ok);
    ASSERT_TRUE(read_value(NAME));
    EXPECT_EQ(read_value(NAME)->data, std::wstring(L"\"C:\\new\\m.exe\"") + L'\0');
}

TEST_F(RunEntryTest, DeletesAPresentEntryAndReportsAnAbsentOne) {
    ASSERT_EQ(write_run_entry(NAME, "\"C:\\m.exe\"").status, RunEntryResult::Ok);
    ASSERT_EQ(write_run_entry("MurvelaOtherEntry", "\"C:\\other.exe\"").status, RunEntryResult::Ok);

    EXPECT_EQ(delete_run_entry(NAME).status, RunEntryResult::Ok);
    EXPECT_FALSE(read_value(NAME));
    // Other values under the key stay.
    EXPECT_TRUE(read_value("MurvelaOtherEntry"));

    const auto again = delete_run_entry(NAME);
    EXPECT_EQ(again.status, RunEntryResult::NotFound);
    EXPECT_EQ(again.code, ERROR_FILE_NOT_FOUND);
    delete_run_entry("MurvelaOtherEntry");
}

// The Run key itself is taken away for the test and put back afterwards.
class MissingRunKeyTest : public ::testing::Test {
  protected:
    struct Value {
        std::wstring name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // The values must be copied before the key is deleted, since deletion takes them along.
    // RegDeleteKeyW refuses a key that has subkeys, and the assertion then fails.
    void SetUp() override {
        HKEY key;
        ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_READ, &key), ERROR_SUCCESS);
        for (DWORD i = 0;; ++i) {
            wchar_t name[16384];
            DWORD name_len = 16384, type = 0, bytes = 0;
            if (::RegEnumValueW(key, i, name, &name_len, nullptr, &type, nullptr, &bytes) !=
                ERROR_SUCCESS)
                break;
            Value v{std::wstring(name, name_len), type, std::vector<BYTE>(bytes)};
            // The previous call replaced the capacity with the name's length, so it is reset
            // before the same index is read again with its data.
            name_len = 16384;
            ::RegEnumValueW(key, i, name, &name_len, nullptr, &type, v.data.data(), &bytes);
            saved_.push_back(std::move(v));
        }
        ::RegCloseKey(key);
        ASSERT_EQ(::RegDeleteKeyW(HKEY_CURRENT_USER, RUN_KEY), ERROR_SUCCESS);
    }
    // Types and raw bytes are written back unchanged, so strings keep their terminators and other
    // types survive too.
    void TearDown() override {
        HKEY key;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, nullptr, 0, KEY_WRITE, nullptr,
                                    &key, nullptr),
                  ERROR_SUCCESS);
        for (const auto& v : saved_)
            ::RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(),
                             static_cast<DWORD>(v.data.size()));
        ::RegCloseKey(key);
    }
    std::vector<Value> saved_;
};

TEST_F(MissingRunKeyTest, IsNeverCreatedAndReportedAsNotFound) {
    const auto written = write_run_entry(NAME, "\"C:\\m.exe\"");
    EXPECT_EQ(written.status, RunEntryResult::NotFound);
    EXPECT_EQ(written.code, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(written.message.empty());
    HKEY key;
    // The failed write must not have created the key as a side effect.
    EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(delete_run_entry(NAME).status, RunEntryResult::NotFound);
}

TEST_F(MissingRunKeyTest, AddingFailsWithTheSystemErrorAndRemovingCountsAsDone) {
    namespace fs = std::filesystem;
    const fs::path log_path = fs::temp_directory_path() / "murvela-run-entry-test-log.txt";
    // Text from an earlier run must not satisfy the searches below.
    fs::remove(log_path);
    std::string error;
    auto file = LogFile::open(log_path.string(), error);
    ASSERT_TRUE(file) << error;
    set_log_file(file.get(), log_path.string());

    EXPECT_FALSE(add_to_startup("C:\\Program Files\\Murvela\\murvela.exe"));
    EXPECT_TRUE(remove_from_startup());

    // The logger was given a raw pointer while this test keeps ownership, so it is detached before
    // the file object is destroyed and the log is read.
    set_log_file(nullptr, "");
    file.reset();
    const std::string log = test::read_file(log_path);
    // Error 2 is ERROR_FILE_NOT_FOUND. The match stops before the system's message text, which
    // depends on the language.
    EXPECT_NE(log.find(" - ERROR - OSError adding to startup: [Error 2] "), std::string::npos)
        << log;
    // The file is read in binary mode, so the carriage return is checked as well.
    EXPECT_NE(log.find(" - WARNING - Startup key not found, nothing to remove.\r\n"),
              std::string::npos)
        << log;
    fs::remove(log_path);
}
