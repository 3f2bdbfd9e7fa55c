// Answers the message boxes a test provokes: while it lives, every modal
// QMessageBox that comes up is noted and closed with its default button, so a
// nested event loop never waits for a person.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace murvela::test {

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
};

class ModalAnswerer {
  public:
    ModalAnswerer() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }

    const std::vector<SeenBox>& boxes() const { return boxes_; }

  private:
    void answer() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == last_)
            return;
        last_ = box;
        boxes_.push_back({box->windowTitle(), box->text(), box->icon(), box->parentWidget()});
        if (QAbstractButton* ok = box->defaultButton())
            ok->click();
        else
            box->accept();
    }

    QTimer timer_;
    QPointer<QMessageBox> last_;
    std::vector<SeenBox> boxes_;
};

} // namespace murvela::test
