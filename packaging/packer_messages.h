// The packer's messages for the user, made from what failed: the texts themselves are in
// resources/texts.h; these put the facts (paths, the system's words, counts) between them.
// Thread-safe.
#ifndef FERROBOX_PACKAGING_PACKER_MESSAGES_H_
#define FERROBOX_PACKAGING_PACKER_MESSAGES_H_

#include <string>
#include <string_view>
#include <vector>

#include "packaging/shipped_secrets.h"
#include "platform/status.h"

namespace packaging {

// "<what><path>：<why>", the shape of every failure that names a file and the system's reason;
// without why, "<what><path>".
std::u16string Because(std::u16string_view what, std::u16string_view path, std::u16string_view why);

// A source file's status as the user reads it: the system's text, or what the file turned out
// to be (a folder, a special file, one replaced since it was listed).
std::u16string SourceText(const platform::Status& status);

// Why the ZIP writer failed (ZipWriter::Close); archive is the path it writes.
std::u16string WriterFailureText(const platform::Status& status, std::u16string_view archive);

// The first credential found, by name, line and kind, and how many more there are.
// REQUIRES: found is not empty.
std::u16string SecretsFoundText(const std::vector<ShippedSecret>& found);

}  // namespace packaging

#endif  // FERROBOX_PACKAGING_PACKER_MESSAGES_H_
