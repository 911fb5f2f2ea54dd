/*
 * Turns each kind of question into a Request and passes it to ask(), which decides who answers. An
 * installed handler comes first, then the safe answer during shutdown, then the safe answer on the
 * offscreen platform, and last a real window from askUser(). While a prompt runs, its entry sits
 * in gOpen, so prompts can nest and closeOpen() can reach them from code that runs inside one.
 * File names get a second pass in askFileName(), so answers from a handler and from a dialog are
 * completed alike.
 */
#include "Prompts.h"

#include "EventLoopWait.h"
#include "Helpers.h"

#include <log4qt/logger.h>

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QPointer>
#include <QVector>
#include <QPrintDialog>
#include <QRegularExpression>

#include <cstdio>

namespace {

// Prompts come from the GUI thread only; the lock keeps a handler swap from
// another thread (a test's helper) safe all the same.
QMutex gHandlerMutex;
// Empty means no handler; read and written under gHandlerMutex only.
Prompts::Handler gHandler;

// The switch has no default label, so a compiler that checks enum switches can point at a kind
// left out; the last return covers values outside the enum.
const char* kindName(Prompts::Kind kind)
{
    switch (kind) {
    case Prompts::Message:
        return "message";
    case Prompts::OpenFileName:
        return "open file";
    case Prompts::SaveFileName:
        return "save file";
    case Prompts::PrintDialog:
        return "print dialog";
    case Prompts::ColorDialog:
        return "colour";
    }
    return "prompt";
}

const char* iconName(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Information:
        return "information";
    case QMessageBox::Warning:
        return "warning";
    case QMessageBox::Critical:
        return "critical";
    case QMessageBox::Question:
        return "question";
    case QMessageBox::NoIcon:
        break;
    }
    return "plain";
}

// The prompts open now, innermost last; only touched on the GUI thread.
struct OpenPrompt
{
    QPointer<QDialog> dialog; // the window asking, when it is a dialog of ours
    // Set by closeOpen(); ask() then drops the answer it got and returns the safe one.
    bool closed = false;
};
// Holds addresses of entries living inside the scopes on ask()'s stack and owns none of them.
QVector<OpenPrompt*> gOpen;

// Registers the prompt for closeOpen() while it lives.
class OpenPromptScope
{
public:
    OpenPromptScope() { gOpen.append(&m_prompt); }
    // Runs on every way out of ask(), a throwing handler included, so no dangling address stays in
    // the list.
    ~OpenPromptScope() { gOpen.removeOne(&m_prompt); }
    OpenPrompt& prompt() { return m_prompt; }

private:
    OpenPrompt m_prompt;
};

void setOpenDialog(QDialog* dialog)
{
    // The last entry belongs to the ask() call that is now in askUser(), since inner prompts have
    // removed theirs by the time they return.
    if (!gOpen.isEmpty())
        gOpen.last()->dialog = dialog;
}

bool nobodyToAsk()
{
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

} // namespace

Prompts::Handler Prompts::setHandler(Handler handler)
{
    QMutexLocker locker(&gHandlerMutex);
    // The old handler goes back to the caller, so a helper can install its own for a while and
    // then restore the former one.
    Handler previous = std::move(gHandler);
    gHandler = std::move(handler);
    return previous;
}

bool Prompts::hasHandler()
{
    QMutexLocker locker(&gHandlerMutex);
    return bool(gHandler);
}

Prompts::Answer Prompts::ask(const Request& request)
{
    endWaitCursor();
    // Registered before anybody is asked, so that a closeOpen() called while the handler runs
    // marks this prompt too.
    OpenPromptScope open;
    Handler handler;
    {
        // The handler is copied under the lock and called after its release. The mutex is not
        // recursive, so a handler that calls setHandler() or raises another prompt would otherwise
        // deadlock.
        QMutexLocker locker(&gHandlerMutex);
        handler = gHandler;
    }
    if (handler) {
        const Answer answer = handler(request);
        // The flag must be read after the handler returns, because closeOpen() may have set it in
        // the meantime.
        return open.prompt().closed ? safeAnswer(request) : answer;
    }
    if (EventLoopWait::shutdownRequested()) {
        // The program is closing for a termination signal: a window waiting
        // for an answer would keep it alive.
        const Answer answer = safeAnswer(request);
        Log4Qt::Logger::logger("Prompts")->warn("Not asked, the program is shutting down: %1", describe(request));
        return answer;
    }
    if (nobodyToAsk()) {
        const Answer answer = safeAnswer(request);
        // For a message box the button value is printed in hexadecimal: a box with only OK gives
        // "button 0x400". The other kinds have no button, and their safe answer amounts to a
        // cancel.
        const QString given = request.kind == Message
                                  ? QStringLiteral("button 0x%1").arg(uint(answer.button), 0, 16)
                                  : QStringLiteral("cancelled");
        std::fprintf(stderr, "Prompt without a user (%s): %s\n", qPrintable(given), qPrintable(describe(request)));
        return answer;
    }
    const Answer answer = askUser(request);
    return open.prompt().closed ? safeAnswer(request) : answer;
}

