#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <memory>

class EventLoopPacer;
class PLC;
class PLCEnumItem;
class PLCStructure;
class PLCUnitItem;
class PLCDefFileTextReader;

// Reads one definition file into a controller in one forward pass: units,
// languages, structures with their fields, enumerations and texts, the
// history record template and the menu. The file succeeds as a whole or
// fails: every content error is raised on the XML reader, which ends the pass,
// and one error entry with line and column goes to the controller's logger.
// What was added before an error stays; the callers clear the controller.
class PLCDefFileReader
{
public:
    // Sizes and counts beyond these are refused as a broken file.
    static constexpr int MaxStructureSize = 65536;
    static constexpr int MaxItemSize = 65536;

    // `plc` must not be null; it receives everything the file describes.
    explicit PLCDefFileReader(PLC* plc);
    ~PLCDefFileReader();

    PLCDefFileReader(const PLCDefFileReader&) = delete;
    PLCDefFileReader& operator=(const PLCDefFileReader&) = delete;

    // `data` in its stored form (scrambled and compressed); `fileName` the
    // eight-character base name it was found under.
    bool read(const QByteArray& data, const QString& fileName);
    // The same for the plain XML document.
    bool readXml(const QByteArray& xml, const QString& fileName);

    // A pacer that lets the event loop turn while a large file is read (the
    // file is read on the GUI thread); null, the default, reads in one piece.
    void setPacer(EventLoopPacer* pacer) { m_pacer = pacer; }

    // The reader's error after a failed read: message, line and column.
    QString errorString() const { return m_errorString; }
    qint64 errorLine() const { return m_errorLine; }
    qint64 errorColumn() const { return m_errorColumn; }

private:
    void startElement();
    void endElement();

    void readRoot();
    void readStructure();
    void readItem();
    void readEnum();
    void readUnit();
    void readMenu();
    void readText();
    void readLanguage();
    void endStructure();
    void endEnum();

    void raise(const QString& message);
    // The innermost open structure: the nested one, else the top one.
    PLCStructure* openStructure() const;
    // Reads an optional size-like attribute into `out`; false (error raised)
    // when it is negative or above `max`.
    bool readBounded(const QXmlStreamAttributes& attributes, QLatin1String name, int max, int& out);

    PLC* m_plc;
    QXmlStreamReader m_reader;
    QString m_fileName;
    EventLoopPacer* m_pacer = nullptr;
    std::unique_ptr<PLCDefFileTextReader> m_texts;

    PLCStructure* m_top = nullptr;
    PLCStructure* m_nested = nullptr;
    PLCEnumItem* m_enum = nullptr;
    PLCUnitItem* m_unit = nullptr;

    QString m_errorString;
    qint64 m_errorLine = 0;
    qint64 m_errorColumn = 0;
};
