// Answers the real modal dialogs a click opens, in order, and records what each showed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <iosfwd>
#include <sstream>
#include <vector>

class QWidget;

namespace morvane::testing {

struct SeenDialog {
    QString title;
    QString text;     // a message box's text, an input dialog's prompt, a file dialog's folder
    QString prefill;  // an input dialog's text as it opened; a file dialog's file name
    QStringList buttons;
    QString default_button;  // what Enter would press, for a message box
};

class DialogAnswerer : public QObject {
    Q_OBJECT

public:
    using Answer = std::function<void(QWidget*)>;

    // Starts watching at once; a dialog with no answer left is recorded and rejected, so that a
    // test never hangs on an unexpected box (the test then sees it in `seen`).
    DialogAnswerer();
    // Fails the running test when an answer was never used, or a button to press was missing.
    ~DialogAnswerer() override;

    DialogAnswerer& then(Answer answer);
    const std::vector<SeenDialog>& seen() const { return seen_; }
    // How many progress boxes came up (they are not answered).
    int progress_boxes() const { return progress_boxes_; }

    static Answer press(const QString& button_text);
    static Answer type(const QString& text);  // into the input dialog's line, then "OK"
    // Into a file dialog's name line, then Enter, as a person picks a file by its path.
    static Answer choose_file(const QString& path);

private:
    void poll();

    QTimer timer_;
    std::deque<Answer> answers_;
    std::vector<SeenDialog> seen_;
    QPointer<QWidget> last_;
    int progress_boxes_ = 0;
};

// Redirects a standard stream into a string for its lifetime.
class StreamCapture {
public:
    explicit StreamCapture(std::ostream& stream);
    ~StreamCapture();
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;
    std::string text() const { return buffer_.str(); }

private:
    std::ostream& stream_;
    std::ostringstream buffer_;
    std::streambuf* previous_;
};

}  // namespace morvane::testing