void Prompts::closeOpen()
{
    // reject() makes the dialog's exec() loop end, but exec() returns only once control gets back
    // to it. The entries are therefore removed after this loop, not during it. An entry without a
    // dialog, such as one a handler is answering, is only marked.
    for (OpenPrompt* open : qAsConst(gOpen)) {
        open->closed = true;
        if (open->dialog)
            open->dialog->reject();
    }
}

Prompts::Answer Prompts::askUser(const Request& request)
{
    Answer answer;
    switch (request.kind) {
    case Message: {
        QMessageBox box(request.icon, request.title, request.text, request.buttons, request.parent);
        // With NoButton the choice of a default is left to QMessageBox.
        if (request.defaultButton != QMessageBox::NoButton)
            box.setDefaultButton(request.defaultButton);
        // Has to come before exec(), which blocks until the box is closed; closeOpen() could not
        // reject it otherwise.
        setOpenDialog(&box);
        answer.button = QMessageBox::StandardButton(box.exec());
        break;
    }
    case OpenFileName:
        answer.fileName = QFileDialog::getOpenFileName(request.parent, request.title, request.directory,
                                                       request.filter, &answer.selectedFilter);
        break;
    case SaveFileName: {
        // The dialog adds the chosen filter's suffix itself, before it asks
        // whether to overwrite, so the question is about the real file.
        QFileDialog dialog(request.parent, request.title, request.directory, request.filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOptions(QFileDialog::Options(request.fileOptions));
        // Set once by hand because filterSelected reports only later choices. With "Export
        // (*.tqe);;All files (*)" the suffix starts as "tqe" and becomes empty when the user
        // switches to the second filter.
        dialog.setDefaultSuffix(filterSuffix(dialog.selectedNameFilter()));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog](const QString& filter) { dialog.setDefaultSuffix(filterSuffix(filter)); });
        setOpenDialog(&dialog);
        // On a cancel the file name stays empty, which askFileName() takes as cancelled.
        if (dialog.exec() == QDialog::Accepted) {
            answer.fileName = dialog.selectedFiles().value(0);
            answer.selectedFilter = dialog.selectedNameFilter();
        }
        break;
    }
    case PrintDialog: {
        // Without a printer there is nothing to set up, so the answer stays at not accepted.
        if (!request.printer)
            break;
        QPrintDialog dialog(request.printer, request.parent);
        dialog.setOptions(QAbstractPrintDialog::PrintDialogOptions(request.printOptions));
        setOpenDialog(&dialog);
        answer.accepted = dialog.exec() == QDialog::Accepted;
        break;
    }
    case ColorDialog:
        answer.color = QColorDialog::getColor(request.color, request.parent, request.title);
        break;
    }
    return answer;
}

Prompts::Answer Prompts::safeAnswer(const Request& request)
{
    // A default Answer already means cancelled for the other kinds: no file name, not accepted, an
    // invalid colour.
    Answer answer;
    if (request.kind != Message)
        return answer;
    // The order of the list is the order of preference, and only a button the box really offers is
    // taken. Yes and No give No; Save, Discard and Cancel give Cancel. A box with Yes alone
    // matches nothing and yields NoButton, so callers must cope with that value.
    for (QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok, QMessageBox::Close,
                                          QMessageBox::Abort}) {
        if (request.buttons & b) {
            answer.button = b;
            break;
        }
    }
    return answer;
}

QString Prompts::describe(const Request& request)
{
    // Each part is formatted by itself and then appended, so a "%1" inside a title or text is not
    // replaced by a later argument. A warning titled "Export" with the text "Disk full" gives:
    // message (warning) "Export": Disk full.
    QString line = QString::fromLatin1(kindName(request.kind));
    if (request.kind == Message)
        line += QStringLiteral(" (%1)").arg(QLatin1String(iconName(request.icon)));
    if (!request.title.isEmpty())
        line += QStringLiteral(" \"%1\"").arg(request.title);
    if (!request.text.isEmpty())
        line += QStringLiteral(": %1").arg(request.text);
    if (request.kind != Message && !request.directory.isEmpty())
        line += QStringLiteral(" in %1").arg(request.directory);
    if (request.kind == ColorDialog && request.color.isValid())
        line += QStringLiteral(" from %1").arg(request.color.name());
    return line;
}

