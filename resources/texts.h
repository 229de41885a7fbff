// The desktop program's texts for users, in one place: the fixed texts of the dialogs and
// messages, and the ones this program adds. C++ only; texts the resource compiler also reads stay
// in resource.h. Grouped by where they appear.
#ifndef FERROBOX_RESOURCES_TEXTS_H_
#define FERROBOX_RESOURCES_TEXTS_H_

#include "resources/resource.h"

namespace texts {

}  // namespace texts

#endif  // FERROBOX_RESOURCES_TEXTS_H_
