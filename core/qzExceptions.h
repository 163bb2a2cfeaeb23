#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of every exception the system raises: a message text and the class name that
// messages such as "Error %s in script function %s." show.
class Exception : public std::exception {
public:
    explicit Exception(const QString& message = QString());
    ~Exception() override;

    const QString& Message() const { return m_message; }
    void SetMessage(const QString& message);
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// Declares an exception class that only names itself.
#define OF_DECLARE_EXCEPTION(Name, Base)                                                           \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
        QString ClassName() const override { return QStringLiteral(#Name); }                       \
    };

// The silent abort: ends the current operation (inside a run: the run, as aborted) without
// an error box.
class EAbort : public Exception {
public:
    explicit EAbort(const QString& message = QStringLiteral("Operation aborted"))
        : Exception(message) {}
    QString ClassName() const override { return QStringLiteral("EAbort"); }
};

OF_DECLARE_EXCEPTION(EStopException, Exception) // the Stop action: ends the run as stopped
OF_DECLARE_EXCEPTION(EBreakLoop, Exception)     // ends the innermost iterator
OF_DECLARE_EXCEPTION(EConvertError, Exception)
OF_DECLARE_EXCEPTION(EVariantError, Exception)
OF_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError)
OF_DECLARE_EXCEPTION(EListError, Exception)
OF_DECLARE_EXCEPTION(EInOutError, Exception)
OF_DECLARE_EXCEPTION(EFOpenError, Exception)
OF_DECLARE_EXCEPTION(EZeroDivide, Exception)
OF_DECLARE_EXCEPTION(EDivByZero, Exception)
OF_DECLARE_EXCEPTION(EOverflow, Exception)

// The message of the exception being handled, of whatever kind: ours give their message,
// running out of memory "Out of memory", others their what() text. Only inside a handler.
QString CurrentExceptionMessage();

// Raises the silent abort.
[[noreturn]] void Abort();

// The list index error of the class library: "List index out of bounds (%d)".
[[noreturn]] void RaiseListIndexError(qsizetype index);
