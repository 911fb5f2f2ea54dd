#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers the one modal dialog a command opens. The dialog runs its own
// event loop inside the command's slot, so it is answered from a timer that
// looks for it. Without an answer nothing is expected and handled() is true
// at once; the caller waits for handled() with its own watchdog.
class ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(QWidget*)> answer)
        : m_answer(std::move(answer))
        , m_handled(!m_answer)
    {
        if (!m_answer)
            return;
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (QWidget* widget = QApplication::activeModalWidget()) {
                m_poll.stop();
                m_answer(widget);
                m_handled = true;
            }
        });
        m_poll.start(20);
    }

    bool handled() const { return m_handled; }

private:
    std::function<void(QWidget*)> m_answer;
    bool m_handled;
    QTimer m_poll;
};
