// What the offscreen tests of the indicator window share: a private settings
// store and log, the log's new records, and synthetic hover events.
#pragma once

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPropertyAnimation>
#include <QTemporaryDir>
#include <QTest>

#include <string>

#include "core/constants.h"
#include "core/log.h"
#include "core/log_file.h"
#include "indicator/murvela.h"

namespace murvela::testing {

inline QColor rgba(const Rgba& c) {
    return QColor(c[0], c[1], c[2], c[3]);
}

// The messages of the log records written since the watch was made.
class LogWatch {
  public:
    LogWatch() : start_(QFile(path()).size()) {}
    QStringList messages() const {
        QFile f(path());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        f.seek(start_);
        QStringList out;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"))) {
            const QStringList parts = line.split(QStringLiteral(" - "));
            if (parts.size() >= 3)
                out << parts.mid(2).join(QStringLiteral(" - "));
        }
        return out;
    }
    int count(const QString& message) const { return int(messages().count(message)); }

  private:
    static QString path() { return QString::fromStdString(log_file_path()); }
    qint64 start_;
};

inline bool animations_stopped(const Murvela& w) {
    return w.geometry_animation->state() == QAbstractAnimation::Stopped &&
           w.color_animation->state() == QAbstractAnimation::Stopped;
}

inline void send_enter(Murvela& w) {
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&w, &e);
}

inline void send_leave(Murvela& w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&w, &e);
}

inline QImage render(Murvela& w) {
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Runs the test object under the offscreen platform with the settings store
// and the log in a temporary folder.
template <typename Test> int run_widget_test(int argc, char** argv) {
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string error;
    const std::string path = dir.filePath("murvela_log.txt").toStdString();
    auto* file = LogFile::open(path, error).release();
    if (!file)
        return 2;
    set_log_file(file, path);
    QApplication::setOrganizationName(QStringLiteral("MyCompany"));
    QApplication::setApplicationName(QStringLiteral("Murvela"));
    QApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace murvela::testing

#define MURVELA_QTEST_MAIN(Test)                                                                   \
    int main(int argc, char** argv) {                                                              \
        return murvela::testing::run_widget_test<Test>(argc, argv);                                \
    }
