// The application object for Qt tests, on the offscreen platform, with the
// settings store and the autostart folder in a private config folder.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace murvela::test {

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!std::getenv("QT_QPA_PLATFORM"))
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::string tmpl = (std::filesystem::temp_directory_path() / "murvela-qt-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        root_ = tmpl;
        std::filesystem::create_directories(config_home() / "autostart");
        ::setenv("XDG_CONFIG_HOME", config_home().c_str(), 1);
        QApplication::setOrganizationName(QStringLiteral("MyCompany"));
        QApplication::setApplicationName(QStringLiteral("Murvela"));
        static int argc = 1;
        static char name[] = "murvela-test";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        std::filesystem::remove_all(root_);
    }

    static std::filesystem::path config_home() { return root_ / "config"; }

  private:
    static inline std::filesystem::path root_;
    QApplication* app_ = nullptr;
};

// Empties the settings store and fills in the given keys.
inline void reset_store(const QVariantMap& values = {}) {
    QSettings settings;
    settings.clear();
    for (auto it = values.begin(); it != values.end(); ++it)
        settings.setValue(it.key(), it.value());
    settings.sync();
}

} // namespace murvela::test
