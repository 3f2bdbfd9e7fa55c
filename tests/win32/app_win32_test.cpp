// The shell's Windows backends: paths, the log's code page and file, and
// loading libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/codepage.h"
#include "core/log.h"
#include "core/log_file.h"
#include "core/platform.h"
#include "core/resources.h"
#include "core/shared_library.h"
#include "recognition/vosk_api.h"
#include "win32_test_support.h"

using namespace murvela;
namespace fs = std::filesystem;

namespace {

// Widens to UTF-16 first, so the result does not depend on how fs::path reads a narrow string.
fs::path u8path(const std::string& utf8) {
    return fs::path(win32::widen(utf8));
}

// The folder of this test executable, where the build puts the probe and the
// recognizer's DLLs.
fs::path bin_dir() {
    return u8path(platform::executable_path()).parent_path();
}

// A fresh folder under the temporary directory, removed afterwards.
class TempFolder {
  public:
    explicit TempFolder(const std::wstring& name) : path_(fs::temp_directory_path() / name) {
        // Clears what an interrupted run may have left under the same name, so a test starts with
        // an empty folder. These overloads throw, so a folder that cannot be prepared fails the
        // test at once.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() {
        // The error_code overload keeps the destructor from throwing. A folder that cannot be
        // removed now is cleared by the next constructor given the same name.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Runs exe with the given arguments and working directory, its standard
// error going to err_file when given; returns its exit code.
DWORD run(const fs::path& exe, const std::wstring& args, const fs::path& cwd,
          const fs::path& err_file = {}) {
    // Only the program path is quoted here. args is appended as it stands, so callers quote an
    // argument that may contain spaces.
    std::wstring cmd = L"\"" + exe.wstring() + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    HANDLE err = INVALID_HANDLE_VALUE;
    if (!err_file.empty()) {
        // The TRUE makes the handle inheritable; without it the child could not write to the file.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        err = ::CreateFileW(err_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Failures of this helper come back as large codes: 2000 plus the Windows error for the
        // error file, 1000 plus it for the start, so a missing program (error 2) gives 1002.
        // Callers expecting 0 then show the cause in the failed assertion.
        if (err == INVALID_HANDLE_VALUE)
            return 2000 + ::GetLastError();
        // This flag makes Windows take all three standard handles from si, so input and output are
        // passed along too, not just the error file.
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
        si.hStdError = err;
    }
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command line, hence the mutable cmd.data(). Handles are
    // inherited only when there is an error file to hand over.
    const BOOL started = ::CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr,
                                          !err_file.empty(), 0, nullptr, cwd.c_str(), &si, &pi);
    if (err != INVALID_HANDLE_VALUE)
        ::CloseHandle(err);
    if (!started)
        return 1000 + ::GetLastError();
    ::WaitForSingleObject(pi.hProcess, 60000);
    // A program still running after the 60 seconds gives 259 (STILL_ACTIVE), which also fails a
    // check against 0.
    DWORD code = 999;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return code;
}

} // namespace

TEST(Win32Paths, ExecutableAndTemporaryDirectoryAreFullWindowsPaths) {
    const std::string exe = platform::executable_path();
    ASSERT_GE(exe.size(), 3u);
    // Skips the drive letter, which may differ between machines, and checks the colon and
    // backslash after it.
    EXPECT_EQ(exe.substr(1, 2), ":\\") << exe;
    EXPECT_TRUE(exe.ends_with("\\win32_app_test.exe")) << exe;
    EXPECT_TRUE(is_frozen());
    EXPECT_EQ(platform::path_separator(), '\\');

    wchar_t buf[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, buf);
    // GetTempPathW counts without the terminating zero and ends the path in a backslash, while
    // temp_dir() is expected without it: for "C:\Temp\" n is 8 and the first 7 characters are
    // compared.
    ASSERT_GT(n, 1u);
    ASSERT_EQ(buf[n - 1], L'\\');
    EXPECT_EQ(platform::temp_dir(), win32::narrow(std::wstring(buf, n - 1)));
}

TEST(Win32Paths, ResourcesLieBesideTheExecutableWhereverItIsStarted) {
    const fs::path probe = bin_dir() / "win32_paths_probe.exe";
    ASSERT_TRUE(fs::exists(probe)) << probe;
    // The programs run with this folder as working directory, so a path wrongly taken from the
    // working directory would differ from the expected lines.
    TempFolder elsewhere(L"murvela-probe-cwd");
    TempFolder nested(L"murvela probe Ω dir");
    const fs::path root_copy = L"C:\\MURVELA_PROBE.EXE";
    const fs::path nested_copy = nested.path() / L"murvela.exe";
    // Overwriting lets the test run again when a copy from an earlier run is still there.
    fs::copy_file(probe, root_copy, fs::copy_options::overwrite_existing);
    fs::copy_file(probe, nested_copy, fs::copy_options::overwrite_existing);
    const std::string nested_dir = win32::narrow(nested.path().wstring());

    // The lines follow the probe's output: its own path, the model folder, the icon and the frozen
    // flag. The slash inside "assets/icon.svg" stays as it was passed in; only the joint with the
    // folder is a backslash.
    const struct {
        fs::path exe;
        std::string lines;
    } cases[] = {
        // A drive root already ends in its backslash.
        {root_copy, "C:\\MURVELA_PROBE.EXE\nC:\\model\nC:\\assets/icon.svg\nTrue\n"},
        {nested_copy, nested_dir + "\\murvela.exe\n" + nested_dir + "\\model\n" + nested_dir +
                          "\\assets/icon.svg\nTrue\n"},
    };
    for (const auto& c : cases) {
        const fs::path out = elsewhere.path() / "probe.txt";
        ASSERT_EQ(run(c.exe, L"\"" + out.wstring() + L"\"", elsewhere.path()), 0u) << c.exe;
        EXPECT_EQ(test::read_file(out), c.lines) << c.exe;
    }
    // This copy lies outside both TempFolder objects, so it has to be removed by hand.
    fs::remove(root_copy);
}

TEST(Win32Platform, SilencedStandardErrorWritesNothingAndIsRestored) {
    TempFolder dir(L"murvela-stderr");
    const fs::path err = dir.path() / "stderr.txt";
    ASSERT_EQ(run(bin_dir() / "win32_paths_probe.exe", L"--stderr", dir.path(), err), 0u);
    // The probe writes "silenced" between these two lines. Its absence shows the silencing, and
    // "after" shows that the stream works again.
    EXPECT_EQ(test::read_file(err), "before\r\nafter\r\n"); // text mode
}

TEST(Win32Platform, FoldersNamedOutsideTheCodePage) {
    // The install folder of a user whose name the code page lacks.
    TempFolder dir(L"murvela-модель-日本");
    const std::string dir_utf8 = win32::narrow(dir.path().wstring());
    { std::ofstream(dir.path() / L"file.txt") << "x"; }
    // Only an existing folder counts: a file, a missing name and an empty path all give false.
    const struct {
        std::string path;
        bool directory;
    } cases[] = {
        {dir_utf8, true},
        {dir_utf8 + "\\file.txt", false},
        {dir_utf8 + "\\missing", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::is_directory(c.path), c.directory) << c.path;
}

TEST(Win32CodePage, EscapesWhatTheCodePageLacks) {
    const struct {
        unsigned code_page;
        std::string utf8;
        std::string expected;
    } cases[] = {
        {1251, "Привет", "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {1252, "Привет", "\\u041f\\u0440\\u0438\\u0432\\u0435\\u0442"},
        {1252, "café", "caf\xE9"},
        {1251, "café", "caf\\xe9"},
        {1252, "€5",
         "\x80"
         "5"},
        {1251, "€5",
         "\x88"
         "5"},
        // No best-fit replacement: a-macron is not turned into a plain a.
        {1252, "ā", "\\u0101"},
        {1252, "😀", "\\U0001f600"},
        {1251, "a?😀", "a?\\U0001f600"},
        {1252, "bad \xFF byte", "bad \\ufffd byte"},
        // A code page that takes no conversion flags.
        {CP_UTF8, "Привет 😀", "Привет 😀"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encode_for_code_page(c.utf8, c.code_page), c.expected)
            << c.code_page << " " << c.utf8;
}

TEST(Win32LogFile, OpensInATemporaryDirectoryNamedOutsideTheCodePage) {
    // A user name the code page lacks appears in the temporary directory.
    TempFolder dir(L"murvela-журнал-日本");
    const std::string dir_utf8 = win32::narrow(dir.path().wstring());
    const fs::path file = dir.path() / L"murvela_log.txt";
    { std::ofstream(file, std::ios::binary) << "earlier run\r\n"; }
    // Put back afterwards: other tests of this process use the usual one.
    struct Restore {
        // Read when restore is constructed, before the variables are changed below.
        std::wstring tmp = get(L"TMP"), temp = get(L"TEMP");
        static std::wstring get(const wchar_t* name) {
            wchar_t buf[MAX_PATH + 1];
            const DWORD n = ::GetEnvironmentVariableW(name, buf, MAX_PATH + 1);
            // On success n is the length without the zero; for a buffer that is too small it is
            // the size needed. Zero and anything above MAX_PATH therefore yield an empty string.
            return n > 0 && n <= MAX_PATH ? std::wstring(buf, n) : std::wstring();
        }
        // An empty saved value removes the variable again, as a null pointer does in
        // SetEnvironmentVariableW. Running in a destructor, this also happens when an ASSERT
        // leaves the test early.
        ~Restore() {
            ::SetEnvironmentVariableW(L"TMP", tmp.empty() ? nullptr : tmp.c_str());
            ::SetEnvironmentVariableW(L"TEMP", temp.empty() ? nullptr : temp.c_str());
        }
    } restore;
    // Windows looks at TMP before TEMP when it picks the temporary directory; both are set so that
    // neither leads elsewhere.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TMP", dir.path().c_str()));
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TEMP", dir.path().c_str()));
    EXPECT_EQ(platform::temp_dir(), dir_utf8);

    std::string error;
    ASSERT_TRUE(open_log(error)) << error;
    EXPECT_EQ(log_file_path(), dir_utf8 + "\\murvela_log.txt");
    log_info("Log at " + log_file_path());
    log_debug("never written");

    const std::string text = test::read_file(file);
    // rfind with position 0 matches only at the very start, so this checks that opening the log
    // kept the earlier content.
    EXPECT_EQ(text.rfind("earlier run\r\n", 0), 0u) << text;
    // The search starts at " - INFO - ", leaving the changing text before it out of the
    // comparison. The path in the message is expected in its encoded form.
    EXPECT_NE(text.find(" - INFO - " + encode_for_log("Log at " + log_file_path()) + "\r\n"),
              std::string::npos)
        << text;
    // The literal escapes are expected only with code page 1252, which has no Cyrillic; a Cyrillic
    // code page would hold these letters directly.
    if (::GetACP() == 1252) {
        EXPECT_NE(text.find("murvela-\\u0436\\u0443"), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("never written"), std::string::npos);
}

TEST(Win32LogFile, AppendsAcrossOpeningsAndReportsAnUnusablePath) {
    TempFolder dir(L"murvela-log-append");
    const fs::path path = dir.path() / "murvela_log.txt";
    std::string error;
    // Each pass lets go of its file before the next one opens it, so the second opening would lose
    // "first" if it truncated.
    for (const char* record : {"first\r\n", "second\r\n"}) {
        auto file = LogFile::open(path.string(), error);
        ASSERT_TRUE(file) << error;
        EXPECT_TRUE(file->append(record));
    }
    EXPECT_EQ(test::read_file(path), "first\r\nsecond\r\n");

    // Uses the log file itself as if it were a folder, so the path cannot exist. Windows reports
    // error 3, path not found; the system's wording after the number is not compared.
    const std::string missing = path.string() + "\\no such folder\\murvela_log.txt";
    EXPECT_FALSE(LogFile::open(missing, error));
    EXPECT_EQ(error.rfind("cannot open the log file " + missing + ": 3: ", 0), 0u) << error;
}

TEST(Win32SharedLibrary, LoadsTheRecognizerFromAnotherFolderByFullPath) {
    // The DLL finds its runtime DLLs beside itself, not beside the program.
    TempFolder lib_dir(L"murvela vosk ü");
    for (const char* dll :
         {"libvosk.dll", "libgcc_s_seh-1.dll", "libstdc++-6.dll", "libwinpthread-1.dll"})
        fs::copy_file(bin_dir() / dll, lib_dir.path() / dll);
    std::string error;
    ASSERT_TRUE(vosk::load(win32::narrow((lib_dir.path() / "libvosk.dll").wstring()), error))
        << error;
    vosk::api.set_log_level(-3);
    // The tiny model lies in the build folder, drive Z: under Wine.
    std::string model_path = std::string("Z:") + MURVELA_TINY_MODEL_DIR;
    for (char& c : model_path)
        if (c == '/')
            c = '\\';
    VoskModel* model = vosk::api.model_new(platform::narrow_file_name(model_path).c_str());
    ASSERT_NE(model, nullptr) << model_path;
    VoskRecognizer* recognizer = vosk::api.recognizer_new(model, 16000.0f);
    ASSERT_NE(recognizer, nullptr);
    const std::vector<char> silence(8000 * 2, 0);
    EXPECT_GE(vosk::api.recognizer_accept_waveform(recognizer, silence.data(),
                                                   static_cast<int>(silence.size())),
              0);
    EXPECT_NE(std::string(vosk::api.recognizer_final_result(recognizer)).find("\"text\""),
              std::string::npos);
}

TEST(Win32SharedLibrary, TheRecognizerOpensAModelInAFolderNamedOutsideAscii) {
    // The recognizer opens its files by narrow names in the ANSI code page:
    // it is given the folder in that code page, or its short name.
    std::string error;
    ASSERT_TRUE(vosk::load(win32::narrow((bin_dir() / "libvosk.dll").wstring()), error)) << error;
    vosk::api.set_log_level(-3);
    const fs::path tiny_model = u8path(std::string("Z:") + MURVELA_TINY_MODEL_DIR);
    for (const wchar_t* name : {L"murvela model", L"murvela modèle ü", L"murvela модель 日本"}) {
        TempFolder dir(name);
        fs::copy(tiny_model, dir.path() / L"model", fs::copy_options::recursive);
        const std::string model_path = win32::narrow((dir.path() / L"model").wstring());
        VoskModel* model = vosk::api.model_new(platform::narrow_file_name(model_path).c_str());
        EXPECT_NE(model, nullptr) << model_path;
    }
    // A path that names nothing is passed on as it is.
    const std::string missing = win32::narrow((fs::temp_directory_path() / L"нет такой").wstring());
    EXPECT_EQ(platform::narrow_file_name(missing), missing);
}

TEST(Win32SharedLibrary, LoadsByBareNameAndReportsAMissingFile) {
    std::string error;
    auto kernel = SharedLibrary::open("kernel32.dll", error);
    ASSERT_TRUE(kernel) << error;
    EXPECT_NE(kernel->symbol("GetTickCount"), nullptr);
    EXPECT_EQ(kernel->symbol("NoSuchFunctionAnywhere"), nullptr);

    EXPECT_FALSE(SharedLibrary::open("C:\\nowhere\\libvosk.dll", error));
    // 126 is the Windows error for a module that was not found; the system's message after it is
    // left out of the check.
    EXPECT_EQ(error.rfind("cannot load C:\\nowhere\\libvosk.dll: 126: ", 0), 0u) << error;
}