QMessageBox::StandardButton Prompts::message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                             const QString& text, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    Request r;
    r.kind = Message;
    r.icon = icon;
    r.parent = parent;
    r.title = title;
    r.text = text;
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    // Fields not set above keep the defaults of Request, which the other kinds of prompt use.
    return ask(r).button;
}

void Prompts::information(QWidget* parent, const QString& title, const QString& text)
{
    message(QMessageBox::Information, parent, title, text);
}

void Prompts::warning(QWidget* parent, const QString& title, const QString& text)
{
    message(QMessageBox::Warning, parent, title, text);
}

void Prompts::critical(QWidget* parent, const QString& title, const QString& text)
{
    message(QMessageBox::Critical, parent, title, text);
}

QMessageBox::StandardButton Prompts::question(QWidget* parent, const QString& title, const QString& text)
{
    // Since No is among the buttons and Cancel is not, the safe answer to a question is No.
    return message(QMessageBox::Question, parent, title, text, QMessageBox::Yes | QMessageBox::No);
}

QString Prompts::filterSuffix(const QString& filter)
{
    // Needs at least one letter, digit or underscore after "*.", so "*.*" does not match and
    // captured(1) is then empty. In "Export (*.tqe *.xml)" the first match wins and gives "tqe".
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9_]+)"));
    return pattern.match(filter).captured(1);
}

QString Prompts::askFileName(Kind kind, QWidget* parent, const QString& caption, const QString& directory,
                             const QString& filter, QString* selectedFilter, int options)
{
    Request r;
    r.kind = kind;
    r.parent = parent;
    r.title = caption;
    r.directory = directory;
    r.filter = filter;
    r.fileOptions = options;
    const Answer a = ask(r);
    QString fileName = a.fileName;
    // A cancel returns before selectedFilter is written, so the caller's variable keeps its old
    // value.
    if (fileName.isEmpty())
        return fileName;
    // An answer may name no filter, for instance one from a handler; the first entry of the list
    // then counts, "Export (*.tqe)" out of "Export (*.tqe);;All files (*)".
    const QString chosenFilter =
        a.selectedFilter.isEmpty() ? filter.section(QStringLiteral(";;"), 0, 0) : a.selectedFilter;
    // What follows the last dot of a proposed "TQ 2026.0042 20261212" is no
    // suffix: a suffix holds no blank.
    const QString ownSuffix = QFileInfo(fileName).suffix();
    // Under "*.tqe" the name above thus becomes "TQ 2026.0042 20261212.tqe", while "data.xml"
    // counts as having a suffix and stays as it is.
    const bool hasSuffix = !ownSuffix.isEmpty() && !ownSuffix.contains(QRegularExpression(QStringLiteral("\\s")));
    if (kind == SaveFileName && !hasSuffix) {
        // As the dialogs elsewhere do; a name ending in a dot keeps it out.
        const QString suffix = filterSuffix(chosenFilter);
        if (!suffix.isEmpty() && !fileName.endsWith(QLatin1Char('.')))
            fileName += QLatin1Char('.') + suffix;
    }
    if (selectedFilter)
        *selectedFilter = chosenFilter;
    return fileName;
}

QString Prompts::openFileName(QWidget* parent, const QString& caption, const QString& directory,
                              const QString& filter, QString* selectedFilter)
{
    return askFileName(OpenFileName, parent, caption, directory, filter, selectedFilter, 0);
}

QString Prompts::saveFileName(QWidget* parent, const QString& caption, const QString& directory,
                              const QString& filter, QString* selectedFilter, int options)
{
    return askFileName(SaveFileName, parent, caption, directory, filter, selectedFilter, options);
}

bool Prompts::printDialog(QPrinter* printer, QWidget* parent, int options)
{
    // Returns before ask(), so a handler never sees a print request without a printer.
    if (!printer)
        return false;
    Request r;
    r.kind = PrintDialog;
    r.parent = parent;
    r.printer = printer;
    r.printOptions = options;
    return ask(r).accepted;
}

QColor Prompts::color(const QColor& initial, QWidget* parent, const QString& title)
{
    Request r;
    r.kind = ColorDialog;
    r.parent = parent;
    r.title = title;
    r.color = initial;
    // Callers check isValid() to tell a cancel from a choice.
    return ask(r).color;
}
