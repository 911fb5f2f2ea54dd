#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class PLC;
class QXmlStreamReader;

// Base of every definition-file object that carries texts: title, help and the
// two axis titles, each per language (keyed by the BCP 47 name of the locale
// given in the file). Readers get the text of the owning controller's current
// locale, or an empty text: there is no fallback to another language.
class PLCItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString help READ help NOTIFY helpChanged)
    Q_PROPERTY(QString titleAxisX READ titleAxisX)
    Q_PROPERTY(QString titleAxisY READ titleAxisY)
    Q_PROPERTY(PLC* plc READ plc)

public:
    PLCItem(PLC* plc, QObject* parent);
    ~PLCItem() override;

    virtual QString title() const;
    virtual QString help() const;
    virtual QString titleAxisX() const;
    virtual QString titleAxisY() const;
    virtual const PLC* plc() const;
    virtual PLC* plc();

    // Reads one TITLE, HELP, TITLE_AXIS_X or TITLE_AXIS_Y element whose start
    // tag the reader has just read; consumes it through its end tag. Without a
    // "lang" attribute the reader is put in error and nothing is stored.
    void readText(QXmlStreamReader& reader);

    // Copies the four text tables and the owner; QObject identity, parent and
    // connections stay.
    PLCItem& operator=(const PLCItem& other);

    // The language key of a locale as the text tables use it.
    static QString languageKey(const QLocale& locale);

    // The owning controller. A plain member: the stored-data tab points the
    // root menu item of a loaded backup at another controller.
    PLC* m_plc = nullptr;

signals:
    void titleChanged(QString title);
    void helpChanged(QString help);

protected slots:
    void onLocaleChanged();

protected:
    QString textFor(const QHash<QString, QString>& table) const;

    QHash<QString, QString> m_titles;
    QHash<QString, QString> m_helps;
    QHash<QString, QString> m_titlesAxisX;
    QHash<QString, QString> m_titlesAxisY;
};
