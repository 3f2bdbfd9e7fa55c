// A paste target for the desktop tests: one focused line editor that prints
// "focused" once it has the keyboard focus and "text: <content>" (UTF-8)
// after every change of its content.
#include <cstdio>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

namespace {

void print_line(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLineEdit edit;
    edit.setWindowTitle(QStringLiteral("paste target"));
    edit.resize(400, 40);
    edit.move(100, 300);
    QObject::connect(&edit, &QLineEdit::textChanged,
                     [](const QString& text) { print_line("text: " + text.toUtf8()); });
    edit.show();
    edit.activateWindow();
    // Reported once the window really has the keyboard focus.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (edit.hasFocus() && QApplication::focusWindow()) {
            print_line("focused");
            poll.stop();
        }
    });
    poll.start(20);
    return app.exec();
}
