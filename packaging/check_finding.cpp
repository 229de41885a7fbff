/*
 * Holds the one table that pairs each rule id with the sentence describing it. Ids that other code
 * needs by name come from constants in the header, while the rest are literals that must match,
 * letter for letter, those in the code that reports the finding. The table is built once and then
 * only read.
 */
#include "packaging/check_finding.h"

namespace packaging {

// A function-local static is built on the first call, and the language makes that step
// thread-safe; later calls return the same vector. Ids and descriptions are pointers to constant
// text that lives as long as the program, so nothing is owned or freed. A new rule needs an entry
// here as well as the code that reports it: CheckPackage writes ids such as "entry/stored-twice"
// itself, and the compiler does not compare the two spellings.
const std::vector<CheckRule>& CheckRules() {
  // Ids are kept forever once released: CI keys its baselines on them. Add, never rename.
  static const std::vector<CheckRule> kRules = {
      {kReadingRule, "The archive is not read alike by every unpacker, or not read at all"},
      {"descriptor/not-first", "The first entry is not the descriptor"},
      {"descriptor/too-large", "The descriptor is larger than a descriptor can be"},
      {"descriptor/invalid", "The descriptor is not a valid descriptor"},
      {"descriptor/not-reduced", "The descriptor is not in its reduced form"},
      {"entry/stored-twice", "An entry name is stored twice"},
      {"entry/case-twin", "Two entry names differ only in letter case"},
      {"entry/outside-top-folder", "An entry is not under the package's one top folder"},
      {"entry/earlier-package", "An earlier package is packed inside"},
      {"entry/build-artefact", "A build artefact is packed"},
      {"entry/secret", "A file that looks like a secret is packed"},
      {"entry-name/encoding", "An entry name's bytes read differently in different unpackers"},
      {"entry-name/unicode-path", "An entry's Unicode Path field names what cannot be unpacked"},
      {"entry-name/path", "An entry name leaves the top folder or cannot name a file"},
      {"entry-name/too-long", "An entry name is too long for the walk to have listed it"},
      {"entry-name/hidden", "An entry name has a component that starts with a full stop"},
      {"entry-name/windows", "An entry name cannot be unpacked on Windows"},
      {"entry-name/file-and-folder", "An entry needs a file and a folder of one name"},
      {kFreshPackRule, "The package differs from what pack writes for the folder now"},
      {kFolderRule, "The plugin folder cannot be read whole"},
      {kMaxSizeRule, "The package file is larger than --max-size"},
      {kMaxGrowthRule, "The package file grew by more than --max-growth"},
      {kCredentialRule, "An entry's content holds a credential: a private key or a token"},
      {"pe/malformed", "An entry starts as a Windows image but is not a well-formed one"},
      {"pe/too-large", "An entry that starts as a Windows image is too large to be read"},
      {"tlb/unreadable", "A type library, in a file of its own or a TYPELIB resource, is corrupt"},
      {"pe/mixed-machines", "The package holds Windows images built for more than one machine"},
      {"pe/host-cannot-load", "A DLL is built for a machine that the --host process cannot load"},
      {"pe/missing-import", "An image imports a DLL that neither the package nor Windows has"},
      {"com/no-type-library", "A COM server has no type library, embedded or beside it"},
      {"com/id-not-in-package",
       "The descriptor's id is a class id that no component class in the package has"},
  };
  // Returned by reference, so callers may keep it or pointers into it until the program ends.
  return kRules;
}

}  // namespace packaging
