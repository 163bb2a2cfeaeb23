#include "qzExceptions.h"

#include <new>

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

QString CurrentExceptionMessage() {
    try {
        throw;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
