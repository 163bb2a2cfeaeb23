#pragma once

// A splitter that paints a grip of five dots across the middle of its handle: one below the
// other on a handle between side-by-side panes, side by side on a handle between stacked
// ones.

#include <QSplitter>

class TSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit TSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The top-left pixels of the five dots in a handle of that size.
    static QList<QPoint> GripDots(Qt::Orientation orientation, const QSize& handle);

protected:
    QSplitterHandle* createHandle() override;
};
