#pragma once

// What the dialog, clipboard and translation tests add to the system actions' support.

#include "actions/system/SystemTestSupport.h"

// "type|source: text" for every message but the run's closing line.
inline QStringList ActionLines(const TFlowProject& project) {
    QStringList lines;
    for (const TFlowMessage& m : project.Messages())
        if (!m.Text.startsWith(QStringLiteral("Project: ")))
            lines << QStringLiteral("%1|%2").arg(int(m.Type)).arg(m.Text);
    return lines;
}
