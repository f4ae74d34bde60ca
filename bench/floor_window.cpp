// The floor of start-up: a Qt window of the tool's size, empty or with one line of bold text.
//   floor_window empty|text
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.setFixedSize(468, 832);
    if (argc > 1 && std::strcmp(argv[1], "text") == 0) {
        auto* label = new QLabel(QStringLiteral("MORVANE BOT MANAGER"), &window);
        QFont font(QStringLiteral("Arial"), 14);
        font.setBold(true);
        label->setFont(font);
        label->move(120, 30);
    }
    window.show();
    return QApplication::exec();
}
