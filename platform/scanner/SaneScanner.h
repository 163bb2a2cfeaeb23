#pragma once

// Scanners and cameras through SANE, where Windows has TWAIN: the sources the SANE back-ends
// find, one chosen, and the pictures it delivers, kept in memory (nothing is spooled to a
// file). One scanner object serves the process; its calls are serialised.

#include "core/qzExceptions.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

OF_DECLARE_EXCEPTION(EScannerError, Exception)

// The colours asked of the source.
enum class TScanMode { BlackWhite, Gray, Color };

// One delivered picture as the source sent it: rows top first, each BytesPerLine long; grey
// or RGB samples of Depth bits (1: a set bit is black, as SANE sends line art; 16: native
// byte order).
struct TScannedPicture {
    int Width = 0;
    int Height = 0;
    int Depth = 8;
    bool Color = false;
    int BytesPerLine = 0;
    int Resolution = 0; // dots per inch; 0 when the source does not say
    QByteArray Data;
};

class TSaneScanner {
public:
    // The process's scanner; SANE starts on first use.
    static TSaneScanner& Instance();
    ~TSaneScanner();
    TSaneScanner(const TSaneScanner&) = delete;
    TSaneScanner& operator=(const TSaneScanner&) = delete;

    // The names of the sources the back-ends find now ("test:0"); raises EScannerError when
    // SANE cannot start.
    QStringList SourceNames();
    // Chooses the source of that name when it is in the list; otherwise the one chosen before
    // stays (the first of the list when none was). Answers the chosen name.
    QString SelectSource(const QString& name);
    QString SelectedSource() const;

    // Opens the chosen source, asks it for the mode (where it has the option), and reads every
    // picture it delivers: one from a flatbed, each page from a document feeder. A picture
    // larger than limitBytes is refused before it is read on. Raises EScannerError with the
    // back-end's words.
    QList<TScannedPicture> Acquire(TScanMode mode, qint64 limitBytes);

    // Forgets the back-ends' state, so that a new SANE_CONFIG_DIR takes effect (tests).
    void Restart();

private:
    TSaneScanner() = default;
    void Start();

    mutable QMutex m_lock;
    bool m_started = false;
    QString m_selected;
};
