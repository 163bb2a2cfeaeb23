#include "qzExceptions.h"

Exception::Exception(const QString& message) {
    SetMessage(message);
}

Exception::~Exception() = default;

void Exception::SetMessage(const QString& message) {
    m_message = message;
    m_what = message.toUtf8();
}

void Abort() {
    throw EAbort();
}

void RaiseListIndexError(qsizetype index) {
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}
