/*
 * Holds the address, the target file and the timeout of an HTTP download. Address and file name
 * are declared properties, kept with their variables unexpanded until a run.
 */
#pragma once

// Downloads one URL into a file.

#include "flow/FlowAction.h"

class TGetHTTPAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Location, FileName: String")
    Q_PROPERTY(QString Location READ Location WRITE SetLocation)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
public:
    Q_INVOKABLE explicit TGetHTTPAction(QObject* owner = nullptr);

    QString Location() const { return m_location; }
    void SetLocation(const QString& text) { m_location = text; }
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& text) { m_fileName = text; }

    // Milliseconds the download waits for a sign of life of the server.
    int Timeout() const { return m_timeout; }
    // The timeout has no Q_PROPERTY, so it can be set only from code. A run hands it to its client
    // at the start; later changes count from the next run.
    void SetTimeout(int milliseconds) { m_timeout = milliseconds; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 74; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_location;
    QString m_fileName;
    // Has no initial value here: the constructor must set it.
    int m_timeout;
};
