// The floor for the indicator's idle cost: a bare Qt widget program that shows
// one small window and does nothing else until it is ended. With an argument
// N it also runs an empty repeating timer every N ms, the floor of a window
// that polls.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(35, 8);
    window.show();
    QTimer timer;
    if (argc > 1) {
        QObject::connect(&timer, &QTimer::timeout, [] {});
        timer.start(std::atoi(argv[1]));
    }
    return app.exec();
}
