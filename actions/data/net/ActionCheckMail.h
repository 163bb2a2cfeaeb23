#pragma once

// Logs in to a POP3 mailbox and tells how many messages arrived since the previous run of the
// same action.

#include "flow/ActionProgress.h"
#include "flow/FlowAction.h"

class TCheckMailAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Host, UserName, Password: String; Port: Integer")
    Q_PROPERTY(QString Host READ Host WRITE SetHost)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
public:
    Q_INVOKABLE explicit TCheckMailAction(QObject* owner = nullptr);

    QString Host() const { return m_host; }
    void SetHost(const QString& text) { m_host = text; }
    int Port() const { return m_port; }
    void SetPort(int value) { m_port = value; }
    QString UserName() const { return m_userName; }
    void SetUserName(const QString& text) { m_userName = text; }
    // Coded in the project file as the send-mail action's.
    QString Password() const;
    void SetPassword(const QString& text);

    // The count the previous run saw (not stored; kept for the life of the object).
    int LastCount() const { return m_lastCount; }
    QString StatusText() const { return m_progress.Text(); }

    void Execute() override;
    void PaintProgress(QPainter* canvas, const QRect& rect) override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 22; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_host;
    int m_port = 110;
    QString m_userName;
    QString m_password;
    int m_lastCount = 0;
    TActionProgress m_progress;
};
