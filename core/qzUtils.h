#pragma once

// Small helpers of the whole system: numbers written with either decimal convention, and
// freeing the objects a list holds.

#include <QString>

// Reads a number whichever of the locale's decimal and thousands separators it uses: the
// rightmost separator is the decimal mark, other separators of the other kind are dropped.
// Raises Exception "Invalid number %s." with the cleaned text.
double TolerantStrToFloat(const QString& text);

// Frees every object of the list, last first, and empties the list so that no dangling
// entry is left behind.
template <class TList> void FreeListObjects(TList& list) {
    for (auto i = list.size(); i > 0; --i)
        delete list[i - 1];
    list.clear();
}
