// The tick mark that a newly listed file starts with.
#ifndef FERROBOX_CATALOGUE_DEFAULT_TICK_H_
#define FERROBOX_CATALOGUE_DEFAULT_TICK_H_

#include <string_view>

#include "catalogue/recursive_find.h"

namespace catalogue {

// True when file (as a walk of folder yields it) is a package of ours: a ZIP archive whose first
// local header names "vyxPluginInfo.xml", directly in folder under any name, or deeper (a package
// written to dist\ is nested as surely as one at the top) under a name ending in ".zip" in any
// letter case. Reads that header only; false for anything it cannot read.
bool IsEarlierPackage(std::u16string_view folder, const FoundFile& file);

// True when the regular file at path is a ZIP archive whose first local header names
// "vyxPluginInfo.xml". Reads that header only; false for anything it cannot read.
bool IsPackageOfOurs(std::u16string_view path);

// Ticked unless the relative name holds a build-artefact pattern or the file is an earlier
// package, which would otherwise be packed into the new one.
bool StartsTicked(std::u16string_view folder, const FoundFile& file);

}  // namespace catalogue

#endif  // FERROBOX_CATALOGUE_DEFAULT_TICK_H_
