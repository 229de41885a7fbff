// The settings field: the private extra field (id "FB") that the ZIP writer puts in every entry.
// Its first four data bytes, the fingerprint, name everything that decides an entry's data (the
// marker: an entry's local header holds it alone). The central record also holds a SHA-256
// digest (for an entry written in pieces, put there once its last piece is written): of its
// content when it is stored (its data is its content), and when it is deflated, of the content's
// digest followed by the digest of the data as written (DeflatedDigest). A later repack takes an
// earlier entry's data only when the file and that data give the digest again. Pure functions,
// for any thread.
#ifndef FERROBOX_ZIP_SETTINGS_FIELD_H_
#define FERROBOX_ZIP_SETTINGS_FIELD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sha256.h"

namespace zip {

inline constexpr std::uint16_t kSettingsFieldId = 0x4246;

// The digest of a deflated entry, from its content's and its data's. Two digests of fixed length
// leave no doubt where the content ends and the data begins, and let the two be hashed apart (on
// two threads, for one large entry). nullopt when the system could not make it.
std::optional<platform::Sha256Digest> DeflatedDigest(const platform::Sha256Digest& content,
                                                     const platform::Sha256Digest& data);

// The marker for settings (a text naming them all): the field with their CRC-32 as fingerprint.
std::string SettingsMarker(std::string_view settings);

// The central field of an entry: marker lengthened by the entry's digest.
std::string WithDigest(std::string_view marker, const platform::Sha256Digest& digest);

// The digest in extra (an entry's central extra fields) when its settings field is marker's
// lengthened by a digest; nullopt for other settings, another writer's field, or a field laid
// out otherwise (such as an older writer's).
std::optional<platform::Sha256Digest> FindDigest(std::string_view extra, std::string_view marker);

// extra as it is but for the digest of its settings field: what names the settings alone.
std::string WithoutDigest(std::string_view extra);

}  // namespace zip

#endif  // FERROBOX_ZIP_SETTINGS_FIELD_H_
