// The system message texts for the failure codes the tool can report.
#ifndef TLBPEEK_MESSAGE_TABLE_H_
#define TLBPEEK_MESSAGE_TABLE_H_

#include <string_view>

#include "tlbpeek/hresult.h"

namespace tlbpeek {

// Returns the English system text for `code` exactly as the platform's
// message formatter gives it, ending with its own "\r\n". A code without a
// text yields an empty view. The texts are static; any thread may call this.
std::string_view SystemMessageText(HRESULT code);

}  // namespace tlbpeek

#endif  // TLBPEEK_MESSAGE_TABLE_H_
