/*
 * Gives the hotkey tests an offscreen Qt application and a settings store in a temporary folder.
 * The environment object is registered during static initialisation, so its SetUp runs before the
 * first test, and store_hotkey depends on the names and the path set there.
 */
#include "settings_env.h"

#include <memory>

#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace murvela::test {

namespace {

class SettingsEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // QGuiApplication keeps referring to argc and argv after its constructor, so they must
        // outlive this method.
        static int argc = 1;
        static char arg0[] = "hotkey_test";
        static char* argv[] = {arg0, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QGuiApplication>(argc, argv);
        QGuiApplication::setOrganizationName(QStringLiteral("MyCompany"));
        QGuiApplication::setApplicationName(QStringLiteral("Murvela"));
        ASSERT_TRUE(dir_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    }

  private:
    QTemporaryDir dir_;
    std::unique_ptr<QGuiApplication> app_;
};

// GoogleTest takes ownership of the environment and deletes it.
[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);

} // namespace

void store_hotkey(const QString& text) {
    QSettings settings;
    if (text.isNull())
        settings.remove(QStringLiteral("hotkey"));
    else
        settings.setValue(QStringLiteral("hotkey"), text);
    settings.sync();
}

} // namespace murvela::test
