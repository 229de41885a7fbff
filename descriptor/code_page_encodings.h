// Decoders for national encodings that an XML library built without a converter of its own (the
// Windows build) cannot read: the windows-1250 to windows-1258 code pages, KOI8-R and KOI8-U,
// Shift_JIS and Windows-31J, EUC-JP, EUC-KR and UHC, and Big5; and ISO 8859-7, whose decoder in
// the library lacks the characters of 2003. Each reads through the system's code page, as glibc's
// iconv reads the encoding (which the library uses on Linux), so that a descriptor reads the same
// on both systems.
#ifndef FERROBOX_DESCRIPTOR_CODE_PAGE_ENCODINGS_H_
#define FERROBOX_DESCRIPTOR_CODE_PAGE_ENCODINGS_H_

#include <string_view>

namespace descriptor {

// An input decoder in the XML library's contract (see chinese_encodings.h): it decodes complete
// characters only, and a character that a following mark may still combine with waits for the
// next chunk, as glibc's iconv holds it back.
using InputDecoder = int (*)(unsigned char* out, int* outSize, const unsigned char* in,
                             int* inSize);

// The decoder for the encoding that glibc's iconv knows by name (any letter case); nullptr when
// name is none of those above, or when the system has no code page for it. The first call for an
// encoding reads its code page into a table. Thread-safe.
InputDecoder FindCodePageDecoder(std::string_view name);

// Makes the XML library decode documents declared in those encodings, under each name that
// glibc's iconv gives them, where the system has their code page; and take glibc's further names
// of the ISO 8859 parts, which the library decodes itself. Once per process, before any parse.
void RegisterCodePageEncodings();

}  // namespace descriptor

#endif  // FERROBOX_DESCRIPTOR_CODE_PAGE_ENCODINGS_H_
