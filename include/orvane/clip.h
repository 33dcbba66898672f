/* Orvane client runtime: the OLE clipboard, global-memory storage media and clipboard format names. */
#ifndef ORVANE_CLIP_H
#define ORVANE_CLIP_H

#include "orvane/base.h"

/* The platform's own records: IDataObject from <objidl.h>, STGMEDIUM (struct tagSTGMEDIUM) from
   <objidl.h>. Including <ole2.h> before or after this header is fine. */
struct IDataObject;
struct tagSTGMEDIUM;

Q_EXTERN_C_BEGIN

/* Puts a data object on the clipboard (null empties it); the HRESULT of OleSetClipboard. */
long Q_API Q_ClipSet(struct IDataObject *data);
/* 1 when the clipboard's data object was stored in *data (the caller owns that reference), else 0. */
int Q_API Q_ClipGet(struct IDataObject **data);

/* Fills a medium with a copy of `count` bytes in movable, zero-filled global memory (TYMED_HGLOBAL,
   no release object). 0, or -1 when the memory cannot be had or locked (the handle, if any, stays in
   the medium for Q_MediumRelease). */
int Q_API Q_MediumFromBytes(struct tagSTGMEDIUM *medium, const void *bytes, unsigned int count);
/* The locked global memory of a medium, null on failure. Unlock with GlobalUnlock. */
void *Q_API Q_MediumLock(struct tagSTGMEDIUM *medium);
/* ReleaseStgMedium. */
void Q_API Q_MediumRelease(struct tagSTGMEDIUM *medium);

/* The format number of a name: a standard format's name ("Text" .. "Locale", exact case) gives its
   number, any other name is registered. 0 for a null name or when registration fails. */
unsigned int Q_API Q_ClipFormatFromName(const char *name);
/* The name of a format (its low 16 bits) in `buffer` of `size` bytes; 1 when a name was produced.
   A standard name is copied as strncpy does (not terminated when it fills the buffer). */
int Q_API Q_ClipFormatName(unsigned int format, char *buffer, int size);

Q_EXTERN_C_END

#endif
