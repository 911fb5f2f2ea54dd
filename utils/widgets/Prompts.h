#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <QColor>
#include <QMessageBox>
#include <QString>

#include <functional>

class QPrinter;
class QWidget;

// The one way the program asks the user something in a modal window: message
// boxes, the open and save file dialogs, the print dialog and the colour
// choice. Every prompt first ends the
// application-wide wait cursor (endWaitCursor), so that the user never answers
// under an hourglass.
//
// A handler installed with setHandler() answers every prompt instead of a
// window; the tests install one that records and answers. Without a handler on
// the offscreen platform (where nobody could click) a prompt is written to
// stderr and gets its safe answer at once: Cancel, else No, else OK for a
// message box, no file name for a file dialog, no colour for a colour choice.
// It never blocks. Once the program is shutting down for a termination signal
// (EventLoopWait::shutdownRequested) no window is shown either: the prompt is
// logged and gets its safe answer.
//
// A further kind of prompt adds its Kind,
// the fields it needs in Request and Answer, and a static function here.
class TALVEXQTUTILS_EXPORT Prompts
{
public:
    enum Kind { Message, OpenFileName, SaveFileName, PrintDialog, ColorDialog };

    struct Request
    {
        Kind kind = Message;
        QWidget* parent = nullptr;
        QString title;        // window title; the caption of a file dialog
        QString text;         // message text; empty for a file dialog
        // Message boxes.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        // File dialogs.
        QString directory;    // starting directory or file name
        QString filter;       // "Export (*.tqe);;All files (*)"
        int fileOptions = 0;  // QFileDialog::Options, e.g. DontConfirmOverwrite
        // Print dialog: the printer it sets up (a handler configures it as a
        // user would: queue, paper, output file) and the dialog's options
        // (QAbstractPrintDialog::PrintDialogOptions).
        QPrinter* printer = nullptr;
        int printOptions = 0;
        // Colour choice: the colour it starts from.
        QColor color;
    };

    struct Answer
    {
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        QString fileName;     // empty: cancelled
        QString selectedFilter;
        bool accepted = false; // print dialog: true to print
        QColor color;          // colour choice: invalid when cancelled
    };

    using Handler = std::function<Answer(const Request&)>;

    // Installs the handler (an empty one removes it) and returns the one it
    // replaces.
    static Handler setHandler(Handler handler);
    static bool hasHandler();

    // A message box with the given icon, title, text and buttons; the answer
    // is the button pressed (the escape button when the box is closed).
    static QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                               const QString& text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    // The usual forms: one OK button; a question offers Yes and No without a
    // default button.
    static void information(QWidget* parent, const QString& title, const QString& text);
    static void warning(QWidget* parent, const QString& title, const QString& text);
    static void critical(QWidget* parent, const QString& title, const QString& text);
    static QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text);

    // The chosen file name; empty when cancelled. A name chosen for saving
    // without a suffix gets the suffix of the filter it was chosen under
    // ("*.tqe" gives ".tqe"), so that a proposed name without one is never
    // refused afterwards. `options` are QFileDialog::Options.
    static QString openFileName(QWidget* parent, const QString& caption, const QString& directory = QString(),
                                const QString& filter = QString(), QString* selectedFilter = nullptr);
    static QString saveFileName(QWidget* parent, const QString& caption, const QString& directory = QString(),
                                const QString& filter = QString(), QString* selectedFilter = nullptr,
                                int options = 0);
    // The suffix (without the dot) of the first pattern "*.ext" of a filter
    // such as "Export (*.tqe *.xml)"; empty for "*" or "*.*".
    static QString filterSuffix(const QString& filter);

    // The print dialog for `printer` with the given options
    // (QAbstractPrintDialog::PrintDialogOptions); true when the user chose to
    // print, the printer then set up as chosen.
    static bool printDialog(QPrinter* printer, QWidget* parent, int options);

    // The colour dialog starting from `initial`; the chosen colour, invalid
    // when cancelled.
    static QColor color(const QColor& initial, QWidget* parent, const QString& title = QString());

    // Closes every prompt open now (the program is shutting down): each one
    // returns its safe answer (see above), whatever its window or handler
    // answers.
    static void closeOpen();

    // What a prompt answers when nobody can: see above.
    static Answer safeAnswer(const Request& request);
    // One line naming the prompt, for logs and failure messages.
    static QString describe(const Request& request);

private:
    static Answer ask(const Request& request);
    // The open or save file name prompt (kind OpenFileName or SaveFileName).
    static QString askFileName(Kind kind, QWidget* parent, const QString& caption, const QString& directory,
                               const QString& filter, QString* selectedFilter, int options);
    static Answer askUser(const Request& request);
};
