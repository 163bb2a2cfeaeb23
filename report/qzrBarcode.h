#pragma once

// The barcode printable and the component that encodes and draws its symbol. The element
// widths of most symbologies come from libzint; Code 128 and GS1-128 are encoded here, since
// the printable asks for one fixed code set (A, B or C) and libzint picks its sets itself.
// The bars are drawn with QPainter at the printable's module width.

#include "qzrBands.h"

#include <QFont>
#include <QObject>

// The symbologies and text options, shared by the component and the printable.
class TqzrBarcodeKinds : public QObject {
    Q_OBJECT
public:
    enum TBarcodeType {
        bcCode_2_5_interleaved,
        bcCode_2_5_industrial,
        bcCode_2_5_matrix,
        bcCode39,
        bcCode39Extended,
        bcCode128A,
        bcCode128B,
        bcCode128C,
        bcCode93,
        bcCode93Extended,
        bcCodeMSI,
        bcCodePostNet,
        bcCodeCodabar,
        bcCodeEAN8,
        bcCodeEAN13,
        bcCodeUPC_A,
        bcCodeUPC_E0,
        bcCodeUPC_E1,
        bcCodeUPC_Supp2,
        bcCodeUPC_Supp5,
        bcCodeEAN128A,
        bcCodeEAN128B,
        bcCodeEAN128C
    };
    Q_ENUM(TBarcodeType)
    enum TBarcodeOption { bcoNone, bcoCode, bcoTyp, bcoBoth };
    Q_ENUM(TBarcodeOption)
    enum TShowTextPosition {
        stpTopLeft,
        stpTopRight,
        stpTopCenter,
        stpBottomLeft,
        stpBottomRight,
        stpBottomCenter
    };
    Q_ENUM(TShowTextPosition)
};
using TBarcodeType = TqzrBarcodeKinds::TBarcodeType;

// An encoded symbol: element widths in modules, bar first, bars and spaces alternating.
struct TBarcodePattern {
    QList<int> Elements;
    // Two-width symbologies: which elements are wide (drawn Ratio modules wide).
    bool TwoWidths = false;
    QList<bool> Wide;
    // POSTNET: which bars are half high.
    QList<bool> Short;
    // The text under or over the bars: the code with its check characters.
    QString Text;
    // Why the code could not be encoded; the pattern is empty then.
    QString Error;

    // The width in pixels at a module and a wide-to-narrow ratio.
    int PixelWidth(int modul, double ratio) const;
    int ElementPixels(int index, int modul, double ratio) const;
};

TBarcodePattern EncodeBarcode(TBarcodeType type, const QByteArray& code, bool checkSum);
QString BarcodeTypeName(TBarcodeType type);

// The drawing component: settings, placement in pixels of the canvas drawn on, and drawing.
class TqzBarcode {
public:
    using TShowText = TqzrBarcodeKinds::TBarcodeOption;
    using TTextPosition = TqzrBarcodeKinds::TShowTextPosition;

    int Modul = 1;
    double Ratio = 2.0;
    TBarcodeType Typ = TqzrBarcodeKinds::bcCodeEAN13;
    QByteArray Text;
    double Angle = 0;
    TShowText ShowText = TqzrBarcodeKinds::bcoNone;
    bool CheckSum = false;
    TTextPosition ShowTextPosition = TqzrBarcodeKinds::stpTopLeft;
    QFont Font;
    int Left = 0, Top = 0, Height = 0;

    const TBarcodePattern& Pattern() const;
    // Rescales the module so that the pattern fits: Modul * width / the pattern's width. A
    // pattern wider than width at one pixel a module keeps one pixel and overflows.
    void SetWidth(int width);
    int Width() const;
    // How many pixels the last SetWidth could not fit (0 when the pattern fits).
    int Overflow() const { return m_overflow; }
    // Bars and text; the painter's state is left as it was.
    void DrawBarcode(QPainter& canvas) const;

private:
    mutable TBarcodePattern m_pattern;
    mutable QByteArray m_encodedText;
    mutable int m_encodedTyp = -1;
    mutable bool m_encodedCheck = false;
    int m_overflow = 0;
};

class TqzrBarcode : public TqzrPrintable {
    Q_OBJECT
    using TBarcodeTypeEnum = TqzrBarcodeKinds::TBarcodeType;
    using TBarcodeOption = TqzrBarcodeKinds::TBarcodeOption;
    using TShowTextPosition = TqzrBarcodeKinds::TShowTextPosition;

private:
    Q_PROPERTY(int Modul READ Modul WRITE SetModul)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(TqzrBarcodeKinds::TBarcodeType BarcodeType READ BarcodeType WRITE SetBarcodeType)
    Q_PROPERTY(QString Code READ Code WRITE SetCode)
    Q_PROPERTY(double Angle READ Angle WRITE SetAngle)
    Q_PROPERTY(TqzrBarcodeKinds::TBarcodeOption ShowText READ ShowText WRITE SetShowText)
    Q_PROPERTY(bool CheckSum READ CheckSum WRITE SetCheckSum)
    Q_PROPERTY(TqzrBarcodeKinds::TShowTextPosition ShowTextPosition READ ShowTextPosition WRITE
                   SetShowTextPosition)
    Q_CLASSINFO("default:Modul", "1")
    Q_CLASSINFO("default:Ratio", "2")
    Q_CLASSINFO("default:BarcodeType", "bcCodeEAN13")
    Q_CLASSINFO("default:Angle", "0")
    Q_CLASSINFO("default:ShowText", "bcoNone")
    Q_CLASSINFO("default:CheckSum", "false")
    Q_CLASSINFO("default:ShowTextPosition", "stpTopLeft")

public:
    Q_INVOKABLE explicit TqzrBarcode(QObject* owner = nullptr) : TqzrPrintable(owner) {}
    int Modul() const { return m_barcode.Modul; }
    void SetModul(int value) { m_barcode.Modul = value; }
    double Ratio() const { return m_barcode.Ratio; }
    void SetRatio(double value) { m_barcode.Ratio = value; }
    TBarcodeTypeEnum BarcodeType() const { return m_barcode.Typ; }
    void SetBarcodeType(TBarcodeTypeEnum value) { m_barcode.Typ = value; }
    // Handed to the encoder as 8-bit text.
    QString Code() const { return QString::fromLatin1(m_barcode.Text); }
    void SetCode(const QString& value) { m_barcode.Text = value.toLatin1(); }
    double Angle() const { return m_barcode.Angle; }
    void SetAngle(double value) { m_barcode.Angle = value; }
    TBarcodeOption ShowText() const { return m_barcode.ShowText; }
    void SetShowText(TBarcodeOption value) { m_barcode.ShowText = value; }
    bool CheckSum() const { return m_barcode.CheckSum; }
    void SetCheckSum(bool value) { m_barcode.CheckSum = value; }
    TShowTextPosition ShowTextPosition() const { return m_barcode.ShowTextPosition; }
    void SetShowTextPosition(TShowTextPosition value) { m_barcode.ShowTextPosition = value; }
    const TqzBarcode& Barcode() const { return m_barcode; }

    void Print(int ofsX, int ofsY) override;

private:
    TqzBarcode m_barcode;
};

void RegisterReportBarcodeClasses();
