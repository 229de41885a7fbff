// The probe: prints the class id of the first component class of each named
// type library, or the system text of the failure that stopped it.
#ifndef TLBPEEK_PROBE_H_
#define TLBPEEK_PROBE_H_

#include <ostream>
#include <span>
#include <string>

#include "tlbpeek/class_id.h"
#include "tlbpeek/type_library.h"

namespace tlbpeek {

// Loads the library at `path` and writes at most one line to `out`: the
// class-id line for the first component class in index order, a failure line
// "[path]\t <system text>\n", or nothing when the library has no component
// class. Descriptions after the first component class are not examined.
// Never throws for a bad file; single-threaded.
void ProbeFile(const std::string& path, std::ostream& out);

// Program entry over the arguments after the program name: the usage line
// when there are none, otherwise ProbeFile for each in order. Returns the
// exit status, which is always 0.
int ProbeMain(std::span<const std::string> arguments, std::ostream& out);

}  // namespace tlbpeek

#endif  // TLBPEEK_PROBE_H_
