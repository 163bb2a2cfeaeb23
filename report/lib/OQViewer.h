/* The report library: one report template at a time, driven through these functions by a host
 * that loads liboqviewer.so by name. Texts are zero-terminated UTF-16 strings; every function
 * returns one of the codes below and never lets an error out.
 *
 * Order: OpenTemplate; SetVariable, SetDatabase and BeginChanges - SetProperty... - EndChanges
 * as often as needed; one output (Preview, PrintDoc, ExportPdf, ExportPagesPdf);
 * CloseTemplate. */
#ifndef ORVANEFLOW_OQVIEWER_H
#define ORVANEFLOW_OQVIEWER_H

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned short OQChar; /* one UTF-16 code unit */

enum {
    OQ_DONE = 0,
    OQ_NO_TEMPLATE = 1,
    OQ_NO_VARIABLE = 2,
    OQ_FILE_NOT_FOUND = 3,
    OQ_ERROR = 4,
    OQ_NOT_CHANGING = 5,
    OQ_NOT_FOUND = 6,
    OQ_NO_PROPERTY = 7
};

int OpenTemplate(const OQChar* FileName);
int CloseTemplate(void);
int SetVariable(const OQChar* Name, const OQChar* Value);
/* The names of the variables to ask for, each followed by CR LF: the result is the text's
 * length in characters (1: no template). Buffer, when not null, receives the text and a zero
 * only when they fit in BufferSize characters; nothing is written otherwise. */
int EnumVariables(OQChar* Buffer, int BufferSize);
int SetDatabase(const OQChar* QueryName, const OQChar* PropertyName, const OQChar* PropertyValue);
int BeginChanges(void);
int SetProperty(const OQChar* ComponentName, const OQChar* PropertyPath, const OQChar* Value);
int EndChanges(void);
int Preview(void);
int PrintDoc(const OQChar* PrinterName);
int ExportPdf(const OQChar* FileName);
int ExportPagesPdf(const OQChar* Prefix);

#ifdef __cplusplus
}
#endif

#endif
