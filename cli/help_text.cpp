#include "cli/help_text.h"

#include "resources/resource.h"

namespace cli {

extern const char kUsage[];
const char kUsage[] =
    "usage: ferrobox-cli list FOLDER [--json]\n"
    "       ferrobox-cli pack FOLDER [-o PACKAGE] [--tick NAME]... [--untick NAME]... [--json]\n"
    "       ferrobox-cli check PACKAGE [FOLDER] [--json]\n"
    "       ferrobox-cli --version\n";

namespace {

// The parts of the help between which the system's own texts stand.
constexpr char kHelpPacking[] =
    "\n"
    "list   Prints every file below FOLDER in walk order, one per line: the tick mark it starts\n"
    "       with ([x] packed, [ ] left out), size in KB, date of last change (UTC) and the name\n"
    "       relative to FOLDER, with backslashes between components; after the name of a file\n"
    "       that starts unticked, why: a build artefact, a line of FOLDER/.ferroboxignore, an\n"
    "       earlier package (below FOLDER's top, one named *.zip), or a file that looks like a\n"
    "       secret (keys, key stores, .env files, credentials). A folder that cannot be read is\n"
    "       marked so. Each folder's entries come in one order on every system: by name,\n"
    "       compared after upper-casing, as NTFS lists them. A name Windows cannot unpack (a\n"
    "       device name such as CON or aux.txt, a final full stop or space, < > : \" | ? * or a\n"
    "       control character, or the later of two names equal but for case) starts unticked,\n"
    "       marked (cannot be unpacked on Windows: why); pack refuses it when ticked.\n"
    "pack   Packs the files that list ticks into one ZIP package: the plugin descriptor reduced\n"
    "       to " DESCRIPTOR_ENTRY_NAME
    " first, then every file under a folder named after FOLDER.\n"
    "       -o PACKAGE    where to write it (default: FOLDER/<folder name>.zip)\n"
    "       --tick NAME   pack NAME although it starts unticked (name as list prints it)\n"
    "       --untick NAME leave NAME out\n"
    "       --json        print one JSON document instead (shape: README)\n"
    "       Packing the same files again gives the same bytes. With SOURCE_DATE_EPOCH set\n"
    "       (seconds since 1970), later file times are stored as that time, all of them in UTC.\n"
    "       Prints the package path, the number of entries and the size. An existing package\n"
    "       is replaced only when the new one is complete; a link is followed and its target\n"
    "       replaced, keeping its permissions. A destination that is not a regular file is "
    "refused.\n"
    "check  Reads PACKAGE as the host will: " DESCRIPTOR_ENTRY_NAME
    " first, well-formed and reduced;\n"
    "       every other entry under one top folder; no name twice, also without regard to\n"
    "       case; no name pack refuses; every entry's data read through against its CRC-32\n"
    "       and sizes; every local header agreeing with the central directory; no encryption;\n"
    "       no earlier package, build artefact or secret inside. With FOLDER, also whether\n"
    "       PACKAGE is what pack would write now. Exit status 0 when all holds, 1 with every\n"
    "       finding on standard error.\n";

constexpr char kHelpNames[] =
    "Files and folders whose names begin with a full stop are not listed. Names longer than\n"
    "259 characters or holding a backslash cannot be packed; they are reported and left out.\n"
    "Control characters and bytes that are not UTF-8 in printed names are shown escaped, as\n"
    "\\xNN (\\u00NN for the C1 controls), so that a name cannot act on the terminal.\n"
    "\n"
    "Exit status: 0 success; 1 packing failed (the reason goes to standard error) or standard\n"
    "output could not be written; 2 bad usage; 3 the package was written but ticked files were\n"
    "left out (each is named on standard error); ";

}  // namespace

std::string HelpText(const SystemHelp& help) {
  return std::string(kUsage) + kHelpPacking + help.stopRequests + "\n" + help.paths + kHelpNames +
         help.interruptedStatus;
}

}  // namespace cli
