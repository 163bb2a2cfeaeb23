#include "DataEditorParts.h"

#include "core/qzTranslate.h"

#include <QFont>
#include <QLabel>

QLabel* BoldHeading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(TranslateText(text), parent);
    label->setObjectName(QStringLiteral("lHeading"));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}
