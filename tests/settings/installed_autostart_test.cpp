// The autostart handling of an installed copy, end to end: a probe program
// copied to a folder with blanks under a name ending in ".EXE" and run there,
// against its own config folder and log.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs a copied probe program as a child process and judges it from outside, by its exit code, its
// standard output, the autostart entry and the log. SetUp builds a private tree for the
// installation, config, home and temporary files, and run() directs the child there through
// environment variables. The log grows over the runs of one test, and new_records() remembers how
// many lines it has already read. It therefore has to be called after a run whose records should
// not turn up in the next comparison.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An exit_code of -1 stands for a child that did not end normally, for example after a crash.
struct ProbeRun {
    int exit_code = -1;
    std::string out;
};

class InstalledAutostart : public ::testing::Test {
  protected:
    void SetUp() override {
        // The name holds just the process id, so tests in one process use the same path one after
        // another; each starts by deleting what is there.
        root_ = fs::temp_directory_path() / ("murvela-installed-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        install_ = root_ / "Program Files" / "Murvela App";
        fs::create_directories(install_);
        fs::create_directories(root_ / "config" / "autostart");
        fs::create_directories(root_ / "tmp");
        fs::create_directories(root_ / "home");
        exe_ = install_ / "Murvela.EXE";
        // The probe is looked for beside the running test binary, found through /proc/self/exe, so
        // both have to be built into the same folder.
        fs::copy_file(fs::read_symlink("/proc/self/exe").parent_path() / "settings_autostart_probe",
                      exe_);
    }
    void TearDown() override { fs::remove_all(root_); }

    ProbeRun run(const std::string& program, const std::string& mode, const fs::path& cwd) {
        QProcess p;
        // Starts from the test's own environment, so library paths and the like still reach the
        // child, and then replaces what decides where it reads and writes.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((root_ / "config").string()));
        env.insert("HOME", QString::fromStdString((root_ / "home").string()));
        env.insert("TMPDIR", QString::fromStdString((root_ / "tmp").string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QString::fromStdString(cwd.string()));
        // The child's stderr goes straight to the test's own, so Qt's messages can be seen there
        // but do not get into the output that is compared.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QString::fromStdString(program), {QString::fromStdString(mode)});
        EXPECT_TRUE(p.waitForFinished(60000)) << program << " " << mode;
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput().toStdString()};
    }

    // The log's records since the last call, as "LEVEL - message".
    std::vector<std::string> new_records() {
        std::istringstream lines(read_file(log_file()));
        std::vector<std::string> out;
        std::string line;
        std::size_t n = 0;
        while (std::getline(lines, line)) {
            // The count comes first in the condition, so it advances for skipped lines too. After
            // a first run with five lines seen_ is 5, and the next call starts at the sixth. The
            // 26 characters are the time and the separator before the level.
            if (n++ < seen_ || line.size() < 26)
                continue;
            // Records end in CR LF and getline takes off just the LF.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            out.push_back(line.substr(26));
        }
        seen_ = n;
        return out;
    }

    // The child's TMPDIR is this tmp folder, which is where its log ends up.
    fs::path log_file() const { return root_ / "tmp" / "murvela_log.txt"; }
    fs::path entry() const { return root_ / "config" / "autostart" / "MurvelaApp.desktop"; }

    fs::path root_, install_, exe_;
    std::size_t seen_ = 0;
};

TEST_F(InstalledAutostart, SwitchingOnAndOffWritesAndDeletesTheEntryForTheFullPath) {
    // Started by a relative name from its own folder: the entry still gets the
    // full path.
    const std::string path = exe_.string();
    ProbeRun r = run("./Murvela.EXE", "on", install_);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    // The line breaks on both sides make this a match of the whole line. The blanks in the path
    // need no escape, as they stand inside the quotes.
    EXPECT_NE(read_file(entry()).find("\nExec=\"" + path + "\"\n"), std::string::npos)
        << read_file(entry());
    EXPECT_EQ(new_records(),
              (std::vector<std::string>{
                  "INFO - Handling startup setting change. Enabled: True",
                  "INFO - Running as installed executable, path determined: " + path,
                  "INFO - Handling startup change (True) for executable: " + path,
                  "INFO - Attempting to add to startup. Key: "
                  "Software\\Microsoft\\Windows\\CurrentVersion\\Run\\MurvelaApp, Value: \"" +
                      path + "\"",
                  "INFO - Successfully added to startup.",
              }));

    // From another working directory.
    r = run(path, "off", root_);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(new_records().back(), "INFO - Successfully removed from startup.");

    // Switching off again with no entry left counts as success, so no message box is printed and
    // the log has a warning instead.
    r = run(path, "off", root_);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(new_records().back(), "WARNING - Startup key not found, nothing to remove.");
}

TEST_F(InstalledAutostart, FailuresAreShownWithTheLogFilesPath) {
    const std::string log_path = log_file().string();
    fs::remove_all(root_ / "config" / "autostart");
    ProbeRun r = run(exe_.string(), "on", root_);
    // The failure reaches the user through the message box; the exit code stays 0.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "box: Ошибка | Не удалось добавить приложение в автозагрузку. Проверьте "
                     "лог-файл: " +
                         log_path + "\n");
    EXPECT_FALSE(fs::exists(root_ / "config" / "autostart"));

    fs::create_directories(entry()); // a folder where the entry would be
    r = run(exe_.string(), "off", root_);
    EXPECT_EQ(r.out, "box: Ошибка | Не удалось удалить приложение из автозагрузки. Проверьте "
                     "лог-файл: " +
                         log_path + "\n");
    // The folder in the entry's place must survive the failed removal.
    EXPECT_TRUE(fs::is_directory(entry()));
}

TEST_F(InstalledAutostart, DialogIconComesFromBesideTheExecutable) {
    const fs::path icon = install_ / "assets" / "icon.svg";
    // The same warning is expected whether the file is absent or cannot be read as an image.
    const std::string warning =
        "WARNING - Could not load settings dialog icon from '" + icon.string() + "'.";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string shown;
        std::vector<std::string> records;
    };
    // The order matters: the second case creates the assets folder that the third one uses.
    const Case cases[] = {
        {"missing", [] {}, "icon: default\n", {warning}},
        {"unreadable",
         [&] {
             fs::create_directories(icon.parent_path());
             std::ofstream(icon) << "not an image";
         },
         "icon: default\n",
         {warning}},
        {"present",
         [&] {
             // copy_file without options fails when the target exists, so the unreadable file is
             // removed first.
             fs::remove(icon);
             fs::copy_file(MURVELA_SOURCE_DIR "/assets/icon.svg", icon);
         },
         "icon: set\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Run from root_, not from the installation folder, so an icon looked up relative to the
        // working directory would not be found.
        const ProbeRun r = run(exe_.string(), "dialog", root_);
        EXPECT_EQ(r.out, c.shown);
        EXPECT_EQ(new_records(), c.records);
    }
}

} // namespace
