// What ovhost says about a fatal fault, as pure logic: which exception codes are faults, their names, the
// symbol nearest before an address in a module's file (its COFF symbol table, else its exports), and the
// one line on the standard error stream:
//   ovhost: fault: <what> at <module>+0x<offset>[ (<symbol>+0x<offset>)]
#ifndef OV_HOST_FAULT_TEXT_H
#define OV_HOST_FAULT_TEXT_H

#include <cstddef>
#include <cstdint>

namespace ovhost {

// Whether an exception with this code is a fault that ends the program when nothing handles it: a code
// of the table of named faults, or any other of error severity that no application defines (customer
// bit clear). Not the runtime's failure exception (1), C++ exceptions, breakpoints, debugger messages
// or RPC errors.
bool IsFatalFault(uint32_t code);

// Whether the code is one the processor's faults raise (access violation, illegal instruction, ...).
bool IsProcessorFault(uint32_t code);

// The fault in words ("access violation"), or null for a code the table does not name.
const char *FaultName(uint32_t code);

// Room for a symbol's name, with its NUL.
constexpr size_t kSymbolCapacity = 128;

// In the PE file `file` of `size` bytes (as it lies on disk): the function symbol of its COFF symbol
// table (a symbol of function type, or any external one: assembly code defines functions without a
// type) nearest at or before the relative address `rva` in the same section, else the export nearest at
// or before it in the same section. Writes its name to `name` (NUL-terminated, cut to capacity - 1
// bytes; an i386 COFF name without the underscore that C names get) and the distance from it to `rva`
// to `offset`, and returns true; returns false, writing nothing, when there is none or the bytes are not
// a PE file. Reads nothing outside the `size` bytes.
bool NearestSymbol(const unsigned char *file, size_t size, uint32_t rva, char *name, size_t capacity,
                   uint32_t *offset);

// Writes the line, ending with "\r\n", to `out` (capacity bytes, NUL-terminated, cut to fit) and returns
// its length. <what> is FaultName(code), or "exception 0x<code>" (8 digits). `module` null: the address
// lies in no module and `offset` is the address itself, written as "at 0x<address>" (8 digits).
// `symbol` null: no parenthesis. Hexadecimal digits are upper case.
size_t FaultLine(char *out, size_t capacity, uint32_t code, const char *module, uint32_t offset,
                 const char *symbol, uint32_t symbolOffset);

}  // namespace ovhost

#endif
