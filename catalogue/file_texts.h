// The size and date texts that a file's row shows.
#ifndef FERROBOX_CATALOGUE_FILE_TEXTS_H_
#define FERROBOX_CATALOGUE_FILE_TEXTS_H_

#include <cstdint>
#include <string>

#include "catalogue/recursive_find.h"

namespace catalogue {

// The 64-bit size in kilobytes of 1024 bytes, raised to the next whole one, as "%dK": "1K" for 1
// to 1024 bytes, as Windows shows sizes, and "0K" only for an empty file.
std::u16string SizeText(const FoundFile& file);

// The last-write time in UTC as "%d-%d-%d %d:%d" (year, month, day, hour, minute; no leading
// zeros), e.g. "2009-8-6 9:5".
std::u16string DateText(const FoundFile& file);

// The 64-bit size from the record's two halves.
std::uint64_t FileSize(const FoundFile& file);

// A size for people in the largest unit that keeps it at least 1, one decimal below 10: "0 KB",
// "1 KB" (up to 1024 bytes, as the list rounds), "850 KB", "3.2 MB", "318 MB", "1.5 GB".
std::u16string ShortByteSizeText(std::uint64_t bytes);

// The exact size for the row's tooltip, with thousands separated: "12,582,914 字节".
std::u16string ByteSizeText(std::uint64_t bytes);

}  // namespace catalogue

#endif  // FERROBOX_CATALOGUE_FILE_TEXTS_H_
