// The floor for the indicator's idle cost: a bare Qt widget program that shows
// one small window and does nothing else until it is ended.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(35, 8);
    window.show();
    return app.exec();
}
