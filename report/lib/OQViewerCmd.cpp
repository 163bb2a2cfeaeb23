// OQViewerCmd: drives liboqviewer.so from the command line, in the order a host uses it.
//   OQViewerCmd TEMPLATE [--list] [--set NAME=VALUE]... [--db QUERY.PROPERTY=VALUE]...
//               [--pdf FILE | --pages PREFIX | --print PRINTER | --preview]
// The exit code is the first export's result other than 0 (0 when all succeeded).

#include "OQViewer.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Decodes by hand, one character per round. The lead byte gives the number of following bytes, and
// each of them adds 6 bits: C3 A9 starts with 3 and becomes (3 << 6) | 0x29 = 0xE9.
std::u16string Utf16(const char* s) {
    // Command lines are UTF-8; characters beyond the basic plane become surrogate pairs.
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned c = *p++;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        // Stops at the first byte that is not a continuation byte. The terminating zero is one
        // such byte, so a sequence cut short never reads past the end.
        while (extra-- > 0 && (*p & 0xC0) == 0x80)
            c = (c << 6) | (*p++ & 0x3F);
        // Splits the 20 bits left after the subtraction into two halves of 10: U+1F600 leaves
        // 0xF600, which gives D83D and DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

// The pointer belongs to the string passed in. Used on a temporary, as main does, it holds only
// until the end of the full expression, so it must not be stored.
const OQChar* P(const std::u16string& s) {
    return reinterpret_cast<const OQChar*>(s.c_str());
}

const char* Meaning(int code) {
    switch (code) {
    case OQ_NO_TEMPLATE:
        return "no template is open";
    case OQ_NO_VARIABLE:
        return "no variable of that name";
    case OQ_FILE_NOT_FOUND:
        return "template file not found";
    case OQ_ERROR:
        return "the call failed (see the log)";
    case OQ_NOT_CHANGING:
        return "changes were not begun";
    case OQ_NOT_FOUND:
        return "query or component not found";
    case OQ_NO_PROPERTY:
        return "property not found";
    default:
        return "unknown result";
    }
}

// Prints failures only and hands the code back, so main can report and assign in one step.
int Check(const char* what, const std::string& arg, int code) {
    if (code != OQ_DONE)
        std::fprintf(stderr, "%s %s: %s (%d)\n", what, arg.c_str(), Meaning(code), code);
    return code;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr,
                     "usage: %s TEMPLATE [--list] [--set NAME=VALUE]... "
                     "[--db QUERY.PROPERTY=VALUE]... [--pdf FILE | --pages PREFIX | "
                     "--print PRINTER | --preview]\n",
                     argv[0]);
        return 64;
    }
    // A failed open skips the option loop through its condition and goes straight to closing.
    int code = Check("OpenTemplate", argv[1], OpenTemplate(P(Utf16(argv[1]))));
    for (int i = 2; code == OQ_DONE && i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--list") {
            // The first call only measures; the second gets one character more for the closing
            // zero. A template is open here, so the length is a real one.
            const int length = EnumVariables(nullptr, 0);
            std::u16string buffer(size_t(length) + 1, u'\0');
            EnumVariables(reinterpret_cast<OQChar*>(buffer.data()), length + 1);
            // Drops each CR and keeps the LF, which puts one name on a line. Characters outside
            // ASCII are shown as a question mark.
            for (char16_t c : buffer.substr(0, size_t(length)))
                if (c != u'\r')
                    std::putchar(c < 0x80 ? int(c) : '?');
            continue;
        }
        // Handled before the check for a value, because this option takes none.
        if (option == "--preview") {
            code = Check("Preview", "", Preview());
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", option.c_str());
            code = 64;
            break;
        }
        const std::string value = argv[++i];
        // Only the first equals sign splits, so "Title=a=b" sets Title to "a=b".
        const size_t eq = value.find('=');
        if (option == "--set" && eq != std::string::npos) {
            code = Check("SetVariable", value,
                         SetVariable(P(Utf16(value.substr(0, eq).c_str())),
                                     P(Utf16(value.substr(eq + 1).c_str()))));
        } else if (option == "--db" && eq != std::string::npos && value.find('.') < eq) {
            // The point must come before the equals sign; without one, find returns the largest
            // size and the test fails. In "Orders.Database=x.db" the point is at 6 and the sign at
            // 15, so the property is the 8 characters between.
            const size_t point = value.find('.');
            // The value stays out of the message: it may be a password.
            code = Check("SetDatabase", value.substr(0, eq),
                         SetDatabase(P(Utf16(value.substr(0, point).c_str())),
                                     P(Utf16(value.substr(point + 1, eq - point - 1).c_str())),
                                     P(Utf16(value.substr(eq + 1).c_str()))));
        } else if (option == "--pdf") {
            code = Check("ExportPdf", value, ExportPdf(P(Utf16(value.c_str()))));
        } else if (option == "--pages") {
            code = Check("ExportPagesPdf", value, ExportPagesPdf(P(Utf16(value.c_str()))));
        } else if (option == "--print") {
            code = Check("PrintDoc", value, PrintDoc(P(Utf16(value.c_str()))));
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            code = 64;
        }
    }
    // Reached after success and failure alike, and its result does not replace the exit code.
    CloseTemplate();
    return code;
}
