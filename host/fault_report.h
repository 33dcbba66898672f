// ovhost's report of a fatal fault in its process (in the client's code, most often): one line on the
// standard error stream, as fault_text.h writes it, for instance
//   ovhost: fault: access violation at hello.dll+0x14F0 (OnCommand+0x20)
// A vectored exception handler sees the fault first, before anything handles it: in a call from a
// server in this process the fault then ends the process, while a call from a server in another process
// has COM's stub catch it and answer the server with a failure, so this first view is the only one.
// Each fault address is reported once; the search for a handler goes on as if nothing had looked.
#ifndef OV_HOST_FAULT_REPORT_H
#define OV_HOST_FAULT_REPORT_H

// Installs the handler, for the rest of the process, and has abort() (of the C library that ovhost and
// modules built with mingw share) say "abnormal program termination" on the standard error stream too.
// Returns false when the system refuses the handler.
bool InstallFaultReport();

#endif
