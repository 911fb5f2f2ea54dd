#pragma once

#include "Prompts.h"

#include <QList>
#include <QRegularExpression>
#include <QtTest>

#include <functional>

class QPrinter;

// Answers the program's prompts (Prompts) in a test and keeps them. Each
// expected prompt is given beforehand with a pattern its text (or, for a file
// dialog, its caption) must match and the answer to give; prompts are
// answered in that order. A prompt that was not expected, or that does not
// match, fails the running test and gets the safe answer; expectations still
// open when the recorder goes fail the test as well.
class PromptRecorder
{
public:
    PromptRecorder()
    {
        m_previous = Prompts::setHandler([this](const Prompts::Request& r) { return answer(r); });
    }
    ~PromptRecorder()
    {
        Prompts::setHandler(m_previous);
        for (const Expected& e : qAsConst(m_expected)) {
            const QString text = QStringLiteral("expected prompt never came: %1").arg(e.pattern.pattern());
            QTest::qFail(qPrintable(text), __FILE__, __LINE__);
        }
    }
    PromptRecorder(const PromptRecorder&) = delete;
    PromptRecorder& operator=(const PromptRecorder&) = delete;

    // The next prompt is a message box whose text matches `pattern`.
    // `whileOpen` runs before the answer is given, as what happens while the
    // box is open (it may serve events and wait).
    void expectMessage(const QString& pattern, QMessageBox::StandardButton button = QMessageBox::Ok,
                       std::function<void(const Prompts::Request&)> whileOpen = nullptr)
    {
        Prompts::Answer a;
        a.button = button;
        m_expected.append({Prompts::Message, QRegularExpression(pattern), a, nullptr, std::move(whileOpen)});
    }
    // The next prompt is a file dialog of the kind whose caption matches
    // `pattern`; an empty file name cancels it. `selectedFilter` is the
    // filter the name is chosen under (empty: the dialog's first).
    void expectFile(Prompts::Kind kind, const QString& pattern, const QString& fileName,
                    const QString& selectedFilter = QString())
    {
        Prompts::Answer a;
        a.fileName = fileName;
        a.selectedFilter = selectedFilter;
        m_expected.append({kind, QRegularExpression(pattern), a});
    }

    // The next prompt is a print dialog: `configure` sets the printer up as
    // the user would (output file, paper) and the dialog is accepted; without
    // it the dialog is cancelled.
    void expectPrint(std::function<void(QPrinter*)> configure)
    {
        Prompts::Answer a;
        a.accepted = bool(configure);
        m_expected.append({Prompts::PrintDialog, QRegularExpression(), a, std::move(configure)});
    }

    // The next prompt is a colour choice; `color` is the one chosen, an
    // invalid colour cancels it.
    void expectColor(const QColor& color)
    {
        Prompts::Answer a;
        a.color = color;
        m_expected.append({Prompts::ColorDialog, QRegularExpression(), a});
    }

    // Every prompt seen, in order.
    const QList<Prompts::Request>& prompts() const { return m_seen; }
    int count() const { return m_seen.size(); }
    bool allAnswered() const { return m_expected.isEmpty(); }
    void clear()
    {
        m_seen.clear();
        m_expected.clear();
    }

private:
    struct Expected
    {
        Prompts::Kind kind;
        QRegularExpression pattern;
        Prompts::Answer answer;
        std::function<void(QPrinter*)> configurePrinter = {};
        std::function<void(const Prompts::Request&)> whileOpen = {};
    };

    Prompts::Answer answer(const Prompts::Request& r)
    {
        m_seen.append(r);
        const QString subject = r.kind == Prompts::Message ? r.text : r.title;
        if (m_expected.isEmpty()) {
            QTest::qFail(qPrintable(QStringLiteral("unexpected prompt: %1").arg(Prompts::describe(r))), __FILE__,
                         __LINE__);
            return Prompts::safeAnswer(r);
        }
        const Expected e = m_expected.takeFirst();
        if (e.kind != r.kind || !e.pattern.match(subject).hasMatch()) {
            QTest::qFail(qPrintable(QStringLiteral("prompt %1 does not match the expected \"%2\"")
                                        .arg(Prompts::describe(r), e.pattern.pattern())),
                         __FILE__, __LINE__);
            return Prompts::safeAnswer(r);
        }
        if (e.configurePrinter && r.printer)
            e.configurePrinter(r.printer);
        if (e.whileOpen)
            e.whileOpen(r);
        return e.answer;
    }

    Prompts::Handler m_previous;
    QList<Expected> m_expected;
    QList<Prompts::Request> m_seen;
};
