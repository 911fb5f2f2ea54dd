#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

// Acts on the program's modal dialogs from a test, while their exec() runs.
//
// Each expected dialog is given beforehand by its class, an action and,
// optionally, a condition the dialog must meet first; the driver watches
// QApplication::activeModalWidget() and runs the actions in that order, each
// once, on a dialog it has not acted on yet. A dialog that the action leaves
// open stays open (the action may click, type or accept).
//
// Watchdog: when an expected dialog has not come (or not become ready) in
// time, the driver rejects every modal dialog it sees so that the test does
// not hang, and the test fails when the driver goes.
class ModalDialogDriver : public QObject
{
public:
    explicit ModalDialogDriver(int watchdogMs = 60000)
        : m_watchdogMs(watchdogMs)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
    }
    ~ModalDialogDriver() override
    {
        for (const Step& s : qAsConst(m_steps))
            QTest::qFail(qPrintable(QStringLiteral("expected modal dialog never came: %1").arg(s.what)), __FILE__,
                         __LINE__);
        if (m_timedOut)
            QTest::qFail("a modal dialog was rejected by the watchdog", __FILE__, __LINE__);
    }

    // The next modal dialog of class Dialog (once `ready` says so) gets `act`.
    template <class Dialog>
    void expect(std::function<void(Dialog*)> act, std::function<bool(Dialog*)> ready = nullptr)
    {
        Step s;
        s.what = QString::fromLatin1(Dialog::staticMetaObject.className());
        s.matches = [ready](QWidget* w) {
            auto* d = qobject_cast<Dialog*>(w);
            return d && (!ready || ready(d));
        };
        s.act = [act](QWidget* w) { act(qobject_cast<Dialog*>(w)); };
        m_steps.append(s);
        m_clock.start();
        m_timer.start();
    }

    int pending() const { return m_steps.size(); }
    int handled() const { return m_handled; }
    // Forgets the expectations still open.
    void clear() { m_steps.clear(); }

private:
    struct Step
    {
        QString what;
        std::function<bool(QWidget*)> matches;
        std::function<void(QWidget*)> act;
    };

    void poll()
    {
        if (m_acting)
            return;
        if (m_steps.isEmpty()) {
            m_timer.stop();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        const bool seen = modal && m_done.contains(modal);
        if (modal && !seen && modal->isVisible() && m_steps.first().matches(modal)) {
            const Step s = m_steps.takeFirst();
            m_done.append(modal);
            m_clock.start();
            m_acting = true;
            s.act(modal);
            m_acting = false;
            ++m_handled;
            return;
        }
        if (m_clock.elapsed() > m_watchdogMs) {
            m_timedOut = true;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(QDialog::Rejected);
        }
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    QList<Step> m_steps;
    QList<QPointer<QWidget>> m_done;
    int m_watchdogMs;
    int m_handled = 0;
    bool m_acting = false;
    bool m_timedOut = false;
};
